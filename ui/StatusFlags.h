#pragma once

#include <nlohmann/json.hpp>

class AccountSession;

/**
    The processor's status flags as one moment's copy, for the editor's components.

    A flag counts only when it is the JSON value true (isTrue) or false (isFalse): a flag
    that is absent, null or of another type is neither, so it never shows a banner and
    never meets a condition. Reading adds nothing to the processor's document.
*/
class StatusFlags
{
public:
    static constexpr const char* internet = "internet";
    static constexpr const char* logged = "logged";
    static constexpr const char* fromAnotherUser = "fromAnotherUser";
    static constexpr const char* selectedProjectNotFound = "selectedProjectNotFound";
    static constexpr const char* selectedVersionNotFound = "selectedVersionNotFound";
    static constexpr const char* selectedTrackNotFound = "selectedTrackNotFound";
    static constexpr const char* showLoginPopup = "showLoginPopup";

    /** Copies the "status" object under the processor's dataLock (the jobs write it from their threads). */
    explicit StatusFlags (const AccountSession&);

    bool isTrue (const char* flag) const;
    bool isFalse (const char* flag) const;

private:
    bool holds (const char* flag, bool value) const;

    nlohmann::json status;
};
