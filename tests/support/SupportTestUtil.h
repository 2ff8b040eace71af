// Temporary folders and small file helpers for the support library's tests (no Qt).
#pragma once

#include "support/FileIo.h"
#include "support/Move.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace supporttest {

// The folder for temporary files: $TMPDIR, or /tmp when it is not set.
inline std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A private folder under `base`, removed with everything in it at the end of the scope.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& base = TempFolder())
    {
        std::string tmpl = base + "/corvale-support-XXXXXX";
        if (::mkdtemp(tmpl.data())) m_path = tmpl;
    }
    ~ScratchDir()
    {
        if (m_path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool valid() const { return !m_path.empty(); }
    std::string path(const std::string& name = std::string()) const
    {
        return name.empty() ? m_path : m_path + "/" + name;
    }

private:
    std::string m_path;
};

// The status of `path` itself (a link is not followed); all zero when it does not exist.
inline struct stat StatOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

inline bool Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

inline std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Names in a folder, hidden ones included.
inline std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A second file system for moves across them: /dev/shm (tmpfs) when it is not the one of /tmp.
inline bool OtherFileSystem()
{
    struct stat a, b;
    return ::stat("/tmp", &a) == 0 && ::stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev &&
           ::access("/dev/shm", W_OK) == 0;
}

// How a copy across file systems is made: into an unnamed file (where the file system has them),
// or under a hidden temporary name (FAT, exFAT, FUSE volumes).
enum class CopyWay { Unnamed, Named };

inline std::string CopyWayName(const ::testing::TestParamInfo<CopyWay>& info)
{
    return info.param == CopyWay::Unnamed ? "Unnamed" : "Named";
}

inline void PrintTo(CopyWay way, std::ostream* out) { *out << (way == CopyWay::Unnamed ? "unnamed" : "named"); }

// A move from /tmp to /dev/shm, run both ways: `from` and `to` name the two sides, and `hooks`
// (given to each move) makes the copy the way of the run. Both sides are folders every user can
// reach (a test moves a file back as another user), unlike the run's private $TMPDIR.
class CrossFileSystemTest : public ::testing::TestWithParam<CopyWay> {
protected:
    void SetUp() override
    {
        if (!OtherFileSystem()) GTEST_SKIP() << "needs /dev/shm on a file system of its own";
        ASSERT_TRUE(src.valid() && dst.valid());
        from = src.path("photo.jpg");
        to = dst.path("renamed.jpg");
        hooks.namedCopy = GetParam() == CopyWay::Named;
    }
    bool named() const { return GetParam() == CopyWay::Named; }

    ScratchDir src{"/tmp"};
    ScratchDir dst{"/dev/shm"};
    std::string from, to;
    support::MoveHooks hooks;
};

}  // namespace supporttest
