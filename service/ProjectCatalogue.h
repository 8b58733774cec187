#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace refservice
{
    /**
        The projects every account sees: the demo projects plus the tracks users created
        (kept in a file so they survive restarts), and the verbatim answers tests put in
        their place. Thread-safe.
    */
    class ProjectCatalogue
    {
    public:
        /** tracksFile: where created tracks are kept; empty keeps them in memory only. */
        ProjectCatalogue (std::map<std::string, nlohmann::json> documentsByAccount, std::string tracksFile);

        struct Answer
        {
            int status;
            std::string body;
        };

        /** The body of the projects request for the account. */
        std::string projectsBody (const std::string& accountId) const;

        /** The answer to the one-project request: the override for the id, else the
            account's project, else 404. */
        Answer projectAnswer (const std::string& accountId, const std::string& projectId) const;

        struct Created
        {
            enum class Outcome
            {
                created,
                versionNotFound
            };

            Outcome outcome;
            nlohmann::json track;
        };

        /** Adds a track without items to the account's version, and keeps it. */
        Created createTrack (const std::string& accountId, const std::string& versionId, const std::string& title);

        void setProjectsBody (const std::string& accountId, const std::string& body);
        void clearProjectsBody (const std::string& accountId);
        void setProjectAnswer (const std::string& projectId, Answer answer);

    private:
        /** The project holding the version in the account's document, or null. */
        nlohmann::json* projectOfVersion (const std::string& accountId, const std::string& versionId);
        bool insertTrack (const nlohmann::json& record);
        void loadTracks();
        void saveTracks() const;

        mutable std::mutex mutex;
        std::map<std::string, nlohmann::json> documents;
        nlohmann::json createdTracks = nlohmann::json::array();
        std::map<std::string, std::string> projectsOverrides;
        std::map<std::string, Answer> projectAnswers;
        const std::string tracksFile;
    };
}
