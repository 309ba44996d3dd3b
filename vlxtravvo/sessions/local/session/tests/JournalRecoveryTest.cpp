// A folder table meets the undo journal of a flush that a stopped process
// left: whoever next opens the table or takes a lock of it brings the files
// back before reading them; a damaged journal is refused, with its name in
// the message, and nothing of the table changes.
#include "LockTestSupport.h"
#include "TableStateSupport.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxUndoJournal.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace sessiontest;

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class JournalRecovery : public LockTest {
protected:
    void SetUp() override
    {
        LockTest::SetUp();
        items = OpenItems(session);
        ASSERT_NE(items, nullptr);
        Fill(*items, 12);
        ASSERT_EQ(items->Flush(), 0);
        before = ReadState(*items);
        Idle(items);
    }

    std::string DataFile() const { return folder + "/Items.dat"; }
    std::string Journal() const { return folder + "/Items.jnl"; }

    // What a process that stopped in the middle of a flush leaves: the
    // journal of the data file's first 4096 bytes, marked valid, and those
    // bytes overwritten.
    void LeaveHalfWrittenFlush()
    {
        const std::string file = ToInternalPath(DataFile());
        const THandle handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0x3, OPEN_EXISTING);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        {
            TkxUndoJournal journal(ToInternalPath(Journal()));
            journal.Save(file, handle, GetFileSize64(handle), 0, 4096);
            journal.Sync();
        }
        const std::string garbage(4096, 'Z');
        ASSERT_EQ(FileWriteAt(handle, garbage.data(), 0, 4096), 4096);
        CloseHandle(handle);
    }

    TVlxTable* items = nullptr;
    TableState before;
};

} // namespace

TEST_F(JournalRecovery, ASessionWithTheTableOpenRestoresALeftJournalAtItsNextLock)
{
    const std::string written = ReadFile(DataFile());
    LeaveHalfWrittenFlush();
    EXPECT_EQ(ReadState(*items), before);
    EXPECT_FALSE(Exists(Journal()));
    EXPECT_EQ(ReadFile(DataFile()), written) << "the file itself is back";
    ASSERT_EQ(Append(*items, "After"), 13) << Message(session);
    Idle(items);
}

TEST_F(JournalRecovery, ADamagedJournalIsRefusedAtTheNextLockAndAtOpenAndChangesNothing)
{
    LeaveHalfWrittenFlush();
    std::string journal = ReadFile(Journal());
    const std::string whole = journal;
    journal[journal.size() - 100] ^= 0x20;
    WriteFile(Journal(), journal);
    const std::string halfWritten = ReadFile(DataFile());

    EXPECT_LT(items->AcquireRead(true), 0) << "nothing is read over the half-written files";
    EXPECT_NE(Message(session).find("Items.jnl"), std::string::npos) << Message(session);
    EXPECT_NE(Message(session).find("damaged"), std::string::npos) << Message(session);
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);
    const int32_t opened = session->OpenTable(u"Items", u"", false, false, true, 15);
    EXPECT_LT(opened, 0);
    EXPECT_NE(Message(session).find("Items.jnl"), std::string::npos) << Message(session);
    EXPECT_EQ(ReadFile(DataFile()), halfWritten);
    EXPECT_EQ(ReadFile(Journal()), journal);

    // The journal as it was written brings the table back.
    WriteFile(Journal(), whole);
    items = OpenItems(session);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(ReadState(*items), before);
}
