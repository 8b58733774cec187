/*
 * Copies the session's flags once, at construction, so later changes do not reach this object.
 */
#include "ui/StatusFlags.h"

#include "model/AccountSession.h"
#include "sync/JsonMembers.h"

StatusFlags::StatusFlags (const AccountSession& account) :
    status (account.copyStatusFlags()) {}

bool StatusFlags::isTrue (const char* flag) const { return holds (flag, true); }

bool StatusFlags::isFalse (const char* flag) const { return holds (flag, false); }

bool StatusFlags::holds (const char* flag, bool value) const
{
    const auto& member = JsonMembers::read (status, flag);
    // The type test comes first because get<bool>() throws on a value that is not a boolean.
    return member.is_boolean() && member.get<bool>() == value;
}
