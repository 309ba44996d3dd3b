// The forwarding relation: an open relation under a second name, every
// operation passed on and every notification relayed.
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"
#include "VlxVirtualRelation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A relation that notes the slot of every operation called on it.
class TSpyRelation : public TVlxMemoryRelation {
public:
    using TVlxMemoryRelation::TVlxMemoryRelation;

    // Slot numbers in the order the calls arrived. The front entry is the operation called from
    // outside; entries behind it come from calls made while that one ran, or from later calls.
    std::vector<int32_t> Calls;

    // This override and those below take the same two steps: note the slot, then run the memory
    // relation's own code. Noting comes first because that code may call further virtual
    // operations, whose numbers must land behind this one for the front entry to be right. A new
    // override needs the same order, and its number must match the entry in the slot table of the
    // last test.
    bool IsReadOnly() override
    {
        Calls.push_back(4);
        // The qualified name makes the call non-virtual. A plain IsReadOnly() would land in this
        // override again and recurse without end.
        return TVlxMemoryRelation::IsReadOnly();
    }
    bool IsExclusive() override
    {
        Calls.push_back(5);
        return TVlxMemoryRelation::IsExclusive();
    }
    int16_t GetLevel() override
    {
        Calls.push_back(8);
        return TVlxMemoryRelation::GetLevel();
    }
    // Insert asks for the size to build its buffer, so even preparing a record leaves entries in
    // Calls. The slot test therefore clears the list before each call it measures.
    int32_t GetRecordSize() override
    {
        Calls.push_back(9);
        return TVlxMemoryRelation::GetRecordSize();
    }
    int32_t GetRecordCount() override
    {
        Calls.push_back(10);
        return TVlxMemoryRelation::GetRecordCount();
    }
    int32_t GetCheckCount() override
    {
        Calls.push_back(11);
        return TVlxMemoryRelation::GetCheckCount();
    }
    TVlxCheckDef* GetCheck(int32_t index) override
    {
        Calls.push_back(12);
        return TVlxMemoryRelation::GetCheck(index);
    }
    int32_t GetForeignKeyCount() override
    {
        Calls.push_back(13);
        return TVlxMemoryRelation::GetForeignKeyCount();
    }
    TVlxForeignKeyDef* GetForeignKey(int32_t index) override
    {
        Calls.push_back(14);
        return TVlxMemoryRelation::GetForeignKey(index);
    }
    int16_t GetFirstIndexSlot() override
    {
        Calls.push_back(19);
        return TVlxMemoryRelation::GetFirstIndexSlot();
    }
    int16_t GetLastIndexSlot() override
    {
        Calls.push_back(20);
        return TVlxMemoryRelation::GetLastIndexSlot();
    }
    // Returns the memory relation's own pointer. The first test compares it across both names to
    // show that the indexes are shared and not copied.
    TVlxIndexFile* GetIndex(int32_t slot) override
    {
        Calls.push_back(21);
        return TVlxMemoryRelation::GetIndex(slot);
    }
    // In the slot test this really adds an index named Extra to the wrapped relation, since the
    // spy only notes the call and then lets it take effect.
    int32_t AddIndex(const std::string& indexName) override
    {
        Calls.push_back(22);
        return TVlxMemoryRelation::AddIndex(indexName);
    }
    // The slot test opens slot 20 here and closes the same slot in the next entry, so the pair
    // belongs together.
    int32_t OpenIndex(int32_t slot, const std::string& indexName) override
    {
        Calls.push_back(23);
        return TVlxMemoryRelation::OpenIndex(slot, indexName);
    }
    int32_t CloseIndex(int32_t slot) override
    {
        Calls.push_back(24);
        return TVlxMemoryRelation::CloseIndex(slot);
    }
    std::string GetIndexFileName(const std::string& indexName) override
    {
        Calls.push_back(25);
        return TVlxMemoryRelation::GetIndexFileName(indexName);
    }
    // Returns nothing, so the list of calls is the only sign the slot test has that the operation
    // arrived.
    void IndexesChanged() override
    {
        Calls.push_back(26);
        TVlxMemoryRelation::IndexesChanged();
    }
    TkxFileSystem* GetFileSystem() override
    {
        Calls.push_back(27);
        return TVlxMemoryRelation::GetFileSystem();
    }
    int32_t GetBlobSize(int32_t column, int32_t blobRef) override
    {
        Calls.push_back(28);
        return TVlxMemoryRelation::GetBlobSize(column, blobRef);
    }
    int32_t GetMemoLength(int32_t column, int32_t memoRef) override
    {
        Calls.push_back(29);
        return TVlxMemoryRelation::GetMemoLength(column, memoRef);
    }
    // The text comes back through the caller's own string, and the return value is handed up
    // unchanged, so noting the call does not alter what the reader gets.
    int32_t ReadMemo(int32_t column, int32_t memoRef, std::string& text, int32_t start,
                     int32_t count) override
    {
        Calls.push_back(30);
        return TVlxMemoryRelation::ReadMemo(column, memoRef, text, start, count);
    }
    int32_t GetBlobTypeWord(int32_t column, int32_t blobRef) override
    {
        Calls.push_back(31);
        return TVlxMemoryRelation::GetBlobTypeWord(column, blobRef);
    }
    int32_t ReadBlob(int32_t column, int32_t blobRef, std::string& data) override
    {
        Calls.push_back(32);
        return TVlxMemoryRelation::ReadBlob(column, blobRef, data);
    }
    int32_t ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text) override
    {
        Calls.push_back(33);
        return TVlxMemoryRelation::ReadWideMemo(column, memoRef, text);
    }
    int32_t CheckTable(int32_t options) override
    {
        Calls.push_back(34);
        return TVlxMemoryRelation::CheckTable(options);
    }
    // The numbers jump here from 34 to 38. Slots 35 and 37, AfterCreate and AfterRestructure,
    // appear in the table of operations the second relation keeps to itself.
    int32_t EmptyTable() override
    {
        Calls.push_back(38);
        return TVlxMemoryRelation::EmptyTable();
    }
    int32_t Flush() override
    {
        Calls.push_back(39);
        return TVlxMemoryRelation::Flush();
    }
    int32_t DiscardChanges() override
    {
        Calls.push_back(40);
        return TVlxMemoryRelation::DiscardChanges();
    }
    std::string GetColumnDirectory(int32_t column) override
    {
        Calls.push_back(41);
        return TVlxMemoryRelation::GetColumnDirectory(column);
    }
    int16_t GetColumnOrigin(int32_t column, std::string& tableName, std::string& columnName) override
    {
        Calls.push_back(42);
        return TVlxMemoryRelation::GetColumnOrigin(column, tableName, columnName);
    }
    int32_t GetCapacity() override
    {
        Calls.push_back(43);
        return TVlxMemoryRelation::GetCapacity();
    }
    // Slot 44 is left out before this one: GetColumnOriginName is answered by the second relation
    // and stands in the kept table.
    int32_t ResolveColumn(const std::string& text) override
    {
        Calls.push_back(45);
        return TVlxMemoryRelation::ResolveColumn(text);
    }
    int32_t GetIndicationDef(TVlxKeyDescription& description) override
    {
        Calls.push_back(46);
        return TVlxMemoryRelation::GetIndicationDef(description);
    }
    // The key buffer belongs to the caller. The slot test passes one 16-byte buffer through all
    // four index steps, from 47 to 50.
    int32_t IndexFirst(int32_t slot, uint8_t* key) override
    {
        Calls.push_back(47);
        return TVlxMemoryRelation::IndexFirst(slot, key);
    }
    int32_t IndexNext(int32_t slot, uint8_t* key) override
    {
        Calls.push_back(48);
        return TVlxMemoryRelation::IndexNext(slot, key);
    }
    int32_t IndexLast(int32_t slot, uint8_t* key) override
    {
        Calls.push_back(49);
        return TVlxMemoryRelation::IndexLast(slot, key);
    }
    int32_t IndexPrior(int32_t slot, uint8_t* key) override
    {
        Calls.push_back(50);
        return TVlxMemoryRelation::IndexPrior(slot, key);
    }
    int32_t FirstRecordNo() override
    {
        Calls.push_back(51);
        return TVlxMemoryRelation::FirstRecordNo();
    }
    int32_t NextRecordNo(int32_t recordNo) override
    {
        Calls.push_back(52);
        return TVlxMemoryRelation::NextRecordNo(recordNo);
    }
    int32_t PriorRecordNo(int32_t recordNo) override
    {
        Calls.push_back(53);
        return TVlxMemoryRelation::PriorRecordNo(recordNo);
    }
    int32_t LastRecordNo() override
    {
        Calls.push_back(54);
        return TVlxMemoryRelation::LastRecordNo();
    }
    // Insert calls this between InitRecord and setting the other columns, so the record has its
    // automatic number before it is stored.
    int32_t AssignAutoInc(uint8_t* record) override
    {
        Calls.push_back(55);
        return TVlxMemoryRelation::AssignAutoInc(record);
    }
    int32_t RegisterAutoInc(uint8_t* record) override
    {
        Calls.push_back(56);
        return TVlxMemoryRelation::RegisterAutoInc(record);
    }
    void ReleaseAutoInc(int32_t value) override
    {
        Calls.push_back(57);
        TVlxMemoryRelation::ReleaseAutoInc(value);
    }
    // A result of 0 means the record was read; the tests assert on that before they use the
    // buffer.
    int16_t ReadRecord(int32_t recordNo, uint8_t* record) override
    {
        Calls.push_back(58);
        return TVlxMemoryRelation::ReadRecord(recordNo, record);
    }
    int32_t InitRecord(uint8_t* record) override
    {
        Calls.push_back(59);
        return TVlxMemoryRelation::InitRecord(record);
    }
    int32_t InsertRecord(uint8_t* record, TVlxBlobDataList& pending) override
    {
        Calls.push_back(60);
        return TVlxMemoryRelation::InsertRecord(record, pending);
    }
    // The tests pass a null oldRecord together with the record number, so code reached from here
    // has to cope without the earlier contents.
    int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                         TVlxBlobDataList& pending) override
    {
        Calls.push_back(61);
        return TVlxMemoryRelation::ModifyRecord(newRecord, oldRecord, recordNo, pending);
    }
    int32_t DeleteRecord(uint8_t* record, int32_t recordNo) override
    {
        Calls.push_back(62);
        return TVlxMemoryRelation::DeleteRecord(record, recordNo);
    }
    int32_t CalculateColumns(uint8_t* record, int32_t kindsMask) override
    {
        Calls.push_back(63);
        return TVlxMemoryRelation::CalculateColumns(record, kindsMask);
    }
    int32_t GetNextAutoInc() override
    {
        Calls.push_back(64);
        return TVlxMemoryRelation::GetNextAutoInc();
    }
    int32_t WriteMemo(uint8_t* record, int32_t column, const std::string& text) override
    {
        Calls.push_back(65);
        return TVlxMemoryRelation::WriteMemo(record, column, text);
    }
    int32_t WriteBlob(uint8_t* record, int32_t column, const std::string& data) override
    {
        Calls.push_back(66);
        return TVlxMemoryRelation::WriteBlob(record, column, data);
    }
    int32_t WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text) override
    {
        Calls.push_back(67);
        return TVlxMemoryRelation::WriteWideMemo(record, column, text);
    }
    // The caller's string is passed on by reference. The slot test puts old text into it first, to
    // see that it arrives back empty.
    int32_t GetRecordIndication(int32_t recordId, std::u16string& text) override
    {
        Calls.push_back(68);
        return TVlxMemoryRelation::GetRecordIndication(recordId, text);
    }
    int16_t FindFulltextIndex(const std::string& name) override
    {
        Calls.push_back(69);
        return TVlxMemoryRelation::FindFulltextIndex(name);
    }
    // All five arguments go on as received, the unused one included. The slot test passes a null
    // result, so an implementation must accept that too.
    int32_t SearchFulltextIndex(const std::u16string& indexName, const std::u16string& text, int32_t unused,
                                int16_t kind, TVlxFulltextResult* result) override
    {
        Calls.push_back(70);
        return TVlxMemoryRelation::SearchFulltextIndex(indexName, text, unused, kind, result);
    }
    int16_t GetUserCount() override
    {
        Calls.push_back(71);
        return TVlxMemoryRelation::GetUserCount();
    }
    int32_t GetReadLockCount() override
    {
        Calls.push_back(72);
        return TVlxMemoryRelation::GetReadLockCount();
    }
    int16_t GetWriteLockCount() override
    {
        Calls.push_back(73);
        return TVlxMemoryRelation::GetWriteLockCount();
    }
    int32_t CheckForChanges() override
    {
        Calls.push_back(74);
        return TVlxMemoryRelation::CheckForChanges();
    }
    // The slot test takes a result of zero or more as a granted read and ends the read only then.
    int16_t TryBeginRead() override
    {
        Calls.push_back(75);
        return TVlxMemoryRelation::TryBeginRead();
    }
    int32_t TryBeginWrite() override
    {
        Calls.push_back(76);
        return TVlxMemoryRelation::TryBeginWrite();
    }
    // In the slot test the table lock encloses the blocking read and write entries, 78 to 81, and
    // slot 82 releases it.
    int32_t LockTable() override
    {
        Calls.push_back(77);
        return TVlxMemoryRelation::LockTable();
    }
    int16_t BeginRead() override
    {
        Calls.push_back(78);
        return TVlxMemoryRelation::BeginRead();
    }
    int16_t BeginWrite() override
    {
        Calls.push_back(79);
        return TVlxMemoryRelation::BeginWrite();
    }
    void EndRead() override
    {
        Calls.push_back(80);
        TVlxMemoryRelation::EndRead();
    }
    int32_t EndWrite() override
    {
        Calls.push_back(81);
        return TVlxMemoryRelation::EndWrite();
    }
    int32_t UnlockTable() override
    {
        Calls.push_back(82);
        return TVlxMemoryRelation::UnlockTable();
    }
    int32_t LockRecord(int32_t recordNo, IRelationListener* accessor) override
    {
        Calls.push_back(83);
        return TVlxMemoryRelation::LockRecord(recordNo, accessor);
    }
    // The slot test locks record 1, moves that lock to 2 and then unlocks 2, so the three lock
    // operations leave nothing behind when they succeed.
    int32_t MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo) override
    {
        Calls.push_back(84);
        return TVlxMemoryRelation::MoveRecordLock(fromRecordNo, toRecordNo);
    }
    int32_t UnlockRecord(int32_t recordNo) override
    {
        Calls.push_back(85);
        return TVlxMemoryRelation::UnlockRecord(recordNo);
    }
    int32_t Resync(int32_t a, int32_t b, int32_t c, int32_t d) override
    {
        Calls.push_back(86);
        return TVlxMemoryRelation::Resync(a, b, c, d);
    }
};

