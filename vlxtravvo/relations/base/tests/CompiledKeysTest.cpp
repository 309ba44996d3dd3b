// The relation base with the session's compiler and interpreter: indexes
// from definition texts, expression keys, indexes found by definition,
// record lists sorted by an order text, and values converted by the
// interpreter.
#include "SysUnicode.h"
#include "VlxBookmarkList.h"
#include "VlxCoreSolver.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageSetup.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The current record of a relation in a buffer of its own.
class TBufferAccessor : public IVlxAccessor {
public:
    // The buffer is sized once, from the record size at this moment, so the columns must be
    // complete before the accessor is made; the tests open a relation before passing it to the
    // host. At least one byte is reserved, so the buffer is not empty even for a record of size 0.
    TBufferAccessor(TVlxRelation& relation, uint16_t relationNo)
        : relation_(relation), relationNo_(relationNo),
          buffer_(static_cast<size_t>(std::max(relation.GetRecordSize(), 1)), 0)
    {
    }

    TVlxRelation* GetRelation() override { return &relation_; }
    uint16_t GetRelationNo() override { return relationNo_; }
    int32_t GetRecordNo() override { return recordNo_; }
    uint8_t GetAccessPath() override { return apPhysical; }
    int16_t GetIndexSlot() override { return -1; }
    uint8_t GetEditState() override { return esNone; }
    void SetAccessPath(uint8_t, int32_t) override {}
    void SetRange(int32_t, const uint8_t*, const uint8_t*) override {}
    void ClearRange() override {}
    bool HasRange() override { return false; }
    uint8_t* GetIndexKeyBuffer(int32_t) override { return nullptr; }
    // The number moves only after the read has succeeded. On failure the caller gets -19 and
    // recordNo_ keeps its former value.
    int32_t SetRecordNo(int32_t recordNo) override
    {
        if (relation_.ReadRecord(recordNo, buffer_.data()) != 0)
            return -19;
        recordNo_ = recordNo;
        return 0;
    }
    void SetUnpositioned() override { recordNo_ = -1; }
    // Record numbers start at 1 and -1 stands for no position. The upper bound is asked of the
    // relation on each call, so it follows appended records.
    bool IsOnRecord() override { return recordNo_ >= 1 && recordNo_ <= relation_.GetRecordCount(); }
    void PushState() override {}
    void PopState() override {}
    uint8_t* GetRecordBuffer() override { return buffer_.data(); }
    void CopyRecordTo(uint8_t* buffer) override { std::copy(buffer_.begin(), buffer_.end(), buffer); }
    // Copies a whole buffer without a length from the caller, so the source must hold at least
    // buffer_.size() bytes. CopyRecordTo asks the same of its target.
    void SetRecordBuffer(const uint8_t* buffer) override
    {
        std::copy(buffer, buffer + buffer_.size(), buffer_.begin());
    }
    int32_t GetFieldValue(uint8_t mode, int32_t column, TVlxVariant& value) override
    {
        // Modes other than 3 do not read the record. The caller still gets a zero value of the
        // column's type along with -1, so the variant is not left with its former content.
        if (mode != 3) {
            TVlxCoreSolver::ColumnZeroValue(relation_.GetColumnType(column), value);
            return -1;
        }
        relation_.GetFieldValue(buffer_.data(), column, value);
        return 0;
    }
    // Changes the accessor's own buffer and nothing else. Edit and Post do no work here, so the
    // stored record stays as it was.
    int32_t SetVariant(int32_t column, const TVlxVariant& value) override
    {
        return relation_.SetFieldValue(buffer_.data(), column, value);
    }
    int32_t Edit() override { return 0; }
    int32_t Post() override { return 0; }
    void Cancel() override {}

private:
    TVlxRelation& relation_;
    uint16_t relationNo_;
    int32_t recordNo_ = -1;
    std::vector<uint8_t> buffer_;
};

// Keeps relations and their accessors in two parallel vectors: relation number n is entry n - 1 in
// both. The relations are borrowed and there is no way to remove one, so a relation has to outlive
// every lookup made through the host.
class TSessionHost : public IVlxSessionHost {
public:
    // The number is the new length of the list, so the first relation gets 1 and 0 stays free for
    // "not found". Relation, accessor and context must all receive the same number. The context is
    // handed a raw pointer, which stays valid when the vector grows because the accessors are
    // allocated separately.
    int32_t Add(TVlxRelation& relation)
    {
        relations_.push_back(&relation);
        const auto number = static_cast<int32_t>(relations_.size());
        relation.SetRelationNo(static_cast<uint16_t>(number));
        accessors_.push_back(std::make_unique<TBufferAccessor>(relation, static_cast<uint16_t>(number)));
        context_.Bind(number, accessors_.back().get());
        VlxServices::RelSetInclude(linkTables_, number);
        return number;
    }

