#pragma once

#include "helpers/BackgroundWork.h"
#include "helpers/ServiceFixture.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <nlohmann/json.hpp>

/**
    A processor bound to a track whose pictures the reference service serves.

    The projects document is handed to the processor directly, as a projects sync
    would store it, so each test decides exactly what the track holds; the picture
    files themselves come from the service over 127.0.0.1.
*/
class PictureServiceTest : public ServiceTest
{
protected:
    static constexpr const char* projectId = "project-1";
    static constexpr const char* versionId = "version-1";
    static constexpr const char* trackId = "track-1";

    /** Serves a small PNG (its colour makes each file distinct) and returns its address. */
    std::string addPicture (const std::string& name, unsigned int rgb = 0x3366cc)
    {
        return service().addPictureFile (name + ".png", ReferenceService::makePng (4, 3, rgb), "image/png");
    }

    /** The address the service answers 404 for. */
    std::string missingPictureAddress (const std::string& name)
    {
        return service().baseUrl() + "/files/missing/" + name + ".png";
    }

    /** The path the service logs for one of its addresses. */
    std::string pathOf (const std::string& address) { return address.substr (service().baseUrl().size()); }

    static nlohmann::json pictureItem (const std::string& id,
                                       const nlohmann::json& position,
                                       const std::string& pluginAddress,
                                       const nlohmann::json& description = nullptr,
                                       const std::string& fullAddress = {})
    {
        return { { "id", id },
                 { "type", "picture" },
                 { "position", position },
                 { "url", { { "plugin", pluginAddress }, { "full", fullAddress.empty() ? pluginAddress : fullAddress } } },
                 { "description", description },
                 { "inserted_at", "2024-03-05T14:07:09.000Z" } };
    }

    /** Items keyed by their ids. */
    static nlohmann::json itemsOf (const std::vector<nlohmann::json>& items)
    {
        auto object = nlohmann::json::object();

        for (const auto& item : items)
            object[item["id"].get<std::string>()] = item;

        return object;
    }

    /** Stores a projects document holding one track per entry, all in one version. */
    void setTracks (const std::map<std::string, nlohmann::json>& itemsByTrack)
    {
        nlohmann::json tracks = nlohmann::json::object();

        for (const auto& [id, items] : itemsByTrack)
            tracks[id] = { { "title", "Track " + id }, { "items", items } };

        nlohmann::json document {
            { "projects",
              { { projectId,
                  { { "title", "Project" }, { "versions", { { versionId, { { "title", "Version" }, { "tracks", tracks } } } } } } } } }
        };

        const juce::ScopedLock lock (processor.dataLock);
        processor.setProjectsData (std::move (document));
    }

    void setTrack (const nlohmann::json& items) { setTracks ({ { trackId, items } }); }

    void bind (const juce::String& track = trackId)
    {
        auto& state = processor.valueTreeState.state;
        state.setProperty (SessionProperties::selectedProjectId, projectId, nullptr);
        state.setProperty (SessionProperties::selectedVersionId, versionId, nullptr);
        state.setProperty (SessionProperties::selectedTrackId, track, nullptr);
    }

    size_t downloadsOf (const std::string& address) { return service().requestsTo ("GET", pathOf (address)).size(); }

    juce::StringArray heldIds() const
    {
        const juce::ScopedLock lock (processor.dataLock);
        juce::StringArray ids;

        for (const auto& [id, key] : processor.pictureKeys)
            ids.add (id);

        return ids;
    }

    juce::var property (const juce::Identifier& name) const
    {
        return processor.valueTreeState.state.getProperty (name);
    }

    int imageIndex() const
    {
        return SessionProperties::readInt (processor.valueTreeState.state, SessionProperties::imageIndex, 0);
    }

    void setImageIndex (int index)
    {
        processor.valueTreeState.state.setProperty (SessionProperties::imageIndex, index, nullptr);
    }

    VolsnapPluginAudioProcessor processor;
};