// Gives each test a small open relation, orders, and a second relation that forwards to it. Tests
// change one and look at the effect through the other.
class Forwarding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument, 4, is what GetLevel reports later, through the second name as well.
        orders = std::make_unique<TSpyRelation>(&services, &folder.FileSystem(), "Orders.dat", 4);
        // Columns are numbered from 1 in the order they are added: Id is 1, Name 2 and Qty 3.
        // Insert and the index definitions depend on that order.
        orders->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        orders->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
        orders->AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftLongInt));
        // Index slots count from 0, so sys_Inr takes slot 0 and ByQty slot 1. The tests use these
        // numbers directly.
        orders->DefineIndex("sys_Inr", VlxKeyDescription({{1, 4, ftRecordId}}), true);
        orders->DefineIndex("ByQty", VlxKeyDescription({{3, 4, ftLongInt}}));
        // Opened with 8 here, while the second relation is opened with 0. The first test expects 8
        // from both, which shows that the mode is the wrapped relation's.
        ASSERT_EQ(orders->OpenRelation(8), 0);
        // Receives a plain pointer, so orders keeps its owner here and must outlive the second
        // relation.
        second = std::make_unique<TVlxVirtualRelation>(&services, orders.get(), "Orders2");
        ASSERT_EQ(second->OpenRelation(0), 0);
    }

    void TearDown() override
    {
        second.reset(); // before the relation it wraps
    }

    // Works through the common base, so the same steps can be run under either name. The result is
    // the new record's number: 1 and then 2 in an empty relation.
    int32_t Insert(TVlxRelation& relation, const std::string& name, int32_t qty)
    {
        std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()) + 1, 0);
        // Must come before the automatic number and the two setters, which fill in a record that
        // is already initialised.
        relation.InitRecord(record.data());
        relation.AssignAutoInc(record.data());
        relation.SetString(record.data(), 2, name);
        relation.SetInt32(record.data(), 3, qty);
        TVlxBlobDataList none;
        return relation.InsertRecord(record.data(), none);
    }

    // The order of these members matters. Each is built on those above it, and C++ destroys them
    // in reverse, so the relations go before the services and the folder.
    TVlxTestFolder folder;
    TVlxServices services {2};
    std::unique_ptr<TSpyRelation> orders;
    std::unique_ptr<TVlxVirtualRelation> second;
};

