// Creating tables: every column type with its files and relation tables, the
// refusals, check constraints, the index slots a table has when it opens
// again, and column definitions read back.
#include "LocalSessionTestSupport.h"

#include "VlxCalculation.h"
#include "VlxDataFile.h"
#include "VlxKeyCompiler.h"

#include <filesystem>

using namespace sessiontest;

namespace {

// Each test starts with one session opened on its own folder, set up before the body runs. The
// helpers follow the order most tests need: Create writes the files and leaves the table closed,
// Open opens it again and hands out the object, and SlotNames lists its indexes. Tests look at the
// folder as well as at the session, because a refused creation must leave neither a file nor an
// open relation.
class CreateTable : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("inv");
        session = OpenSession(folder);
    }

    // Returns the session's own result: 0 when the table was made, a negative code when it was
    // refused, with the text then in Message(session). The capacity is fixed at 1000 here, and
    // tests on relation tables and copies count on that number.
    int32_t Create(const std::u16string& name, const std::vector<TVlxFieldSpec>& columns, int16_t level = 5,
                   TVlxNamedDefs* keys = nullptr, TVlxNamedDefs* checks = nullptr,
                   TVlxNamedDefs* foreignKeys = nullptr)
    {
        return session->CreateTable(name, u"", true, keys, checks, foreignKeys, columns, 1000, level, u"", 0);
    }

    // Returns null both when the session refuses and when the relation is not a TVlxTable. The
    // expectation here does not end the test, so callers assert on the pointer before using it.
    // After CloseRelation the pointer must be fetched again through this method.
    TVlxTable* Open(const std::u16string& name, bool withRelationTables = true)
    {
        const int32_t n = session->OpenTable(name, u"", false, false, withRelationTables, 15);
        EXPECT_GT(n, 0) << Message(session);
        return n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr;
    }

    std::vector<std::string> SlotNames(TVlxTable& table)
    {
        std::vector<std::string> names;
        for (int32_t slot = table.GetFirstIndexSlot(); slot <= table.GetLastIndexSlot(); ++slot)
            names.push_back(table.GetIndex(slot) ? table.GetIndex(slot)->IndexName : "<none>");
        return names;
    }

    // Kept beside the session so that tests can look for the files by path, independently of what
    // the session reports.
    std::string folder;
    TVlxLocalSession* session = nullptr;
};

// A condition of three words ("Qty > 0"); anything longer is refused when
// it is prepared, as a parser refuses words after a complete condition.
class ThreeWordCondition : public TVlxCondition {
public:
    using TVlxCondition::TVlxCondition;
    bool IsSql() const override { return true; }
    std::unique_ptr<TVlxCondition> Clone() const override
    {
        return std::make_unique<ThreeWordCondition>(*this);
    }
    void PrepareForRelation(int16_t relationNo) override
    {
        // A word starts at a character that is not a space after a space or at the beginning, so
        // several spaces in a row do not add words. "Qty > 0" gives 3 and passes; "Qty > 0 junk"
        // gives 4 and is refused. Only the space separates: a tab would count as part of a word.
        int32_t words = 0;
        bool inWord = false;
        for (char16_t c : GetText()) {
            if (c != u' ' && !inWord)
                ++words;
            inWord = c != u' ';
        }
        // Error 7 comes out of CreateTable as -7, and the text passed here is what ends up in the
        // message after "The search-condition is invalid: ".
        if (words != 3)
            RaiseEngineError(7, GetText());
        preparedRelationNo_ = relationNo;
    }
    void Unprepare() override { preparedRelationNo_ = 0; }
    // Neither evaluation looks at a record. That is enough here because the tests with checks add
    // no rows; a test that does would need a real result.
    uint8_t EvaluateCurrent() override { return 0; }
    uint8_t EvaluateRecord(int16_t, uint8_t*) override { return 0; }
};

// Registration is static and so outlives a test. Tying it to a local object removes it even when
// an ASSERT leaves the test early. Declare it before any condition is created. Do not nest two of
// these: the inner destructor sets null, not the factory that was there before.
class ConditionFactory {
public:
    ConditionFactory()
    {
        TVlxCondition::RegisterFactory(1, [](TVlxServices* services, const std::u16string& text) {
            return std::make_unique<ThreeWordCondition>(services, text);
        });
    }
    ~ConditionFactory() { TVlxCondition::RegisterFactory(1, nullptr); }
};

} // namespace

