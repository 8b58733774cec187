// The body of the projects list, and of the one-project answer merged into it, published as
// a projects sync publishes them; then the picture model built from every track's items.
// The input is the list body, a zero byte, the project's id, a zero byte, the project body.

#include "FuzzEnvironment.h"
#include "sync/PictureRefresh.h"
#include "sync/PictureTables.h"
#include "sync/ProjectsSyncResult.h"

namespace
{
    // Takes the bytes up to the next zero byte, or to the end, and moves data past them: "L",
    // zero, "p", zero, "{}" comes out as three parts in three calls.
    ApiResponse nextPart (const uint8_t*& data, const uint8_t* end)
    {
        const auto* zero = std::find (data, end, static_cast<uint8_t> (0));
        auto part = FuzzEnvironment::answer (200, data, static_cast<size_t> (zero - data));
        // Without a further zero byte data stays on end, not one past it, so the next call
        // searches an empty range and gives an empty body.
        data = zero == end ? end : zero + 1;
        return part;
    }

    // Checks the type at each level before going into it, since nlohmann's const operator[] needs
    // an object that holds the key. The items are handed on whatever their type.
    void buildPictureModels (const nlohmann::json& document)
    {
        const auto& projects = document.find ("projects");

        if (projects == document.end() || ! projects->is_object())
            return;

        for (const auto& project : *projects)
            if (project.is_object() && project.contains ("versions") && project["versions"].is_object())
                for (const auto& version : project["versions"])
                    if (version.is_object() && version.contains ("tracks") && version["tracks"].is_object())
                        for (const auto& track : version["tracks"])
                            if (track.is_object() && track.contains ("items"))
                            {
                                // Each track starts from empty tables, so nothing one track leaves
                                // in them reaches the next.
                                juce::StringArray order;
                                PictureTables::TextTable keys, descriptions, files;
                                DecodedPictureCache decoded;
                                PictureTables tables (order, keys, descriptions, files, decoded);
                                PictureRefresh refresh (track["items"]);
                                juce::ignoreUnused (refresh.missingPictures (tables));
                                refresh.apply (tables, {});
                            }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = FuzzEnvironment::get();
    auto& processor = environment.processor();
    const auto* end = data + size;

    // The three calls must keep this order: each starts where the one before stopped.
    const auto list = nextPart (data, end);
    const auto projectId = nextPart (data, end).bodyAsString;
    const auto projectAnswer = nextPart (data, end);

    ProjectsSyncResult result (list.bodyAsString);

    // The third part is read in any case but merged only when the list lacks the project.
    if (result.lacksProject (projectId))
        result.mergeProject (projectId, projectAnswer);

    processor.catalogue.publishProjects (std::move (result), processor.currentLogin());

    {
        // The lock covers the whole walk and ends with this block, before the posted messages run.
        const juce::ScopedLock lock (processor.dataLock);
        buildPictureModels (processor.projectsData());
    }

    environment.runPostedMessages();
    return 0;
}