TEST_F(Forwarding, NamesItsOwnAndTheRestIsTheWrappedRelations)
{
    EXPECT_TRUE(second->IsOpen());
    EXPECT_EQ(second->GetFileName(), "Orders2");
    EXPECT_EQ(second->GetTableName(), "Orders2");
    EXPECT_EQ(second->GetRelationName(), "Orders2");
    EXPECT_EQ(second->GetListenerInterface()->GetName(), "VirtualRelation_Orders2");
    ASSERT_EQ(Insert(*orders, "a", 1), 1);
    // Getting 2 and not 1 proves that both names number their records in one store.
    ASSERT_EQ(Insert(*second, "b", 2), 2); // written through the second name into the same records
    EXPECT_EQ(second->GetRecordCount(), 2);
    EXPECT_EQ(second->GetLevel(), 4);
    EXPECT_EQ(second->GetRecordSize(), orders->GetRecordSize());
    EXPECT_EQ(second->GetOpenMode(), 8);
    EXPECT_EQ(second->GetRecordIdColumn(), 1);
    EXPECT_EQ(second->GetIndex(1), orders->GetIndex(1)); // the same indexes
    // The name is looked up through the second relation, yet gives the wrapped relation's slot, 1.
    EXPECT_EQ(second->FindIndex("ByQty"), 1);
    std::vector<uint8_t> record(static_cast<size_t>(second->GetRecordSize()) + 1, 0);
    // Reads back the record that was written through the second name; the same number is valid
    // under both.
    ASSERT_EQ(second->ReadRecord(2, record.data()), 0);
    std::string name;
    second->GetString(record.data(), 2, name);
    EXPECT_EQ(name, "b");
    // Records and indexes are shared, but the buffer is separate, so filling one relation's buffer
    // leaves the other's alone.
    EXPECT_NE(second->GetRecordBuffer(), orders->GetRecordBuffer());
    EXPECT_EQ(second->GetColumnDef(2)->GetName(), "Name");
    EXPECT_NE(second->GetColumnDef(2), orders->GetColumnDef(2)); // its own copies
}

