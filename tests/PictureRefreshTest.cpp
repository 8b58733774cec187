#include <gtest/gtest.h>

#include "sync/PictureRefresh.h"

#include <functional>
#include <vector>

namespace
{
    nlohmann::json picture (const std::string& id, int position, const nlohmann::json& description = nullptr)
    {
        return { { "id", id }, { "type", "picture" }, { "position", position }, { "url", { { "plugin", "https://example.com/" + id } } }, { "description", description } };
    }

    /** The tables of one processor, with what a rebuild finds in them. */
    struct Tables
    {
        juce::StringArray order;
        PictureTables::TextTable keys, descriptions, files;

        PictureTables view()
        {
            // Where the arrivals' images go; what the tables hold is compared, not the cache.
            static DecodedPictureCache decoded;
            return { order, keys, descriptions, files, decoded };
        }

        bool operator== (const Tables& other) const
        {
            return order == other.order && keys == other.keys && descriptions == other.descriptions && files == other.files;
        }
    };

    juce::Image anImage() { return juce::Image (juce::Image::RGB, 1, 1, true); }

    /** held: the content key of each picture held (one for all, so that two such tables compare equal). */
    Tables heldBefore (const juce::String& held)
    {
        Tables tables;
        tables.order = { "gone", "b" };

        // One the track no longer has, and one already held, which an arrival does not replace.
        for (const auto* id : { "gone", "b" })
        {
            tables.keys[id] = held;
            tables.files[id] = juce::String ("held ") + id;
            tables.descriptions[id] = juce::String ("about ") + id;
        }

        return tables;
    }

    using Arrivals = std::vector<std::map<juce::String, PictureFile>>;

    /** The batches in which the files arrive, from the whole set. */
    using Split = std::function<Arrivals (const std::map<juce::String, PictureFile>&)>;
}

// A rebuild's pictures arrive batch by batch; the tables must end as if they had come at once,
// whatever the batches (the first batch of all, or one picture each, in any order).
TEST (PictureRefresh, PicturesArrivingInBatchesEndAsTheyWouldAllAtOnce)
{
    // An id given by two items takes the last description given; a file for no picture of the
    // track is not stored.
    const nlohmann::json items = { { "k1", picture ("a", 2, "first a") },
                                   { "k2", picture ("b", 1) },
                                   { "k3", picture ("twice", 3, "one") },
                                   { "k4", picture ("twice", 4, "two") },
                                   { "k5", picture ("twice-once", 5, "said") },
                                   { "k6", picture ("twice-once", 6) } };

    const juce::String held = "held key";
    std::map<juce::String, PictureFile> fetched;

    for (const auto* id : { "a", "b", "twice", "twice-once", "stranger" })
        fetched[id] = PictureFile { anImage(), juce::String ("file of ") + id, juce::String ("key of ") + id };

    const std::vector<std::pair<const char*, Split>> splits {
        { "all in one batch", [] (const auto& all) { return Arrivals { all }; } },
        { "one by one", [] (const auto& all) {
             Arrivals batches;

             for (const auto& entry : all)
                 batches.push_back ({ entry });

             return batches;
         } },
        { "one by one, backwards", [] (const auto& all) {
             Arrivals batches;

             for (auto entry = all.rbegin(); entry != all.rend(); ++entry)
                 batches.push_back ({ *entry });

             return batches;
         } },
    };

    const std::vector<std::pair<const char*, std::function<PictureRefresh()>>> rebuilds {
        { "from the items", [&] { return PictureRefresh (items); } },
        { "restoring the archive", [] { return PictureRefresh ({ "b", "a", "missing" }, { { "a", "archived a" }, { "missing", "never arrives" } }); } },
    };

    for (const auto& [rebuildName, makeRefresh] : rebuilds)
    {
        const auto refresh = makeRefresh();

        auto atOnce = heldBefore (held);
        auto atOnceView = atOnce.view();
        refresh.apply (atOnceView, fetched);

        for (const auto& [splitName, split] : splits)
        {
            auto inBatches = heldBefore (held);
            auto view = inBatches.view();
            refresh.apply (view, {});

            for (auto& batch : split (fetched))
                refresh.applyArrivals (view, std::move (batch));

            EXPECT_TRUE (inBatches == atOnce) << rebuildName << ", " << splitName;
        }
    }

    // What the tables end with, from the items: the check above compares like with like.
    auto fromItems = heldBefore (held);
    auto view = fromItems.view();
    PictureRefresh (items).apply (view, fetched);

    EXPECT_EQ (fromItems.order, juce::StringArray ({ "b", "a", "twice", "twice", "twice-once", "twice-once" }));
    EXPECT_EQ (fromItems.files.count ("gone"), 0u);
    EXPECT_EQ (fromItems.files.count ("stranger"), 0u);
    EXPECT_EQ (fromItems.files.at ("b"), "held b");
    EXPECT_EQ (fromItems.descriptions.at ("twice"), "two");
    EXPECT_EQ (fromItems.descriptions.at ("twice-once"), "said");
    EXPECT_EQ (fromItems.descriptions.at ("a"), "first a");
}
