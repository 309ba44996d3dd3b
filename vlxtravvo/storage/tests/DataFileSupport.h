// Data files in a temporary directory database, through the real page
// manager, with the messages the data file reports; and little-endian byte
// helpers for laying out header fixtures by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PageManagerSupport.h"
#include "VlxCommon.h"
#include "VlxDataFile.h"

class DataFileTest : public testing::Test {
protected:
    // Declared before the file system, which is built from its path; members die in reverse order,
    // so the folder is removed only after the file system is gone.
    PageTempDir dir;
    std::unique_ptr<TkxFileSystem> fs = MakeFileSystem(FileSystemKind::OS, dir.Path());
    TVlxPageManager manager;
    std::vector<std::pair<int32_t, std::u16string>> messages;

    DataFileTest() { manager.IncreaseCacheLimit(8192); }

    // A plain callback has no object of its own, so the fixture comes back through the services
    // pointer that NewFile passes as this.
    static void Record(void* services, int32_t code, const std::u16string& text)
    {
        static_cast<DataFileTest*>(services)->messages.emplace_back(code, text);
    }

    std::unique_ptr<TVlxDataFile1> NewFile(const std::string& name, int32_t level = 4)
    {
        auto client = std::make_unique<TVlxClientStorage>(manager, fs.get(), 1);
        client->FileName = name;
        // The data file takes over the client, but the client still uses the fixture's manager and
        // file system, so the file must not outlive the fixture.
        auto file = std::make_unique<TVlxDataFile1>(std::move(client), &DataFileTest::Record, this);
        file->Level = static_cast<int16_t>(level);
        return file;
    }

    // Inside tests of this fixture the name Bytes finds this method; the byte builder below is
    // then reached as ::Bytes.
    std::string Bytes(const std::string& name) { return ReadWholeFile(*fs, name); }
    void Write(const std::string& name, const std::string& bytes) { WriteWholeFile(*fs, name, bytes); }
};

inline int32_t EngineCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EVlxEngine& e) {
        return e.ErrorCode();
    }
    // Nothing was thrown; exceptions of other types pass through to the test.
    return 0;
}

// Appends little-endian values and length-prefixed texts.
struct Bytes {
    std::string b;
    Bytes& U8(uint32_t v)
    {
        // The cast keeps the low 8 bits, so callers pass shifted values unmasked: U16(0x1234)
        // appends 34 12.
        b.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Bytes& Raw(const std::string& s)
    {
        b += s;
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        b.append(n, '\0');
        return *this;
    }
    // Short[n]: a length byte and n bytes.
    Bytes& Short(const std::string& s, size_t n)
    {
        // Takes n + 1 bytes in all: Short("ab", 4) gives 02 61 62 00 00. The text must not be
        // longer than n, as the padding is an unsigned difference.
        U8(static_cast<uint32_t>(s.size()));
        b += s;
        return Zeros(n - s.size());
    }
    Bytes& String8(const std::string& s) { return U16(static_cast<uint32_t>(s.size())).Raw(s); }
    Bytes& Wide16(const std::u16string& s)
    {
        // Counts 16-bit units, not bytes: u"ab" gives 02 00 61 00 62 00.
        U16(static_cast<uint32_t>(s.size()));
        for (char16_t c : s)
            U16(c);
        return *this;
    }
    Bytes& Double(double v)
    {
        char raw[8];
        std::memcpy(raw, &v, 8);
        b.append(raw, 8);
        return *this;
    }
    // Pads with zeros up to an absolute offset.
    Bytes& To(size_t offset)
    {
        // Reports a layout that has already run past the offset, where the resize would cut bytes
        // off instead of padding.
        EXPECT_LE(b.size(), offset);
        b.resize(offset, '\0');
        return *this;
    }
    size_t Size() const { return b.size(); }
};