TEST_F(Forwarding, ListenersOfTheSecondNameHearTheFirst)
{
    TVlxRecordingListener listener("Accessor");
    // Registered only with the second name, while the changes below are made on orders. Each entry
    // in the log has therefore passed through the forwarding relation.
    second->AddListener(&listener);
    ASSERT_EQ(Insert(*orders, "a", 1), 1);
    ASSERT_EQ(Insert(*orders, "b", 2), 2);
    std::vector<uint8_t> record = orders->NewRecord();
    // Fetches the stored contents first, because the same buffer then serves for modifying and
    // deleting record 1.
    ASSERT_EQ(orders->ReadRecord(1, record.data()), 0);
    TVlxBlobDataList none;
    ASSERT_EQ(orders->ModifyRecord(record.data(), nullptr, 1, none), 0);
    ASSERT_EQ(orders->DeleteRecord(record.data(), 1), 0);
    ASSERT_EQ(orders->EmptyTable(), 0);
    // Emptying the table arrives as one notice and not as a deletion for each remaining record;
    // record 2 was still there.
    EXPECT_EQ(listener.Calls,
              std::vector<std::string>({"added", "added", "modified 1", "deleted 1 2", "emptied"}));

    // A question takes the same path as a notice: the second relation asks its own listeners and
    // answers true if this one claims the record.
    listener.InUse = {7};
    EXPECT_TRUE(second->GetListenerInterface()->IsRecordInUse(7));
    EXPECT_FALSE(second->GetListenerInterface()->IsRecordInUse(8));
    // Taken after the questions above, so anything they may have logged does not disturb the
    // comparison.
    const size_t told = listener.Calls.size();
    second->HoldNotifications(); // the second name's own hold
    // The number is 1 again because the table was emptied before.
    ASSERT_EQ(Insert(*orders, "c", 3), 1);
    second->ResumeNotifications();
    // Notices that arrive during the hold are dropped, not saved up: resuming does not deliver the
    // missed insertion.
    EXPECT_EQ(listener.Calls.size(), told);
    second->RemoveListener(&listener);
    // The listener still claims record 7, so false shows that it is no longer asked.
    EXPECT_FALSE(second->GetListenerInterface()->IsRecordInUse(7)); // no listeners
}