// Asks for 24 columns and expects 21. The codes 14, 15 and 22 of the three X columns are left out
// without an error, so every column after X14 has a lower number in the table than in this list: L
// is the 17th here and the 15th there.
TEST_F(CreateTable, EveryColumnTypeWithItsFilesAndRelationTables)
{
    const std::vector<TVlxFieldSpec> columns {
        Column("C", ftChar),
        Column("S", ftString, 10),
        Column("I16", ftInt16),
        Column("F", ftFloat, 2),
        Column("B", ftByte),
        Column("Ok", ftBoolean),
        Column("D", ftDate),
        Column("M", ftMemo),
        Column("E", ftEnum, 0, "Paris,New York ^"),
        Column("Id", ftRecordId, 1),
        Column("Up", ftLink, 0, "Items"),
        Column("Bl", ftBlob),
        Column("Friends", ftRelation),
        Column("T", ftTime, 3),
        Column("X14", 14),
        Column("X15", 15),
        Column("L", ftLongInt),
        Column("Dt", ftDateTime),
        Column("W", ftWideString, 10),
        Column("Wm", ftWideMemo),
        Column("I64", ftInt64),
        Column("G", ftGuid),
        Column("X22", 22),
        Column("Tags", ftRelation, 0, "Tags"),
    };
    ASSERT_EQ(Create(u"Items", columns), 0) << Message(session);
    EXPECT_EQ(session->FindRelation("Items"), 0) << "the new table comes back closed";
    EXPECT_EQ(session->GetHighestRelationNo(), 0);

    // A memo column brings the .mmo file and a blob column the .blb file. Relation tables are
    // named after their column, not after the table that owns it, which is why the names are
    // Friends.rel and Tags.rel without "Items". Friends has two link indexes because it has two
    // Link columns.
    for (const char* file : {"Items.dat", "Items.mmo", "Items.blb", "Items!sys_Inr.ind", "Items!sys_In1.ind",
                             "Friends.rel", "Friends!sys_In1.ind", "Friends!sys_In2.ind", "Tags.rel"})
        EXPECT_TRUE(Exists(folder + "/" + file)) << file;

    TVlxTable* items = Open(u"Items");
    ASSERT_NE(items, nullptr);
    // In column order after the three X columns are dropped. The final 12 is Tags, the second
    // Relation column, which follows the type 21 column directly.
    const std::vector<int32_t> types {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                      11, 12, 13, 16, 17, 18, 19, 20, 21, 12};
    ASSERT_EQ(items->GetColumnCount(), static_cast<int32_t>(types.size()));
    for (int32_t column = 1; column <= items->GetColumnCount(); ++column)
        EXPECT_EQ(items->GetColumnType(column), types[static_cast<size_t>(column - 1)]) << column;
    EXPECT_EQ(items->GetLevel(), 5);
    auto* enumeration = dynamic_cast<TVlxEnumColumnDef*>(items->GetColumnDef(9));
    ASSERT_NE(enumeration, nullptr);
    // The space inside "New York" is stored as an underscore, and the " ^" at the end adds neither
    // a third value nor a calculation.
    EXPECT_EQ(enumeration->GetValues(), (std::vector<std::string> {"Paris", "New_York"}));
    EXPECT_EQ(enumeration->GetCalculation(), nullptr);

    // The relation tables: two Link columns, ten times the capacity, clear.
    struct Expected {
        // The table that the second Link column refers to. Friends names no table and so refers
        // back to its owner, Items; Tags names "Tags". The first Link column refers to the owner
        // in both cases.
        const char16_t* file;
        const char* related;
    } relationTables[] = {{u"Friends.rel", "Items"}, {u"Tags.rel", "Tags"}};
    for (const Expected& expected : relationTables) {
        // Found only because Open asks for the relation tables too; nothing in this test opens
        // them by name.
        const int32_t n = session->FindRelation(WideToUtf8(expected.file));
        ASSERT_GT(n, 0) << "opened with its owner";
        auto* pairs = dynamic_cast<TVlxTable*>(session->GetRelation(n));
        EXPECT_TRUE(pairs->IsRelationTable());
        ASSERT_EQ(pairs->GetColumnCount(), 2);
        EXPECT_EQ(pairs->GetColumnName(1), "O-Items");
        EXPECT_EQ(pairs->GetColumnName(2), std::string("R-") + expected.related);
        EXPECT_EQ(pairs->GetColumnType(1), ftLink);
        EXPECT_EQ(pairs->GetColumnType(2), ftLink);
        EXPECT_EQ(dynamic_cast<TVlxAdlColumnDef*>(pairs->GetColumnDef(2))->GetReferencedTable(),
                  expected.related);
        // Ten times the 1000 that Create passes for the owner.
        EXPECT_EQ(pairs->GetCapacity(), 10000);
        EXPECT_EQ(pairs->GetDataFile()->EncryptionMode, temNone);
    }
    // The Relation column knows its relation table once the links resolve.
    auto* friends = dynamic_cast<TVlxAdlColumnDef*>(items->GetColumnDef(13));
    // The first number is that of the relation table itself, the second that of the table at the
    // far end. For Friends the far end is Items again, since the column relates the table to
    // itself.
    EXPECT_EQ(friends->FirstRelationNo, session->FindRelation("Friends.rel"));
    EXPECT_EQ(friends->SecondRelationNo, session->FindRelation("Items"));
    EXPECT_EQ(session->FindRelation("Tags"), session->FindRelation("Tags.rel")) << "found with .rel";
}

