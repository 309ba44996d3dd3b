// Index files: headers in the old and the new form, key descriptions, unique
// indexes, duplicates, the access callbacks, sorted batches and keys held
// back.
#include "BTreeTestSupport.h"
#include "VlxIndexFile.h"

#include <stdexcept>

using namespace btreetest;

namespace {

using Key = std::vector<uint8_t>;

// Key fields byte by byte, then the record number.
int32_t FieldsThenRecord(void* userData, const uint8_t* a, const uint8_t* b, uint8_t& compareByte, const void*)
{
    // The user data is the fixture's size_, the whole key buffer including the four record bytes
    // in front, so 16 for TwoFields leaves 12 bytes of fields to compare.
    const int32_t size = *static_cast<int32_t*>(userData);
    const int c = std::memcmp(a + 4, b + 4, size_t(size - 4));
    if (c != 0)
        return c;
    // Reached only when all field bytes are equal, so a 7 in the index's state byte shows that two
    // keys with equal fields have met. The record number then decides the order, and 0 is answered
    // only when both fields and record agree.
    compareByte = 7; // the index keeps what the function leaves here
    return Le32(a) < Le32(b) ? -1 : (Le32(b) < Le32(a) ? 1 : 0);
}

// Shared between a test and the callbacks below: the counters and error codes tell the test what
// the index asked for, while refuse and releaseFails tell the callbacks how to answer.
struct Calls {
    int32_t access = 0, release = 0, writes = 0, refuse = 0;
    bool releaseFails = false;
    std::vector<int32_t> errors;
};

// Counts before it answers, so a refused request shows up in access and writes too. A refuse of 0
// grants the access; another value goes back to the index as the result.
int32_t Access(void* data, bool write)
{
    Calls& calls = *static_cast<Calls*>(data);
    ++calls.access;
    calls.writes += write ? 1 : 0;
    return calls.refuse;
}
// The count goes up before the throw, so a release that fails is still seen as made.
void Release(void* data, bool)
{
    Calls& calls = *static_cast<Calls*>(data);
    ++calls.release;
    if (calls.releaseFails)
        throw std::runtime_error("the release failed");
}
void Error(void* data, int32_t code, const std::string&)
{
    static_cast<Calls*>(data)->errors.push_back(code);
}

class IndexFileTest : public ::testing::Test {
protected:
    // Returns an index that is set up but has no file yet; the test goes on with CreateIndex or
    // Open. An empty description will do for Open, which takes the fields and the unique flag from
    // the file's header.
    std::unique_ptr<TVlxIndexFile> NewIndex(int16_t level, const std::string& name,
                                            const TVlxKeyDescription& d, bool unique)
    {
        auto index = std::make_unique<TVlxIndexFile>(folder_.NewStorage());
        index->SetLevel(level);
        index->FileName = name;
        index->IndexName = name;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns the index.
        EXPECT_EQ(index->SetKeyDescription(d.data()), 0);
        if (unique)
            index->SetUnique();
        // Read after the description is set, since the size follows from it: 4 bytes of record
        // number, 8 and 4 of fields make 16 for TwoFields. The compare function gets a pointer to
        // size_, not a copy.
        size_ = index->KeyBufferSize();
        index->SetCompareFunc(FieldsThenRecord, &size_);
        index->SetAccessFuncs(Access, &calls_, Release, &calls_);
        index->SetErrorFunc(Error, &calls_);
        return index;
    }
    // Two fields of 8 and 4 bytes. 0x8002 is column 2 with the high bit set for descending, as the
    // first test reads back; FieldsThenRecord pays no heed to the direction and compares the bytes
    // upwards.
    static TVlxKeyDescription TwoFields()
    {
        TVlxKeyDescription d {};
        VlxIndexFile::SetKeyField(d.data(), 1, 1, 8, 1);
        VlxIndexFile::SetKeyField(d.data(), 2, 0x8002, 4, 3);
        return d;
    }
    // The record number goes in low byte first, as Le32 in FieldsThenRecord reads it, and the
    // fields follow high byte first so that memcmp orders them as numbers. IndexKey(1, 5) is 01 00
    // 00 00, then seven zeros and 05, then A3 A4 A5 A6. The last four bytes depend on the value
    // alone, so equal values give equal fields.
    static Key IndexKey(int32_t record, uint64_t value)
    {
        Key key(16, 0);
        for (int i = 0; i < 4; ++i)
            key[size_t(i)] = uint8_t(uint32_t(record) >> (8 * i));
        const Key fields = NumberKey(value, 12);
        std::copy(fields.begin(), fields.end(), key.begin() + 4);
        return key;
    }

