// Cursors through the flat interface on their records: walking, positions,
// inserting, editing and deleting with the results seen by a second
// session, a second process and the vlxstore tool; the editing states,
// record buffers with their size clamp, record ids, memo and blob values,
// comparing records, and creating indexes.
#include "FlatTestSupport.h"

#include "StdioPeerProcess.h"
#include "StoreToolRun.h"
#include "VlxAccessor.h"
#include "VlxBookmarkList.h"
#include "VlxColumnDefs.h"
#include "VlxCursor.h"
#include "VlxEngHandles.h"
#include "VlxFields.h"

#include <tuple>

using namespace flattest;

namespace {

using CursorRecords = ItemsCursorTest;

// One cursor is driven through a whole life of the table, and each block relies on the records the
// block before it left. The final contents, chisel 30, bolt 25 and drill 7, are then read through
// a second session, a second process and the raw storage file, so a change to any early step
// shifts the sums and counts checked later.
TEST_F(CursorRecords, WalkInsertEditAndDeleteSeenByOthers)
{
    // On an empty table First and Last answer -11, the same code a move past the end gives further
    // down, so callers can treat "no records" and "no further record" alike.
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 0);
    EXPECT_EQ(VlxEng::First(cursor), -11);
    EXPECT_EQ(VlxEng::Last(cursor), -11);
    EXPECT_EQ(VlxEng::IsSequenced(cursor), 1);

