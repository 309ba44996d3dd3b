// Support of the local session's tests: a temporary folder, sessions
// registered in the process-wide session list (and removed again), short
// lock waits, and column descriptions and rows built by name.
#pragma once

#include "TempDir.h"
#include "VlxFieldSpec.h"
#include "VlxFields.h"
#include "VlxLocalSession.h"
#include "VlxLockFile.h"
#include "SysUnicode.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sessiontest {

inline TVlxFieldSpec Column(const std::string& name, int16_t type, int32_t size = 0,
                            const std::string& typeDetails = std::string(), uint8_t flags = 0)
{
    TVlxFieldSpec spec;
    std::strncpy(spec.Name, name.c_str(), sizeof(spec.Name) - 1);
    std::strncpy(spec.TypeDetails, typeDetails.c_str(), sizeof(spec.TypeDetails) - 1);
    spec.Type = type;
    spec.Size = size;
    spec.Flags = flags;
    return spec;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// A String column's text in a record.
inline std::string Text(TVlxRelation& relation, const uint8_t* record, int32_t column)
{
    const TVlxColumnDef* c = relation.GetColumnDef(column);
    std::string text;
    GetFieldString(record, c->GetOffset(), c->GetSize(), text, relation.GetLevel(), c->HasNullIndicator());
    return text;
}

inline void SetText(TVlxRelation& relation, uint8_t* record, int32_t column, const std::string& text)
{
    const TVlxColumnDef* c = relation.GetColumnDef(column);
    SetFieldString(record, c->GetOffset(), c->GetSize(), false, text, relation.GetLevel(),
                   c->HasNullIndicator());
}

// Appends a record whose String columns 1, 2, ... hold the texts; its
// number, or the failure.
inline int32_t AppendTexts(TVlxRelation& relation, const std::vector<std::string>& texts)
{
    std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()) + 1, 0);
    const int32_t initialized = relation.InitRecord(record.data());
    if (initialized < 0 && initialized != -64)
        return initialized;
    for (size_t i = 0; i < texts.size(); ++i)
        SetText(relation, record.data(), static_cast<int32_t>(i + 1), texts[i]);
    TVlxBlobDataList none;
    return relation.InsertRecord(record.data(), none);
}

// The String column 1 of every record, in record order.
inline std::vector<std::string> FirstColumn(TVlxRelation& relation, int32_t column = 1)
{
    std::vector<std::string> texts;
    std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()) + 1, 0);
    for (int32_t n = 1; n <= relation.GetRecordCount(); ++n) {
        if (relation.ReadRecord(n, record.data()) < 0)
            break;
        texts.push_back(Text(relation, record.data(), column));
    }
    return texts;
}

// Pauses of a millisecond and no random early release, restored afterwards.
// A wait still outlasts another session's idle release (10 ms after its
// last use, by its unlock thread), with room for a slow machine.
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

class SessionTest : public ::testing::Test {
protected:
    ~SessionTest() override
    {
        for (int32_t number : numbers_)
            VlxSession::GetSessionList().Remove(number);
    }

    // A connected session in the session list, for a location.
    TVlxLocalSession* NewSession(const std::string& location, int32_t options = 0)
    {
        auto owned = std::make_unique<TVlxLocalSession>();
        TVlxLocalSession* session = owned.get();
        std::unique_ptr<TVlxSession> base(std::move(owned));
        const int32_t number = VlxSession::GetSessionList().Add(base);
        EXPECT_GT(number, 0);
        numbers_.push_back(number);
        session->Connect(static_cast<uint16_t>(number));
        session->SetLocation(location);
        session->SetOptions(options);
        return session;
    }

    // A session with its database open.
    TVlxLocalSession* OpenSession(const std::string& location, int32_t options = 0)
    {
        TVlxLocalSession* session = NewSession(location, options);
        EXPECT_EQ(session->OpenDatabase(), 0) << session->GetServices()->GetErrorMessage();
        return session;
    }

    // The message recorded last in the session.
    static std::string Message(TVlxLocalSession* session)
    {
        return session->GetServices()->GetErrorMessage();
    }

    std::string Folder(const std::string& name)
    {
        const std::string path = dir / name;
        std::filesystem::create_directories(path);
        return path;
    }

    TempDir dir;
    LockSettings settings;

private:
    std::vector<int32_t> numbers_;
};

// A small table: Name String(20), Qty LongInt, Id RecordId.
inline std::vector<TVlxFieldSpec> ItemColumns()
{
    return {Column("Name", ftString, 20), Column("Qty", ftLongInt), Column("Id", ftRecordId, 1)};
}

} // namespace sessiontest
