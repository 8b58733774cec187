/*
 * Owns a lilv world and the URI nodes cached in it, which are freed before the world they came
 * from.
 */
#include "Lv2World.h"

Lv2World::Lv2World (const std::string& bundle) :
    world (lilv_world_new())
{
    // Lilv takes a bundle as a folder URI ending in a slash.
    LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, (bundle + "/").c_str());
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);
}

Lv2World::~Lv2World()
{
    for (const auto& entry : nodes)
        lilv_node_free (entry.second);

    lilv_world_free (world);
}

// The node is only a search key. The plug-in returned belongs to the world and must not be freed.
const LilvPlugin* Lv2World::plugin (const std::string& text) const
{
    LilvNode* node = lilv_new_uri (world, text.c_str());
    const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return found;
}

const LilvNode* Lv2World::uri (const std::string& text)
{
    // A new text gets a null entry here, filled just below.
    auto& node = nodes[text];

    if (node == nullptr)
        node = lilv_new_uri (world, text.c_str());

    return node;
}

std::string Lv2World::takeText (LilvNode* node)
{
    if (node == nullptr)
        return {};

    // Copied first, because the characters die with the node.
    std::string text = lilv_node_as_string (node);
    lilv_node_free (node);
    return text;
}
