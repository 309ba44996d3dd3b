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
                  bool bracketed, const std::vector<std::string>& values = {std::begin(kValues), std::end(kValues)})
{
    std::string text;
    for (const std::string& value : values) {
        if (!text.empty())
            text += " " + separator + " ";
        const std::string term = column + " " + op + " " + value;
        text += bracketed ? "(" + term + ")" : term;
    }
    return text;
}

// "v1, v2, ..."
std::string List(const std::vector<std::string>& values = {std::begin(kValues), std::end(kValues)})
{
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "" : ", ") + value;
    return text;
}

// Constants of the other kinds a set takes: reals (with integers among
// them), texts (case, blanks, accents, carets), dates.
const std::vector<std::string> kReals = {"3.0", "-5.5", "200", "9.25", "4", "123456789.125", "-0.0", "7.5", "3", "-5"};
const std::vector<std::string> kTexts
    = {"'3'", "'X'", "'200'", "''", "'abc'", "'4 '", "' 4'", "'x'", "'\xE4'", "'a^b'", "'B^A'", "'Strasse'"};
const std::vector<std::string> kDates
    = {"1.6.2009", "4.3.2001", "31.12.1999", "15.1.1980", "1.1.1970", "29.2.2020", "1.1.2000", "7.7.1975"};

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
            columns.push_back(DateColumn("D"));
            return columns;
        }());
        Add(3, 3.0, "3", "4.3.2001");
        Add(-5, -5.5, "x", "2.3.2001");
        Add(200, 200.0, "200", "1.1.1970");
        Add(70000, 9.0, "", "31.12.1999");
        Add(4, 4.0, "4", "1.1.2001");
        Add(7, 7.5, "X", "29.2.2020");
        Add(0, -0.0, "b^a", "1.1.2000");
        Add(1, 1e300, "\xC4", "1.1.1900");
        Add(2, 2.0, "4 ", "1.6.2009");
        Table(table_).Append(Table(table_).NewRecord()); // every column null
        Host.GetDefaultContext().SetCurrentRelation(static_cast<int16_t>(table_));
    }

    void Add(int32_t n, double f, const std::string& s, const std::string& date)
    {
        TVlxMemoryRelation& table = Table(table_);
        std::vector<uint8_t> record = table.NewRecord();
        table.SetInt32(record, 1, n);
        const TVlxColumnDef* column = table.GetColumnDef(2);
        SetFieldFloat(record.data(), column->GetOffset(), column->GetSize(), false, f, 4,
                      column->HasNullIndicator());
        table.SetString(record, 3, s);
        table.SetInt32(record, 4, n % 7);
        EXPECT_EQ(table.SetFieldText(record.data(), 5, false, date), 0) << date;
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
        // Reals, texts and dates make constant sets; a value of another
        // type is compared with each constant as the terms would be.
        {Chain("F", "=", "or", false, kReals), Chain("F", "=", "or", true, kReals), true},
        {Chain("F", "<>", "and", false, kReals), Chain("F", "<>", "and", true, kReals), true},
        {Chain("N", "=", "or", false, kReals), Chain("N", "=", "or", true, kReals), true},
        {Chain("S", "=", "or", false, kReals), Chain("S", "=", "or", true, kReals), true},
        {Chain("S", "=", "or", false, kTexts), Chain("S", "=", "or", true, kTexts), true},
        {Chain("S", "<>", "and", false, kTexts), Chain("S", "<>", "and", true, kTexts), true},
        {Chain("N", "<>", "and", false, kTexts), Chain("N", "<>", "and", true, kTexts), true},
        {Chain("D", "=", "or", false, kDates), Chain("D", "=", "or", true, kDates), true},
        {Chain("D", "<>", "and", false, kDates), Chain("D", "<>", "and", true, kDates), true},
        {Chain("N", "=", "or", false, kDates), Chain("N", "=", "or", true, kDates), true},
        {"F in [" + List(kReals) + "]", Chain("F", "=", "or", true, kReals), true},
        {"S in [" + List(kTexts) + "]", "S in [" + List(kTexts) + ", ('never')]", true},
        {"D in [" + List(kDates) + "] and N > 0", "(" + Chain("D", "=", "or", true, kDates) + ") and N > 0", true},
        // A chain that reads another column in between is two chains or none.
        {equal + " or F = 9 or " + equal, Chain("N", "=", "or", true) + " or F = 9 or " + Chain("N", "=", "or", true),
         true},
    };
    const uint8_t modes[] = {emRun, emPass, emTrial};
    // The text comparison flags and the caret swap change after the code
    // was rewritten with the first ones.
    const std::pair<uint8_t, uint8_t> settings[] = {{1, 0}, {0, 0}, {1, 1}};
    for (const Case& c : cases) {
        std::string compiled;
        std::string reference;
        ASSERT_GE(Compile(AnsiToWide(c.Text), compiled, static_cast<int16_t>(table_)), 0) << c.Text << Message();
        ASSERT_GE(Compile(AnsiToWide(c.Reference), reference, static_cast<int16_t>(table_)), 0) << c.Reference;
        for (const auto& [flags, caret] : settings) {
            Services.CompareFlags = flags;
            Services.CaretSwap = caret;
            for (uint8_t strict : {0, 1}) {
                Solver().StrictTypes = strict;
                for (uint8_t mode : modes) {
                    for (int32_t record = 1; record <= Table(table_).GetRecordCount(); ++record) {
                        ASSERT_EQ(Host.Accessor(table_).SetRecordNo(record), 0);
                        // Twice: the first run writes the code's skip markers.
                        for (int run = 0; run < 2; ++run) {
                            EXPECT_EQ(Outcome(compiled, mode), Outcome(reference, mode))
                                << c.Text << " flags " << int(flags) << " caret " << int(caret) << " strict "
                                << int(strict) << " mode " << int(mode) << " record " << record << " run " << run;
                        }
                    }
                }
            }
        }
        Services.CompareFlags = 1;
        Services.CaretSwap = 0;
        Solver().StrictTypes = 0;
        EXPECT_EQ(HoldsSet(compiled), c.Rewritten) << c.Text << ": " << Text(compiled);
    }
}

