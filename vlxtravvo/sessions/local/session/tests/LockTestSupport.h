// Support of the lock, change and transaction tests: a database with a
// table "Items" (Name String(20), Qty LongInt, Id RecordId, Note Memo, an
// index on Name), a clock that moves only when a test moves it, short lock
// waits, a listener that notes what a table reports, and a peer process.
#pragma once

#include "StdioPeerProcess.h"
#include "TableStateSupport.h"
#include "VlxKeyDefs.h"
#include "VlxLockClock.h"
#include "VlxRelationListener.h"
#include "VlxUnlockThread.h"

#include <thread>

namespace sessiontest {

// Notes the record moves and additions that a table reports.
class NotedListener : public IRelationListener {
public:
    std::string GetName() override { return "test"; }
    void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) override
    {
        Moves.emplace_back(recordNo, movedRecordNo);
    }
    void RecordModified(int32_t) override {}
    void RecordsAdded() override { ++Added; }
    void TableEmptied() override {}
    void CanDropIndex(int32_t, bool&) override {}
    void IndexDropped(int32_t) override {}
    bool IsRecordInUse(int32_t recordNo) override { return recordNo == InUse; }

    std::vector<std::pair<int32_t, int32_t>> Moves;
    int32_t Added = 0;
    int32_t InUse = 0;
};

// The session peer (session/tests/peer), opened on the folder and the table
// "Items", with short lock waits.
class SessionPeer : public StdioPeerProcess {
public:
    explicit SessionPeer(const std::string& folder) : StdioPeerProcess(VLX_SESSION_PEER)
    {
        EXPECT_EQ(Ask("settings 1 50"), "0");
        EXPECT_EQ(Ask("open " + folder), "0");
        EXPECT_GT(std::stoi(Ask("table Items")), 0);
    }
};

class LockTest : public SessionTest {
protected:
    LockTest() : clockScope_(clock)
    {
        // A blocked wait gives up after 20 short pauses; the clock moves by
        // the table's own pauses only.
        TVlxLockFile::TableLockTries = 20;
        TVlxLockFile::PauseBase = 1;
    }

    void SetUp() override
    {
        folder = Folder("inv");
        session = OpenSession(folder);
        TVlxNamedDefs keys;
        keys.Add(new TVlxCandidateKeyDef("ByName", "Name", false));
        const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt),
                                                  Column("Id", ftRecordId, 1), Column("Note", ftMemo)};
        ASSERT_EQ(
            session->CreateTable(u"Items", u"", true, &keys, nullptr, nullptr, columns, 1000, 5, u"", 0), 0)
            << Message(session);
    }

    TVlxTable* OpenItems(TVlxLocalSession* in)
    {
        const int32_t n = in->OpenTable(u"Items", u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(in);
        return n > 0 ? dynamic_cast<TVlxTable*>(in->GetRelation(n)) : nullptr;
    }

    // Appends a record with the name, a quantity and the memo "<name>-memo".
    static int32_t Append(TVlxRelation& table, const std::string& name, int32_t qty = 1)
    {
        std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
        const int32_t initialized = table.InitRecord(record.data());
        if (initialized < 0 && initialized != -64)
            return initialized;
        SetText(table, record.data(), 1, name);
        table.SetFieldText(record.data(), 2, false, std::to_string(qty));
        TVlxBlobDataList values {{4, name + "-memo", u""}};
        return table.InsertRecord(record.data(), values);
    }

    static int32_t Modify(TVlxRelation& table, int32_t recordNo, const std::string& name)
    {
        std::vector<uint8_t> old(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
        if (const int16_t read = table.ReadRecord(recordNo, old.data()); read < 0)
            return read;
        std::vector<uint8_t> record = old;
        SetText(table, record.data(), 1, name);
        TVlxBlobDataList values {{4, name + "-memo", u""}};
        return table.ModifyRecord(record.data(), old.data(), recordNo, values);
    }

    static int32_t Delete(TVlxRelation& table, int32_t recordNo)
    {
        std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
        if (const int16_t read = table.ReadRecord(recordNo, record.data()); read < 0)
            return read;
        return table.DeleteRecord(record.data(), recordNo);
    }

    // Records "R1" ... "Rn".
    static void Fill(TVlxRelation& table, int32_t count)
    {
        for (int32_t i = 1; i <= count; ++i) {
            const int32_t appended = Append(table, "R" + std::to_string(i), i);
            ASSERT_EQ(appended, table.GetRecordCount());
        }
    }

    // The idle release as the unlock thread makes it 10 ms after the last end.
    static void Idle(TVlxTable* table)
    {
        table->ReleaseIdleLock(table->GetLastReleaseTick() + TVlxTable::kIdleReleaseDelay);
    }

    // Waits until the session's unlock thread has made two more passes (a
    // pass that began before the call may have read the old tick), however
    // late they come.
    static bool UnlockThreadPassed(TVlxLocalSession* in)
    {
        TVlxUnlockThread* thread = in->GetUnlockThread();
        const int64_t target = thread->PassCount() + 2;
        while (thread->PassCount() < target)
            std::this_thread::yield();
        return true;
    }

    // The lock file's lock state: n readers, -1 a writer, 0 none.
    static int16_t LockState(TVlxTable& table)
    {
        TVlxLockUserInfo info;
        table.GetLockFile()->GetUserInfo(info);
        return info.LockState;
    }

    TVlxManualLockClock clock;
    std::string folder;
    TVlxLocalSession* session = nullptr;

private:
    TVlxLockClockScope clockScope_;
};

} // namespace sessiontest
