// Batch moves between dataset tables on real engine tables: the five modes,
// key search on the target's index, a copy into an old level with its
// column names made valid, record ids kept with the counter raised, a
// filter on the source, and the target read back through a table of its
// own.
#include "DBErrors.h"
#include "ToolTestSupport.h"
#include "VlxBatchMove.h"

using namespace tooltest;
using DataSetTable = VlxDataSet::TVlxTable;

namespace {

class EngineMovesTest : public ToolTest {
protected:
    // A table of Code LongInt (the primary key), Name String(20), Age
    // LongInt, with the rows given as (code, name, age).
    DataSetTable& MakeTable(const std::string& name,
                            const std::vector<std::tuple<int, std::string, int>>& rows)
    {
        DataSetTable& table = Table(name);
        table.FieldDefsVlx().Add("Code", dtInteger, 0, true);
        table.FieldDefsVlx().Add("Name", dtString, 20);
        table.FieldDefsVlx().Add("Age", dtInteger);
        table.IndexDefs().Add("ByCode", "Code", TIndexOptions {ixPrimary, ixUnique});
        table.CreateTable();
        table.Open();
        for (const auto& [code, person, age] : rows) {
            table.Append();
            table.FieldByName("Code")->SetAsInteger(code);
            table.FieldByName("Name")->SetAsString(person);
            table.FieldByName("Age")->SetAsInteger(age);
            table.Post();
        }
        return table;
    }

    // The target ordered by its primary index, as the key modes need it.
    static void UsePrimaryIndex(DataSetTable& table)
    {
        for (int32_t i = 0; i < table.IndexDefs().Count(); ++i) {
            if (table.IndexDefs().Items(i)->Options().Contains(ixPrimary))
                table.SetIndexName(table.IndexDefs().Items(i)->Name());
        }
    }

    int32_t Move(DataSetTable& source, DataSetTable& target, TVlxBatchMode mode,
                 const std::string& filter = "", const std::vector<std::string>& mappings = {})
    {
        TVlxBatchMove move;
        move.SetVlxDataSet(&source);
        move.SetDataSet(&target);
        move.Direction = bmdExport;
        move.Mode = mode;
        move.Filter = filter;
        for (const std::string& line : mappings)
            move.Mappings().Add(line);
        move.Execute();
        return move.MovedCount;
    }
};

} // namespace

