#pragma once

#include "service/ReferenceService.h"

#include <mutex>

namespace refservice
{
    /** Every request the service received, in order. Thread-safe. */
    class RequestLog
    {
    public:
        using Entry = ReferenceService::RecordedRequest;

        void add (Entry entry);
        std::vector<Entry> all() const;
        void clear();

        /** The entry as JSON, with credentials blanked out, for showing it outside the process. */
        static std::string toRedactedJson (const std::vector<Entry>& entries);

    private:
        mutable std::mutex mutex;
        std::vector<Entry> entries;
    };
}