    // The tests hold their indexes as locals, which go before these members do. That order is
    // needed: an index keeps pointers to calls_ and size_, and its storage points to the file
    // system inside folder_.
    CacheShare cache_;
    Folder folder_;
    Calls calls_;
    int32_t size_ = 0;
};

TEST_F(IndexFileTest, NewFormHeaderFollowsTheMagicAndTheUserArea)
{
    auto index = NewIndex(4, "new.ind", TwoFields(), true);
    EXPECT_EQ(index->KeyBufferSize(), 16);
    EXPECT_EQ(index->KeyFieldCount(), 2);
    ASSERT_EQ(index->CreateIndex(4096), 0);
    // r % 50 gives 50 values with six records each, so that the compare function meets equal
    // fields.
    for (int32_t r = 1; r <= 300; ++r)
        ASSERT_EQ(index->InsertKey(IndexKey(r, uint64_t(r % 50)).data()), 0);
    EXPECT_EQ(index->EntryCount(), 300);
    EXPECT_EQ(index->StateByte(), 7) << "the compare byte written back";
    ASSERT_EQ(index->Flush(), 0);
    const std::vector<uint8_t> file = folder_.ReadFile("new.ind");
    ASSERT_GE(file.size(), 4096u * 2);
    const uint8_t* h = file.data();
    EXPECT_EQ(uint32_t(Le32(h)), 0x00E537AFu);
    EXPECT_EQ(Le16(h + 10), 16) << "tree key size = key buffer size";
    // In the user area the entry count stands at 0, the state byte at 4 and the field count at 7.
    // Five bytes for each field follow from 9, so two fields end at 19, where the key buffer size
    // comes next.
    const uint8_t* user = h + 30;
    EXPECT_EQ(Le32(user), 300);
    EXPECT_EQ(user[4], 7);
    EXPECT_EQ(user[5], 0);
    EXPECT_EQ(user[6], 1);
    EXPECT_EQ(Le16(user + 7), 2);
    // Each field is a column word, a length word, both low byte first, and a type byte: column 1,
    // length 8, type 1, then 0x8002, length 4, type 3.
    const uint8_t fields[10] = {1, 0, 8, 0, 1, 2, 0x80, 4, 0, 3};
    EXPECT_TRUE(std::equal(fields, fields + 10, user + 9));
    EXPECT_EQ(Le16(user + 19), 16) << "key buffer size after the fields";
    ASSERT_EQ(index->Close(), 0);

    // Made with no fields and not unique, so what is checked after Open can only come from the
    // header.
    auto again = NewIndex(4, "new.ind", TVlxKeyDescription {}, false);
    ASSERT_EQ(again->Open(), 0);
    EXPECT_TRUE(again->IsUnique());
    EXPECT_EQ(again->KeyFieldCount(), 2);
    EXPECT_FALSE(again->IsAscendingField(2));
    EXPECT_TRUE(again->IsAscendingField(1));
    EXPECT_EQ(again->FieldColumn(2), 2);
    EXPECT_EQ(again->FieldType(2), 3);
    EXPECT_EQ(again->EntryCount(), 300);
    Key key(16, 0);
    ASSERT_EQ(again->FindFirst(key.data()), 0);
    // Value 0 belongs to records 50, 100 and so on up to 300; among equal fields the lowest record
    // comes first.
    EXPECT_EQ(key, IndexKey(50, 0));
}

TEST_F(IndexFileTest, OldFormUniqueIndexMarksItsTenthEntry)
{
    auto index = NewIndex(3, "old.ind", TwoFields(), true);
    ASSERT_EQ(index->CreateIndex(1024), 0);
    ASSERT_EQ(index->AddKey(IndexKey(1, 5).data()), 0);
    ASSERT_EQ(index->Flush(), 0);
    const std::vector<uint8_t> file = folder_.ReadFile("old.ind");
    ASSERT_GE(file.size(), 2048u);
    const uint8_t* h = file.data();
    EXPECT_EQ(Le16(h), 1024);
    EXPECT_EQ(Le16(h + 2), 16);
    EXPECT_EQ(Le16(h + 4), 18);
    const uint8_t* user = h + 14;
    EXPECT_EQ(Le16(user), 1);
    EXPECT_EQ(Le16(user + 5), 0x8002);
    // Fields take five bytes each from the start of the user area, so the tenth begins at 9 * 5 =
    // 45. Zero column and length with 255 in the type byte are the mark the test is named for.
    const uint8_t mark[5] = {0, 0, 0, 0, 255};
    EXPECT_TRUE(std::equal(mark, mark + 5, user + 45));
    EXPECT_EQ(user[50], 1);
    EXPECT_EQ(Le32(user + 51), 1);
    EXPECT_EQ(Le16(user + 55), 16);
    // The last two bytes of the 1024-byte header; no node has been freed yet.
    EXPECT_EQ(Le16(h + 1022), 0) << "free head";
    ASSERT_EQ(index->Close(), 0);

    auto again = NewIndex(3, "old.ind", TVlxKeyDescription {}, false);
    ASSERT_EQ(again->Open(), 0);
    EXPECT_TRUE(again->IsUnique());
    EXPECT_EQ(again->KeyFieldCount(), 2);
    EXPECT_EQ(again->KeyBufferSize(), 16);
}

TEST_F(IndexFileTest, KeyDescriptionsBelowLevelFourHoldTenFields)
{
    TVlxKeyDescription eleven {};
    for (int32_t n = 1; n <= 11; ++n)
        VlxIndexFile::SetKeyField(eleven.data(), n, uint16_t(n), 2, 2);
    // Column 0xFFFF makes the field an expression, whose text follows as a length byte at 10 and
    // the characters from 11 on.
    TVlxKeyDescription expression {};
    VlxIndexFile::SetKeyField(expression.data(), 1, 0xFFFF, 40, 1);
    const char text[] = "UPPER(Name)";
    // sizeof counts the closing zero, so the length is 11 and the zero is not stored.
    expression[10] = uint8_t(sizeof text - 1);
    std::memcpy(&expression[11], text, sizeof text - 1);

    TVlxIndexFile old(folder_.NewStorage());
    old.SetLevel(3);
    EXPECT_EQ(old.SetKeyDescription(eleven.data()), -61);
    EXPECT_EQ(old.SetKeyDescription(expression.data()), 0);
    // The key buffer does not follow the 40 given as the field's length, as it would for a plain
    // field.
    EXPECT_EQ(old.KeyBufferSize(), 260);
    EXPECT_EQ(old.KeyFieldCount(), 1);
    EXPECT_EQ(old.ExpressionText(), u"UPPER(Name)");

    auto index = NewIndex(5, "expr.ind", expression, false);
    ASSERT_EQ(index->CreateIndex(index->Tree().ChooseNodeSize(index->KeyBufferSize())), 0);
    EXPECT_EQ(index->Tree().GetNodeSize(), 16384);
    ASSERT_EQ(index->Flush(), 0);
    ASSERT_EQ(index->Close(), 0);
    // Given eleven plain fields on purpose: Open has to replace them with the expression from the
    // header.
    auto again = NewIndex(5, "expr.ind", eleven, false);
    EXPECT_EQ(again->KeyFieldCount(), 11) << "eleven fields are fine from level 4 on";
    ASSERT_EQ(again->Open(), 0);
    EXPECT_TRUE(again->IsExpressionIndex());
    EXPECT_EQ(again->ExpressionText(), u"UPPER(Name)");
    EXPECT_EQ(again->KeyBufferSize(), 260);
}

TEST_F(IndexFileTest, DuplicatesAnswerOneAndKeepTheCount)
{
    auto index = NewIndex(4, "dup.ind", TwoFields(), true);
    ASSERT_EQ(index->CreateIndex(4096), 0);
    const Key key = IndexKey(9, 42);
    ASSERT_EQ(index->InsertKey(key.data()), 0);
    EXPECT_EQ(index->InsertKey(key.data()), 1);
    EXPECT_EQ(index->AddKey(key.data()), 1);
    EXPECT_EQ(index->EntryCount(), 1);
    // Same fields but another record number: a delete must match the whole key, so nothing goes.
    EXPECT_EQ(index->DeleteKey(IndexKey(10, 42).data()), 1);
    EXPECT_EQ(index->EntryCount(), 1);
    ASSERT_EQ(index->DeleteKey(key.data()), 0);
    EXPECT_EQ(index->EntryCount(), 0);
    EXPECT_EQ(calls_.access, calls_.release);
    // Two calls of each, counting the insert that met a duplicate and the delete that found
    // nothing.
    EXPECT_EQ(calls_.writes, 4) << "InsertKey and DeleteKey ask for write access, AddKey does not";
}

TEST_F(IndexFileTest, AccessIsAskedOnlyWhenTheTreeHoldsKeys)
{
    auto index = NewIndex(4, "fresh.ind", TwoFields(), false);
    ASSERT_EQ(index->CreateIndex(4096), 0);
    Key key(16, 0);
    EXPECT_EQ(index->FindFirst(key.data()), 1);
    EXPECT_EQ(index->FindNearest(key.data()), 1);
    EXPECT_EQ(calls_.access, 0);
    // Unlike the searches above, an insert asks for access even while the tree is empty, and a
    // refused one must leave no key behind.
    calls_.refuse = -45;
    EXPECT_EQ(index->InsertKey(IndexKey(1, 1).data()), -45) << "a refusal is passed on as it is";
    EXPECT_EQ(index->EntryCount(), 0);
    calls_.refuse = 0;
    ASSERT_EQ(index->InsertKey(IndexKey(1, 1).data()), 0);
    ASSERT_EQ(index->EmptyIndex(), 0);
    EXPECT_EQ(index->EntryCount(), 0);
    EXPECT_EQ(index->Tree().GetHeight(), 0);
    EXPECT_EQ(index->FindLast(key.data()), 1);
}

// An index whose owner settles its count writes the header's entry count
// when told to, when the count is read, flushed or closed, and forgets the
// keys' count with the changes it drops; another object on the file reads
// the count once it is settled.
TEST_F(IndexFileTest, ACountSettledByTheOwnerIsWrittenWhenSettledAndDroppedWithTheChanges)
{
    auto index = NewIndex(4, "settled.ind", TwoFields(), false);
    ASSERT_EQ(index->CreateIndex(4096), 0);
    ASSERT_EQ(index->Flush(), 0);
    index->SetCountSettled(true);
    auto reader = NewIndex(4, "settled.ind", TVlxKeyDescription {}, false);
    ASSERT_EQ(reader->Open(), 0);
    // Reads the file itself, past both index objects; 30 is where the new form's user area starts,
    // with the entry count first.
    auto fileCount = [&] { return Le32(folder_.ReadFile("settled.ind").data() + 30); };
    int32_t record = 0;
    // record runs on over all calls, so no key is ever repeated, not even one dropped with
    // discarded changes.
    auto add = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i, ++record)
            ASSERT_EQ(index->InsertKey(IndexKey(record + 1, uint64_t(record % 7)).data()), 0);
    };

    add(3);
    // Record 2 was added with 1 % 7 = 1 as its value. Three keys less this one leave the 2 the
    // reader sees.
    ASSERT_EQ(index->DeleteKey(IndexKey(2, 1).data()), 0);
    index->SettleCount();
    EXPECT_EQ(reader->EntryCount(), 2);
    add(4);
    ASSERT_EQ(index->Flush(), 0);
    EXPECT_EQ(fileCount(), 6) << "written before the flush";
    EXPECT_EQ(reader->EntryCount(), 6);
    add(5);
    EXPECT_EQ(index->EntryCount(), 11) << "written before it is read";
    EXPECT_EQ(reader->EntryCount(), 11);
    add(2);
    // Falls back to the last flush, at 6 keys: the two just added go, and so do the five before
    // them, although their count of 11 had already been written.
    index->DiscardChanges();
    EXPECT_EQ(index->EntryCount(), 6) << "the flushed count, with the flushed keys";
    add(1);
    index->Refresh();
    EXPECT_EQ(index->EntryCount(), 6);
    add(2);
    index->SetCountSettled(false);
    EXPECT_EQ(reader->EntryCount(), 8) << "settled when the owner stops settling it";
    add(1);
    EXPECT_EQ(reader->EntryCount(), 9) << "then written by each key operation";
    index->SetCountSettled(true);
    add(3);
    ASSERT_EQ(index->Close(), 0);
    EXPECT_EQ(reader->EntryCount(), 12) << "written by the close";
    int32_t entries = 0, outOfOrder = 0;
    // Counts the keys in the tree itself, 6 + 2 + 1 + 3, to show that the header's count matches
    // what is really there after the dropped changes.
    reader->Tree().CountEntries(entries, outOfOrder);
    EXPECT_EQ(entries, 12);
}