    // Exact comparison of names; the first match wins, and 0 means that there is none.
    int32_t FindRelation(const std::string& name) override
    {
        for (size_t i = 0; i < relations_.size(); ++i)
            if (relations_[i]->GetRelationName() == name)
                return static_cast<int32_t>(i) + 1;
        return 0;
    }
    TVlxRelation* GetRelation(int32_t relationNo) override
    {
        return relationNo >= 1 && relationNo <= static_cast<int32_t>(relations_.size())
            ? relations_[relationNo - 1]
            : nullptr;
    }
    int32_t GetHighestRelationNumber() override { return static_cast<int32_t>(relations_.size()); }
    // GetRelation does the range check here, so the index is formed only for a number that exists.
    IVlxAccessor* GetAccessor(int32_t relationNo) override
    {
        return GetRelation(relationNo) ? accessors_[static_cast<size_t>(relationNo - 1)].get() : nullptr;
    }
    TVlxDbContext& GetDefaultContext() override { return context_; }
    TVlxRelationSet GetLinkTableSet() override { return linkTables_; }
    int16_t GetLinkRoot() override { return root_; }
    void SetLinkRoot(int16_t relationNo) override { root_ = relationNo; }
    bool KeepsAssignmentErrors() override { return false; }

private:
    std::vector<TVlxRelation*> relations_;
    std::vector<std::unique_ptr<TBufferAccessor>> accessors_;
    TVlxDbContext context_ {this};
    TVlxRelationSet linkTables_ {};
    int16_t root_ = 0;
};

class CompiledKeys : public ::testing::Test {
protected:
    // The language parts are installed into the services first; the host is then set so that names
    // and records can be looked up through it.
    CompiledKeys()
    {
        VlxLanguageSetup::Install(services);
        services.SetHost(&host);
    }

    // The tables are closed while the services still know the host. The host is then detached
    // because members are destroyed in reverse order: services is declared before host and so
    // outlives it, and would otherwise be left with a pointer to a destroyed object.
    ~CompiledKeys() override
    {
        for (auto& table : tables)
            table->Close();
        services.SetHost(nullptr);
    }

    // Items: Id, Name String(20), Qty LongInt, Amount Float.
    TVlxMemoryRelation& MakeItems(int16_t level = 4)
    {
        // The number of tables so far goes into the file name, giving Items0.dat, then Items1.dat,
        // so that several tables can share the test folder.
        auto relation = std::make_unique<TVlxMemoryRelation>(
            &services, &folder.FileSystem(), "Items" + std::to_string(tables.size()) + ".dat", level);
        relation->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftLongInt));
        relation->AddColumn(std::make_unique<TVlxNumberColumnDef>("Amount", 2, 0, ftFloat));
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // method has to return a reference.
        EXPECT_EQ(relation->OpenRelation(8), 0);
        host.Add(*relation);
        // Moving the pointer does not move the relation, so the address the host has just stored
        // remains valid.
        tables.push_back(std::move(relation));
        return *tables.back();
    }

    // Appends five rows that become records 1 to 5 in this order; the expected lists in the tests
    // are these record numbers. "apple" and "Apple" differ only in case and "pear" occurs twice,
    // so the second key column has to decide. Column numbers start at 1, so Name is 2.
    void Fill(TVlxMemoryRelation& relation)
    {
        struct Row {
            const char* name;
            int32_t qty;
            double amount;
        };
        for (const Row& row : {Row {"pear", 5, 1.5}, Row {"apple", 9, 2.0}, Row {"fig", 1, 2.0},
                               Row {"Apple", 7, 0.5}, Row {"pear", 2, 3.0}}) {
            std::vector<uint8_t> record = relation.NewRecord();
            relation.AssignAutoInc(record.data());
            relation.SetString(record, 2, row.name);
            relation.SetInt32(record, 3, row.qty);
            relation.SetFloat(record.data(), 4, row.amount);
            ASSERT_GT(relation.Append(record), 0);
        }
    }

    // Collects record numbers in index order. A key buffer begins with the record number as four
    // little-endian bytes, followed by the key data. The same buffer tells IndexNext where to go
    // on, so it must not be changed between calls. Any result other than 0 ends the walk, an error
    // included, which would show as a short list.
    std::vector<int32_t> Walk(TVlxRelation& relation, int32_t slot)
    {
        std::vector<int32_t> order;
        std::vector<uint8_t> key(static_cast<size_t>(relation.GetIndex(slot)->KeyBufferSize()), 0);
        for (int32_t found = relation.IndexFirst(slot, key.data()); found == 0;
             found = relation.IndexNext(slot, key.data()))
            order.push_back(kxLE::GetI32(key.data()));
        return order;
    }

    TVlxTestFolder folder;
    TVlxServices services {6};
    TSessionHost host;
    std::vector<std::unique_ptr<TVlxMemoryRelation>> tables;
};

