// SQL calculated columns and checks on a real level-5 table of a local
// session: the SQL factory builds them from the stored texts, the table
// calculates and checks each record it writes, and "@" texts go to the
// engine language.
#include "SqlTestSupport.h"

#include "VlxCalculation.h"
#include "VlxColumnDefs.h"
#include "VlxFieldSpec.h"
#include "VlxLocalSession.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxSqlCalculation.h"
#include "VlxTable.h"

#include <cstring>

namespace {

TVlxFieldSpec Column(const std::string& name, int16_t type, const std::string& calculation = std::string())
{
    TVlxFieldSpec spec;
    std::strncpy(spec.Name, name.c_str(), sizeof(spec.Name) - 1);
    std::strncpy(spec.Calculation, calculation.c_str(), sizeof(spec.Calculation) - 1);
    spec.Type = type;
    spec.Flags = calculation.empty() ? 0 : cdfCalculated;
    return spec;
}

class SqlTableTest : public ::testing::Test {
protected:
    SqlTableTest()
    {
        // Opening the database registers the SQL factories.
        TVlxCalculation::RegisterFactory(1, nullptr);
        TVlxCondition::RegisterFactory(1, nullptr);
        auto owned = std::make_unique<TVlxLocalSession>();
        session = owned.get();
        std::unique_ptr<TVlxSession> base(std::move(owned));
        number = VlxSession::GetSessionList().Add(base);
        session->Connect(static_cast<uint16_t>(number));
        session->SetLocation(folder.Path());
        EXPECT_EQ(session->OpenDatabase(), 0) << Message();
    }
    ~SqlTableTest() override { VlxSession::GetSessionList().Remove(number); }

    std::string Message() { return session->GetServices()->GetErrorMessage(); }

    // The SQL factories of an older writer that took any text; the real
    // ones come back with VlxSqlStartup::RegisterFactories.
    static void AcceptAnyText()
    {
        struct TAnyCondition : TVlxSqlCondition {
            using TVlxSqlCondition::TVlxSqlCondition;
            void Prepare(TVlxDbContext&) override {}
        };
        struct TAnyCalculation : TVlxSqlCalculation {
            using TVlxSqlCalculation::TVlxSqlCalculation;
            void Prepare(TVlxDbContext&) override {}
        };
        TVlxCondition::RegisterFactory(1, [](TVlxServices* services, const std::u16string& text) {
            return std::unique_ptr<TVlxCondition>(std::make_unique<TAnyCondition>(services, text));
        });
        TVlxCalculation::RegisterFactory(1, [](TVlxServices* services, const std::u16string& text) {
            return std::unique_ptr<TVlxCalculation>(std::make_unique<TAnyCalculation>(services, text));
        });
    }

    int32_t Create(const std::u16string& name, const std::u16string& check)
    {
        TVlxNamedDefs checks;
        checks.Add(
            new TVlxCheckDef("Positive", TVlxCondition::CreateCondition(session->GetServices(), check, 5)));
        const std::vector<TVlxFieldSpec> columns {Column("Price", ftFloat), Column("Qty", ftLongInt),
                                                  Column("Total", ftFloat, "Price * Qty"),
                                                  Column("Double", ftFloat, "@Price*2")};
        return session->CreateTable(name, u"", true, nullptr, &checks, nullptr, columns, 100, 5, u"", 0);
    }

    // Opens an engine table of the session: nullptr when it does not open.
    TVlxTable* Open(const std::u16string& name)
    {
        const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
        return n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr;
    }

    // Calculates and inserts a record: its number, or the failure.
    int32_t Insert(TVlxTable& table, const std::string& price, const std::string& qty)
    {
        std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
        table.InitRecord(record.data());
        table.SetFieldText(record.data(), 1, false, price);
        table.SetFieldText(record.data(), 2, false, qty);
        const int32_t calculated = table.CalculateColumns(record.data(), 4);
        if (calculated < 0)
            return calculated;
        TVlxBlobDataList none;
        return table.InsertRecord(record.data(), none);
    }

    std::string Field(TVlxTable& table, int32_t recordNo, int32_t column)
    {
        std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
        EXPECT_EQ(table.ReadRecord(recordNo, record.data()), 0);
        std::string text;
        table.GetFieldAsText(record.data(), column, text);
        return text;
    }