// Items stays open during all the cases. The case with the same base name needs it, and it is the
// one relation that GetHighestRelationNo may still count after each refusal.
TEST_F(CreateTable, Refusals)
{
    const std::string other = Folder("other");
    ASSERT_EQ(Create(u"Items", ItemColumns()), 0) << Message(session);
    ASSERT_NE(Open(u"Items"), nullptr);

    // The RecordId column is there so that this case gets as far as the limit on Relation columns.
    // Without it the answer would be the -64 that the last case expects.
    std::vector<TVlxFieldSpec> relations {Column("Id", ftRecordId, 1)};
    for (int32_t i = 1; i <= 11; ++i)
        relations.push_back(Column("R" + std::to_string(i), ftRelation));
    struct Case {
        const char* what;
        std::u16string name;
        std::vector<TVlxFieldSpec> columns;
        int16_t level;
        int32_t result;
        std::string message;
    } cases[] = {
        {"no columns", u"Empty", {}, 5, -117, "The feature is not supported by tables of this level"},
        {"level-3 base name", u"1abc", ItemColumns(), 3, -173,
         "\"1abc\" is not a valid identifier (maximum length is 40 and column names for level 3 and below may not "
         "contain spaces or other special characters)"},
        {"same base name in another directory", Utf8ToWide(other + "/Items"), ItemColumns(), 5, -35,
         "A table named \"Items\" is already open"},
        {"an 11th Relation column", u"Many", relations, 5, -73, "Table may have up to 9 indexed link fields"},
        {"Relation without RecordId",
         u"NoId",
         {Column("Name", ftString, 5), Column("Rel", ftRelation)},
         5,
         -64,
         "Table has no record id column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Create(c.name, c.columns, c.level), c.result);
        EXPECT_EQ(Message(session), c.message);
        EXPECT_EQ(session->GetHighestRelationNo(), 1) << "nothing left open";
    }
    // A refusal must leave nothing on disk either, whether it concerns the columns (Many) or the
    // name (the second Items).
    EXPECT_FALSE(Exists(folder + "/Many.dat"));
    EXPECT_FALSE(Exists(other + "/Items.dat"));
    // Level-3 names starting with "~" pass; levels 4 and 5 take any name.
    EXPECT_EQ(Create(u"~tmp", ItemColumns(), 3), 0) << Message(session);
    EXPECT_EQ(Create(u"1abc", ItemColumns(), 4), 0) << Message(session);
}

TEST_F(CreateTable, LevelsOutsideOneToFiveWriteLevelFive)
{
    // One value below the range and one above it, giving the tables T0 and T7.
    for (int16_t level : {0, 7}) {
        const std::u16string name = u"T" + Utf8ToWide(std::to_string(level));
        ASSERT_EQ(Create(name, ItemColumns(), level), 0) << Message(session);
        TVlxTable* table = Open(name);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetLevel(), 5);
        // Reads the file itself, as GetLevel alone could not tell a stored 5 from a value
        // corrected on opening. The level is the byte at offset 4, a binary 5 and not the digit.
        EXPECT_EQ(ReadFile(folder + "/" + WideToUtf8(name) + ".dat").substr(4, 1), std::string(1, '\5'));
    }
}

