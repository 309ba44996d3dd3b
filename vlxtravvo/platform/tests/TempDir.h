// A temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("SUITE_TEST_TMP");
        // An unset or empty variable falls back to /tmp.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vlxplat.XXXXXX";
        // mkdtemp writes the chosen name into pattern itself; if it fails, the path stays empty.
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        // The overload with an error code reports failure without throwing, as a destructor needs.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