TEST_F(EngineMovesTest, TheFiveModes)
{
    const std::vector<std::tuple<int, std::string, int>> base
        = {{1, "Ann", 31}, {2, "Bob", 44}, {3, "Cid", 19}};
    const std::vector<std::tuple<int, std::string, int>> news = {{2, "Bea", 45}, {4, "Dan", 60}};

    struct Case {
        TVlxBatchMode mode;
        int32_t moved;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {tbmUpdate, 1, {"1|Ann|31", "2|Bea|45", "3|Cid|19"}},
        {tbmAppendUpdate, 2, {"1|Ann|31", "2|Bea|45", "3|Cid|19", "4|Dan|60"}},
        {tbmDelete, 1, {"1|Ann|31", "3|Cid|19"}},
        {tbmCopy, 2, {"2|Bea|45", "4|Dan|60"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string suffix = std::to_string(++n);
        DataSetTable& source = MakeTable("News" + suffix, news);
        DataSetTable& target = MakeTable("Base" + suffix, base);
        UsePrimaryIndex(target);
        EXPECT_EQ(Move(source, target, c.mode), c.moved) << int(c.mode);
        target.Close();
        database->CloseUnusedTables();
        std::vector<std::string> rows = Rows("Base" + suffix);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows) << int(c.mode);
        source.Close();
    }

    // Appending knows no keys: the primary key refuses the second 2, and
    // the records before it stay.
    DataSetTable& source = MakeTable("News", {{4, "Dan", 60}, {2, "Bea", 45}});
    DataSetTable& target = MakeTable("Base", base);
    EXPECT_THROW(Move(source, target, tbmAppend), EDatabaseError);
    target.Close();
    database->CloseUnusedTables();
    EXPECT_EQ(Rows("Base").size(), 4u);
}

TEST_F(EngineMovesTest, KeyModesNeedAnIndexOnTheTarget)
{
    DataSetTable& source = MakeTable("News", {{2, "Bea", 45}});
    DataSetTable& target = MakeTable("Base", {{2, "Bob", 44}});
    EXPECT_EQ(MessageOf([&] { Move(source, target, tbmAppendUpdate); }), "GotoKey needs an active index");
}

TEST_F(EngineMovesTest, AppendWithAFilterOnTheSource)
{
    DataSetTable& source
        = MakeTable("People", {{1, "Ann", 31}, {2, "Bob", 44}, {3, "Cid", 19}, {4, "Dan", 60}});
    DataSetTable& target = MakeTable("Old", {});
    EXPECT_EQ(Move(source, target, tbmAppend, "Age > 40"), 2);
    EXPECT_EQ(source.Filter(), "");
    EXPECT_FALSE(source.Filtered());
    EXPECT_EQ(source.RecordCount(), 4);
    target.Close();
    database->CloseUnusedTables();
    EXPECT_EQ(Rows("Old"), (std::vector<std::string> {"2|Bob|44", "4|Dan|60"}));
}

TEST_F(EngineMovesTest, CopyIntoAnOldLevelMakesNamesValid)
{
    // A level-3 table, copied under names that level does not take: the
    // columns are made with valid names, and the values still arrive.
    DataSetTable& source = Table("Sizes");
    source.SetTableLevel(3);
    source.FieldDefsVlx().Add("Name", dtString, 20);
    source.FieldDefsVlx().Add("Size", dtInteger);
    source.CreateTable();
    source.Open();
    source.Append();
    source.Fields().Fields(0)->SetAsString("Eve");
    source.Fields().Fields(1)->SetAsInteger(170);
    source.Post();

    DataSetTable& target = Table("Sizes3");
    TVlxBatchMove move;
    move.SetVlxDataSet(&source);
    move.SetDataSet(&target);
    move.Direction = bmdExport;
    move.Mode = tbmCopy;
    move.Mappings().Add("1st Name=Name");
    move.Mappings().Add("Gr\xF6\xDF"
                        "e (cm)=Size");
    int reports = 0;
    move.OnProgress = [&](TObject*, uint8_t, bool&) { ++reports; };
    move.Execute();
    EXPECT_EQ(move.MovedCount, 1);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(target.FieldDefsVlx().Items(0)->Name(), "Ast_Name");
    EXPECT_EQ(target.FieldDefsVlx().Items(1)->Name(),
              "Gr\xF6\xDF"
              "e_cm");
    EXPECT_EQ(target.TableLevel(), 3);
    EXPECT_EQ(target.Fields().Fields(1)->AsInteger(), 170);
}

TEST_F(EngineMovesTest, ACopyThatCannotBeMadeLeavesTheTargetAsItWas)
{
    // The target is ordered by an index on a column the copy would not
    // have: refused before the target is emptied.
    DataSetTable& source = Table("People");
    source.FieldDefsVlx().Add("Name", dtString, 20);
    source.FieldDefsVlx().Add("Age", dtInteger);
    source.CreateTable();
    source.Open();
    source.Append();
    source.Fields().Fields(0)->SetAsString("Eve");
    source.Post();
    DataSetTable& target = MakeTable("Base", {{1, "Ann", 31}, {2, "Bob", 44}});
    UsePrimaryIndex(target);
    EXPECT_THROW(Move(source, target, tbmCopy), EDatabaseError);
    target.Close();
    database->CloseUnusedTables();
    EXPECT_EQ(Rows("Base"), (std::vector<std::string> {"1|Ann|31", "2|Bob|44"}));

    // So is a mapping line that names no column of the source.
    DataSetTable& again = Table("Base");
    EXPECT_EQ(MessageOf([&] { Move(source, again, tbmCopy, "", {"Name=Nobody"}); }),
              "Unknown source column name \"Nobody\".");
    EXPECT_EQ(Rows("Base"), (std::vector<std::string> {"1|Ann|31", "2|Bob|44"}));
}

TEST_F(EngineMovesTest, KeptIdsRaiseTheCounter)
{
    auto define = [](DataSetTable& table) {
        table.FieldDefsVlx().Add("Id", dtAutoInc);
        table.FieldDefsVlx().Add("Name", dtString, 20);
    };
    DataSetTable& source = Table("Source");
    define(source);
    source.CreateTable();
    source.Open();
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
        source.Append();
        source.FieldByName("Name")->SetAsString(name);
        source.Post();
    }
    // Ids 5 to 7 only.
    source.First();
    for (int i = 0; i < 4; ++i)
        source.Delete();

    DataSetTable& target = Table("Target");
    define(target);
    target.CreateTable();
    TVlxBatchMove move;
    move.SetVlxDataSet(&source);
    move.SetDataSet(&target);
    move.Direction = bmdExport;
    move.RecalcAutoInc = false;
    move.Execute();
    EXPECT_EQ(move.MovedCount, 3);
    target.Append();
    target.FieldByName("Name")->SetAsString("new");
    target.Post();
    target.Close();
    database->CloseUnusedTables();
    std::vector<std::string> rows = Rows("Target");
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string> {"5|e", "6|f", "7|g", "8|new"}));
}
