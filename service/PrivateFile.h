#pragma once

#include <string>

namespace refservice
{
    /** Whole-file reads and writes of the service's data files, readable by the owner only. */
    class PrivateFile
    {
    public:
        /** The file's bytes, or empty when it cannot be read. */
        static std::string read (const std::string& path);

        /** Replaces the file atomically (a temporary file in the same folder, then a
            rename) with mode 0600, creating its folder with mode 0700 if needed. Throws
            std::runtime_error when it cannot be written. */
        static void write (const std::string& path, const std::string& bytes);

        /** Creates the folder (and its parents) with mode 0700 if it does not exist. */
        static void createFolder (const std::string& path);
    };
}
