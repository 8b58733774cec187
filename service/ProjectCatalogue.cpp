/*
 * Answers project requests from one JSON document per account, with overrides that tests can lay
 * over them. A created track goes to two places: into the account's document, from which answers
 * are built, and as a flat record into a list that is written to the tracks file. At construction
 * the records in that file are put back into the documents. The public methods take the mutex and
 * the private ones rely on it being held, or on the constructor running before the object is
 * shared.
 */
#include "service/ProjectCatalogue.h"

#include "service/PrivateFile.h"
#include "service/RandomText.h"

#include <ctime>

namespace refservice
{
    namespace
    {
        using nlohmann::json;

        constexpr int statusOk = 200;
        constexpr int statusNotFound = 404;
        // Six bytes become twelve hex digits, so a track's id is "t-" and twelve characters.
        constexpr size_t trackIdBytes = 6;

        // The milliseconds are a fixed 000, because std::time counts whole seconds.
        std::string utcNow()
        {
            const auto now = std::time (nullptr);
            std::tm parts {};
            gmtime_r (&now, &parts);
            char text[32];
            std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S.000Z", &parts);
            return text;
        }

        /** A member that must be text; anything else reads as empty (the file may have been edited). */
        std::string textOf (const json& record, const char* key)
        {
            const auto found = record.find (key);
            return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
        }

        std::string errorBody (const std::string& code, const std::string& message)
        {
            return json { { "error", code }, { "message", message } }.dump();
        }
    }

    ProjectCatalogue::ProjectCatalogue (std::map<std::string, json> documentsByAccount, std::string file) :
        documents (std::move (documentsByAccount)),
        tracksFile (std::move (file))
    {
        loadTracks();
    }

    std::string ProjectCatalogue::projectsBody (const std::string& accountId) const
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // An override hides the account's document, so tracks created meanwhile show up here only
        // after clearProjectsBody.
        if (const auto found = projectsOverrides.find (accountId); found != projectsOverrides.end())
            return found->second;

        if (const auto found = documents.find (accountId); found != documents.end())
            return found->second.dump();

        // An account without a document gets an empty list of projects, not an error.
        return json { { "projects", json::object() } }.dump();
    }

    ProjectCatalogue::Answer ProjectCatalogue::projectAnswer (const std::string& accountId, const std::string& projectId) const
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Overrides are keyed by the project's id alone, so one applies to every account that asks
        // for that id.
        if (const auto found = projectAnswers.find (projectId); found != projectAnswers.end())
            return found->second;

        if (const auto document = documents.find (accountId); document != documents.end())
        {
            // Operator [] on a const document cannot add a missing member, so each account's
            // document must hold "projects".
            const auto& projects = document->second["projects"];

            if (const auto project = projects.find (projectId); project != projects.end())
                return { statusOk, project->dump() };
        }

        return { statusNotFound, errorBody ("not_found", "No project with this id in your account") };
    }

    ProjectCatalogue::Created ProjectCatalogue::createTrack (const std::string& accountId,
                                                             const std::string& versionId,
                                                             const std::string& title)
    {
        // Held until the file is written, so two creations cannot save their lists in the wrong
        // order.
        const std::lock_guard<std::mutex> lock (mutex);
        auto* project = projectOfVersion (accountId, versionId);

        if (project == nullptr)
            return { Created::Outcome::versionNotFound, {} };

        // The record names its account and version, because loadTracks has to find the place in
        // the documents again from the record alone.
        const json record { { "account_id", accountId },
                            { "project_id", (*project)["id"] },
                            { "version_id", versionId },
                            { "id", "t-" + RandomText::hex (trackIdBytes) },
                            { "title", title },
                            { "inserted_at", utcNow() } };

        insertTrack (record);
        createdTracks.push_back (record);
        saveTracks();

        // The caller gets the track as the client will see it, with empty items and without the
        // account and project ids of the saved record.
        return { Created::Outcome::created,
                 { { "id", record["id"] }, { "title", title }, { "version_id", versionId }, { "items", json::object() } } };
    }

    void ProjectCatalogue::setProjectsBody (const std::string& accountId, const std::string& body)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        projectsOverrides[accountId] = body;
    }

    void ProjectCatalogue::clearProjectsBody (const std::string& accountId)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        projectsOverrides.erase (accountId);
    }

    void ProjectCatalogue::setProjectAnswer (const std::string& projectId, Answer answer)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        projectAnswers[projectId] = std::move (answer);
    }

    // The pointer leads into documents, so it may be used only while the caller holds the lock.
    // The search goes through the account's own document, which keeps one account from reaching
    // another's versions.
    json* ProjectCatalogue::projectOfVersion (const std::string& accountId, const std::string& versionId)
    {
        const auto document = documents.find (accountId);

        if (document == documents.end())
            return nullptr;

        for (auto& [id, project] : document->second["projects"].items())
            if (project["versions"].contains (versionId))
                return &project;

        return nullptr;
    }

    // False when the version is not in the account's document or the record has no id. A missing
    // title is let through as empty text, and a record with an id already present replaces that
    // track.
    bool ProjectCatalogue::insertTrack (const json& record)
    {
        const auto accountId = textOf (record, "account_id");
        const auto versionId = textOf (record, "version_id");
        const auto trackId = textOf (record, "id");
        auto* project = projectOfVersion (accountId, versionId);

        if (project == nullptr || trackId.empty())
            return false;

        (*project)["versions"][versionId]["tracks"][trackId] = { { "id", trackId },
                                                                 { "title", textOf (record, "title") },
                                                                 { "items", json::object() } };
        return true;
    }

    void ProjectCatalogue::loadTracks()
    {
        if (tracksFile.empty())
            return;

        // With exceptions off, a missing, empty or damaged file parses to a discarded value; that
        // is no array, so the service starts without saved tracks.
        const auto saved = json::parse (PrivateFile::read (tracksFile), nullptr, false);

        if (! saved.is_array())
            return;

        // A record whose version is gone from the demo data is kept in the file but not shown.
        for (const auto& record : saved)
            if (record.is_object())
            {
                insertTrack (record);
                createdTracks.push_back (record);
            }
    }

    // Writes the full list each time. The caller holds the lock.
    void ProjectCatalogue::saveTracks() const
    {
        if (! tracksFile.empty())
            PrivateFile::write (tracksFile, createdTracks.dump (2));
    }
}
