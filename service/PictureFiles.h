#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace refservice
{
    /** The files served under /files/: registered bytes, or pictures drawn on first request. Thread-safe. */
    class PictureFiles
    {
    public:
        struct File
        {
            std::string bytes;
            std::string contentType;
        };

        using Maker = std::function<File()>;

        void add (const std::string& path, File file);

        /** The file is made by maker when it is first asked for, so start-up stays quick. */
        void addLazily (const std::string& path, Maker maker);

        std::optional<File> find (const std::string& path);

    private:
        std::mutex mutex;
        std::map<std::string, File> files;
        std::map<std::string, Maker> makers;
    };
}
