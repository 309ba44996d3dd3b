// Support of the flat interface's tests: the interface started once, a
// temporary folder, sessions made through the interface and deleted again
// at the end of each test, and column and key descriptions built by name.
#pragma once

#include "TempDir.h"
#include "VlxCursorTable.h"
#include "VlxEng.h"
#include "VlxLockFile.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace flattest {

inline TVlxFieldSpec Column(const std::string& name, int16_t type, int32_t size = 0,
                            const std::string& typeDetails = std::string())
{
    TVlxFieldSpec spec;
    VlxEngRecords::SetText(spec.Name, name);
    VlxEngRecords::SetText(spec.TypeDetails, typeDetails);
    spec.Type = type;
    spec.Size = size;
    return spec;
}

inline TVlxTableDescriptor Descriptor(const std::string& name, int16_t level = 5, int32_t capacity = 1000)
{
    TVlxTableDescriptor descriptor;
    VlxEngRecords::SetText(descriptor.Name, name);
    descriptor.Level = level;
    descriptor.Capacity = capacity;
    return descriptor;
}

inline bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Short lock waits and no random early release, restored afterwards.
class LockSettings {
public:
    LockSettings()
    {
        TVlxLockFile::TableLockTries = 2000;
        TVlxLockFile::PauseBase = 1;
        TVlxTable::EarlyReleaseChance = 0;
    }
    ~LockSettings()
    {
        TVlxLockFile::TableLockTries = 4000;
        TVlxLockFile::PauseBase = 5;
        TVlxTable::EarlyReleaseChance = 3000;
    }
};

class FlatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VlxEng::InitializeUnit(); }

    ~FlatTest() override
    {
        for (int32_t session : sessions_)
            if (VlxSession::SessionExists(session))
                VlxEng::DeleteSession(session);
    }

    // A session made through the interface, deleted at the end of the test.
    int16_t NewSession(const std::string& location = std::string())
    {
        const int16_t session = VlxEng::CreateSession(location.c_str());
        EXPECT_GT(session, 0);
        if (session > 0)
            sessions_.push_back(session);
        return session;
    }

    // A session with the database in a new folder of that name open.
    int16_t OpenSession(const std::string& name = "inv")
    {
        const int16_t session = NewSession();
        EXPECT_EQ(VlxEng::OpenDatabase(session, Folder(name).c_str(), u"", u"", 0, 0), 0)
            << LastError(session);
        return session;
    }

    std::string Folder(const std::string& name)
    {
        const std::string path = dir / name;
        std::filesystem::create_directories(path);
        return path;
    }

    static std::string LastError(int16_t session)
    {
        int16_t number = 0;
        char text[256] = {};
        VlxEng::GetLastError(session, &number, text, 255);
        return std::to_string(number) + " " + text;
    }

    // A table Items: Name String(20), Qty LongInt, Id RecordId.
    static int16_t CreateItems(int16_t session, const std::string& name = "Items")
    {
        const TVlxTableDescriptor descriptor = Descriptor(name);
        const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt),
                                                  Column("Id", ftRecordId, 1)};
        return VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()),
                                   columns.data(), 0, nullptr, 0, nullptr, 0, nullptr);
    }

    TempDir dir;
    LockSettings settings;

private:
    std::vector<int32_t> sessions_;
};

} // namespace flattest
