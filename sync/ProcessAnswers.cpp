#include "sync/ProcessAnswers.h"

std::shared_ptr<ProcessAnswers::UserAnswers> ProcessAnswers::users()
{
    static const auto answers = std::make_shared<UserAnswers>();
    return answers;
}

std::shared_ptr<ProcessAnswers::ProjectLists> ProcessAnswers::projectLists()
{
    static const auto lists = std::make_shared<ProjectLists>();
    return lists;
}
