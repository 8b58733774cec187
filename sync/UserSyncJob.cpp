#include "sync/UserSyncJob.h"

#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/JsonMembers.h"
#include "net/JsonText.h"

#include <optional>

namespace
{
    constexpr int statusOk = 200;
    constexpr int statusBadRequest = 400;
    constexpr int statusUnauthorized = 401;

    /** An answer only its own instance may take (the latest request is only that late) is
        kept apart, so that nobody else takes it either. */
    juce::String answerKey (const juce::String& token, juce::uint64 instance, SharedWorkers::UserAnswers::Clock::time_point sentAfter)
    {
        auto key = UserSyncJob::sharingKey (apiUrl ("/me"), token);

        if (sentAfter == SharedWorkers::UserAnswers::Clock::time_point::max())
            key << " " << juce::String (instance);

        return key;
    }

    /** A user document we can work with: an object whose "user", if present, is an object. */
    bool hasUsableShape (const nlohmann::json& document)
    {
        if (! document.is_object())
            return false;

        const auto& user = JsonMembers::read (document, "user");
        return user.is_null() || user.is_object();
    }
}

UserSyncJob::UserSyncJob (VolsnapPluginAudioProcessor& processor,
                          const juce::String& name,
                          const juce::String& tokenToUse,
                          juce::uint64 loginToUse,
                          SharedWorkers::UserAnswers::Clock::time_point sentAfter,
                          const juce::String& pendingKeyToUse) :
    ProcessorJob (name, processor),
    token (tokenToUse),
    login (loginToUse),
    pendingKey (pendingKeyToUse),
    answers (processor.sharedWork->userAnswers),
    ask { answerKey (tokenToUse, processor.instanceId, sentAfter), processor.instanceId, sentAfter }
{
}

juce::String UserSyncJob::sharingKey (const juce::String& address, const juce::String& token)
{
    return address + " " + token;
}

juce::String UserSyncJob::queueKey (const juce::String& name, const juce::String& token, juce::uint64 login)
{
    return name + " " + juce::String (login) + " " + token;
}

juce::ThreadPoolJob::JobStatus UserSyncJob::runJob()
{
    std::optional<ApiRequest> request;

    withProcessor ([&] (VolsnapPluginAudioProcessor& processor)
                   {
                       processor.pendingSyncs.started (pendingKey);

                       if (token.isEmpty())
                           return;

                       // A job that waited in the queue across a logout or another login must
                       // not put the old token back into the header.
                       const juce::ScopedLock lock (processor.dataLock);

                       if (processor.currentLogin() != login)
                           return;

                       processor.setAuthorization ("Bearer " + token);
                       request.emplace (processor.copyRequestTemplate());
                   });

    if (! request.has_value())
        return jobHasFinished;

    const auto answer = answers->get (
        ask,
        [&]() -> std::shared_ptr<const ApiResponse>
        {
            auto response = request->get (apiUrl ("/me")).execute (&cancellation);

            // An exchange aborted because this instance goes away says nothing about the login.
            return shouldExit() ? nullptr : std::make_shared<const ApiResponse> (std::move (response));
        },
        [this] { return shouldExit(); });

    if (answer == nullptr)
        return jobHasFinished;

    withProcessor ([&] (VolsnapPluginAudioProcessor& processor)
                   {
                       const juce::ScopedLock lock (processor.dataLock);

                       if (processor.currentLogin() == login)
                           publish (processor, *answer);
                   });

    return jobHasFinished;
}

void UserSyncJob::publish (VolsnapPluginAudioProcessor& processor, const ApiResponse& answer)
{
    auto& status = processor.sessionStatus["status"];

    if (answer.status != 0)
        status["internet"] = true;

    if (answer.status == statusOk)
    {
        takeUser (processor, answer);
    }
    else if (answer.status == statusBadRequest || answer.status == statusUnauthorized)
    {
        // Another instance may have stored a newer login that this one has not heard of
        // yet: the rejection of the old token must not wipe it. The settings watcher brings
        // the newer one here.
        if (processor.readUserTokenFromDisk() == processor.readUserToken())
            processor.logout();
        else
            processor.resetUser();

        processor.setAuthorization ({});
    }
    else
    {
        status["internet"] = false;
        processor.resetUser();
    }

    processor.triggerRefresh();
}

void UserSyncJob::takeUser (VolsnapPluginAudioProcessor& processor, const ApiResponse& answer)
{
    auto document = JsonText::parse (answer.bodyAsString);

    // A body we cannot read, or one of another shape, says no more about the login than
    // no answer at all; only "internet" stays true, as the service did answer.
    if (document.is_discarded() || ! hasUsableShape (document))
    {
        processor.resetUser();
        return;
    }

    auto& status = processor.sessionStatus["status"];
    const auto& user = JsonMembers::read (document, "user");
    const auto& id = JsonMembers::read (user, "id");
    const auto& email = JsonMembers::read (user, "email");

    if (id.is_string() && email.is_string())
    {
        status["userAccountId"] = JsonMembers::read (user, "account_id");
        status["userId"] = id;
        status["userEmail"] = email;

        // Compared as JSON values: a number never equals the text stored in the session.
        const auto boundAccount = processor.boundSelection().userAccountId;
        status["fromAnotherUser"] = boundAccount.isNotEmpty()
                                    && status["userAccountId"] != nlohmann::json (boundAccount.toStdString());
    }

    processor.userData = std::move (document);
    status["logged"] = true;
}
