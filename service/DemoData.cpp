/*
 * Builds the demo documents from one static table of projects, versions, tracks and pictures.
 * Building them also registers two picture files for each picture, under the same paths the
 * document's addresses end with. The pixels are drawn only when a file is asked for, so start-up
 * stays cheap. Accounts tie the parts together: users name one, projects belong to one, and the
 * demo track is picked by it.
 */
#include "service/DemoData.h"

#include "service/ImageFiles.h"

namespace refservice
{
    namespace
    {
        using nlohmann::json;

        // One picture of a track. The item key only has to be unique within its track ("item-1"
        // occurs in both accounts), while the id also names the folder of the picture's files and
        // so must be unique across the whole table.
        struct PictureSpec
        {
            const char* itemKey;
            const char* id;
            int position;
            json description; // null, a string, or discarded (absent)
            const char* insertedAt;
            unsigned int colour;
        };

        // A track may have neither pictures nor a note, as "t-9004" does; its items are then an
        // empty object.
        struct TrackSpec
        {
            const char* id;
            const char* title;
            std::vector<PictureSpec> pictures;
            bool withNote;
        };

        struct VersionSpec
        {
            const char* id;
            const char* title;
            std::vector<TrackSpec> tracks;
        };

        struct ProjectSpec
        {
            // Must be the account of one of the users, since only those get their document
            // prepared before the projects are added.
            const char* accountId;
            const char* id;
            const char* title;
            std::vector<VersionSpec> versions;
        };

        // Marks a description that is left out altogether, which differs from null: "pic-1007"
        // gets no description key at all, while "pic-1002" has the key with the value null.
        const json absent = json (json::value_t::discarded);

        // Positions are listed out of order and item keys differ from the picture ids,
        // as they do in the service's real answers.
        const std::vector<ProjectSpec>& projectSpecs()
        {
            // Laid out as the tree it describes, one record a line.
            // clang-format off
            static const std::vector<ProjectSpec> specs {
                { "acc-1", "p-101", "Night Drive", {
                    { "501", "Demo", {
                        { "t-9001", "Lead vocal", {
                            { "item-3", "pic-1003", 3, "Final take, bridge harmonies", "2024-03-07T09:30:00.000Z", 0x8e44ad },
                            { "item-1", "pic-1001", 1, "Mic placement for the verse", "2024-03-05T14:07:09.000Z", 0x2e86c1 },
                            { "item-2", "pic-1002", 2, nullptr, "2024-03-06T18:45:12.000Z", 0x28b463 } }, true },
                        { "t-9002", "Drums", {
                            { "item-5", "pic-1005", 2, "Overheads", "2024-03-08T11:00:00.000Z", 0xd35400 },
                            { "item-4", "pic-1004", 1, "Kick and snare", "2024-03-08T10:15:00.000Z", 0xc0392b } }, false } } },
                    { "502", "Final mix", {
                        { "t-9003", "Bass", {
                            { "item-6", "pic-1006", 1, "DI and amp", "2024-04-01T16:20:00.000Z", 0x16a085 } }, false },
                        { "t-9004", "Keys", {}, false } } } } },
                { "acc-1", "p-102", "Summer Tapes", {
                    { "503", "Rough", {
                        { "t-9005", "Guitar", {
                            { "item-7", "pic-1007", 1, absent, "2024-05-12T08:05:00.000Z", 0xf1c40f },
                            { "item-8", "pic-1008", 2, "Pedalboard", "2024-05-12T08:06:30.000Z", 0x7f8c8d } }, true } } },
                    { "504", "Overdubs", {
                        { "t-9006", "Tambourine", {}, false } } } } },
                { "acc-2", "p-201", "Harbour Lights", {
                    { "601", "Sketch", {
                        { "t-9101", "Piano", {
                            { "item-2", "pic-2002", 2, "Lid half open", "2023-11-20T19:00:00.000Z", 0x1abc9c },
                            { "item-1", "pic-2001", 1, "Room overview", "2023-11-20T18:30:00.000Z", 0x3498db },
                            { "item-3", "pic-2003", 3, "Score, page 2", "2023-11-21T10:10:10.000Z", 0x9b59b6 } }, true } } },
                    { "602", "Arrangement", {
                        { "t-9102", "Strings", {
                            { "item-4", "pic-2004", 1, "Quartet seating", "2023-12-02T15:45:00.000Z", 0xe67e22 } }, false } } } } },
                { "acc-2", "p-202", "Cold Open", {
                    { "603", "v1", {
                        { "t-9103", "Synth", {}, false } } } } },
            };
            // clang-format on

            return specs;
        }

