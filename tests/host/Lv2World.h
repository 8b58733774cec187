#pragma once

#include <lilv/lilv.h>

#include <map>
#include <string>

/**
    Lilv, the library through which Linux hosts find and load LV2 plug-ins, with one
    bundle loaded: what a host learns from the bundle's description before it runs any
    of the plug-in's code.
*/
class Lv2World
{
public:
    /** bundle: the .lv2 folder. */
    explicit Lv2World (const std::string& bundle);
    ~Lv2World();

    /** The plug-in the bundle describes under that URI, or nullptr. */
    const LilvPlugin* plugin (const std::string& uri) const;

    /** A URI node that lives as long as this world (made once per text). */
    const LilvNode* uri (const std::string& text);

    /** The text of a node (empty for none), freeing the node. */
    static std::string takeText (LilvNode* node);

    LilvWorld* get() const { return world; }

    Lv2World (const Lv2World&) = delete;
    Lv2World& operator= (const Lv2World&) = delete;

private:
    LilvWorld* world;
    std::map<std::string, LilvNode*> nodes;
};
