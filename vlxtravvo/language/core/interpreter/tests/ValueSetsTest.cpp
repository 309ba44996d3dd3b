// Long chains comparing one column with integer constants run as one
// comparison with an integer set: the answers, errors and levels are those
// of the same chain written with each term in brackets (which is never
// rewritten), on every kind of record, typing and mode.
#include <gtest/gtest.h>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxFields.h"
#include "VlxLanguageTypes.h"
#include "VlxTableColumns.h"

namespace {

const char* const kValues[] = {"1",  "-5", "70000", "200", "3", "3", "9", "10",
                               "11", "-9223372036854775807", "9223372036854775807"};

// "<column> <op> v1 <separator> <column> <op> v2 ...", each term in
// brackets when bracketed.
std::string Chain(const std::string& column, const std::string& op, const std::string& separator,
                  bool bracketed)
{
    std::string text;
    for (const char* value : kValues) {
        if (!text.empty())
            text += " " + separator + " ";
        const std::string term = column + " " + op + " " + value;
        text += bracketed ? "(" + term + ")" : term;
    }
    return text;
}

// "v1, v2, ..."
std::string List()
{
    std::string text;
    for (const char* value : kValues)
        text += (text.empty() ? "" : ", ") + std::string(value);
    return text;
}

class ValueSets : public ::testing::Test, public TLanguageFixture {
protected:
    void SetUp() override
    {
        table_ = AddTable("T", [] {
            std::vector<std::unique_ptr<TVlxColumnDef>> columns;
            columns.push_back(IntColumn("N"));
            columns.push_back(FloatColumn("F"));
            columns.push_back(StringColumn("S", 10));
            columns.push_back(Int16Column("M"));
            return columns;
        }());
        Add(3, 3.0, "3");
        Add(-5, -5.5, "x");
        Add(200, 200.0, "200");
        Add(70000, 9.0, "");
        Add(4, 4.0, "4");
        Table(table_).Append(Table(table_).NewRecord()); // every column null
        Host.GetDefaultContext().SetCurrentRelation(static_cast<int16_t>(table_));
    }

    void Add(int32_t n, double f, const std::string& s)
    {
        TVlxMemoryRelation& table = Table(table_);
        std::vector<uint8_t> record = table.NewRecord();
        table.SetInt32(record, 1, n);
        const TVlxColumnDef* column = table.GetColumnDef(2);
        SetFieldFloat(record.data(), column->GetOffset(), column->GetSize(), false, f, 4,
                      column->HasNullIndicator());
        table.SetString(record, 3, s);
        table.SetInt32(record, 4, n % 7);
        table.Append(record);
    }

    // The outcome of a condition on the current record in a mode:
    // "passes", "fails" or "error <n> <text>".  (The level of a chain
    // depends on the terms its short cuts skip; a set's is that of one
    // comparison of its column.)
    std::string Outcome(std::string& code, uint8_t mode)
    {
        uint16_t level = 0;
        int16_t error = 0;
        const bool passes = Solver().EvaluateCondition(table_, code, level, error, mode);
        if (error > 0)
            return "error " + std::to_string(error) + " " + WideToAnsi(Solver().ErrorText);
        return passes ? "passes" : "fails";
    }

    std::string Text(const std::string& code)
    {
        std::u16string text;
        int32_t position = 0;
        Coder().CodeToText(0, code, text, position, 0, 1);
        return WideToAnsi(text);
    }

    // Whether the code compares with an integer set ("=[" or "<>[" in its
    // text).
    bool HoldsSet(const std::string& code)
    {
        const std::string text = Text(code);
        return text.find("=[") != std::string::npos || text.find(">[") != std::string::npos;
    }