TEST_F(CreateTable, CheckConstraintsArePreparedBeforeAnythingIsWritten)
{
    ConditionFactory factory;
    TVlxServices* services = session->GetServices();
    TVlxNamedDefs junk;
    junk.Add(new TVlxCheckDef("Positive", TVlxCondition::CreateCondition(services, u"Qty > 0 junk", 5)));
    EXPECT_EQ(Create(u"Items", ItemColumns(), 5, nullptr, &junk), -7);
    EXPECT_EQ(Message(session), "The search-condition is invalid: Qty > 0 junk");
    EXPECT_FALSE(Exists(folder + "/Items.dat"));
    EXPECT_EQ(session->GetHighestRelationNo(), 0);

    // Uses the name that was just refused, so anything left over from the first attempt would get
    // in the way here.
    TVlxNamedDefs good;
    good.Add(new TVlxCheckDef("Positive", TVlxCondition::CreateCondition(services, u"Qty > 0", 5)));
    ASSERT_EQ(Create(u"Items", ItemColumns(), 5, nullptr, &good), 0) << Message(session);
    TVlxTable* table = Open(u"Items");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetCheckCount(), 1);
    EXPECT_EQ(table->GetCheck(0)->Name(), "Positive");
    ASSERT_NE(table->GetCheck(0)->GetCondition(), nullptr);
    EXPECT_EQ(table->GetCheck(0)->GetCondition()->GetText(), u"Qty > 0");
    // Checked on the reopened table, so the condition must have been prepared for the number the
    // table got when it was opened.
    EXPECT_EQ(table->GetCheck(0)->GetCondition()->GetPreparedRelationNo(), table->GetRelationNo());
}

// A check whose text does not fit the header's 16-bit length is refused as
// too long, before anything is written.
TEST_F(CreateTable, ACheckTooLongForTheHeaderIsRefusedAsTooLong)
{
    ConditionFactory factory;
    TVlxServices* services = session->GetServices();
    std::u16string text = u"Qty > 0";
    // Starts at 7 characters and grows by 12 a turn, so it stops at 70003, beyond the 65535 that
    // 16 bits can hold.
    while (text.size() < 70000)
        text += u" AND Qty > 0";
    TVlxNamedDefs checks;
    checks.Add(new TVlxCheckDef("Long", TVlxCondition::CreateCondition(services, text, 5)));
    // The text has far more than three words, so preparing it would give -7. Getting -60 shows
    // that the length is refused first.
    EXPECT_EQ(Create(u"Items", ItemColumns(), 5, nullptr, &checks), -60);
    EXPECT_EQ(Message(session), "The expression too long or contains too many nested levels");
    EXPECT_FALSE(Exists(folder + "/Items.dat"));
    EXPECT_EQ(session->GetHighestRelationNo(), 0);
}