// Under the case-blind flags texts are keyed without case: the set finds
// every spelling the comparison takes as equal, and the sharp s as "ss".
TEST_F(ValueSets, TextSetsFollowTheSessionsCollation)
{
    const std::vector<std::string> texts = {"'ABC'", "'x'", "'Stra\xDF" "e'", "'b^a'", "'4'", "'200 '", "'a'", "'q'"};
    for (uint8_t flags : {0, 1}) {
        Services.CompareFlags = flags;
        std::string code;
        std::string reference;
        ASSERT_GE(Compile(AnsiToWide(Chain("S", "=", "or", false, texts)), code, static_cast<int16_t>(table_)), 0);
        ASSERT_GE(Compile(AnsiToWide(Chain("S", "=", "or", true, texts)), reference, static_cast<int16_t>(table_)),
                  0);
        std::vector<std::string> outcomes;
        for (int32_t record = 1; record <= Table(table_).GetRecordCount(); ++record) {
            ASSERT_EQ(Host.Accessor(table_).SetRecordNo(record), 0);
            EXPECT_EQ(Outcome(code, emRun), Outcome(reference, emRun)) << int(flags) << " " << record;
            outcomes.push_back(Outcome(code, emRun));
        }
        EXPECT_TRUE(HoldsSet(code)) << Text(code);
        // Record 2 holds "x", record 6 "X": case decides under flags 1 only.
        EXPECT_EQ(outcomes[1], "passes");
        EXPECT_EQ(outcomes[5], flags == 0 ? "passes" : "fails");
        // "4 " keeps its blank: no constant is "4 " ("200 " is not "200").
        EXPECT_EQ(outcomes[8], "fails");
        EXPECT_EQ(outcomes[2], "fails");
    }
    Services.CompareFlags = 1;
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
