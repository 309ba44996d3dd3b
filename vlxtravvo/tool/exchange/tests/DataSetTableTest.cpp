// The dataset table on real engine tables: creating a table from its
// definitions and reading them back, the refusals before the engine is
// asked, deleting and testing a table, index names.
#include "DBErrors.h"
#include "ToolTestSupport.h"
#include "VlxCursor.h"

#include <algorithm>
#include <filesystem>

using namespace tooltest;
// The engine has a TVlxTable of its own.
using DataSetTable = VlxDataSet::TVlxTable;

namespace {

// Runs the dataset table against real engine files, comparing what was defined with what the
// engine gives back. DefinePeople and MakeTowns supply the definitions, and a test then opens a
// second table object of the same name, so that the values read come from the stored table and not
// from the object that was filled in. Towns must be created and opened before People, because the
// foreign key looks for its parent there. The other tests cover refused definitions, deletion,
// index names, word filtering and cursor names.
class DataSetTableTest : public ToolTest {};

// People at level 5: a record id, texts, numbers, dates, a memo, an enum and
// a blob; the primary key on Id, a unique index on Name and a descending
// one over City and Age; a check on Age.
void DefinePeople(DataSetTable& table)
{
    TVlxFieldDefs& defs = table.FieldDefsVlx();
    defs.Add("Id", dtAutoInc);
    // The third argument is the size and the fourth marks the field as required; the read-back
    // test checks both on this field.
    defs.Add("Name", dtString, 30, true);
    defs.Add("City", dtString, 20);
    defs.Add("Age", dtInteger);
    defs.Add("Small", dtSmallInt);
    defs.Add("Byte", dtByte);
    defs.Add("Price", dtFloat);
    defs.Add("Ok", dtBoolean);
    defs.Add("Born", dtDate);
    defs.Add("Alarm", dtTime);
    defs.Add("Seen", dtDateTime);
    defs.Add("Notes", dtMemo);
    defs.Add("Wide", dtWideString, 12);
    defs.Add("WideNotes", dtWideMemo);
    defs.Add("Big", dtLargeInt);
    defs.Add("Key", dtGuid);
    defs.Add("Photo", dtBlob);
    TVlxFieldDef* mood = defs.Add("Mood", dtEnum);
    // The enumeration's values, separated by commas; CreateTable refuses an enum field without
    // them.
    mood->TypeDetails = "calm,busy";
    defs.Add("TownId", dtInteger);
    // Set explicitly because a new table object starts at level 4.
    table.SetTableLevel(5);
    table.IndexDefs().Add("Primary", "Id", TIndexOptions {ixPrimary, ixUnique});
    table.IndexDefs().Add("ByName", "Name", TIndexOptions {ixUnique});
    TIndexDef* byCity = table.IndexDefs().Add("ByCity", "City;Age", TIndexOptions {});
    // Only Age runs downwards; City keeps its ascending order within the same index.
    byCity->SetDescFields("Age");
    // Engine index files are not made again from a definition.
    table.IndexDefs().Add("sys_Id", "Name", TIndexOptions {});
    table.IndexDefs().Add("People.in1", "Name", TIndexOptions {});
    TCheckConstraint* check = table.Constraints().Add();
    check->SetDisplayName("Adult");
    check->SetImportedConstraint("$Age >= 18");
    VlxDataSet::TVlxForeignKeyDef* town = table.ForeignKeyDefs().Add();
    town->SetName("LivesIn");
    town->ParentTableName = "Towns";
    town->ParentFields = "Id";
    // TownId is an integer like the Id of Towns that it refers to.
    town->ChildFields = "TownId";
    town->DeleteAction = VlxDataSet::tiaSetNull;
}

// The parent of People's foreign key.
void MakeTowns(DataSetTable& towns)
{
    towns.SetTableLevel(5);
    // Id is a plain required integer, not a record id, and carries the primary index the foreign
    // key refers to.
    towns.FieldDefsVlx().Add("Id", dtInteger, 0, true);
    towns.FieldDefsVlx().Add("Name", dtString, 30);
    towns.IndexDefs().Add("ById", "Id", TIndexOptions {ixPrimary, ixUnique});
    towns.CreateTable();
    // The engine finds a parent among the session's open tables.
    towns.Open();
}

} // namespace