    TVlxTestFolder folder;
    TVlxLocalSession* session = nullptr;
    int32_t number = 0;
};

TEST_F(SqlTableTest, CalculatedColumnAndCheckWrittenInSql)
{
    ASSERT_EQ(Create(u"Orders", u"Price > 0"), 0) << Message();
    TVlxTable* table = Open(u"Orders");
    ASSERT_NE(table, nullptr) << Message();
    ASSERT_TRUE(table->GetColumnDef(3)->GetCalculation()->IsSql());
    ASSERT_FALSE(table->GetColumnDef(4)->GetCalculation()->IsSql());
    ASSERT_TRUE(table->GetCheck(0)->GetCondition()->IsSql());

    EXPECT_EQ(Insert(*table, "2.5", "4"), 1) << Message();
    EXPECT_EQ(Insert(*table, "10", "3"), 2) << Message();
    EXPECT_EQ(Field(*table, 1, 3), "10");
    EXPECT_EQ(Field(*table, 1, 4), "5");
    EXPECT_EQ(Field(*table, 2, 3), "30");

    EXPECT_EQ(Insert(*table, "-1", "4"), -167);
    EXPECT_EQ(Message(), "The record violates a constraint: \"Price > 0\"");
    // A check that comes out unknown is a violation too.
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
    table->InitRecord(record.data());
    TVlxBlobDataList none;
    EXPECT_EQ(table->InsertRecord(record.data(), none), -167);
    EXPECT_EQ(table->GetRecordCount(), 2);
}

// Functions and CASE in a calculated column of a real table.
TEST_F(SqlTableTest, FunctionsInACalculatedColumn)
{
    TVlxFieldSpec band = Column("Band", ftString, "CASE WHEN Qty > 3 THEN UPPER('many') ELSE 'few' END");
    band.Size = 10;
    const std::vector<TVlxFieldSpec> columns {Column("Price", ftFloat), Column("Qty", ftLongInt),
                                              Column("Cents", ftLongInt, "INT(Price * 100) MOD 100"), band};
    ASSERT_EQ(session->CreateTable(u"Bands", u"", true, nullptr, nullptr, nullptr, columns, 100, 5, u"", 0),
              0)
        << Message();
    TVlxTable* table = Open(u"Bands");
    ASSERT_NE(table, nullptr) << Message();
    EXPECT_EQ(Insert(*table, "2.25", "4"), 1) << Message();
    EXPECT_EQ(Insert(*table, "3", "1"), 2) << Message();
    EXPECT_EQ(Field(*table, 1, 3), "25");
    EXPECT_EQ(Field(*table, 1, 4), "MANY");
    EXPECT_EQ(Field(*table, 2, 3), "0");
    EXPECT_EQ(Field(*table, 2, 4), "few");
}

// A new table's check must be one whole condition; a file that holds one
// with words after it (written before the rule) still opens, and its check
// reads as far as the condition goes.
TEST_F(SqlTableTest, TrailingWordsAfterACheck)
{
    EXPECT_EQ(Create(u"Bad", u"Price > 0 abc"), -56);
    EXPECT_EQ(Message(), "\"<end of statement>\" expected");
    EXPECT_FALSE(folder.Exists("Bad.dat"));
    EXPECT_EQ(Create(u"Bad", u"Price >"), -56);
    EXPECT_EQ(Message(), "\"<identifier>\" expected");

    AcceptAnyText();
    ASSERT_EQ(Create(u"Old", u"Price > 0 abc"), 0) << Message();
    VlxSqlStartup::RegisterFactories();

    TVlxTable* table = Open(u"Old");
    ASSERT_NE(table, nullptr) << Message();
    EXPECT_EQ(Insert(*table, "3", "1"), 1) << Message();
    EXPECT_EQ(Insert(*table, "-3", "1"), -167);
    EXPECT_EQ(Message(), "The record violates a constraint: \"Price > 0 abc\"");
}

// A new table's check or calculated column that its end cuts off (inside a
// string, a bracketed name or a comment) is refused with its position; a
// file that holds such texts (written before the rule) still opens, and
// they read as far as the text goes.
TEST_F(SqlTableTest, TextsCutOffByTheirEnd)
{
    EXPECT_EQ(Create(u"Bad", u"Price > 0 AND\nQty <> 'x"), -97);
    EXPECT_EQ(Message(), "The block \"'x\" is not terminated correctly");
    EXPECT_EQ(session->GetServices()->SourcePosition(), 8);
    EXPECT_FALSE(folder.Exists("Bad.dat"));
    const std::vector<TVlxFieldSpec> cut {Column("Price", ftFloat), Column("Qty", ftLongInt),
                                          Column("Total", ftFloat, "Price * 2 /* twice")};
    EXPECT_EQ(session->CreateTable(u"Bad", u"", true, nullptr, nullptr, nullptr, cut, 100, 5, u"", 0), -97);
    EXPECT_EQ(Message(), "The block \"/* twice\" is not terminated correctly");
    EXPECT_FALSE(folder.Exists("Bad.dat"));

    AcceptAnyText();
    TVlxNamedDefs checks;
    checks.Add(new TVlxCheckDef(
        "Named", TVlxCondition::CreateCondition(session->GetServices(), u"Qty <> 12 OR Price < [Qty", 5)));
    ASSERT_EQ(session->CreateTable(u"Old", u"", true, nullptr, &checks, nullptr, cut, 100, 5, u"", 0), 0)
        << Message();
    VlxSqlStartup::RegisterFactories();

    TVlxTable* table = Open(u"Old");
    ASSERT_NE(table, nullptr) << Message();
    EXPECT_EQ(Insert(*table, "3", "1"), 1) << Message();
    EXPECT_EQ(Field(*table, 1, 3), "6");
    EXPECT_EQ(Insert(*table, "3", "12"), 2) << Message();
    EXPECT_EQ(Insert(*table, "13", "12"), -167);
}

} // namespace