        // Returns the picture's item for the document and, as a side effect, registers its two
        // files.
        json pictureItem (const PictureSpec& spec, const std::string& baseUrl, PictureFiles& files)
        {
            // The folder starts with a slash, so baseUrl should end without one. For "pic-1001"
            // the small file is registered as "/files/pic-1001/plugin.png", and its address is
            // baseUrl followed by that same path.
            const auto folder = std::string ("/files/") + spec.id;
            // Copied so that the lambdas below hold the number itself; they run later, when the
            // references passed to this function may be gone.
            const auto colour = spec.colour;

            files.addLazily (folder + "/plugin.png", [colour] {
                const auto pixels = ImageFiles::drawPattern (DemoData::pluginWidth, DemoData::pluginHeight, colour);
                return PictureFiles::File { ImageFiles::encodePng (pixels, DemoData::pluginWidth, DemoData::pluginHeight), "image/png" };
            });

            // Same pattern and colour as the small file, but drawn at 1600 by 900 and encoded as
            // JPEG. Both sizes are 16:9, so the two show the same shape.
            files.addLazily (folder + "/full.jpg", [colour] {
                const auto pixels = ImageFiles::drawPattern (DemoData::fullWidth, DemoData::fullHeight, colour);
                return PictureFiles::File { ImageFiles::encodeJpeg (pixels, DemoData::fullWidth, DemoData::fullHeight), "image/jpeg" };
            });

            json item { { "id", spec.id },
                        { "type", "picture" },
                        { "position", spec.position },
                        { "url", { { "plugin", baseUrl + folder + "/plugin.png" }, { "full", baseUrl + folder + "/full.jpg" } } },
                        { "inserted_at", spec.insertedAt } };

            // A discarded value must not be stored in the item, as it is no valid JSON; null
            // passes this test and is stored.
            if (! spec.description.is_discarded())
                item["description"] = spec.description;

            return item;
        }

        // An item without addresses or a description, told apart from the pictures by its type.
        // Its id is derived from the track, such as "note-t-9001", so it differs between tracks
        // although the item key is "note" in each.
        json noteItem (const std::string& trackId)
        {
            return { { "id", "note-" + trackId },
                     { "type", "note" },
                     { "position", 0 },
                     { "text", "Remember to check the levels." },
                     { "inserted_at", "2024-01-02T03:04:05.000Z" } };
        }
    }

    std::vector<ReferenceService::User> DemoData::users()
    {
        return { { "u-1001", "alice@example.com", "Alice Martin", "acc-1" },
                 { "u-1002", "carol@example.com", "Carol Diaz", "acc-1" },
                 { "u-2001", "bob@example.com", "Bob Chen", "acc-2" } };
    }

    std::map<std::string, nlohmann::json> DemoData::projects (const std::string& baseUrl, PictureFiles& files)
    {
        std::map<std::string, json> documents;

        // Gives every account its empty projects object before any project is added. Two users
        // share "acc-1", so its object is set twice; running this after the loop below would wipe
        // the projects.
        for (const auto& user : users())
            documents[user.accountId] = { { "projects", json::object() } };

        for (const auto& project : projectSpecs())
        {
            // Started as an object, here and for the tracks and items below, so that an empty
            // level is written as {} and not as null.
            json versions = json::object();

            for (const auto& version : project.versions)
            {
                json tracks = json::object();

                for (const auto& track : version.tracks)
                {
                    json items = json::object();

                    // The JSON object sorts its items by key, so the order of the table is lost
                    // here and only the position field tells the order of the pictures.
                    for (const auto& picture : track.pictures)
                        items[picture.itemKey] = pictureItem (picture, baseUrl, files);

                    if (track.withNote)
                        items["note"] = noteItem (track.id);

                    tracks[track.id] = { { "id", track.id }, { "title", track.title }, { "items", items } };
                }

                versions[version.id] = { { "id", version.id }, { "title", version.title }, { "tracks", tracks } };
            }

            // The project's id is both its key and a field inside it, as with versions and tracks.
            documents[project.accountId]["projects"][project.id] = { { "id", project.id },
                                                                     { "title", project.title },
                                                                     { "account_id", project.accountId },
                                                                     { "versions", versions } };
        }

        return documents;
    }

    // The ids are project, version and track, and must match the table above. Both tracks named
    // here have three pictures and a note. Any account other than "acc-1" gets the track of
    // "acc-2".
    ReferenceService::DemoTrack DemoData::trackOf (const ReferenceService::User& user)
    {
        if (user.accountId == "acc-1")
            return { "p-101", "501", "t-9001" };

        return { "p-201", "601", "t-9101" };
    }
}
