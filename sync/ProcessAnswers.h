#pragma once

#include "sync/ProjectsSyncResult.h"
#include "sync/SharedFetch.h"
#include "sync/SharedUserAnswer.h"

#include <memory>
#include <optional>

/**
    The service's answers to the syncs, kept by the process for as long as the plug-in's
    library is loaded: beyond the last instance.

    A plug-in scanner creates and destroys instances one after another, each of them the
    only one while it lives; a shared answer that went with the last instance would make
    every one of them ask the service again. Each kept result is one per address and token,
    replaced by the next answer and freed by the next request once nobody may take it any
    more (SharedFetch).
*/
class ProcessAnswers
{
public:
    /** The answers of "/me", by address and token. */
    using UserAnswers = SharedFetch<SharedUserAnswer>;

    /** The worked-out "/projects" lists, by address and token; empty for an answer other than 200. */
    using ProjectLists = SharedFetch<std::optional<ProjectsSyncResult>>;

    /** The process's answers. Any thread. */
    static std::shared_ptr<UserAnswers> users();
    static std::shared_ptr<ProjectLists> projectLists();
};