TEST_F(Forwarding, AListenerOfTheSecondNameKeepsAnIndex)
{
    TVlxRecordingListener listener;
    // Slot 1 is ByQty. The listener will object to dropping that index.
    listener.RefusedDrops = {1};
    second->AddListener(&listener);
    // The check on orders reaches the listener by way of the second relation, and the refusal
    // travels back as -116 with a message left in the shared services.
    EXPECT_EQ(orders->CheckDropIndex(1), -116);
    EXPECT_EQ(services.GetErrorMessage().empty(), false);
    EXPECT_EQ(listener.Calls, std::vector<std::string>({"drop? 1"}));
    listener.RefusedDrops.clear();
    // This call only asks for permission, so the index is still there afterwards.
    EXPECT_EQ(orders->CheckDropIndex(1), 0);
    // Calls the second relation's listener side directly, as a wrapped relation would, to test the
    // relaying without a real drop.
    second->GetListenerInterface()->IndexDropped(1);
    EXPECT_EQ(listener.Calls.back(), "dropped 1");
    // The listener is a local of this test and dies before TearDown releases the second relation,
    // so it has to be taken off the list first.
    second->RemoveListener(&listener);
}

TEST_F(Forwarding, CloseAndOpenCopyTheColumnsAgain)
{
    // Closing throws away the copied columns and the buffer but does not pass the close on to the
    // wrapped relation.
    ASSERT_EQ(second->Close(), 0);
    EXPECT_FALSE(second->IsOpen());
    EXPECT_EQ(second->GetColumnCount(), 0);
    EXPECT_EQ(second->GetRecordBuffer(), nullptr);
    EXPECT_TRUE(orders->IsOpen()); // the wrapped relation stays open
    ASSERT_EQ(second->OpenRelation(0), 0);
    EXPECT_EQ(second->GetColumnCount(), 3);
    // Offsets have to agree, because both relations read the same record bytes through their own
    // column definitions.
    EXPECT_EQ(second->GetColumnDef(3)->GetOffset(), orders->GetColumnDef(3)->GetOffset());

    // Destroying it stops the listening; the wrapped relation goes on.
    const int32_t listeners = orders->GetListenerCount();
    // TearDown resets the pointer again, which does nothing once it is null.
    second.reset();
    EXPECT_EQ(orders->GetListenerCount(), listeners - 1);
    // An insertion sends a notice, so it also shows that orders does not call the destroyed
    // relation.
    EXPECT_EQ(Insert(*orders, "x", 1), 1);
}