// Parents is made and opened first because both the Owner link and the foreign key of Items refer
// to it. Its primary key on Code is the index that the foreign key is matched with.
TEST_F(CreateTable, IndexSlotsOnReopen)
{
    TVlxNamedDefs parentKeys;
    parentKeys.Add(new TVlxCandidateKeyDef("", "Code", true));
    ASSERT_EQ(Create(u"Parents", {Column("Code", ftString, 10)}, 5, &parentKeys), 0) << Message(session);
    ASSERT_NE(Open(u"Parents"), nullptr);

    const std::vector<TVlxFieldSpec> columns {
        Column("Name", ftString, 20),
        Column("Code", ftString, 10),
        Column("Qty", ftLongInt),
        Column("Id", ftRecordId, 1, "Name"),
        Column("Owner", ftLink, 0, "Parents"),
        Column("ParentCode", ftString, 10),
    };
    TVlxNamedDefs keys;
    // The last argument decides the kind of key: true makes the primary key, false a unique one.
    // Unique keys are numbered in the order they are added, so Qty becomes sys_Unique1 and the key
    // on Name and Code sys_Unique2.
    keys.Add(new TVlxCandidateKeyDef("", "Code", true));
    keys.Add(new TVlxCandidateKeyDef("", "Qty", false));
    keys.Add(new TVlxCandidateKeyDef("", "${Name},Code", false));
    TVlxNamedDefs foreignKeys;
    foreignKeys.Add(new TVlxForeignKeyDef("Parent", "ParentCode", "Parents", "Code", tiaReject, tiaCascade));
    ASSERT_EQ(Create(u"Items", columns, 5, &keys, nullptr, &foreignKeys), 0) << Message(session);

    TVlxTable* items = Open(u"Items");
    ASSERT_NE(items, nullptr);
    TVlxKeyDescription byQty {};
    ASSERT_EQ(VlxKeyCompiler::CompileKeyFields(*items, "-Qty", byQty), 0);
    ASSERT_GE(items->CreateIndex("byQty", byQty.data(), nullptr, 100, false), 0) << Message(session);
    // The slots have to be read from a table opened afresh, since byQty was added to one that was
    // already open. The old items pointer is not used after this.
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);

    items = Open(u"Items");
    ASSERT_NE(items, nullptr);
    // The slot order is the primary key, the unique keys, the record id indexes, the links, the
    // foreign keys, and last the index added later. Counting from 0, sys_Inr is 3, sys_Id is 4 and
    // sys_FKParent is 6, the numbers checked below.
    EXPECT_EQ(SlotNames(*items),
              (std::vector<std::string> {"sys_Primary", "sys_Unique1", "sys_Unique2", "sys_Inr", "sys_Id",
                                         "sys_In1", "sys_FKParent", "byQty"}));
    EXPECT_EQ(items->GetPrimaryIndexSlot(), 0);
    EXPECT_EQ(items->GetRecordNoIndexSlot(), 3);
    EXPECT_EQ(items->GetRecordIdIndexSlot(), 4);
    EXPECT_TRUE(items->GetIndex(0)->IsPrimary());
    EXPECT_TRUE(items->GetIndex(1)->IsUnique());
    EXPECT_TRUE(Exists(folder + "/Items!sys_Primary.ind"));
    EXPECT_TRUE(Exists(folder + "/Items!byQty.ind"));
    const TVlxForeignKeyLink* link = items->GetForeignKeyLink(0);
    ASSERT_NE(link, nullptr);
    // ChildSlot is a slot of Items, where sys_FKParent is 6, while ParentSlot is a slot of
    // Parents, where the primary key on Code is 0.
    EXPECT_EQ(link->ChildSlot, 6);
    EXPECT_EQ(link->ParentRelationNo, session->FindRelation("Parents"));
    EXPECT_EQ(link->ParentSlot, 0);

    // A primary key on the RecordId column is the "sys_Inr" index too.
    TVlxNamedDefs idKey;
    idKey.Add(new TVlxCandidateKeyDef("ById", "Id", true));
    ASSERT_EQ(Create(u"Keyed", ItemColumns(), 5, &idKey), 0) << Message(session);
    TVlxTable* keyed = Open(u"Keyed");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(SlotNames(*keyed), (std::vector<std::string> {"ById"}));
    EXPECT_EQ(keyed->GetRecordNoIndexSlot(), 0);
    EXPECT_EQ(keyed->GetRecordIdIndexSlot(), 0) << "no indication: the primary slot";
}