    // The records get the numbers 1, 2 and 3 in the order of insertion, and the moves below count
    // on that.
    Insert("anvil", 10);
    Insert("bolt", 20);
    Insert("chisel", 30);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 3);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 3) << "a posted record stays current";

    // Success has different values here: First and Last answer 1, MoveBy answers 0, and the Goto
    // functions answer the number reached. Only a negative result means failure, so a test for
    // nonzero would misread MoveBy.
    EXPECT_EQ(VlxEng::First(cursor), 1);
    EXPECT_EQ(Values(cursor), std::make_pair(std::string("anvil"), 10));
    EXPECT_EQ(VlxEng::MoveBy(cursor, 1), 0);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 2);
    EXPECT_EQ(VlxEng::MoveBy(cursor, 0), 0);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 2) << "MoveBy(0) keeps the position";
    // From record 2 a step of 5 overshoots the three records. Last follows at once, so nothing
    // here depends on where the failed move leaves the cursor.
    EXPECT_EQ(VlxEng::MoveBy(cursor, 5), -11);
    EXPECT_EQ(VlxEng::Last(cursor), 1);
    EXPECT_EQ(VlxEng::GetRecordPosition(cursor), 3);
    EXPECT_EQ(VlxEng::MoveBy(cursor, -2), 0);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 1);
    EXPECT_EQ(VlxEng::GotoPosition(cursor, 2), 2);
    EXPECT_EQ(Values(cursor).first, "bolt");
    EXPECT_EQ(VlxEng::GotoPosition(cursor, 9), -11);
    // Record 3 is reached first so that the two refused numbers, one too high and one negative,
    // have a known position to leave alone.
    EXPECT_EQ(VlxEng::GotoRecordNo(cursor, 3), 3);
    EXPECT_EQ(VlxEng::GotoRecordNo(cursor, 9), -11);
    EXPECT_EQ(VlxEng::GotoRecordNo(cursor, -4), -11);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 3) << "a record outside the view leaves the position";

    // Edit bolt.
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 2), 2);
    // Editing and inserting are separate states with their own closing calls. The two calls for an
    // insertion are refused with -57 but do not end the edit: the Put and PostRecord after them
    // still succeed.
    ASSERT_EQ(VlxEng::EditRecord(cursor), 0) << LastError(session);
    EXPECT_EQ(VlxEng::PostNewRecord(cursor), -57) << "editing is no insertion";
    EXPECT_EQ(VlxEng::CancelNewRecord(cursor), -57);
    Put(cursor, "bolt", 25);
    EXPECT_EQ(VlxEng::PostRecord(cursor), 0) << LastError(session);
    EXPECT_EQ(VlxEng::PostRecord(cursor), -57) << "no longer editing";
    EXPECT_EQ(Values(cursor), std::make_pair(std::string("bolt"), 25));

    // An edit and an insertion cancelled change nothing.
    ASSERT_EQ(VlxEng::EditRecord(cursor), 0);
    // The value 99 is written only to the pending record; after the cancel the cursor reads 25
    // again, the value of the last successful post.
    Put(cursor, "bolt", 99);
    EXPECT_EQ(VlxEng::CancelRecord(cursor), 0);
    EXPECT_EQ(Values(cursor).second, 25);
    // A cancelled insertion must not leave an empty record behind, so the count is checked to be
    // still 3.
    ASSERT_EQ(VlxEng::NewRecord(cursor), 0);
    Put(cursor, "drill", 1);
    EXPECT_EQ(VlxEng::CancelNewRecord(cursor), 0);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 3);

    // Delete anvil; the record that takes its number is reported.
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> changes;
    // The callback is set only now, after the inserts and edits, so the list holds nothing but the
    // change that the deletion reports.
    ASSERT_EQ(VlxEng::SetCursorCallback(cursor,
                                        [&](int32_t s, int32_t c, int32_t now, int32_t old) {
                                            changes.emplace_back(s, c, now, old);
                                        }),
              0);
    ASSERT_EQ(VlxEng::First(cursor), 1);
    // Deletion keeps the numbers without gaps by moving the last record into the hole. Record 1
    // goes, chisel moves from 3 to 1, and the callback gets 1 as the new number and 3 as the old
    // one. Code that remembers record numbers must follow this move.
    ASSERT_EQ(VlxEng::DeleteRecord(cursor), 0) << LastError(session);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 2);
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(std::get<0>(changes[0]), session);
    EXPECT_EQ(std::get<1>(changes[0]), cursor);
    EXPECT_EQ(std::get<2>(changes[0]), 1);
    EXPECT_EQ(std::get<3>(changes[0]), 3);
    EXPECT_EQ(VlxEng::SetCursorCallback(0, nullptr), -101);

    int32_t sum = 0;
    // The loop has to test for >= 0, because First answers 1 and MoveBy 0 on success; the negative
    // result past the last record ends it. The sum is chisel 30 plus the edited bolt 25, which is
    // 55.
    for (int16_t moved = VlxEng::First(cursor); moved >= 0; moved = VlxEng::MoveBy(cursor, 1))
        sum += Values(cursor).second;
    EXPECT_EQ(sum, 55);

    // A second session of this process sees the records.
    const int16_t other = NewSession();
    ASSERT_EQ(VlxEng::OpenDatabase(other, folder.c_str(), u"", u"", 0, 0), 0);
    const int16_t otherRelation = VlxEng::OpenRelation(other, u"Items", u"", 15, 1, 0);
    ASSERT_GT(otherRelation, 0) << LastError(other);
    const int16_t otherCursor = VlxEng::OpenCursor(otherRelation, "other");
    ASSERT_GT(otherCursor, 0);
    EXPECT_EQ(VlxEng::GetRecordCount(otherCursor), 2);
    // The last record is bolt, not chisel, because the deletion moved chisel to number 1.
    ASSERT_EQ(VlxEng::Last(otherCursor), 1);
    EXPECT_EQ(Values(otherCursor), std::make_pair(std::string("bolt"), 25));

    // The other session's insertion reaches this cursor on its next refresh.
    ASSERT_EQ(VlxEng::NewRecord(otherCursor), 0);
    Put(otherCursor, "drill", 7);
    ASSERT_EQ(VlxEng::PostNewRecord(otherCursor), 0) << LastError(other);
    // What the other session's unlock thread does once the write is idle.
    dynamic_cast<TVlxTable*>(VlxEng::LocalRelation(otherRelation))->SyncLockLevel();
    // The refresh comes before the count, since this cursor is to take up a record that another
    // session wrote.
    EXPECT_EQ(VlxEng::RefreshCursor(cursor, 1), 0);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 3);
    EXPECT_EQ(VlxEng::CloseCursor(otherCursor), 0);

    // So does a second process, and the storage's developer tool.
    StdioPeerProcess peer(VLX_FLAT_PEER);
    // The peer answers in text, so the results are compared as strings. Its sum is 30 + 25 + 7 =
    // 62, which shows that the edit, the deletion and the other session's insertion all reached
    // the storage.
    EXPECT_EQ(peer.Ask("open " + folder), "0");
    EXPECT_GT(std::stoi(peer.Ask("table Items")), 0);
    EXPECT_EQ(peer.Ask("count"), "3");
    EXPECT_EQ(peer.Ask("sum"), "62");
    EXPECT_EQ(peer.Ask("close"), "0");
    EXPECT_EQ(peer.Stop(), 0);

    std::string dump;
    // The dump is searched for names only. That anvil is missing shows that chisel was written
    // over the deleted record's data and not merely listed in its place.
    ASSERT_EQ(RunStoreTool({"dump", folder + "/Items.dat"}, dump), 0) << dump;
    EXPECT_NE(dump.find("chisel"), std::string::npos) << dump;
    EXPECT_NE(dump.find("drill"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("anvil"), std::string::npos) << dump;
}