TEST_F(CompiledKeys, IndexesFromDefinitionTexts)
{
    TVlxMemoryRelation& items = MakeItems();
    Fill(items);
    const int32_t byName = items.CreateIndexFromText("ByName", "Name, -Qty", nullptr, 0, false);
    ASSERT_GE(byName, 0);
    // Both apples compare equal, so Qty decides, larger first: 9 (record 2) before 7 (record 4).
    // Then comes fig, and the pears with 5 (record 1) before 2 (record 5).
    EXPECT_EQ(Walk(items, byName), std::vector<int32_t>({2, 4, 3, 1, 5})); // without case; Qty falling
    EXPECT_EQ(items.GetIndexDefText(byName, true, 0, false), "Name, -Qty");
    // A definition finds an index when it matches its leading columns: "Name" is enough. The
    // direction counts, so "Name, Qty" does not match a falling Qty, and "Qty" alone is not a
    // leading part.
    EXPECT_EQ(items.FindIndexByDefinition("Name"), byName);
    EXPECT_EQ(items.FindIndexByDefinition("Name, -Qty"), byName);
    EXPECT_EQ(items.FindIndexByDefinition("Name, Qty"), -1);
    EXPECT_EQ(items.FindIndexByDefinition("Qty"), -1);
    // An unknown column gives a negative code, and the next slot stays empty: a failed creation
    // leaves no index behind.
    EXPECT_LT(items.CreateIndexFromText("Bad", "Nothing", nullptr, 0, false), 0);
    EXPECT_EQ(items.GetIndex(byName + 1), nullptr);

    // Expression keys: the value of the expression on each record.
    const int32_t byRest = items.CreateIndexFromText("ByRest", "(100 - Qty)", nullptr, 0, false);
    ASSERT_GE(byRest, 0);
    EXPECT_TRUE(items.GetIndex(byRest)->IsExpressionIndex());
    // Keys 100 - Qty for records 1 to 5 are 95, 91, 99, 93 and 98; in rising order that is records
    // 2, 4, 1, 5, 3.
    EXPECT_EQ(Walk(items, byRest), std::vector<int32_t>({2, 4, 1, 5, 3}));
    // The text is written without the blanks of the definition. The index is still found, because
    // the search compares the compiled key description and not the spelling.
    TVlxKeyDescription same {};
    ASSERT_EQ(
        services.Coder()->CompileKeyFields(u"(100-Qty)", static_cast<int16_t>(items.GetRelationNo()), same),
        0);
    EXPECT_EQ(items.FindIndexForKeyDesc(same.data(), false, false), byRest); // the same code
    std::u16string text;
    // Record 3 has Qty 1, so its key text is the computed value 100 - 1, not the content of a
    // column.
    items.GetKeyText(items.RawRecord(3).data(), byRest, text);
    EXPECT_EQ(text, u"99");
    std::vector<uint8_t> key(static_cast<size_t>(items.GetIndex(byRest)->KeyBufferSize()), 0);
    ASSERT_EQ(items.KeyFromText(byRest, u"93", key.data(), u',', 0), 0);
    // FindNearest writes the entry it finds into the buffer it is given, so the search runs on a
    // copy. Key 93 is 100 - 7, which leads to record 4.
    std::vector<uint8_t> found = key;
    ASSERT_EQ(items.GetIndex(byRest)->FindNearest(found.data()), 0);
    EXPECT_EQ(kxLE::GetI32(found.data()), 4); // Qty 7
}