TEST_F(CreateTable, RecordsAndIndexesLiveAcrossReopens)
{
    TVlxNamedDefs keys;
    keys.Add(new TVlxCandidateKeyDef("ByName", "Name", false));
    ASSERT_EQ(Create(u"Items", ItemColumns(), 5, &keys), 0) << Message(session);
    TVlxTable* items = Open(u"Items");
    ASSERT_NE(items, nullptr);
    for (const char* name : {"Pear", "Apple", "Fig"})
        ASSERT_GT(AppendTexts(*items, {name}), 0) << Message(session);
    // The refused row must leave no record behind: after reopening there are still three.
    EXPECT_EQ(AppendTexts(*items, {"Apple"}), -30);
    EXPECT_EQ(Message(session), "Records must be unique with respect to \"Name\"");
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);

    items = Open(u"Items");
    ASSERT_NE(items, nullptr);
    // Record order is the order of appending, unlike the index order checked next.
    EXPECT_EQ(FirstColumn(*items), (std::vector<std::string> {"Pear", "Apple", "Fig"}));
    // The unique index holds the names in their order.
    std::vector<std::string> ordered;
    TVlxIndexFile* index = items->GetIndex(0);
    ASSERT_TRUE(items->EnsureIndexOpen(0));
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()));
    std::vector<uint8_t> record(static_cast<size_t>(items->GetRecordSize()));
    for (int32_t found = items->IndexFirst(0, key.data()); found == 0;
         found = items->IndexNext(0, key.data())) {
        // An index key begins with the number of its record, a little-endian 32-bit integer, so
        // the walk can go from key to record without decoding the key fields.
        ASSERT_EQ(items->ReadRecord(kxLE::GetI32(key.data()), record.data()), 0);
        ordered.push_back(Text(*items, record.data(), 1));
    }
    EXPECT_EQ(ordered, (std::vector<std::string> {"Apple", "Fig", "Pear"}));
    // Ids come from the AutoInc counter, which starts at the given value.
    const int32_t idColumn = 3;
    ASSERT_EQ(items->ReadRecord(3, record.data()), 0);
    // Record 3 is Fig, the third row added, and the counter of the Id column starts at 1.
    EXPECT_EQ(kxLE::GetI32(record.data() + items->GetColumnOffset(idColumn)), 3);

    // Deleting record 1 of 3 moves record 3 into its place.
    ASSERT_EQ(items->ReadRecord(1, record.data()), 0);
    ASSERT_EQ(items->DeleteRecord(record.data(), 1), 0) << Message(session);
    EXPECT_EQ(FirstColumn(*items), (std::vector<std::string> {"Fig", "Apple"}));
    // Two records are left, so the new one is number 3. Had the key of the deleted Pear stayed in
    // the index, this would be -30, as for the second Apple.
    EXPECT_EQ(AppendTexts(*items, {"Pear"}), 3) << "its key left the unique index";
}

TEST_F(CreateTable, LikeAnotherRelation)
{
    ASSERT_EQ(Create(u"Items",
                     {Column("Name", ftString, 20), Column("Qty", ftLongInt), Column("Id", ftRecordId, 1),
                      Column("Note", ftMemo), Column("Up", ftLink, 0, "Items")}),
              0)
        << Message(session);
    TVlxTable* items = Open(u"Items");
    ASSERT_NE(items, nullptr);
    // The copy is left closed, as with CreateTable, and is opened by name below. The 500 is the
    // first record id it will give out.
    ASSERT_EQ(session->CreateTableLike(items->GetRelationNo(), u"Copy", 0, 500), 0) << Message(session);
    EXPECT_TRUE(Exists(folder + "/Copy.dat"));
    EXPECT_TRUE(Exists(folder + "/Copy.mmo"));
    TVlxTable* copy = Open(u"Copy");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetColumnCount(), 5);
    for (int32_t column = 1; column <= 5; ++column) {
        EXPECT_EQ(copy->GetColumnName(column), items->GetColumnName(column));
        EXPECT_EQ(copy->GetColumnType(column), items->GetColumnType(column));
        EXPECT_EQ(copy->GetColumnSize(column), items->GetColumnSize(column));
    }
    EXPECT_EQ(copy->GetLevel(), items->GetLevel());
    EXPECT_EQ(copy->GetCapacity(), items->GetCapacity());
    EXPECT_EQ(copy->GetNextAutoInc(), 500) << "the record id starts where asked";

    // A relation that is no table gives no language driver and a capacity
    // of 1000000.
    const int32_t alias = session->OpenVirtualRelation("Alias", items);
    ASSERT_GT(alias, 0);
    ASSERT_EQ(session->CreateTableLike(alias, u"Other", 0, 1), 0) << Message(session);
    TVlxTable* other = Open(u"Other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetCapacity(), 1000000);
    EXPECT_EQ(other->GetColumnCount(), 5);

    // A Relation column's table is named after the column: a copy in the
    // same folder finds it there already, and is not made (a table is made
    // with its relation tables or not at all).
    ASSERT_EQ(Create(u"Tagged", {Column("Id", ftRecordId, 1), Column("Tags", ftRelation)}), 0);
    TVlxTable* tagged = Open(u"Tagged");
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(session->CreateTableLike(tagged->GetRelationNo(), u"Retagged", 0, 1), -72);
    // Only the file name and the words after it are matched, so the test does not depend on what
    // the message puts before the name.
    EXPECT_NE(Message(session).find("Tags.rel\" already exists"), std::string::npos) << Message(session);
    EXPECT_FALSE(Exists(folder + "/Retagged.dat"));
}