// Buffer sizes are checked with filler bytes that show any write beyond the limit. The ids and
// comparisons after that use the same two records, anvil as number 1 and bolt as number 2.
TEST_F(CursorRecords, RecordBuffersIdsAndComparisons)
{
    Insert("anvil", 10);
    Insert("bolt", 20);
    const int32_t size = VlxEng::GetRecordSize(cursor);

    // A size above the record size copies only the record; the bytes after
    // it stay as they were.
    std::vector<uint8_t> big(static_cast<size_t>(size) + 64, 0xAB);
    ASSERT_EQ(VlxEng::GetRecordBuffer(cursor, big.data(), static_cast<int32_t>(big.size())), 0);
    EXPECT_EQ(std::count(big.begin() + size, big.end(), 0xAB), 64);
    // A size below it copies a prefix.
    std::vector<uint8_t> small(8, 0xCD);
    // The limit is the size passed, not the size of the vector: 4 of 8 bytes are asked for, so
    // byte 4 must keep its filler.
    ASSERT_EQ(VlxEng::GetRecordBuffer(cursor, small.data(), 4), 0);
    EXPECT_EQ(small[4], 0xCD);
    EXPECT_TRUE(std::equal(small.begin(), small.begin() + 4, big.begin()));
    // Putting back a larger buffer writes only the record.
    ASSERT_EQ(VlxEng::EditRecord(cursor), 0);
    EXPECT_EQ(VlxEng::PutRecordBuffer(cursor, big.data(), static_cast<int32_t>(big.size())), 0);
    // A null buffer is accepted with 0 and writes nothing, even with a size of 100: the post that
    // follows still gives bolt and 20.
    EXPECT_EQ(VlxEng::PutRecordBuffer(cursor, nullptr, 100), 0);
    EXPECT_EQ(VlxEng::PostRecord(cursor), 0) << LastError(session);
    EXPECT_EQ(Values(cursor), std::make_pair(std::string("bolt"), 20));

    // Record ids.
    const int32_t id2 = VlxEng::GetRecordId(cursor);
    // The id of record 2 is read before this move, because the position alone decides whose id is
    // returned. Ids grow with insertion, so bolt's is above anvil's.
    ASSERT_EQ(VlxEng::First(cursor), 1);
    const int32_t id1 = VlxEng::GetRecordId(cursor);
    EXPECT_GT(id1, 0);
    EXPECT_GT(id2, id1);

    // Physical order compares record numbers.
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "", 5, 9), 0);
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "", 9, 5), 2);
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "", 5, 5), 1);
    EXPECT_EQ(VlxEng::CompareRecords(300, "", 5, 5), -101);

    // Index order compares the keys of the index named; the position stays.
    ASSERT_EQ(VlxEng::CreateIndex(relation, "byQty", "-Qty", 0, 0, nullptr), 0) << LastError(session);
    TVlxCursor* local = VlxCursorTable::GetCursor(cursor);
    TVlxRelation* table = local->GetRelation();
    // The index order is set on the accessor directly. The position is then put on record 2, so
    // that the check after the comparisons can tell whether they moved the cursor.
    local->GetAccessor()->SetAccessPath(apIndex, table->FindIndex("byQty"));
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 2), 2);
    // The keys are 10 for record 1 and 20 for record 2. In descending order 20 comes first, so
    // record 1 stands after record 2 and the result is 2, the opposite of physical order.
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "byQty", 1, 2), 2) << "Qty descending: bolt first";
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "byQty", 2, 1), 0);
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "byQty", 1, 1), 1);
    // A record that does not exist sorts before one that does, whichever side it is on: 7 against
    // 1 gives 0, and 1 against 7 gives 2.
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "byQty", 7, 1), 0) << "record 1 cannot be reached";
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "byQty", 1, 7), 2) << "record 2 cannot be reached";
    EXPECT_EQ(VlxEng::CompareRecords(cursor, "missing", 1, 2), -16);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 2);
    // First follows the index order still in force, so it lands on record 2, bolt, which has the
    // highest quantity.
    EXPECT_EQ(VlxEng::First(cursor), 1);
    EXPECT_EQ(Values(cursor).first, "bolt");
}

