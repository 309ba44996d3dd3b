// Support of the flat interface's tests: the interface started once, a
// temporary folder, sessions made through the interface and deleted again
// at the end of each test, and column and key descriptions built by name.
#pragma once

#include "TempDir.h"
#include "VlxCursorTable.h"
#include "VlxEng.h"
#include "VlxColumnDefs.h"
#include "VlxFields.h"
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

    // A dictionary table of full-text indexes: Word String(40), Id RecordId,
    // with the index ByWord on its keyword column unless asked otherwise.
    static int16_t CreateDictionary(int16_t session, const std::string& name, bool withIndex = true)
    {
        const std::vector<TVlxFieldSpec> words {Column("Word", ftString, 40), Column("Id", ftRecordId, 1)};
        TVlxKeySpec key;
        key.Kind = 1;
        VlxEngRecords::SetText(key.Name, "ByWord");
        VlxEngRecords::SetText(key.Definition, "Word");
        const TVlxTableDescriptor dictionary = Descriptor(name);
        return VlxEng::CreateTable(session, &dictionary, u"", 2, words.data(), withIndex ? 1 : 0, &key, 0,
                                   nullptr, 0, nullptr);
    }

    TempDir dir;
    LockSettings settings;

private:
    std::vector<int32_t> sessions_;
};

// A database in the folder "inv" with the table Items open (all rights)
// and a cursor "items" on it, and the record helpers of its columns.
class ItemsCursorTest : public FlatTest {
protected:
    void SetUp() override
    {
        folder = Folder("inv");
        session = NewSession();
        ASSERT_EQ(VlxEng::OpenDatabase(session, folder.c_str(), u"", u"", 0, 0), 0);
        ASSERT_EQ(CreateItems(session), 0) << LastError(session);
        relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
        ASSERT_GT(relation, 0) << LastError(session);
        cursor = VlxEng::OpenCursor(relation, "items");
        ASSERT_GT(cursor, 0) << LastError(session);
    }

    void TearDown() override { VlxCursorTable::FreeAllCursors(); }

    static TVlxFieldSpec Spec(int16_t cursor, const char* column)
    {
        TVlxFieldSpec spec;
        EXPECT_EQ(VlxEng::GetColumnSpec(cursor, VlxEng::GetColumnNo(cursor, column), &spec), 0) << column;
        return spec;
    }

    // Whether a field carries the value-present byte.
    static bool HasNullByte(const TVlxFieldSpec& spec) { return (spec.Flags & cdfNullIndicator) != 0; }

    static std::vector<uint8_t> Record(int16_t cursor)
    {
        std::vector<uint8_t> record(static_cast<size_t>(VlxEng::GetRecordSize(cursor)), 0);
        EXPECT_EQ(VlxEng::GetRecordBuffer(cursor, record.data(), static_cast<int32_t>(record.size())), 0);
        return record;
    }

    // Name and Qty of the current record.
    static std::pair<std::string, int32_t> Values(int16_t cursor)
    {
        const std::vector<uint8_t> record = Record(cursor);
        const TVlxFieldSpec name = Spec(cursor, "Name");
        const TVlxFieldSpec qty = Spec(cursor, "Qty");
        std::pair<std::string, int32_t> values;
        GetFieldString(record.data(), name.Offset, name.ByteSize, values.first, 5, HasNullByte(name));
        GetFieldInteger(record.data(), qty.Offset, qty.ByteSize, values.second, 5, HasNullByte(qty));
        return values;
    }

    static void Put(int16_t cursor, const std::string& text, int32_t value)
    {
        std::vector<uint8_t> record = Record(cursor);
        const TVlxFieldSpec name = Spec(cursor, "Name");
        const TVlxFieldSpec qty = Spec(cursor, "Qty");
        SetFieldString(record.data(), name.Offset, name.ByteSize, false, text, 5, HasNullByte(name));
        SetFieldInteger(record.data(), qty.Offset, qty.ByteSize, false, value, 5, HasNullByte(qty));
        EXPECT_EQ(VlxEng::PutRecordBuffer(cursor, record.data(), static_cast<int32_t>(record.size())), 0);
    }

    void Insert(const std::string& text, int32_t value)
    {
        ASSERT_EQ(VlxEng::NewRecord(cursor), 0) << LastError(session);
        Put(cursor, text, value);
        ASSERT_EQ(VlxEng::PostNewRecord(cursor), 0) << LastError(session);
    }

    std::string folder;
    int16_t session = 0;
    int16_t relation = 0;
    int16_t cursor = 0;
};

} // namespace flattest
