/*
 * Reads whole files and replaces them so that a reader of the path sees either the old bytes or
 * the new ones. A write makes the folder, fills a temporary file beside the target, flushes it and
 * renames it into place.
 */
#include "service/PrivateFile.h"

#include "service/RandomText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace refservice
{
    namespace
    {
        constexpr mode_t ownerOnlyFile = 0600;
        constexpr mode_t ownerOnlyFolder = 0700;

        [[noreturn]] void fail (const std::string& what, const std::string& path)
        {
            throw std::runtime_error (what + " " + path + ": " + std::strerror (errno));
        }
    }

    std::string PrivateFile::read (const std::string& path)
    {
        std::ifstream stream (path, std::ios::binary);
        std::ostringstream bytes;
        bytes << stream.rdbuf();
        return bytes.str();
    }

    void PrivateFile::write (const std::string& path, const std::string& bytes)
    {
        const auto target = std::filesystem::path (path);
        createFolder (target.parent_path().string());

        // It stays in the target's folder because rename cannot cross filesystems. The 4 random
        // bytes give eight hex digits, which keep two writers of one target apart.
        const auto temporary = target.string() + ".tmp-" + RandomText::hex (4);
        const int descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnlyFile);

        if (descriptor < 0)
            fail ("cannot create", temporary);

        size_t written = 0;

        while (written < bytes.size())
        {
            // write may take fewer bytes than it was given, so the loop goes on from the count so
            // far.
            const auto result = ::write (descriptor, bytes.data() + written, bytes.size() - written);

            if (result < 0 && errno == EINTR)
                continue;

            if (result < 0)
            {
                ::close (descriptor);
                ::unlink (temporary.c_str());
                fail ("cannot write", temporary);
            }

            written += size_t (result);
        }

        // The flush comes before the rename, so that after a crash the target's name does not
        // stand for bytes that missed the disk.
        if (::fsync (descriptor) != 0 || ::close (descriptor) != 0)
        {
            ::unlink (temporary.c_str());
            fail ("cannot write", temporary);
        }

        if (::rename (temporary.c_str(), target.c_str()) != 0)
        {
            ::unlink (temporary.c_str());
            fail ("cannot replace", path);
        }
    }

    void PrivateFile::createFolder (const std::string& path)
    {
        if (path.empty() || std::filesystem::is_directory (path))
            return;

        // mkdir makes one level, so the parents come first; an empty path or an existing folder
        // ends the recursion.
        createFolder (std::filesystem::path (path).parent_path().string());

        if (::mkdir (path.c_str(), ownerOnlyFolder) != 0 && errno != EEXIST)
            fail ("cannot create folder", path);
    }
}