// A table may lack a record id column. Setting an id is then a successful call without effect, and
// reading one gives 0, so callers need not ask for the column first.
TEST_F(CursorRecords, RecordIdsOfTablesWithoutIdColumn)
{
    const TVlxTableDescriptor descriptor = Descriptor("Plain");
    const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt)};
    ASSERT_EQ(
        VlxEng::CreateTable(session, &descriptor, u"", 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
        0);
    const int16_t plain = VlxEng::OpenCursor(VlxEng::OpenRelation(session, u"Plain", u"", 15, 1, 0), "plain");
    ASSERT_GT(plain, 0);
    ASSERT_EQ(VlxEng::NewRecord(plain), 0);
    Put(plain, "vice", 3);
    // The record is copied while the insertion is pending. Comparing the whole copy, not just one
    // field, shows that the id was not written over some other column.
    const std::vector<uint8_t> before = Record(plain);
    EXPECT_EQ(VlxEng::SetRecordId(plain, 77), 0);
    EXPECT_EQ(Record(plain), before) << "nothing written";
    EXPECT_EQ(VlxEng::GetRecordId(plain), 0);
    ASSERT_EQ(VlxEng::PostNewRecord(plain), 0);
    EXPECT_EQ(VlxEng::SetRecordId(0, 1), -101);
}

