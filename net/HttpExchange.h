#pragma once

#include <juce_core/juce_core.h>

#include "net/InputLimits.h"

#include <optional>
#include <string>

/** What one HTTP exchange sends, and the bounds it is held to. */
struct HttpExchange
{
    juce::String verb = "GET";
    juce::String address;

    /** Sent as they are; names compared ignoring case. An empty value is sent as "Name:". */
    juce::StringPairArray headers { true };

    /** The request's body; none sends no body at all. */
    std::optional<std::string> body;

    /** How long to wait for a connection; a transfer that then stalls below 100 bytes a
        second for as long (rounded up to whole seconds) is given up as well. */
    int connectionTimeoutMs = 30000;

    /** The longest the whole exchange may take, connection and redirects included, however
        steadily its answer arrives; beyond it the exchange fails. Positive. */
    int timeLimitMs = InputLimits::maximumAnswerMs;

    /** An answer whose body grows beyond this is given up as it arrives. */
    juce::int64 maximumBodyBytes = 16 * 1024 * 1024;

    /** Redirects followed by the client itself, to "http" and "https" addresses only;
        0 hands every redirect back to the caller. */
    int maximumRedirects = 0;
};

/** How one HTTP exchange ended. */
struct HttpAnswer
{
    enum class Outcome
    {
        /** A whole answer arrived (any status). */
        answered,

        /** No answer: no connection, a time-out (the stall limit or the exchange's time
            limit), a broken transfer, an unverified certificate, more header lines than any
            server sends. Its connection is closed, never used for another exchange. */
        failed,

        /** The body grew beyond the exchange's bound; nothing of it is kept. */
        tooLong,

        /** Cancelled from another thread before it ended. */
        cancelled
    };

    Outcome outcome = Outcome::failed;

    /** 0 unless a status line arrived. */
    int status = 0;

    /** The header block of the last answer (after any redirect the client followed); a name
        that came more than once has its values joined by ",". Names compared ignoring case.
        Trailers after a chunked body are not among them: they come after the body, from
        wherever the body came, and a Location among them is no redirect. */
    juce::StringPairArray headers { true };

    juce::MemoryBlock body;

    bool isAnswered() const { return outcome == Outcome::answered; }
};