TEST_F(Forwarding, EveryOtherSlotIsPassedOn)
{
    TVlxRelation& r = *second;
    // One buffer serves the whole table, so its contents change from entry to entry. The entries
    // check where a call goes, not what it returns.
    std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()) + 1, 0);
    std::vector<uint8_t> key(16, 0);
    std::string text;
    std::u16string wide;
    TVlxKeyDescription description {};
    TVlxBlobDataList none;
    TVlxRecordingListener accessor;
    ASSERT_EQ(Insert(*orders, "a", 1), 1);
    // Each slot number is paired with a call on the second relation. The entries run from top to
    // bottom on the same data, so some need the ones before them: 24 closes what 23 opened, 80 to
    // 82 end what 77 to 79 began, and 85 releases the lock that 83 took and 84 moved. Slot 38
    // empties the table, so later entries cannot count on record 1. Keep paired entries in order
    // when adding new ones.
    const std::vector<std::pair<int32_t, std::function<void()>>> forwarded = {
        {4, [&] { r.IsReadOnly(); }},
        {5, [&] { r.IsExclusive(); }},
        {8, [&] { r.GetLevel(); }},
        {9, [&] { r.GetRecordSize(); }},
        {10, [&] { r.GetRecordCount(); }},
        {11, [&] { r.GetCheckCount(); }},
        {12, [&] { r.GetCheck(0); }},
        {13, [&] { r.GetForeignKeyCount(); }},
        {14, [&] { r.GetForeignKey(0); }},
        {19, [&] { r.GetFirstIndexSlot(); }},
        {20, [&] { r.GetLastIndexSlot(); }},
        {21, [&] { r.GetIndex(0); }},
        {22, [&] { r.AddIndex("Extra"); }},
        {23, [&] { r.OpenIndex(20, "Other"); }},
        {24, [&] { r.CloseIndex(20); }},
        {25, [&] { r.GetIndexFileName("Extra"); }},
        {26, [&] { r.IndexesChanged(); }},
        {27, [&] { r.GetFileSystem(); }},
        {28, [&] { r.GetBlobSize(2, 1); }},
        {29, [&] { r.GetMemoLength(2, 1); }},
        {30, [&] { r.ReadMemo(2, 1, text, 1, 1); }},
        {31, [&] { r.GetBlobTypeWord(2, 1); }},
        {32, [&] { r.ReadBlob(2, 1, text); }},
        {33, [&] { r.ReadWideMemo(2, 1, wide); }},
        {34, [&] { r.CheckTable(0); }},
        {38, [&] { r.EmptyTable(); }},
        {39, [&] { r.Flush(); }},
        {40, [&] { r.DiscardChanges(); }},
        {41, [&] { r.GetColumnDirectory(1); }},
        {42, [&] { r.GetColumnOrigin(1, text, text); }},
        {43, [&] { r.GetCapacity(); }},
        {45, [&] { r.ResolveColumn("Qty"); }},
        {46, [&] { r.GetIndicationDef(description); }},
        {47, [&] { r.IndexFirst(0, key.data()); }},
        {48, [&] { r.IndexNext(0, key.data()); }},
        {49, [&] { r.IndexLast(0, key.data()); }},
        {50, [&] { r.IndexPrior(0, key.data()); }},
        {51, [&] { r.FirstRecordNo(); }},
        {52, [&] { r.NextRecordNo(1); }},
        {53, [&] { r.PriorRecordNo(1); }},
        {54, [&] { r.LastRecordNo(); }},
        {55, [&] { r.AssignAutoInc(record.data()); }},
        {56, [&] { r.RegisterAutoInc(record.data()); }},
        {57, [&] { r.ReleaseAutoInc(3); }},
        {58, [&] { r.ReadRecord(1, record.data()); }},
        {59, [&] { r.InitRecord(record.data()); }},
        {60, [&] { r.InsertRecord(record.data(), none); }},
        {61, [&] { r.ModifyRecord(record.data(), nullptr, 1, none); }},
        {62, [&] { r.DeleteRecord(record.data(), 1); }},
        {63, [&] { r.CalculateColumns(record.data(), 7); }},
        {64, [&] { r.GetNextAutoInc(); }},
        {65, [&] { r.WriteMemo(record.data(), 2, "m"); }},
        {66, [&] { r.WriteBlob(record.data(), 2, "b"); }},
        {67, [&] { r.WriteWideMemo(record.data(), 2, u"w"); }},
        {68,
         [&] {
             // Without old text in the string, the check for an empty one after the loop would
             // pass even if nobody had cleared it.
             wide = u"stale";
             r.GetRecordIndication(1, wide);
         }},
        {69, [&] { r.FindFulltextIndex("Words"); }},
        {70, [&] { r.SearchFulltextIndex(u"Words", u"x", 0, 0, nullptr); }},
        {71, [&] { r.GetUserCount(); }},
        {72, [&] { r.GetReadLockCount(); }},
        {73, [&] { r.GetWriteLockCount(); }},
        {74, [&] { r.CheckForChanges(); }},
        {75,
         [&] {
             // Ends the read only if it was granted, which keeps the locks balanced for the table
             // lock in slot 77. The extra 80 lands behind 75 and does not disturb the check of the
             // front entry.
             if (r.TryBeginRead() >= 0)
                 r.EndRead();
         }},
        {76,
         [&] {
             // The same holds for writing: 81 follows 76 only after a granted start.
             if (r.TryBeginWrite() >= 0)
                 r.EndWrite();
         }},
        {77, [&] { r.LockTable(); }},
        {78, [&] { r.BeginRead(); }},
        {79, [&] { r.BeginWrite(); }},
        {80, [&] { r.EndRead(); }},
        {81, [&] { r.EndWrite(); }},
        {82, [&] { r.UnlockTable(); }},
        {83, [&] { r.LockRecord(1, &accessor); }},
        {84, [&] { r.MoveRecordLock(1, 2); }},
        {85, [&] { r.UnlockRecord(2); }},
        {86, [&] { r.Resync(0, 0, 0, 0); }},
    };
    std::set<int32_t> seen;
    for (const auto& [slot, call] : forwarded) {
        orders->Calls.clear();
        call();
        // Has to stop the test, because front() on an empty vector in the next line is undefined.
        ASSERT_FALSE(orders->Calls.empty()) << "slot " << slot;
        // Only the first entry is compared, since the wrapped relation may call further operations
        // of its own while it works.
        EXPECT_EQ(orders->Calls.front(), slot);
        seen.insert(slot);
    }
    // The slots are 4 and 5, 8 to 14, 19 to 34, 38 to 43 and 45 to 86, which makes 2 + 7 + 16 + 6
    // + 42 = 73. A set drops duplicates, so a slot listed twice in place of another would show up
    // here.
    EXPECT_EQ(seen.size(), 73u);
    EXPECT_TRUE(wide.empty()); // the indication's text is emptied before it is asked for

    // The kept and the own slots reach nothing of the wrapped relation.
    const std::vector<std::pair<int32_t, std::function<void()>>> kept = {
        {1, [&] { r.GetDirectory(1); }},
        {2, [&] { r.GetEncryption(); }},
        {3, [&] { r.IsOpen(); }},
        {6, [&] { r.GetFileName(); }},
        {7, [&] { r.GetTableName(); }},
        {15, [&] { r.IndexDropped(0); }},
        {18, [&] { r.InternalClose(); }},
        {35, [&] { r.AfterCreate(); }},
        {37, [&] { r.AfterRestructure(); }},
        {44, [&] { r.GetColumnOriginName(1); }},
        {0, [&] { r.ClearColumns(); }},
    };
    for (const auto& [slot, call] : kept) {
        orders->Calls.clear();
        call();
        // The message is built only when the check fails, and then the list has an entry, so
        // front() is valid there.
        EXPECT_TRUE(orders->Calls.empty()) << "slot " << slot << " called " << orders->Calls.front();
    }
    // ClearColumns removed the second relation's copies, while orders still has its own three
    // definitions.
    EXPECT_EQ(second->GetColumnCount(), 0);
    EXPECT_EQ(orders->GetColumnCount(), 3);
}

} // namespace