TEST_F(CompiledKeys, LimitsOfTheLevel)
{
    // A level 3 table. It gets enough number columns to exceed the count of key columns, and two
    // long strings to exceed the key size, so that each limit can be hit separately.
    auto wide = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Wide.dat", 3);
    std::string eleven;
    for (int32_t column = 1; column <= 11; ++column) {
        wide->AddColumn(std::make_unique<TVlxColumnDef>("n" + std::to_string(column), 0, ftLongInt));
        // Builds "n1, n2, ..." up to n11, one column more than the 10 that level 3 allows.
        eleven += (column > 1 ? ", n" : "n") + std::to_string(column);
    }
    wide->AddColumn(std::make_unique<TVlxStringColumnDef>("Long1", 300, 0, ftString));
    wide->AddColumn(std::make_unique<TVlxStringColumnDef>("Long2", 300, 0, ftString));
    ASSERT_EQ(wide->OpenRelation(8), 0);
    host.Add(*wide);
    EXPECT_EQ(wide->CreateIndexFromText("Eleven", eleven, nullptr, 0, false), -61);
    EXPECT_EQ(services.GetErrorMessage(),
              "Hierarchical index has too many levels (maximum is 10 and 256 for level 3 and level 4 tables "
              "respectively)");
    // Two columns are well within the allowed count, so it is the width of the two 300-character
    // strings that fails here, with a code and message of its own.
    EXPECT_EQ(wide->CreateIndexFromText("Long", "Long1, Long2", nullptr, 0, false), -11);
    EXPECT_EQ(services.GetErrorMessage(), "Index data too large");
    // This relation belongs to the test and not to tables, so the fixture's destructor does not
    // close it. It stays alive until the test ends, as the host still lists it.
    wide->Close();

    // The opposite case: level 4 with exactly 256 key columns, the highest count allowed, must be
    // accepted. One-byte columns keep the key small.
    auto bytes = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Bytes.dat", 4);
    std::string all;
    for (int32_t column = 1; column <= 256; ++column) {
        bytes->AddColumn(std::make_unique<TVlxColumnDef>("b" + std::to_string(column), 0, ftByte));
        all += (column > 1 ? ", b" : "b") + std::to_string(column);
    }
    ASSERT_EQ(bytes->OpenRelation(8), 0);
    host.Add(*bytes);
    const int32_t slot = bytes->CreateIndexFromText("All", all, nullptr, 0, false);
    ASSERT_GE(slot, 0);
    // Four bytes for the record number, then one byte for each of the 256 columns.
    EXPECT_EQ(bytes->GetIndex(slot)->KeyBufferSize(), 4 + 256);
    bytes->Close();
}

TEST_F(CompiledKeys, RecordListsSortedByAnOrderText)
{
    TVlxMemoryRelation& items = MakeItems();
    Fill(items);
    TVlxBookmarkList list;
    for (int32_t recordNo : {1, 2, 3, 4, 5})
        list.Add(recordNo);
    // The list is sorted in place, with no index created by the test. Names compare without case,
    // and a larger Amount comes first: apple 2.0 (record 2) before Apple 0.5 (record 4), then fig,
    // then pear 3.0 (record 5) before pear 1.5 (record 1).
    ASSERT_EQ(items.SortBookmarks("Name, -Amount", list), 0);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        order.push_back(list.Get(i));
    EXPECT_EQ(order, std::vector<int32_t>({2, 4, 3, 5, 1}));
    EXPECT_LT(items.SortBookmarks("Nothing", list), 0);
    EXPECT_EQ(list.GetCount(), 5); // a failed sort leaves the list
    EXPECT_EQ(items.ReadSections(), 0);
}

TEST_F(CompiledKeys, ValuesConvertedByTheInterpreter)
{
    auto relation = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Dates.dat", 4);
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Day", cdfAcceptsNull, ftDate));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Count", cdfAcceptsNull, ftLongInt));
    ASSERT_EQ(relation->OpenRelation(8), 0);
    host.Add(*relation);
    std::vector<uint8_t> record = relation->NewRecord();
    TVlxVariant value;
    // The text is converted to a date on the way into the record and formatted again on the way
    // out, so the equal text shows that both directions use the same order of day, month and year.
    VlxVariant::SetString(value, u"24.12.2023", false);
    ASSERT_EQ(relation->SetFieldValue(record.data(), 1, value), 0);
    std::string text;
    relation->GetFieldAsText(record.data(), 1, text);
    EXPECT_EQ(text, "24.12.2023");
    // A text that merely begins with a number is refused with a negative code; it is not cut down
    // to 12.
    VlxVariant::SetString(value, u"12abc", false);
    EXPECT_LT(relation->SetFieldValue(record.data(), 2, value), 0);
    // A fraction is rounded when it goes into an integer column: 41.6 becomes 42, where cutting it
    // off would give 41.
    VlxVariant::SetFloat(value, false, vtFloat, 41.6);
    ASSERT_EQ(relation->SetFieldValue(record.data(), 2, value), 0);
    relation->GetFieldAsText(record.data(), 2, text);
    EXPECT_EQ(text, "42");
    // CanAssignType is stricter than SetFieldValue: it denies a string for a date column, although
    // the date text above was converted and stored. A false here therefore does not mean that the
    // assignment would fail.
    EXPECT_TRUE(relation->CanAssignType(ftLongInt, vtInteger));
    EXPECT_TRUE(relation->CanAssignType(ftEnum, vtString));
    EXPECT_FALSE(relation->CanAssignType(ftDate, vtString));
    relation->Close();
}

} // namespace