// Values of variable length are written one by one into a pending record and read back after the
// post. The columns have the numbers 1 to 4: a String, a memo, a blob and a wide memo.
TEST_F(CursorRecords, MemoBlobAndWideMemoValues)
{
    const TVlxTableDescriptor descriptor = Descriptor("Docs");
    const std::vector<TVlxFieldSpec> columns {Column("Title", ftString, 20), Column("Text", ftMemo),
                                              Column("Data", ftBlob), Column("Wide", ftWideMemo)};
    ASSERT_EQ(
        VlxEng::CreateTable(session, &descriptor, u"", 4, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
        0)
        << LastError(session);
    const int16_t docs = VlxEng::OpenCursor(VlxEng::OpenRelation(session, u"Docs", u"", 15, 1, 0), "docs");
    ASSERT_GT(docs, 0);

    const std::string text = "a memo of some length";
    // The length is given because the data contains a zero byte; without it the string would end
    // after the first byte.
    const std::string data("\x01\x00\x02\xFF", 4);
    const std::u16string wide = u"wide text";
    // Column 2 is a memo and would accept the value, so the missing insertion is the only reason
    // for -57.
    EXPECT_EQ(VlxEng::PutBlob(docs, 2, text.data(), 4), -57) << "not editing";
    ASSERT_EQ(VlxEng::NewRecord(docs), 0);
    // Three refusals share the code -10: a column of the wrong type, a number above the four
    // columns, and 3 bytes for characters of 2 bytes each. None of them ends the insertion, as the
    // valid calls after them show.
    EXPECT_EQ(VlxEng::PutBlob(docs, 1, text.data(), 4), -10) << "a String column";
    EXPECT_EQ(VlxEng::PutBlob(docs, 9, text.data(), 4), -10);
    EXPECT_EQ(VlxEng::PutBlob(docs, 4, wide.data(), 3), -10) << "odd wide-memo length";
    EXPECT_EQ(VlxEng::PutBlob(docs, 2, text.data(), static_cast<int32_t>(text.size())), 0);
    EXPECT_EQ(VlxEng::PutBlob(docs, 3, data.data(), static_cast<int32_t>(data.size())), 0);
    // Lengths are in bytes for the wide memo too: 9 characters make 18 bytes.
    EXPECT_EQ(VlxEng::PutBlob(docs, 4, wide.data(), static_cast<int32_t>(wide.size() * 2)), 0);

    // Pending values show as references of -1 in the record copy.
    const TVlxFieldSpec memoSpec = Spec(docs, "Text");
    std::vector<uint8_t> record = Record(docs);
    int32_t reference = 0;
    // The reference is a 4-byte number at the column's offset in the record. It is copied out with
    // memcpy because that offset need not be aligned for an int32_t.
    std::memcpy(&reference, record.data() + memoSpec.Offset, 4);
    EXPECT_EQ(reference, -1);
    // Putting that copy back keeps the pending values.
    EXPECT_EQ(VlxEng::PutRecordBuffer(docs, record.data(), static_cast<int32_t>(record.size())), 0);
    ASSERT_EQ(VlxEng::PostNewRecord(docs), 0) << LastError(session);

    ASSERT_EQ(VlxEng::First(docs), 1);
    int16_t typeWord = -1;
    // GetBlobData takes no column, so the call to GetBlobSize before it names the value to read.
    // The test keeps this pair together for each read, even when it reads the same memo twice.
    EXPECT_EQ(VlxEng::GetBlobSize(docs, 2, 0, &typeWord), static_cast<int32_t>(text.size()));
    // A length above the value copies only the value.
    std::string read(64, '#');
    EXPECT_EQ(VlxEng::GetBlobData(docs, read.data(), static_cast<int32_t>(read.size())), 0);
    EXPECT_EQ(read.substr(0, text.size()), text);
    EXPECT_EQ(read[text.size()], '#');
    // A shorter length copies a prefix.
    ASSERT_GT(VlxEng::GetBlobSize(docs, 2, 0, &typeWord), 0);
    std::string prefix(8, '#');
    // Only 3 bytes are asked for, so the result is "a m" followed by five untouched filler
    // characters.
    EXPECT_EQ(VlxEng::GetBlobData(docs, prefix.data(), 3), 0);
    EXPECT_EQ(prefix, "a m#####");

    // A blob's value starts with its type word.
    EXPECT_EQ(VlxEng::GetBlobSize(docs, 3, 0, &typeWord), 2);
    EXPECT_EQ(typeWord, 1);
    std::string blob(4, '#');
    EXPECT_EQ(VlxEng::GetBlobData(docs, blob.data(), static_cast<int32_t>(blob.size())), 0);
    EXPECT_EQ(blob, std::string("\x02\xFF##", 4));

    EXPECT_EQ(VlxEng::GetBlobSize(docs, 4, 0, &typeWord), static_cast<int32_t>(wide.size() * 2));
    std::u16string wideRead(wide.size(), u'#');
    EXPECT_EQ(VlxEng::GetBlobData(docs, wideRead.data(), static_cast<int32_t>(wide.size() * 2)), 0);
    EXPECT_EQ(wideRead, wide);

    EXPECT_EQ(VlxEng::GetBlobSize(docs, 1, 0, &typeWord), -10);
    EXPECT_EQ(VlxEng::GetBlobSize(0, 2, 0, &typeWord), -101);
}

// Each call made in the wrong state or on a bad handle has to answer its own code, since callers
// tell the cases apart by it alone.
TEST_F(CursorRecords, EditingFailuresAnswerTheirCodes)
{
    // With the table empty, the same lack of a record gives -31 for editing and -20 for deleting,
    // while posting gives -57 because no edit is open.
    EXPECT_EQ(VlxEng::EditRecord(cursor), -31) << "no current record";
    EXPECT_EQ(VlxEng::DeleteRecord(cursor), -20);
    EXPECT_EQ(VlxEng::PostRecord(cursor), -57);
    // The list works only for functions of one and the same signature, a single handle in and a
    // result out. MoveBy takes a second argument and is therefore checked by itself.
    for (auto call : {VlxEng::First, VlxEng::Last, VlxEng::NewRecord, VlxEng::DuplicateRecord,
                      VlxEng::PostNewRecord, VlxEng::CancelNewRecord, VlxEng::EditRecord, VlxEng::PostRecord,
                      VlxEng::CancelRecord, VlxEng::DeleteRecord, VlxEng::IsSequenced})
        EXPECT_EQ(call(0), -101);
    EXPECT_EQ(VlxEng::MoveBy(256, 1), -101) << "no remote session 1";

    // Duplicating copies the values, not the record id.
    Insert("anvil", 10);
    // Duplicating opens an insertion and does not write yet, so PostNewRecord, not PostRecord, has
    // to complete it.
    ASSERT_EQ(VlxEng::DuplicateRecord(cursor), 0) << LastError(session);
    ASSERT_EQ(VlxEng::PostNewRecord(cursor), 0) << LastError(session);
    EXPECT_EQ(Values(cursor), std::make_pair(std::string("anvil"), 10));
    // The posted copy is the current record here, so its id is taken before First moves back to
    // the original.
    const int32_t copyId = VlxEng::GetRecordId(cursor);
    ASSERT_EQ(VlxEng::First(cursor), 1);
    EXPECT_NE(VlxEng::GetRecordId(cursor), copyId);
}

// Failures are checked in two places, the returned code and the session's last error, because one
// code such as -18 stands for several causes.
TEST_F(CursorRecords, CreatingIndexes)
{
    EXPECT_EQ(VlxEng::CreateIndex(relation, "byName", "Name", 0, 0, nullptr), 0) << LastError(session);
    char names[256] = {};
    // The buffer has 256 zeroed bytes and the call may use 255, so the text is ended in any case.
    ASSERT_GE(VlxEng::GetIndexNames(relation, names, 255), 0);
    EXPECT_NE(std::string(names).find("byName"), std::string::npos) << names;
    // The other column makes no difference: the name alone decides the clash.
    EXPECT_EQ(VlxEng::CreateIndex(relation, "byName", "Qty", 0, 0, nullptr), -18) << "name in use";

    for (const char* name : {"sysX", "tmpIdxA"}) {
        // The call answers the general -18, and only the last error has the precise -176 with the
        // name in its text. The number is set to 0 on each pass, so a value from the first name
        // cannot pass for the second.
        EXPECT_EQ(VlxEng::CreateIndex(relation, name, "Qty", 0, 0, nullptr), -18);
        int16_t number = 0;
        char text[256] = {};
        VlxEng::GetLastError(session, &number, text, 255);
        EXPECT_EQ(number, -176);
        EXPECT_EQ(std::string(text),
                  std::string("\"") + name
                      + "\" is not a valid index name. Index names must be valid Vellox "
                        "identifiers and must not start with \"sys\" or \"tmpIdx\"");
    }
    EXPECT_EQ(VlxEng::CreateIndex(0, "byQty", "Qty", 0, 0, nullptr), -17);

    // A dictionary table with an index on its keyword column, and one without.
    ASSERT_EQ(CreateDictionary(session, "WordsDict"), 0);
    // The argument false leaves out the index on the keyword column, which makes this the
    // dictionary that is refused below.
    ASSERT_EQ(CreateDictionary(session, "Bare", false), 0);

    EXPECT_EQ(VlxEng::CreateFulltextIndex(relation, "words", "Name", "WordsDict", nullptr), 0)
        << LastError(session);
    EXPECT_EQ(VlxEng::GetFulltextIndexCount(relation), 1);
    EXPECT_TRUE(Exists(folder + "/Items!words.ift"));
    // A column and a dictionary table that do not exist both give -18. A dictionary that exists
    // but lacks its keyword index gives -102, with -123 as the session's error.
    EXPECT_EQ(VlxEng::CreateFulltextIndex(relation, "other", "Nothing", "WordsDict", nullptr), -18);
    EXPECT_EQ(VlxEng::CreateFulltextIndex(relation, "other", "Name", "Missing", nullptr), -18);
    EXPECT_EQ(VlxEng::CreateFulltextIndex(relation, "loose", "Name", "Bare", nullptr), -102);
    int16_t number = 0;
    char text[256] = {};
    VlxEng::GetLastError(session, &number, text, 255);
    EXPECT_EQ(number, -123);
    EXPECT_NE(std::string(text).find("Full-text index needs index on keyword column in dictionary table"),
              std::string::npos)
        << text;
    // The three failed attempts must leave no index behind, so only "words" is counted.
    EXPECT_EQ(VlxEng::GetFulltextIndexCount(relation), 1);
    EXPECT_EQ(VlxEng::CreateFulltextIndex(0, "words", "Name", "WordsDict", nullptr), -17);
}

} // namespace

