#include "UridMap.h"

UridMap::UridMap() :
    mapData { this, &UridMap::mapUri }, mapFeature { LV2_URID__map, &mapData } {}

LV2_URID UridMap::map (const std::string& uri)
{
    // Plug-ins may map from any thread but the audio thread.
    const std::lock_guard<std::mutex> guard (lock);
    const auto next = static_cast<LV2_URID> (ids.size() + 1);
    return ids.emplace (uri, next).first->second;
}

LV2_URID UridMap::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridMap*> (handle)->map (uri);
}
