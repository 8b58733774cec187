#pragma once

#include <lv2/urid/urid.h>
#include <lv2/core/lv2.h>

#include <map>
#include <mutex>
#include <string>

/**
    The URI-to-number map an LV2 host hands its plug-ins (the urid:map feature): each URI
    gets a number of its own, the same one every time it is asked for.
*/
class UridMap
{
public:
    UridMap();

    LV2_URID map (const std::string& uri);

    /** The feature to pass when instantiating; lives as long as this map. */
    const LV2_Feature* feature() const { return &mapFeature; }

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri);

    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map mapData;
    LV2_Feature mapFeature;
};