TEST_F(DataSetTableTest, CreatedDefinitionsReadBack)
{
    // The parent has to be open before People is created with its foreign key.
    MakeTowns(Table("Towns"));
    DataSetTable& table = Table("People");
    DefinePeople(table);
    table.CreateTable();
    EXPECT_TRUE(table.Exists());

    DataSetTable& read = Table("People");
    read.Open();
    EXPECT_EQ(read.TableLevel(), 5);
    TVlxFieldDefs& defs = read.FieldDefsVlx();
    // Stops the test on a wrong count, since the loop below uses the same positions in the
    // expected list.
    ASSERT_EQ(defs.Count(), 19);
    const std::vector<std::pair<std::string, TVlxDataType>> expected
        = {{"Id", dtAutoInc},      {"Name", dtString},        {"City", dtString},   {"Age", dtInteger},
           {"Small", dtSmallInt},  {"Byte", dtByte},          {"Price", dtFloat},   {"Ok", dtBoolean},
           {"Born", dtDate},       {"Alarm", dtTime},         {"Seen", dtDateTime}, {"Notes", dtMemo},
           {"Wide", dtWideString}, {"WideNotes", dtWideMemo}, {"Big", dtLargeInt},  {"Key", dtGuid},
           {"Photo", dtBlob},      {"Mood", dtEnum},          {"TownId", dtInteger}};
    for (int32_t i = 0; i < defs.Count(); ++i) {
        EXPECT_EQ(defs.Items(i)->Name(), expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(defs.Items(i)->DataTypeVlx(), expected[static_cast<size_t>(i)].second)
            << defs.Items(i)->Name();
    }
    EXPECT_EQ(defs.Items(1)->Size(), 30);
    EXPECT_TRUE(defs.Items(1)->Required());
    EXPECT_FALSE(defs.Items(2)->Required());
    // Positions count from 0 in the order of definition: 12 is Wide and 17 is Mood.
    EXPECT_EQ(defs.Items(12)->Size(), 12);
    EXPECT_EQ(defs.Items(17)->TypeDetails, "calm,busy");

    TIndexDefs& indexes = read.IndexDefs();
    TIndexDef* primary = nullptr;
    TIndexDef* byName = nullptr;
    TIndexDef* byCity = nullptr;
    // Indexes are looked up instead of taken by position, because the table may hold more than the
    // three defined. The primary one is recognised by its option, the others by name.
    for (int32_t i = 0; i < indexes.Count(); ++i) {
        TIndexDef* def = indexes.Items(i);
        EXPECT_EQ(def->Name().find("in1"), std::string::npos) << def->Name();
        if (def->Options().Contains(ixPrimary))
            primary = def;
        else if (def->Name() == "ByName")
            byName = def;
        else if (def->Name() == "ByCity")
            byCity = def;
    }
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->Fields(), "Id");
    EXPECT_TRUE(primary->Options().Contains(ixUnique));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->Fields(), "Name");
    // Comparing the whole set also proves that no further option, such as ixPrimary, came back.
    EXPECT_EQ(byName->Options(), TIndexOptions {ixUnique});
    ASSERT_NE(byCity, nullptr);
    EXPECT_EQ(byCity->Fields(), "City;Age");
    EXPECT_EQ(byCity->DescFields(), "Age");
    // The descending part shows in DescFields alone and leaves the options empty.
    EXPECT_EQ(byCity->Options(), TIndexOptions {});

    ASSERT_EQ(read.Constraints().Count(), 1);
    EXPECT_EQ(read.Constraints().Items(0)->GetDisplayName(), "Adult");
    // Searched for as a part of the text, so anything the engine puts around the expression is
    // accepted.
    EXPECT_NE(read.Constraints().Items(0)->ImportedConstraint().find("$Age >= 18"), std::string::npos);

    ASSERT_EQ(read.ForeignKeyDefs().Count(), 1);
    VlxDataSet::TVlxForeignKeyDef* town = read.ForeignKeyDefs().Items(0);
    EXPECT_EQ(town->Name(), "LivesIn");
    EXPECT_EQ(town->ParentTableName, "Towns");
    EXPECT_NE(town->ChildFields.find("TownId"), std::string::npos);
    EXPECT_EQ(town->DeleteAction, VlxDataSet::tiaSetNull);
}

