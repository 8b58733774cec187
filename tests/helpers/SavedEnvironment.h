#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/**
    Environment variables as they were when it was made, put back when it goes: a variable
    that was not set is removed again. Tests set the variables freely in between.
*/
class SavedEnvironment
{
public:
    explicit SavedEnvironment (std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
        {
            const char* value = std::getenv (name);
            saved.emplace_back (name, value != nullptr ? std::optional<std::string> (value) : std::nullopt);
        }
    }

    ~SavedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            if (value.has_value())
                setenv (name.c_str(), value->c_str(), 1);
            else
                unsetenv (name.c_str());
        }
    }

    SavedEnvironment (const SavedEnvironment&) = delete;
    SavedEnvironment& operator= (const SavedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