namespace {

// The cursor's view: a record posted in a view of marked records joins the
// marks, a deletion renumbers the moved record in the cursor's lists, and a
// view whose current record is gone moves on to a valid one.
TEST_F(CursorRecords, ViewFollowsPostsAndDeletions)
{
    for (int32_t i = 1; i <= 4; ++i)
        Insert("item" + std::to_string(i), i);
    TVlxCursor* local = VlxCursorTable::GetCursor(cursor);
    TVlxAccessor* accessor = local->GetAccessor();
    // Records 2 and 4 of the four are marked before the view changes to marked records, which then
    // counts 2.
    accessor->GetMarks().Add(2);
    accessor->GetMarks().Add(4);
    accessor->SetAccessPath(apMarked, 0);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 2);

    // The insertion happens while the marked view is in force; that is what makes record 5 join
    // the marks.
    Insert("item5", 5);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 3) << "the new record joins the marked view";
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 5);
    ASSERT_EQ(VlxEng::EditRecord(cursor), 0);
    Put(cursor, "item5", 50);
    ASSERT_EQ(VlxEng::PostRecord(cursor), 0);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 3) << "an edited record is not listed twice";

    // Deleting record 1 moves record 5 into its place: the lists follow.
    local->GetFilterList().Add(5);
    local->GetReserveList().Add(1);
    local->GetReserveList().Add(5);
    // Record 1 is not marked, so the view goes back to physical order to let First reach it.
    accessor->SetAccessPath(apPhysical, 0);
    ASSERT_EQ(VlxEng::First(cursor), 1);
    ASSERT_EQ(VlxEng::DeleteRecord(cursor), 0) << LastError(session);
    EXPECT_EQ(local->GetFilterList().IndexOf(1), 0);
    EXPECT_EQ(local->GetFilterList().IndexOf(5), -1);
    // Of 1 and 5 the deleted record drops out and 5 becomes 1, which leaves one entry. Renaming
    // without removing would list record 1 twice.
    EXPECT_EQ(local->GetReserveList().GetCount(), 1);
    EXPECT_EQ(local->GetReserveList().IndexOf(1), 1);

    // A refresh on a current record beyond the table's end ends on a valid
    // one; an empty table leaves the cursor without a record.
    ASSERT_EQ(VlxEng::Last(cursor), 1);
    // Four records are left after the first deletion. Deleting number 4 moves no other record into
    // its place, so the cursor's number is beyond the end until the refresh, and anything from 1
    // to 3 is accepted.
    ASSERT_EQ(VlxEng::GetRecordNo(cursor), 4);
    ASSERT_EQ(VlxEng::DeleteRecord(cursor), 0);
    EXPECT_EQ(VlxEng::RefreshCursor(cursor, 0), 0);
    EXPECT_GE(VlxEng::GetRecordNo(cursor), 1);
    EXPECT_LE(VlxEng::GetRecordNo(cursor), 3);
    // First answers 1 as long as a record is left. The assertion leaves the test when a deletion
    // fails, which keeps the loop from running forever.
    while (VlxEng::First(cursor) == 1)
        ASSERT_EQ(VlxEng::DeleteRecord(cursor), 0);
    EXPECT_EQ(VlxEng::RefreshCursor(cursor, 0), 0);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), -1);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 0);
}

} // namespace

namespace {

// A relation a cursor looks at stays open until the cursor is closed.
TEST_F(CursorRecords, OpenCursorKeepsItsRelation)
{
    Insert("anvil", 10);
    EXPECT_EQ(VlxEng::CloseRelation(relation), -51);
    EXPECT_EQ(VlxEng::First(cursor), 1);
    EXPECT_EQ(VlxEng::CloseCursor(cursor), 0);
    EXPECT_EQ(VlxEng::CloseRelation(relation), 0) << LastError(session);
    EXPECT_EQ(VlxEng::First(cursor), -101);
}

} // namespace
