// The page-manager tests run over every kind of file system the engine
// stores tables in; this makes one of a kind in a fresh temporary folder.
#pragma once

#include "WinFiles.h"
#include "kxFileSystem.h"
#include "kxOSFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class PageTempDir {
public:
    PageTempDir()
    {
        const char* base = std::getenv("SUITE_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vlxpages.XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~PageTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PageTempDir(const PageTempDir&) = delete;
    PageTempDir& operator=(const PageTempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

enum class FileSystemKind { OS, Compound };

inline std::string KindName(const testing::TestParamInfo<FileSystemKind>& info)
{
    return info.param == FileSystemKind::OS ? "OSFileSystem" : "CompoundFile";
}

// A file system of the kind over the folder (a directory database, or an
// empty single-file database inside it).
std::unique_ptr<TkxFileSystem> MakeFileSystem(FileSystemKind kind, const std::string& folder);

// A whole file read through a second handle of the file system ("" when it
// cannot be opened).
inline std::string ReadWholeFile(TkxFileSystem& fs, const std::string& name)
{
    const int32_t h = fs.OpenFile(name, fmOpenRead | fmShareDenyNone);
    if (h < 0)
        return "";
    std::string text(size_t(fs.GetFileSize(h)), '\0');
    const int32_t done = fs.ReadAt(h, text.data(), 0, int32_t(text.size()));
    text.resize(size_t(done < 0 ? 0 : done));
    fs.CloseFile(h);
    return text;
}

// Makes a file of the given bytes through the file system.
inline void WriteWholeFile(TkxFileSystem& fs, const std::string& name, const std::string& bytes)
{
    const int32_t h = fs.CreateFile(name);
    ASSERT_GE(h, 1);
    if (!bytes.empty()) {
        ASSERT_EQ(fs.WriteAt(h, bytes.data(), 0, int32_t(bytes.size())), int32_t(bytes.size()));
    }
    fs.CloseFile(h);
}