// What the exchange tool does to recreate a table: the definitions of an
// open table make the same table again.
TEST_F(DataSetTableTest, DefinitionsOfAnOpenTableMakeItAgain)
{
    MakeTowns(Table("Towns"));
    DataSetTable& people = Table("People");
    DefinePeople(people);
    people.CreateTable();
    DataSetTable& source = Table("People");
    source.Open();

    DataSetTable& copy = Table("Copy");
    // Only fields, indexes and the level are carried over; the check and the foreign key are not
    // assigned, so the copy needs no parent table.
    copy.FieldDefsVlx().Assign(&source.FieldDefsVlx());
    copy.IndexDefs().Assign(&source.IndexDefs());
    // Without this the copy would be made at the default level 4 instead of the source's 5.
    copy.SetTableLevel(source.TableLevel());
    copy.CreateTable();
    copy.Open();
    ASSERT_EQ(copy.FieldDefsVlx().Count(), source.FieldDefsVlx().Count());
    for (int32_t i = 0; i < copy.FieldDefsVlx().Count(); ++i) {
        EXPECT_EQ(copy.FieldDefsVlx().Items(i)->Name(), source.FieldDefsVlx().Items(i)->Name());
        EXPECT_EQ(copy.FieldDefsVlx().Items(i)->DataTypeVlx(), source.FieldDefsVlx().Items(i)->DataTypeVlx());
        EXPECT_EQ(copy.FieldDefsVlx().Items(i)->Size(), source.FieldDefsVlx().Items(i)->Size());
    }
    // The indexes the table made for itself (a foreign key's among them)
    // are the engine's; the others come again as they were.
    auto ownIndexes = [](DataSetTable& table) {
        std::vector<std::string> list;
        for (int32_t i = 0; i < table.IndexDefs().Count(); ++i) {
            TIndexDef* def = table.IndexDefs().Items(i);
            // rfind with position 0 matches only at the start, so this leaves out names beginning
            // with "sys_".
            if (def->Name().rfind("sys_", 0) != 0)
                list.push_back(def->Name() + " " + def->Fields() + " " + def->DescFields() + " "
                               + std::to_string(def->Options().Contains(ixPrimary)) + " "
                               + std::to_string(def->Options().Contains(ixUnique)));
        }
        // Sorted so that the order in which the engine lists the indexes does not matter.
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(ownIndexes(copy), ownIndexes(source));
    // Primary, ByName and ByCity. The count also keeps two empty lists from passing as equal.
    EXPECT_EQ(ownIndexes(copy).size(), 3u);
    EXPECT_EQ(copy.TableLevel(), 5);
}

TEST_F(DataSetTableTest, RefusedBeforeTheEngineIsAsked)
{
    struct Case {
        std::function<void(DataSetTable&)> define;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](DataSetTable& t) { t.FieldDefsVlx().Add("Mood", dtEnum)->TypeDetails.clear(); },
         "Enumeration field must specify enumeration values in Specification property."},
        {[](DataSetTable& t) { t.FieldDefsVlx().Add("Owner", dtLink); },
         "Link and relation fields must specify linked table in Specification property."},
        {[](DataSetTable& t) { t.FieldDefsVlx().Add("Tags", dtRelation); },
         "Link and relation fields must specify linked table in Specification property."},
        {[](DataSetTable& t) { t.FieldDefsVlx().Add("Odd", dtUnknown); },
         "Data type of field Odd is not available with Vellox tables."},
    };
    for (const Case& c : cases) {
        DataSetTable& table = Table("Refused");
        // A valid field comes first, so the refusal can only be due to the one the case adds.
        table.FieldDefsVlx().Add("Name", dtString, 10);
        c.define(table);
        EXPECT_EQ(MessageOf([&] { table.CreateTable(); }), c.message);
        // The refusal must come before the engine has written a file.
        EXPECT_FALSE(flattest::Exists(DbPath("Refused.dat")));
    }
    DataSetTable& table = Table("Levels");
    // 0 and 6 lie just outside the range on either side; after both refusals the level is still
    // the initial 4.
    EXPECT_EQ(MessageOf([&] { table.SetTableLevel(0); }), "Valid table levels are 1 to 5");
    EXPECT_EQ(MessageOf([&] { table.SetTableLevel(6); }), "Valid table levels are 1 to 5");
    EXPECT_EQ(table.TableLevel(), 4);

    DataSetTable& unnamed = Table("");
    // With no table name to report, the message falls back on the component's name. Exists answers
    // false without raising an error.
    unnamed.SetName("Stock");
    EXPECT_FALSE(unnamed.Exists());
    EXPECT_EQ(MessageOf([&] { unnamed.Open(); }), "No table name defined for \"Stock\".");
}

