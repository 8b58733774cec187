#include "sync/PictureArchiveJob.h"

#include "net/InputLimits.h"
#include "sync/PictureRefreshJob.h"

PictureArchiveJob::PictureArchiveJob (const JobContext& context,
                                      juce::StringArray orderToEncode,
                                      PictureArchive::TextTable filesToEncode,
                                      PictureArchive::TextTable descriptionsToEncode,
                                      Deliver deliverTo) :
    ProcessorJob (PictureRefreshJob::jobName, context),
    order (std::move (orderToEncode)),
    files (std::move (filesToEncode)),
    descriptions (std::move (descriptionsToEncode)),
    deliver (std::move (deliverTo))
{
}

juce::ThreadPoolJob::JobStatus PictureArchiveJob::runJob()
{
    std::shared_ptr<Blocks> blocks;

    // Out of memory encoding the archive, the session keeps its binding without pictures
    // (they still show while the service can be reached) rather than this thread ending the host.
    try
    {
        blocks = std::make_shared<Blocks> (encode (order, files, descriptions));
    }
    catch (...)
    {
        blocks = std::make_shared<Blocks>();
    }

    if (! shouldExit())
        postToMessageThread ([deliverTo = deliver, blocks] { deliverTo (std::move (*blocks)); });

    return jobHasFinished;
}

PictureArchiveJob::Blocks PictureArchiveJob::encode (const juce::StringArray& orderToEncode,
                                                     const PictureArchive::TextTable& filesToEncode,
                                                     const PictureArchive::TextTable& descriptionsToEncode)
{
    Blocks blocks;
    blocks.positions = PictureArchive::encodeOrder (orderToEncode);
    blocks.descriptions = PictureArchive::encodeTable (descriptionsToEncode);

    // The archive stays within what a chunk may be when it is read back (SessionChunk): each
    // block travels as Base64 (four characters for three bytes) beside a few hundred bytes
    // of binding. A chunk the reader refused would lose the binding with the pictures, so
    // the pictures that do not fit are left out instead.
    constexpr juce::int64 bindingReserve = 64 * 1024;
    const auto roomInChunk = (InputLimits::maximumSessionChunkBytes - bindingReserve) * 3 / 4
                             - static_cast<juce::int64> (blocks.positions.getSize() + blocks.descriptions.getSize());
    const auto stored = PictureArchive::fitting (filesToEncode, orderToEncode, std::min (InputLimits::maximumArchiveBytes, roomInChunk));

    blocks.leavesPicturesOut = stored.size() < filesToEncode.size();
    blocks.pictures = PictureArchive::encodeTable (stored);
    return blocks;
}