    int32_t table_ = 0;
};

TEST_F(ValueSets, ChainsAnswerAsTheirTermsDo)
{
    const std::string equal = Chain("N", "=", "or", false);
    const std::string different = Chain("N", "<>", "and", false);
    struct Case {
        std::string Text;
        std::string Reference;
        bool Rewritten;
    } cases[] = {
        {equal, Chain("N", "=", "or", true), true},
        {different, Chain("N", "<>", "and", true), true},
        {Chain("F", "=", "or", false), Chain("F", "=", "or", true), true},
        {Chain("F", "<>", "and", false), Chain("F", "<>", "and", true), true},
        {Chain("S", "=", "or", false), Chain("S", "=", "or", true), true},
        {Chain("S", "<>", "and", false), Chain("S", "<>", "and", true), true},
        {Chain("M", "<>", "and", false), Chain("M", "<>", "and", true), true},
        // AND binds the first and the last term of an OR chain.
        {"N = 4 and " + equal + " and F > 0", "N = 4 and " + Chain("N", "=", "or", true) + " and F > 0", true},
        {"not " + equal, "not " + Chain("N", "=", "or", true), true},
        {"not " + different, "not " + Chain("N", "<>", "and", true), true},
        {"(" + equal + ") and F > 0", "(" + Chain("N", "=", "or", true) + ") and F > 0", true},
        {different + " or N = 4", Chain("N", "<>", "and", true) + " or N = 4", true},
        // Value lists of integers answer as "=" with a set.
        {"N in [" + List() + "]", Chain("N", "=", "or", true), true},
        {"F + 1 in [" + List() + "] or S in [" + List() + "]",
         Chain("F + 1", "=", "or", true) + " or " + Chain("S", "=", "or", true), true},
        {"M in [" + List() + "] and N > 0", "(" + Chain("M", "=", "or", true) + ") and N > 0", true},
        // A chain that reads another column in between is two chains or none.
        {equal + " or F = 9 or " + equal, Chain("N", "=", "or", true) + " or F = 9 or " + Chain("N", "=", "or", true),
         true},
    };
    const uint8_t modes[] = {emRun, emPass, emTrial};
    for (const Case& c : cases) {
        std::string compiled;
        std::string reference;
        ASSERT_GE(Compile(AnsiToWide(c.Text), compiled, static_cast<int16_t>(table_)), 0) << c.Text << Message();
        ASSERT_GE(Compile(AnsiToWide(c.Reference), reference, static_cast<int16_t>(table_)), 0) << c.Reference;
        for (uint8_t strict : {0, 1}) {
            Solver().StrictTypes = strict;
            for (uint8_t mode : modes) {
                for (int32_t record = 1; record <= Table(table_).GetRecordCount(); ++record) {
                    ASSERT_EQ(Host.Accessor(table_).SetRecordNo(record), 0);
                    // Twice: the first run writes the code's skip markers.
                    for (int run = 0; run < 2; ++run) {
                        EXPECT_EQ(Outcome(compiled, mode), Outcome(reference, mode))
                            << c.Text << " strict " << int(strict) << " mode " << int(mode) << " record " << record
                            << " run " << run;
                    }
                }
            }
        }
        Solver().StrictTypes = 0;
        EXPECT_EQ(HoldsSet(compiled), c.Rewritten) << c.Text << ": " << Text(compiled);
    }
}

TEST_F(ValueSets, TheSetIsSortedWithoutRepeats)
{
    std::string code;
    ASSERT_GE(Compile(AnsiToWide(Chain("N", "=", "or", false)), code, static_cast<int16_t>(table_)), 0);
    ASSERT_EQ(Host.Accessor(table_).SetRecordNo(1), 0);
    EXPECT_EQ(Outcome(code, emRun), "passes");
    EXPECT_EQ(Text(code), "$T.N=[-9223372036854775807, -5, 1, 3, 9, 10, 11, 200, 70000, 9223372036854775807]");
}

TEST_F(ValueSets, ChainsThatAreNoWholeOperandStayAsTheyAre)
{
    const std::string seven = "N = 1 or N = 2 or N = 3 or N = 4 or N = 5 or N = 6 or N = 7";
    for (const std::string& text : std::vector<std::string> {
             seven,                                             // too short to gain
             "N = 1 or N + 0 = 2 or " + seven,                  // an expression among the terms
             "N = 1 or F = 2 or N = 3 or F = 4 or " + seven,    // columns alternate
             "N = 1 and N = 2 and N = 3 and N = 4 and " + seven, // "=" under AND
             "Abs(" + Chain("N", "<>", "and", false) + ") > 0", // a call's arguments
             "N in [1, 2, 3, 4, 5, 6, 7]",                      // a short list
             "N in [1, 2, 3, 4, 5, 6, 7, 8, F]",                // a list not all integers
         }) {
        std::string code;
        ASSERT_GE(Compile(AnsiToWide(text), code, static_cast<int16_t>(table_)), 0) << text;
        ASSERT_EQ(Host.Accessor(table_).SetRecordNo(1), 0);
        Outcome(code, emRun);
        EXPECT_FALSE(HoldsSet(code)) << text << ": " << Text(code);
    }
}

TEST_F(ValueSets, ASetThatTheCodeCutsOffIsAnError)
{
    std::string chain;
    ASSERT_GE(Compile(AnsiToWide(Chain("N", "=", "or", false)), chain, static_cast<int16_t>(table_)), 0);
    ASSERT_EQ(Host.Accessor(table_).SetRecordNo(1), 0);
    Outcome(chain, emRun);
    const size_t set = chain.find(static_cast<char>(VlxCode::bcIntegerSet));
    ASSERT_NE(set, std::string::npos);
    for (size_t cut = set; cut + 1 < chain.size(); cut += 3) {
        std::string code = chain.substr(0, cut + 1);
        EXPECT_EQ(Outcome(code, emRun).substr(0, 8), "error 41") << cut;
    }
    std::string negative = chain;
    negative[set + 4] = static_cast<char>(0x80); // a count below 0
    EXPECT_EQ(Outcome(negative, emRun).substr(0, 8), "error 41");
}

} // namespace