TEST_F(DataSetTableTest, DeleteRemovesEveryFileOfTheTable)
{
    DataSetTable& table = Table("Stock");
    table.FieldDefsVlx().Add("Id", dtAutoInc);
    table.FieldDefsVlx().Add("Name", dtString, 20);
    // The memo and the blob belong to the table so that deletion has more to remove than plain
    // records.
    table.FieldDefsVlx().Add("Notes", dtMemo);
    table.FieldDefsVlx().Add("Photo", dtBlob);
    table.IndexDefs().Add("Primary", "Id", TIndexOptions {ixPrimary, ixUnique});
    table.IndexDefs().Add("ByName", "Name", TIndexOptions {});
    table.CreateTable();
    table.Open();
    // The table is closed before it is deleted, so that its own cursor does not hold the files.
    table.Close();
    auto stockFiles = [&] {
        int count = 0;
        // Counts the files whose names start with "Stock", whatever their extension.
        for (const auto& entry : std::filesystem::directory_iterator(Folder("db")))
            count += entry.path().filename().string().rfind("Stock", 0) == 0 ? 1 : 0;
        return count;
    };
    // Makes sure there is more than one file beforehand, so the later count of 0 means something.
    EXPECT_GE(stockFiles(), 2);
    EXPECT_TRUE(table.Exists());
    table.DeleteTable();
    EXPECT_FALSE(table.Exists());
    EXPECT_EQ(stockFiles(), 0);
    // Deleting a table that is gone raises an error naming the table instead of passing silently.
    EXPECT_NE(MessageOf([&] { table.DeleteTable(); }).find("Deleting table \"Stock\""), std::string::npos);
}

TEST(DataSetTableNames, NormalizeIndexName)
{
    struct Case {
        std::string name;
        int32_t level;
        std::string normal;
    };
    // From level 4 on an ".ind" ending is dropped whatever its case, so "people.IND" becomes
    // "people". At level 3 a name without an extension gains it, so "byname" becomes "byname.ind".
    // Other extensions and the empty name stay as they are.
    const Case cases[] = {
        {"people.IND", 4, "people"}, {"people.ind", 5, "people"},     {"byname", 4, "byname"},
        {"byname", 3, "byname.ind"}, {"byname.idx", 3, "byname.idx"}, {"", 3, ""},
        {"a.ind", 3, "a.ind"},       {"x.other", 5, "x.other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataSetTable::NormalizeIndexName(c.name, c.level), c.normal) << c.name << " " << c.level;
}

TEST_F(DataSetTableTest, FulltextIndexAndWordFilter)
{
    // The dictionary has to exist before CreateTable, because the full-text index refers to it by
    // name.
    ASSERT_EQ(CreateDictionary(static_cast<int16_t>(database->SessionHandle()), "WordsDict"), 0);
    DataSetTable& notes = Table("Notes");
    notes.SetTableLevel(5);
    notes.FieldDefsVlx().Add("Id", dtAutoInc);
    notes.FieldDefsVlx().Add("Text", dtMemo);
    TVlxFulltextIndexDef* words = notes.FulltextIndexDefs().Add();
    words->SetName("Words");
    words->Fields = "Text";
    words->Dictionary = "WordsDict";
    notes.CreateTable();
    notes.Open();
    ASSERT_EQ(notes.FulltextIndexDefs().Count(), 1);
    EXPECT_EQ(notes.FulltextIndexDefs().Items(0)->Name(), "Words");
    EXPECT_EQ(notes.FulltextIndexDefs().Items(0)->Fields, "Text");
    for (const char* text : {"apple pie", "pear cake", "apple juice"}) {
        notes.Append();
        notes.FieldByName("Text")->SetAsString(text);
        notes.Post();
    }
    // Set ahead of the word filter, since ApplyFilters passes this name to the engine along with
    // the words.
    notes.FulltextIndexName = "Words";
    notes.SetFiltered(true);
    notes.SetWordFilter(u"apple");
    EXPECT_EQ(notes.RecordCount(), 2);
    notes.SetWordFilter(u"cake");
    // The new words replace the old ones: "pear cake" has no "apple" in it, so a combined filter
    // would find nothing.
    EXPECT_EQ(notes.RecordCount(), 1);
    EXPECT_EQ(notes.FieldByName("Text")->AsString(), "pear cake");
}

TEST_F(DataSetTableTest, CursorNames)
{
    DataSetTable& plain = Table("Stock");
    plain.FieldDefsVlx().Add("Name", dtString, 20);
    plain.CreateTable();
    plain.Open();
    // Ends the test on a missing cursor, because the next line dereferences it.
    ASSERT_NE(VlxCursorTable::GetCursor(plain.CursorHandle()), nullptr);
    // An unnamed component names its cursor after the table; a named one, as below, uses its own
    // name without the "For_" part.
    EXPECT_EQ(VlxCursorTable::GetCursor(plain.CursorHandle())->GetName(), "VCLTable_For_Stock");

    // A second object on the same stored table, opened while the first is still open.
    DataSetTable& named = Table("Stock");
    named.SetName("Shelf");
    named.Open();
    EXPECT_EQ(VlxCursorTable::GetCursor(named.CursorHandle())->GetName(), "VCLTable_Shelf");
}