// Keys in order go into an empty index bottom-up and into one with keys by
// inserts, each batch within one access, equal fields noted in the state
// byte; a key there already stops a batch. Keys the owner holds back go in
// at the first use of the index, once, and a failure to put them in is the
// use's failure.
TEST_F(IndexFileTest, SortedBatchesAndKeysHeldBack)
{
    auto index = NewIndex(4, "sorted.ind", TwoFields(), false);
    ASSERT_EQ(index->CreateIndex(4096), 0);
    std::vector<Key> keys;
    // Neighbours share a value: records 1 and 2 have 0, records 3 and 4 have 1. This puts equal
    // fields into each batch.
    for (int32_t i = 0; i < 600; ++i)
        keys.push_back(IndexKey(i + 1, uint64_t(i / 2)));
    size_t at = 0;
    // Keeps its place in at between batches, so the second batch starts at keys[300] only if the
    // first took exactly 300 keys.
    auto next = [&]() -> const uint8_t* { return at < keys.size() ? keys[at++].data() : nullptr; };
    ASSERT_EQ(index->AddSortedKeys(300, next), 0);
    EXPECT_EQ(index->Tree().GetNodeCount(), 3) << "filled bottom-up: two full leaves and a root";
    EXPECT_EQ(index->StateByte(), 7);
    ASSERT_EQ(index->AddSortedKeys(300, next), 0);
    EXPECT_EQ(index->EntryCount(), 600);
    EXPECT_EQ(calls_.access, 2);
    EXPECT_EQ(calls_.release, 2);
    Key key(16, 0);
    size_t n = 0;
    // The test on n stops a walk that yields too many keys from reading past the vector; the check
    // after the loop catches one that ends too early.
    for (int32_t r = index->FindFirst(key.data()); r == 0; r = index->FindNext(key.data()), ++n)
        ASSERT_TRUE(n < keys.size() && key == keys[n]) << n;
    EXPECT_EQ(n, keys.size());
    // Hands out keys[598], record 599 with value 299, which is in the index already.
    at = 598;
    EXPECT_EQ(index->AddSortedKeys(1, next), 1);
    EXPECT_EQ(index->EntryCount(), 600);

    int32_t taken = 0;
    // The function puts its key in through AddKey on the index it is handed, in the middle of the
    // search that set it off. The value 9999 sorts after all others, so FindLast must find it at
    // once.
    index->SetPendingFunc(
        [](void* data, TVlxIndexFile& file) -> int32_t {
            ++*static_cast<int32_t*>(data);
            return file.AddKey(IndexKey(1000, 9999).data());
        },
        &taken);
    EXPECT_EQ(index->FindLast(key.data()), 0);
    EXPECT_EQ(key, IndexKey(1000, 9999));
    EXPECT_EQ(index->FindLast(key.data()), 0);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(index->EntryCount(), 601);
    index->SetPendingFunc([](void*, TVlxIndexFile&) -> int32_t { return -4; }, nullptr);
    EXPECT_EQ(index->FindFirst(key.data()), -4);
    // The function would answer -4 each time, so a 0 here shows that it is not asked again after
    // its failure.
    EXPECT_EQ(index->FindFirst(key.data()), 0);
}

