/*
 * Keeps a path in at most one of two maps, finished files or makers; a find runs the maker once
 * and moves its result to the files.
 */
#include "service/PictureFiles.h"

namespace refservice
{
    void PictureFiles::add (const std::string& path, File file)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        makers.erase (path);
        files[path] = std::move (file);
    }

    void PictureFiles::addLazily (const std::string& path, Maker maker)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        files.erase (path);
        makers[path] = std::move (maker);
    }

    std::optional<PictureFiles::File> PictureFiles::find (const std::string& path)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (const auto found = files.find (path); found != files.end())
            return found->second;

        const auto maker = makers.find (path);

        if (maker == makers.end())
            return std::nullopt;

        // Runs under the lock, so a maker must not call back into this object. If it throws, it
        // stays registered.
        auto file = maker->second();
        makers.erase (maker);
        files[path] = file;
        return file;
    }
}
