// How much memory instances restoring one hostile session archive add. Run by hand, in a
// Release build:
//
//     build/release/bench/volsnap_hostile_archive_memory_benchmark
//
// The session is bound to a track no instance knows, and its archive holds 40 one-colour PNG
// files of 4000 x 4000 pixels (as many pixels as a plug-in-size picture may have): about 55 KB each, 16
// megapixels each once decoded. 1, 2, 4 and 8 instances open it and restore the archive, until
// none has background work left. Printed per count: the resident memory the process added, the
// pixels the process's decoding budget holds reserved and the pictures the instances hold.
// Goal: the memory added stays within the budget's bytes at every count.

#include <juce_events/juce_events.h>

#include "ResidentMemory.h"
#include "ServiceBenchmarkSetting.h"
#include "helpers/MessageLoop.h"
#include "helpers/NoBackgroundWork.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "service/ImageFiles.h"
#include "sync/FreedMemory.h"
#include "sync/PictureArchive.h"
#include "sync/SharedWorkers.h"

#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
    constexpr int numPictures = 40;
    constexpr int side = 4000;
    constexpr int limitMs = 120000;
    constexpr double bytesPerMegabyte = 1024.0 * 1024.0;
    constexpr juce::int64 bytesPerPixel = 4;

    /** The chunk of a session whose archive holds the one-colour pictures. */
    juce::MemoryBlock hostileChunk()
    {
        const refservice::ImageFiles::Pixels pixels (static_cast<size_t> (side) * side * 3, 0x40);
        const auto png = refservice::ImageFiles::encodePng (pixels, side, side);
        const auto text = juce::Base64::toBase64 (png.data(), png.size());
        PictureArchive::TextTable files;
        juce::StringArray order;

        for (int i = 0; i < numPictures; ++i)
        {
            const auto id = "p" + juce::String (i);
            files[id] = text;
            order.add (id);
        }

        VolsnapPluginAudioProcessor author;
        auto& state = author.valueTreeState.state;
        state.setProperty (SessionProperties::selectedProjectId, "project", nullptr);
        state.setProperty (SessionProperties::selectedVersionId, "version", nullptr);
        state.setProperty (SessionProperties::selectedTrackId, "unknown-track", nullptr);
        state.setProperty (SessionProperties::positions, PictureArchive::encodeOrder (order), nullptr);
        state.setProperty (SessionProperties::pictures, PictureArchive::encodeTable (files), nullptr);

        juce::MemoryBlock chunk;
        author.getStateInformation (chunk);
        return chunk;
    }
}

int main()
{
    // Nobody is logged in: the service only keeps the instances' sync rounds off the network.
    const ServiceBenchmarkSetting setting;
    const juce::SharedResourcePointer<SharedWorkers> workers;
    const auto& budget = *workers->pictureBudget;

    const auto chunk = hostileChunk();
    const auto budgetMegabytes = static_cast<double> (budget.capacity() * bytesPerPixel) / bytesPerMegabyte;

    std::cout << "session chunk of " << chunk.getSize() / 1024 << " KB: " << numPictures << " pictures of " << side << " x " << side
              << "; budget " << budget.capacity() / 1000000 << " megapixels (" << budgetMegabytes << " MB at 4 bytes a pixel)\n\n"
              << std::left << std::setw (12) << "instances" << std::setw (22) << "memory added (MB)" << std::setw (24)
              << "reserved (megapixels)"
              << "pictures held\n";

    bool met = true;

    for (const int count : { 1, 2, 4, 8 })
    {
        FreedMemory::giveBack();
        const auto before = residentMegabytes();
        std::vector<std::unique_ptr<VolsnapPluginAudioProcessor>> instances;

        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<VolsnapPluginAudioProcessor>());
            instances.back()->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
            instances.back()->refreshPictures();
        }

        for (auto& instance : instances)
            pumpMessagesUntil ([&] { return hasNoBackgroundWork (*instance); }, limitMs);

        pumpMessagesFor (100);
        const auto added = residentMegabytes() - before;
        int held = 0;

        for (auto& instance : instances)
            held += instance->numPicturesWithImage();

        met = met && added <= budgetMegabytes;
        std::cout << std::left << std::setw (12) << count << std::setw (22) << std::fixed << std::setprecision (1) << added << std::setw (24)
                  << static_cast<double> (budget.pixelsReserved()) / 1.0e6 << held << std::endl;
    }

    std::cout << "\ngoal: memory added within the budget's " << budgetMegabytes << " MB at every count: " << (met ? "met" : "NOT met") << std::endl;
    return 0;
}
