// The engine-format external table over real tables of a local session: a
// table with every column type (memo, blob and wide-memo values, a
// calculated column, a RecordId column) copied row by row into a new table
// the way the export drives it, and read back the way the import does; the
// level carried over; names without extension; a single-file database; and
// the refusals with their messages.
#include "LocalSessionTestSupport.h"

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"
#include "VlxAccessor.h"
#include "VlxColumnDefs.h"
#include "VlxExtVlx.h"
#include "kxFileSystem.h"

#include <filesystem>
#include <map>

using namespace sessiontest;

namespace {

std::string Utf8(const std::u16string& text)
{
    return WideToUtf8(text);
}

// Every column type but Relation (whose relation table is named after the
// column, so a copy in the same folder could not have one of its own).
std::vector<TVlxFieldSpec> EveryColumn()
{
    std::vector<TVlxFieldSpec> columns {
        Column("C", ftChar),           Column("S", ftString, 30), Column("I16", ftInt16),
        Column("F", ftFloat, 2),       Column("B", ftByte),       Column("Ok", ftBoolean),
        Column("D", ftDate),           Column("M", ftMemo),       Column("E", ftEnum, 0, "Paris,New York ^"),
        Column("Id", ftRecordId, 50),  Column("Ref", ftLink),     Column("Bl", ftBlob),
        Column("T", ftTime, 3),        Column("L", ftLongInt),    Column("Dt", ftDateTime),
        Column("W", ftWideString, 10), Column("Wm", ftWideMemo),  Column("I64", ftInt64),
        Column("G", ftGuid),           Column("Twice", ftLongInt)};
    std::strcpy(columns.back().Calculation, "@L*2");
    columns.back().Flags = cdfCalculated;
    return columns;
}

// Bytes 0 to 255 four times over: a blob value after its type word 7.
std::u16string BlobText()
{
    std::u16string text {u'\x07', u'\0'};
    for (int32_t i = 0; i < 1024; ++i)
        text += static_cast<char16_t>(i % 256);
    return text;
}

using TRow = std::map<std::string, std::u16string>;

// Three records: every value, nothing but the engine's, and long texts.
std::vector<TRow> ItemRows()
{
    std::u16string longMemo;
    for (int32_t i = 0; i < 3000; ++i)
        longMemo += u"line " + Utf8ToWide(std::to_string(i)) + u" \u00e9\u20ac\r\n";
    return {
        {{"C", u"x"},
         {"S", u"A \"q\" & <b>, \u00fc"},
         {"I16", u"-123"},
         {"F", u"2.50"},
         {"B", u"200"},
         {"Ok", u"True"},
         {"D", u"24.12.2020"},
         {"M", u"l1\r\nl2"},
         {"E", u"Paris"},
         {"Ref", u"1"},
         {"Bl", BlobText()},
         {"T", u"12:34:56.789"},
         {"L", u"21"},
         {"Dt", u"24.12.2020_12:34:56.789"},
         {"W", u"\u03b1\u03b2\u03b3"},
         {"Wm", u"wide \U0001F600 memo"},
         {"I64", u"-9000000000"},
         {"G", u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"}},
        {},
        {{"S", u"third"}, {"E", u"\x02"}, {"M", longMemo}, {"L", u"-4"}, {"Ok", u"False"}, {"Wm", longMemo}}};
}

class ExtVlxTable : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("db");
        session = OpenSession(folder);
    }

    int16_t SessionNo() const { return static_cast<int16_t>(session->GetSessionNo()); }

    // Creates and opens a table, appending the rows through its default
    // accessor; its relation.
    TVlxRelation* MakeTable(const std::u16string& name, const std::vector<TVlxFieldSpec>& columns,
                            const std::vector<TRow>& rows, int16_t level = 5)
    {
        EXPECT_EQ(
            session->CreateTable(name, u"", true, nullptr, nullptr, nullptr, columns, 500, level, u"", 0), 0)
            << Message(session);
        const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(session);
        if (n <= 0)
            return nullptr;
        TVlxRelation* relation = session->GetRelation(n);
        TVlxAccessor* accessor = session->GetAccessor(n);
        for (const TRow& row : rows) {
            EXPECT_EQ(accessor->NewRecord(), 0) << Message(session);
            for (const auto& [column, text] : row)
                EXPECT_EQ(accessor->SetWideText(relation->FindColumn(column), text, false), 0)
                    << column << ": " << Message(session);
            EXPECT_EQ(accessor->Post(), 0) << Message(session);
        }
        return relation;
    }

    // Creates and opens a table for writing from column descriptions.
    static void OpenNew(TExtVlxTable& table, const std::string& name,
                        const std::vector<TVlxFieldSpec>& columns)
    {
        table.SetFileName(name);
        for (const TVlxFieldSpec& spec : columns)
            table.AddColumnSpec(spec);
        table.Writing = 1;
        table.Open();
    }

    // What the export does: one row per record of the source, every column.
    static int32_t CopyRows(TVlxAccessor& source, TExternalTable& target)
    {
        int32_t written = 0;
        for (int32_t moved = source.First(); moved == 0; moved = source.Next()) {
            target.Append();
            for (int32_t column = 1; column <= source.GetRelation()->GetColumnCount(); ++column) {
                std::u16string text;
                EXPECT_GE(source.GetWideText(column, text), 0);
                target.SetFieldText(column - 1, text);
            }
            target.Post();
            if (++written % 100 == 0)
                target.Flush();
        }
        return written;
    }

    // An export of every record of an open relation into a new table of its
    // structure, closed again: the rows written.
    int32_t Export(TVlxRelation& source, TExtVlxTable& copy, const std::string& name)
    {
        copy.SetFileName(name);
        copy.CopyStructure(source);
        copy.Writing = 1;
        copy.Open();
        const int32_t written = CopyRows(*session->GetAccessor(source.GetRelationNo()), copy);
        copy.Close();
        return written;
    }

    // What the import does: every row as texts by column name.
    static std::vector<TRow> ReadRows(TExternalTable& table)
    {
        std::vector<TRow> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            TRow row;
            for (int32_t column = 0; column < table.GetColumnCount(); ++column)
                row[table.GetColumnName(column)] = table.GetFieldText(column);
            EXPECT_EQ(table.GetRowNo(), static_cast<int64_t>(rows.size()));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // The message and number of the ETable that f raises.
    template <typename F> static std::pair<std::string, int16_t> Refusal(F f)
    {
        try {
            f();
        } catch (const ETable& e) {
            return {e.Message(), e.ErrorNumber()};
        }
        ADD_FAILURE() << "no ETable";
        return {};
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
};

TEST_F(ExtVlxTable, ExportCopiesEveryColumnTypeIntoANewTableAndTheImportReadsItBack)
{
    TVlxRelation* items = MakeTable(u"Items", EveryColumn(), ItemRows());
    ASSERT_NE(items, nullptr);
    TVlxAccessor& source = *session->GetAccessor(items->GetRelationNo());

    {
        TExtVlxTable copy(SessionNo());
        copy.SetFileName("Copy");
        copy.CopyStructure(*items);
        EXPECT_EQ(copy.Level, 5);
        EXPECT_EQ(copy.Capacity, 500);
        copy.Writing = 1;
        copy.Open();
        EXPECT_EQ(copy.FileName(), "Copy.dat");
        EXPECT_TRUE(Exists(folder + "/Copy.dat"));
        EXPECT_EQ(session->FindRelation("Copy"), copy.GetRelationNo());
        EXPECT_EQ(copy.GetAccessor(), session->GetAccessor(copy.GetRelationNo()));
        EXPECT_EQ(CopyRows(source, copy), 3);
        copy.Close();
        EXPECT_EQ(copy.GetRelationNo(), 0);
        EXPECT_EQ(session->FindRelation("Copy"), 0);
    }

    TExtVlxTable back(SessionNo());
    back.SetFileName("Copy");
    back.Open();
    TVlxRelation* copy = session->GetRelation(back.GetRelationNo());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLevel(), 5);

    // The same columns (a Char column is described as a String of 1),
    // the calculated one now stored.
    ASSERT_EQ(back.GetColumnCount(), items->GetColumnCount());
    for (int32_t column = 1; column <= items->GetColumnCount(); ++column) {
        TVlxFieldSpec want, got;
        ASSERT_TRUE(items->GetColumnDescription(column, want));
        ASSERT_TRUE(copy->GetColumnDescription(column, got));
        EXPECT_STREQ(got.Name, want.Name);
        EXPECT_EQ(got.Type, want.Type) << want.Name;
        EXPECT_EQ(got.Size, want.Size) << want.Name;
        EXPECT_STREQ(got.TypeDetails, want.TypeDetails) << want.Name;
        EXPECT_EQ(back.GetColumnName(column - 1), items->GetColumnName(column));
        EXPECT_EQ(back.GetColumnType(column - 1), copy->GetColumnType(column));
        EXPECT_EQ(back.GetColumnSize(column - 1), copy->GetColumnDef(column)->GetSize());
    }
    const int32_t twice = copy->FindColumn("Twice");
    EXPECT_FALSE(copy->IsComputedColumn(twice));
    EXPECT_EQ(copy->GetColumnDef(twice)->GetCalculation(), nullptr);
    EXPECT_TRUE(items->IsComputedColumn(items->FindColumn("Twice")));

    // Every value as the source has it; the ids are the copy's own.
    EXPECT_EQ(back.GetRowCount(), 3);
    const std::vector<TRow> rows = ReadRows(back);
    ASSERT_EQ(rows.size(), 3u);
    TExtVlxTable original(SessionNo());
    session->CloseRelation(items->GetRelationNo(), true, true);
    original.SetFileName("Items");
    original.Open();
    const std::vector<TRow> sourceRows = ReadRows(original);
    ASSERT_EQ(sourceRows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (const auto& [column, text] : sourceRows[i]) {
            if (column == "Id")
                continue;
            EXPECT_EQ(rows[i].at(column), text) << "row " << i << ", " << column;
        }
        EXPECT_EQ(sourceRows[i].at("Id"), Utf8ToWide(std::to_string(50 + i)));
        EXPECT_EQ(rows[i].at("Id"), Utf8ToWide(std::to_string(1 + i)));
    }
    // The second value of the enumeration, set by its ordinal, by its name.
    EXPECT_EQ(rows[2].at("E").substr(0, 8), u"New_York");
    EXPECT_EQ(rows[0].at("Twice"), u"42");
    EXPECT_EQ(rows[2].at("Twice"), u"-8");
    EXPECT_EQ(rows[0].at("Bl"), BlobText());
    EXPECT_EQ(rows[2].at("M"), ItemRows()[2].at("M"));
    EXPECT_EQ(rows[2].at("Wm"), ItemRows()[2].at("Wm"));
    EXPECT_EQ(rows[1].at("S"), u"");
    EXPECT_EQ(rows[1].at("M"), u"");
}

TEST_F(ExtVlxTable, TheLevelOfTheSourceIsTheLevelOfTheCopy)
{
    for (int16_t level : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(level);
        const std::u16string name = u"L" + Utf8ToWide(std::to_string(level));
        TVlxRelation* source = MakeTable(name, {Column("Name", ftString, 12), Column("Qty", ftInt16)},
                                         {{{"Name", u"apple"}, {"Qty", u"3"}}}, level);
        ASSERT_NE(source, nullptr);
        TExtVlxTable copy(SessionNo());
        EXPECT_EQ(Export(*source, copy, Utf8(name) + "copy"), 1);

        copy.Writing = 0;
        copy.Open();
        EXPECT_EQ(session->GetRelation(copy.GetRelationNo())->GetLevel(), level);
        EXPECT_EQ(ReadRows(copy), (std::vector<TRow> {{{"Name", u"apple"}, {"Qty", u"3"}}}));
    }
}

TEST_F(ExtVlxTable, AnEmptyTableDeliversNoRowsAndIdsAreLeftToTheEngine)
{
    TVlxRelation* empty = MakeTable(u"Empty", ItemColumns(), {});
    ASSERT_NE(empty, nullptr);
    session->CloseRelation(empty->GetRelationNo(), true, true);
    TExtVlxTable reader(SessionNo());
    reader.SetFileName(folder + "/Empty.dat");
    reader.Open();
    EXPECT_EQ(reader.GetRowCount(), 0);
    reader.First();
    EXPECT_TRUE(reader.Eof());
    reader.Close();

    // A RecordId text given by the export does not reach the new table.
    TExtVlxTable writer(SessionNo());
    OpenNew(writer, "Numbered", ItemColumns());
    for (const char16_t* id : {u"999", u"7"}) {
        writer.Append();
        writer.SetFieldText(0, u"pear");
        writer.SetFieldText(2, id);
        writer.Post();
    }
    writer.Close();
    writer.Writing = 0;
    writer.Open();
    EXPECT_EQ(ReadRows(writer),
              (std::vector<TRow> {{{"Name", u"pear"}, {"Qty", u"0"}, {"Id", u"1"}},
                                  {{"Name", u"pear"}, {"Qty", u"0"}, {"Id", u"2"}}}));
}

TEST_F(ExtVlxTable, NamesKeepAnExtensionTheyHave)
{
    TExtVlxTable table(SessionNo());
    OpenNew(table, "sub.tab", ItemColumns());
    EXPECT_EQ(table.FileName(), "sub.tab");
    EXPECT_TRUE(Exists(folder + "/sub.tab"));
    EXPECT_FALSE(Exists(folder + "/sub.tab.dat"));
    // Close gives the descriptions up with the relation.
    table.Close();
    EXPECT_TRUE(table.ColumnSpecs().empty());
}

TEST_F(ExtVlxTable, ASingleFileDatabaseTakesTheCopyInside)
{
    CompoundSettingsGuard compound;
    const std::string container = dir / "shop.vlxd";
    builder::Container().Save(container);
    session = OpenSession(container);
    ASSERT_TRUE(session->IsSingleFileDatabase());
    TVlxRelation* items = MakeTable(u"Items", ItemColumns(), {{{"Name", u"fig"}, {"Qty", u"4"}}});
    ASSERT_NE(items, nullptr);

    TExtVlxTable copy(SessionNo());
    EXPECT_EQ(Export(*items, copy, "Copy"), 1);
    EXPECT_FALSE(Exists(dir / "Copy.dat"));
    EXPECT_TRUE(session->GetServices()->DatabaseFileSystem()->FileExists("\\Copy.dat"));

    copy.Writing = 0;
    copy.Open();
    EXPECT_EQ(ReadRows(copy), (std::vector<TRow> {{{"Name", u"fig"}, {"Qty", u"4"}, {"Id", u"1"}}}));
}

TEST_F(ExtVlxTable, RefusalsNameTheTableAndCarryTheEngineResult)
{
    TVlxRelation* items = MakeTable(u"Items", ItemColumns(), {{{"Name", u"fig"}}});
    ASSERT_NE(items, nullptr);
    const int32_t itemsNo = items->GetRelationNo();

    // A table file that does not exist.
    TExtVlxTable missing(SessionNo());
    missing.SetFileName("Missing");
    auto [text, number] = Refusal([&] { missing.Open(); });
    EXPECT_EQ(text, "Could not open Vellox table \"Missing.dat\".");
    EXPECT_LT(number, 0);
    EXPECT_EQ(missing.GetRelationNo(), 0);
    EXPECT_TRUE(missing.Eof());
    missing.Close();
    TVlxRelationSet onlyItems {};
    VlxServices::RelSetInclude(onlyItems, itemsNo);
    EXPECT_EQ(session->GetOpenRelationSet(), onlyItems);

    // A table this session has open is not taken over, and not closed.
    TExtVlxTable open(SessionNo());
    open.SetFileName("Items");
    std::tie(text, number) = Refusal([&] { open.Open(); });
    EXPECT_EQ(text, "Could not open Vellox table \"Items.dat\".");
    EXPECT_EQ(number, -35);
    open.Close();
    EXPECT_EQ(session->GetRelation(itemsNo), items);

    // A table that exists is not replaced; a table needs columns.
    session->CloseRelation(itemsNo, true, true);
    const std::string before = ReadFile(folder + "/Items.dat");
    TExtVlxTable existing(SessionNo());
    existing.SetFileName("Items");
    existing.AddColumnSpec(Column("Other", ftInt16));
    existing.Writing = 1;
    std::tie(text, number) = Refusal([&] { existing.Open(); });
    EXPECT_EQ(text, "Could not create Vellox table \"Items.dat\".");
    EXPECT_EQ(number, -72);
    EXPECT_EQ(ReadFile(folder + "/Items.dat"), before);
    TExtVlxTable none(SessionNo());
    none.SetFileName("None");
    none.Writing = 1;
    std::tie(text, number) = Refusal([&] { none.Open(); });
    EXPECT_EQ(text, "Could not create Vellox table \"None.dat\".");
    EXPECT_EQ(number, -117);

    // A value the column cannot take, and columns outside the table.
    TExtVlxTable copy(SessionNo());
    OpenNew(copy, "Copy", ItemColumns());
    copy.Append();
    std::tie(text, number) = Refusal([&] { copy.SetFieldText(1, u"many"); });
    EXPECT_EQ(text, "Could not write to Vellox table \"Copy.dat\".");
    EXPECT_LT(number, 0);
    std::tie(text, number) = Refusal([&] { copy.SetFieldText(3, u"x"); });
    EXPECT_EQ(text, "List index out of bounds (3)");
    std::tie(text, number) = Refusal([&] { copy.GetColumnName(-1); });
    EXPECT_EQ(text, "List index out of bounds (-1)");
    copy.Close();

    // A table that is not open answers nothing.
    std::tie(text, number) = Refusal([&] { copy.First(); });
    EXPECT_EQ(text, "Vellox table \"Copy.dat\" is not open.");
    EXPECT_TRUE(copy.Eof());
}

TEST_F(ExtVlxTable, AppendingToATableWithoutWriteRightsIsRefused)
{
    session->CloseDatabase();
    session = OpenSession(folder, TVlxLocalSession::kOptionReadOnly);
    TExtVlxTable copy(SessionNo());
    OpenNew(copy, "Copy", ItemColumns());
    auto [text, number] = Refusal([&] { copy.Append(); });
    EXPECT_EQ(text, "Could not append to table \"Copy.dat\".");
    EXPECT_LT(number, 0);
    copy.Close();
}

// A calculated column kept by a description (not copied from a source)
// that divides by zero refuses the new record or its posting; a refused
// post leaves nothing behind, and the next row goes in.
TEST_F(ExtVlxTable, RecordsTheTableRefusesAreRefused)
{
    for (const char* calculation : {"@1 div L", "@1 div (5 - L)"}) {
        SCOPED_TRACE(calculation);
        TExtVlxTable copy(SessionNo());
        std::vector<TVlxFieldSpec> columns {Column("L", ftLongInt), Column("Inverse", ftLongInt)};
        std::strcpy(columns[1].Calculation, calculation);
        columns[1].Flags = cdfCalculated;
        OpenNew(copy, "Copy", columns);
        if (calculation[7] == 'L') {
            // The new record's L is 0.
            auto [text, number] = Refusal([&] { copy.Append(); });
            EXPECT_EQ(text, "Could not append to table \"Copy.dat\".");
            EXPECT_EQ(number, -178);
            EXPECT_EQ(Message(session), "Division by zero");
        } else {
            copy.Append();
            copy.SetFieldText(0, u"5");
            auto [text, number] = Refusal([&] { copy.Post(); });
            EXPECT_EQ(text, "Could not post to table \"Copy.dat\".");
            EXPECT_EQ(number, -178);
            copy.Append();
            copy.SetFieldText(0, u"4");
            copy.Post();
            copy.Close();
            copy.Writing = 0;
            copy.Open();
            EXPECT_EQ(ReadRows(copy), (std::vector<TRow> {{{"L", u"4"}, {"Inverse", u"1"}}}));
        }
        copy.Close();
        ASSERT_EQ(session->DeleteTable(u"Copy", u"", {}, 1), 0) << Message(session);
    }
}

// The relation belongs to the session: freeing the table gives it back, and
// a table whose relation the session closed already touches nothing.
TEST_F(ExtVlxTable, TheRelationIsGivenBackOnceAndOnlyWhileTheSessionHoldsIt)
{
    TVlxRelation* items = MakeTable(u"Items", ItemColumns(), {{{"Name", u"fig"}}});
    ASSERT_NE(items, nullptr);
    session->CloseRelation(items->GetRelationNo(), true, true);
    {
        TExtVlxTable reader(SessionNo());
        reader.SetFileName("Items");
        reader.Open();
        EXPECT_GT(session->FindRelation("Items"), 0);
    }
    EXPECT_EQ(session->FindRelation("Items"), 0);

    TExtVlxTable writer(SessionNo());

    OpenNew(writer, "Copy", ItemColumns());
    writer.Append();
    writer.SetFieldText(0, u"kiwi");
    writer.Post();
    session->CloseDatabase();
    writer.Close();
    EXPECT_EQ(writer.GetRelationNo(), 0);
    EXPECT_TRUE(writer.Eof());

    // The closed database kept the posted row.
    ASSERT_EQ(session->OpenDatabase(), 0) << Message(session);
    writer.Writing = 0;
    writer.Open();
    EXPECT_EQ(ReadRows(writer), (std::vector<TRow> {{{"Name", u"kiwi"}, {"Qty", u"0"}, {"Id", u"1"}}}));
}

// A copy of some thousand records, flushed every 100 rows, keeps their
// order and values.
TEST_F(ExtVlxTable, ManyRecordsAreCopiedInTheirOrder)
{
    std::vector<TRow> rows;
    for (int32_t i = 0; i < 2500; ++i)
        rows.push_back(
            {{"Name", u"n" + Utf8ToWide(std::to_string(i))}, {"Qty", Utf8ToWide(std::to_string(i % 97))}});
    TVlxRelation* items = MakeTable(u"Items", ItemColumns(), rows);
    ASSERT_NE(items, nullptr);
    TExtVlxTable copy(SessionNo());
    EXPECT_EQ(Export(*items, copy, "Copy"), 2500);

    copy.Writing = 0;
    copy.Open();
    EXPECT_EQ(copy.GetRowCount(), 2500);
    const std::vector<TRow> back = ReadRows(copy);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].at("Name"), rows[i].at("Name"));
        EXPECT_EQ(back[i].at("Qty"), rows[i].at("Qty"));
        EXPECT_EQ(back[i].at("Id"), Utf8ToWide(std::to_string(i + 1)));
    }
}

} // namespace