// A key source that throws part way (a sorter that cannot read its file)
// ends the batch with its own exception, and the access is given back, into
// an empty index and into one with keys alike; a release that then fails
// in turn leaves the source's exception to go on.
TEST_F(IndexFileTest, AKeySourceThatThrowsGivesTheAccessBack)
{
    struct Case {
        bool keysBefore;
        bool releaseFails;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keysBefore ? "into keys" : "into an empty index")
                     + (c.releaseFails ? ", the release failing" : ""));
        // c is a reference into cases, so the difference is its position, 0 to 3, and each case
        // gets a file of its own.
        const std::string name = "thrown" + std::to_string(&c - cases) + ".ind";
        auto index = NewIndex(4, name, TwoFields(), false);
        ASSERT_EQ(index->CreateIndex(4096), 0);
        if (c.keysBefore) {
            ASSERT_EQ(index->InsertKey(IndexKey(1, 0).data()), 0);
        }
        // Reset after the setup insert, so the counts below are those of the batch alone and that
        // insert's release does not throw. The index holds the address of calls_, so assigning in
        // place is enough.
        calls_ = Calls {};
        calls_.releaseFails = c.releaseFails;
        std::vector<Key> keys;
        // Records from 2 and values from 1 put all these keys after the one inserted beforehand.
        for (int32_t i = 0; i < 300; ++i)
            keys.push_back(IndexKey(i + 2, uint64_t(i + 1)));
        size_t at = 0;
        auto next = [&]() -> const uint8_t* {
            // Throws on the 201st call, when 200 of the 300 keys announced have been handed over.
            if (at == 200)
                throw std::runtime_error("cannot read the keys");
            return keys[at++].data();
        };
        try {
            index->AddSortedKeys(300, next);
            ADD_FAILURE() << "the source's exception was lost";
        } catch (const std::runtime_error& e) {
            // Release throws the same type, so only the text tells whose exception came through.
            EXPECT_STREQ(e.what(), "cannot read the keys");
        }
        EXPECT_EQ(calls_.access, 1);
        EXPECT_EQ(calls_.release, 1);
        // Has to be off before the search, which may give back an access of its own.
        calls_.releaseFails = false;
        Key key(16, 0);
        // Both 0 and 1 pass: the test leaves open how many of the 200 keys stay in the index, and
        // asks only that the search does not fail.
        EXPECT_GE(index->FindFirst(key.data()), 0) << "the index can be used again";
        EXPECT_EQ(calls_.access, calls_.release);
        ASSERT_EQ(index->Close(), 0);
    }
}

TEST_F(IndexFileTest, AMissingFileLeavesTheIndexDamaged)
{
    auto index = NewIndex(4, "none.ind", TwoFields(), false);
    EXPECT_EQ(index->Open(), -2);
    EXPECT_TRUE(index->IsDamaged());
    EXPECT_FALSE(index->IsOpen());
    Key key(16, 0);
    // A damaged index answers -1, not the 1 of an empty one.
    EXPECT_EQ(index->FindFirst(key.data()), -1);
    // NewIndex did set field 1 to length 8 and type 1, yet once the index is damaged these answers
    // come instead.
    EXPECT_EQ(index->FieldLength(1), -1);
    EXPECT_EQ(index->FieldType(1), 157);
}

} // namespace
