#include "model/LoginChange.h"

#include <algorithm>

std::optional<juce::String> LoginChange::tokenAfter() const
{
    switch (kind)
    {
        case Kind::login: return token;
        case Kind::logout: return juce::String();
        case Kind::moveIntoStore: break;
    }

    return std::nullopt;
}

bool LoginChange::ends (const LoginFileValues& values, const juce::String& storedToken) const
{
    if (endsAnyLogin || values.isEmpty())
        return true;

    return std::find (endedValues.begin(), endedValues.end(), values) != endedValues.end()
           || (storedToken.isNotEmpty() && endedTokens.contains (storedToken));
}

void LoginChange::addTo (std::deque<LoginChange>& waiting) &&
{
    switch (kind)
    {
        case Kind::login:
            waiting.clear();
            break;

        case Kind::moveIntoStore:
            // Any change waiting rewrites the file anyway (a login keeps its token in the store).
            if (! waiting.empty())
                return;

            break;

        case Kind::logout:
            while (! waiting.empty())
            {
                auto& last = waiting.back();

                if (last.kind == Kind::login)
                {
                    // A login the logout does not end is made first; the logout then finds it
                    // stored, and leaves it.
                    const bool ended = (last.requesterGate == requesterGate && requesterGate != nullptr) || endedTokens.contains (last.token);

                    if (! ended)
                        break;

                    // That login would have overwritten whatever was stored before it.
                    endsAnyLogin = true;
                }
                else if (last.kind == Kind::logout)
                {
                    endedTokens.addArray (last.endedTokens);
                    endedValues.insert (endedValues.end(), last.endedValues.begin(), last.endedValues.end());
                    endsAnyLogin = endsAnyLogin || last.endsAnyLogin;
                }

                waiting.pop_back();
            }

            break;
    }

    waiting.push_back (std::move (*this));
}
