// Hostile condition texts on both paths a condition takes: the SQL tree (a
// check being created: parsed whole, bound, copied, printed, evaluated on
// every row) and a cursor filter (parsed, simplified, bound, written as
// engine-language text, compiled and run on every row).  Each answers with
// a clear error or the right rows, and quickly (the texts are large enough
// that a walk of one stack frame per member, or a quadratic one, would
// crash or take minutes).  The deepest texts the parser takes run every
// walk on a thread with a small stack.
#include "SqlFixture.h"

#include "VlxCoreSolver.h"
#include "VlxSqlFilter.h"
#include "VlxSqlLimits.h"

#include <pthread.h>

#include <functional>
#include <random>

namespace {

// An error code, or the ids of the rows selected (true on the SQL tree).
struct TOutcome {
    int32_t Error = 0;
    std::vector<int32_t> Rows;

    bool operator==(const TOutcome& other) const { return Error == other.Error && Rows == other.Rows; }
};

std::ostream& operator<<(std::ostream& out, const TOutcome& outcome)
{
    if (outcome.Error != 0)
        return out << "error " << outcome.Error;
    out << "rows {";
    for (const int32_t id : outcome.Rows)
        out << " " << id;
    return out << " }";
}

TOutcome Error(int32_t code)
{
    return {code, {}};
}

TOutcome Rows(std::vector<int32_t> rows)
{
    return {0, std::move(rows)};
}

std::string Repeat(const std::string& text, size_t count, const std::string& separator = "")
{
    std::string result;
    result.reserve((text.size() + separator.size()) * count);
    for (size_t i = 0; i < count; ++i)
        result += (i == 0 ? "" : separator) + text;
    return result;
}

// count times open, then middle, then count times close.
std::string Nest(const std::string& open, const std::string& middle, const std::string& close, size_t count)
{
    return Repeat(open, count) + middle + Repeat(close, count);
}

std::string Numbers(size_t count)
{
    std::string list;
    for (size_t i = 1; i <= count; ++i)
        list += (i == 1 ? "" : ", ") + std::to_string(i);
    return list;
}

// Runs the work on a thread whose stack has the given size.
void RunOnStack(size_t stackSize, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

class SqlHostileTest : public ::testing::Test, public TSqlFixture {
protected:
    // A check being created: the whole text, strictly read, bound, copied
    // and printed, evaluated on every row.
    TOutcome Tree(const std::string& text)
    {
        try {
            TSqlParser parser;
            parser.Text = W(text);
            parser.RefuseUnterminated = true;
            std::unique_ptr<TVlxSearchCondition> condition = parser.ParseCondition(&Services);
            parser.ExpectEnd();
            condition->Bind({Services, Context(), 0, nullptr});
            const std::unique_ptr<TVlxSearchCondition> copy = condition->Clone();
            EXPECT_EQ(copy->GetSqlText(), condition->GetSqlText()) << text.substr(0, 80);
            return Selected(Truths(*condition));
        } catch (const ESqlParser& e) {
            return Error(e.ErrorCode);
        } catch (const EVlxEngine& e) {
            return Error(e.ErrorCode());
        }
    }

    // A cursor filter written in SQL.
    TOutcome Filter(const std::string& text)
    {
        std::u16string language;
        try {
            language = VlxSqlFilter::TranslateFilter(Services, Context(), W(text), 0);
        } catch (const ESqlParser& e) {
            return Error(e.ErrorCode);
        } catch (const EVlxEngine& e) {
            return Error(e.ErrorCode());
        }
        // Filters compile and run with strict typing.
        const uint8_t strict = Solver().SetStrictTypes(1);
        std::string code;
        const int16_t compiled = Compile(language, code, static_cast<int16_t>(Items));
        std::vector<uint8_t> truths;
        int16_t error = 0;
        for (int32_t record = 1; compiled == 0 && error == 0 && record <= 12; ++record) {
            EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
            std::string run = code;
            uint16_t level = 0;
            truths.push_back(Solver().EvaluateCondition(Items, run, level, error, emRun) ? sqlTrue : sqlFalse);
        }
        Solver().SetStrictTypes(strict);
        if (compiled < 0)
            return Error(-compiled);
        if (error != 0)
            return Error(error);
        return Selected(truths);
    }

    // An engine-language condition compiled for Items and run on every row
    // twice (the second run takes the skip markers the first one wrote).
    TOutcome Language(const std::string& text)
    {
        std::string code;
        const int16_t compiled = Compile(W(text), code, static_cast<int16_t>(Items));
        if (compiled < 0)
            return Error(-compiled);
        TOutcome outcome;
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint8_t> truths;
            for (int32_t record = 1; record <= 12; ++record) {
                EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
                uint16_t level = 0;
                int16_t error = 0;
                const bool passes = Solver().EvaluateCondition(Items, code, level, error, emRun);
                if (error != 0)
                    return Error(error);
                truths.push_back(passes ? sqlTrue : sqlFalse);
            }
            const TOutcome selected = Selected(truths);
            if (pass == 1 && !(selected == outcome))
                ADD_FAILURE() << text.substr(0, 80) << ": the second run selects " << selected;
            outcome = selected;
        }
        return outcome;
    }

    static TOutcome Selected(const std::vector<uint8_t>& truths)
    {
        std::vector<int32_t> ids;
        for (size_t i = 0; i < truths.size(); ++i) {
            if (truths[i] == sqlTrue)
                ids.push_back(static_cast<int32_t>(i) + 1);
        }
        return Rows(ids);
    }
};

struct THostileCase {
    const char* Name;
    std::function<std::string()> Text;
    TOutcome Tree;
    TOutcome Filter;
};

// The rows with qty 5, and those with a qty from 1 to 100,000.
const std::vector<int32_t> kQty5 {1, 9};
const std::vector<int32_t> kQtyPositive {1, 5, 7, 8, 9, 10, 12};

TEST_F(SqlHostileTest, ClearErrorsOrTheRightRowsOnBothPaths)
{
    constexpr int16_t kTooComplex = VlxSqlLimits::kTooComplex;
    const THostileCase cases[] = {
        // Nesting past the limit.
        {"10,000 nested condition brackets", [] { return Nest("(", "qty = 5", ")", 10000); },
         Error(kTooComplex), Error(kTooComplex)},
        {"10,000 nested value brackets", [] { return "qty = " + Nest("(", "5", ")", 10000); },
         Error(kTooComplex), Error(kTooComplex)},
        {"CASE nested 10,000 deep",
         [] { return Nest("CASE WHEN qty = 5 THEN ", "1", " ELSE 0 END", 10000) + " = 1"; },
         Error(kTooComplex), Error(kTooComplex)},
        {"10,000 nested calls", [] { return Nest("UPPER(", "name", ")", 10000) + " = 'ANNA'"; },
         Error(kTooComplex), Error(kTooComplex)},
        {"1,000 nested sub-queries",
         [] { return Nest("qty IN (SELECT qty FROM Items WHERE ", "qty = 5", ")", 1000); },
         Error(kTooComplex), Error(kTooComplex)},
        {"10,000 joins",
         [] {
             return "EXISTS (SELECT * FROM Items"
                 + Repeat(" JOIN Items ON qty = qty", 10000) + ")";
         },
         Error(kTooComplex), Error(kTooComplex)},
        {"10,000 nested table brackets", [] { return "EXISTS " + Nest("(", "SELECT qty FROM Items", ")", 10000); },
         Error(kTooComplex), Error(kTooComplex)},
        {"simple CASE nested 30 deep",
         [] { return Nest("CASE ", "qty", " WHEN 1 THEN 1 WHEN 2 THEN 2 END", 30) + " = 1"; },
         Error(kTooComplex), Error(kTooComplex)},
        // Nesting that real conditions have.
        {"100 nested condition brackets", [] { return Nest("(", "qty = 5", ")", 100); }, Rows(kQty5),
         Rows(kQty5)},
        {"50 nested value brackets", [] { return "qty = " + Nest("(", "5", ")", 50); }, Rows(kQty5),
         Rows(kQty5)},
        {"CASE nested 20 deep", [] { return Nest("CASE WHEN qty = 5 THEN ", "1", " ELSE 0 END", 20) + " = 1"; },
         Rows(kQty5), Rows(kQty5)},
        // Long chains: linear on the SQL tree; a filter's engine-language
        // text longer than the limit is refused.
        {"AND chain of 100,000 terms", [] { return Repeat("qty = 5", 100000, " AND "); }, Rows(kQty5),
         Error(kTooComplex)},
        {"OR chain of 100,000 terms", [] { return Repeat("qty = 5", 100000, " OR "); }, Rows(kQty5),
         Error(kTooComplex)},
        // More predicates than a tree holds, refused before it grows further.
        {"AND chain past the predicate limit",
         [] { return Repeat("qty = 5", VlxSqlLimits::kMaxPredicates + 1, " AND "); }, Error(kTooComplex),
         Error(kTooComplex)},
        {"100,000 additions", [] { return "qty + " + Repeat("0", 100000, " + ") + " = 5"; }, Rows(kQty5),
         Rows(kQty5)},
        {"100,000 multiplications", [] { return "qty * " + Repeat("1", 100000, " * ") + " = 5"; },
         Rows(kQty5), Rows(kQty5)},
        {"100,000 concatenations", [] { return "name || " + Repeat("''", 100000, " || ") + " = 'Anna'"; },
         Rows({1}), Rows({1})},
        {"IN list of 100,000 values", [] { return "qty IN (" + Numbers(100000) + ")"; }, Rows(kQtyPositive),
         Rows(kQtyPositive)},
        {"CASE of 10,000 branches",
         [] { return "CASE " + Repeat("WHEN qty = 7 THEN 7", 10000, " ") + " ELSE 0 END = 7"; },
         Rows({7}), Error(kTooComplex)},
        {"sub-query of 10,000 UNIONs",
         [] { return "qty IN (" + Repeat("SELECT qty FROM Items", 10001, " UNION ") + ")"; },
         Error(117), Error(82)},
        {"a 600 KB string", [] { return "name = '" + std::string(600000, 'a') + "'"; }, Rows({}),
         Error(kTooComplex)},
        // A text whose engine-language text doubles with each level.
        {"SUBSTRING nested 40 deep", [] { return Nest("SUBSTRING(", "name", " FROM 1)", 40) + " = 'Anna'"; },
         Rows({1}), Error(kTooComplex)},
        // Texts cut off by their end.
        {"an unterminated string", [] { return "name = 'Anna"; }, Error(97), Error(97)},
        {"an unterminated bracketed name", [] { return "[name = 'Anna'"; }, Error(97), Error(97)},
        {"an unterminated quoted name", [] { return "\"name = 'Anna'"; }, Error(97), Error(97)},
        {"an unterminated comment", [] { return "qty = 5 /* AND qty = 6"; }, Error(97), Error(97)},
        {"a line comment", [] { return "qty = 5 -- AND qty = 6"; }, Rows(kQty5), Rows(kQty5)},
        // Values the two paths once read differently.
        {"unary minus on a text", [] { return "-name = 'Anna'"; }, Error(42), Error(42)},
        {"unary minus on a date", [] { return "-born < 0"; }, Error(42), Error(42)},
        {"unary minus on a text function", [] { return "-UPPER(name) = 'ANNA'"; }, Error(42), Error(42)},
        {"negation of the smallest integer", [] { return "-(-9223372036854775807 - 1) > 0"; }, Error(43),
         Error(43)},
        {"TRIM of a NULL compared with ''", [] { return "TRIM([remark]) = ''"; }, Rows({}), Rows({})},
        {"UPPER of a NULL is NULL", [] { return "UPPER(city) IS NULL"; }, Rows({2, 6}), Rows({2, 6})},
        {"CHAR_LENGTH of a NULL is NULL", [] { return "CHAR_LENGTH(remark) = 0"; }, Rows({}), Rows({})},
        {"CAST of a NULL is NULL", [] { return "CAST(qty AS VARCHAR(10)) IS NULL"; }, Rows({3, 6}),
         Rows({3, 6})},
        {"Str of a NULL is NULL", [] { return "Str(qty) IS NOT NULL AND qty > 50"; }, Rows({8}), Rows({8})},
        // Texts that grow past the bound of a value: too long (99) on both
        // paths, before the memory is spent.
        {"concatenations of 16 MB texts",
         [] { return Repeat("FillStr('a', 'a', 8000000)", 200, " || ") + " = name"; }, Error(99), Error(99)},
        {"+ on 16 MB texts", [] { return "FillStr('a', 'a', 8000000) + FillStr('b', 'b', 8000000) = name"; },
         Error(99), Error(99)},
        {"a doubled text past the bound",
         [] { return "NTimes(FillStr('a', 'a', 5000000), 2) = name"; }, Error(99), Error(99)},
        {"texts within the bound", [] { return "CHAR_LENGTH(FillStr('a', 'a', 4000000) || name) = 4000003"; },
         Rows({9, 10}), Rows({9, 10})},
        // Values both paths read alike.
        {"CAST of a number with blanks on both sides", [] { return "CAST(' 12 ' AS INTEGER) = qty + 7"; },
         Rows(kQty5), Rows(kQty5)},
        {"CAST of a real with blanks on both sides", [] { return "CAST('  2.5  ' AS FLOAT) * 2 = qty"; },
         Rows(kQty5), Rows(kQty5)},
        {"FLOOR beyond 32 bits", [] { return "FLOOR(-1e300) < Round(price, 2147483647)"; }, Error(43),
         Error(43)},
        {"CEILING beyond 32 bits", [] { return "CEILING(qty * 1000000000) > 0"; }, Error(43), Error(43)},
        {"FLOOR within 32 bits", [] { return "FLOOR(price) = 7"; }, Rows({3, 7}), Rows({3, 7})},
        // Refusals that say what they refuse.
        {"a bad ESCAPE", [] { return "name LIKE 'a' ESCAPE 'xy'"; }, Error(25), Error(25)},
        {"a sub-query in a filter", [] { return "EXISTS (SELECT qty FROM Items)"; }, Error(117), Error(82)},
        {"a lone bar", [] { return "name |5"; }, Error(45), Error(45)},
    };
    for (const auto& c : cases) {
        const std::string text = c.Text();
        EXPECT_EQ(Tree(text), c.Tree) << c.Name;
        EXPECT_EQ(Filter(text), c.Filter) << c.Name;
    }
}

// Long chains and texts that grow in the engine language itself: the
// chains give the right rows in a time linear in their length (a copy of the
// code per operand, or an insertion into it per operator, made them
// quadratic: bench/conditions measures them), a text that grows past the
// bound of a value is refused as too long (99).
TEST_F(SqlHostileTest, EngineLanguageChainsAndTexts)
{
    // The engine language holds a NULL unequal to 5.
    const std::vector<int32_t> kNotQty5 {2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
    const std::pair<std::string, TOutcome> cases[] = {
        {Repeat("qty = 5", 5000, " OR "), Rows(kQty5)},
        {"qty = 7 OR " + Repeat("qty = 5", 5000, " OR "), Rows({1, 7, 9})},
        {Repeat("qty = 5", 5000, " AND "), Rows(kQty5)},
        {Repeat("qty <> 5", 5000, " AND "), Rows(kNotQty5)},
        {"(" + Repeat("qty = 5 AND id > 0", 2000, ") OR (") + ")", Rows(kQty5)},
        {"FillStr('a', 'a', 8000000) + FillStr('b', 'b', 8000000) = name", Error(99)},
        {"NTimes(FillStr('a', 'a', 5000000), 2) = name", Error(99)},
        {"Length(FillStr('a', 'a', 4000000) + name) = 4000003", Rows({9, 10})},
        {"(' 12 ' as Integer) = qty + 7", Rows(kQty5)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Language(text), expected) << text.substr(0, 80);
}

// Where the parser stops: the token that goes one level deeper, and a
// message that says so.
TEST_F(SqlHostileTest, NestingErrorsNameThePosition)
{
    const std::string text = Nest("(", "qty = 5", ")", 300);
    const ESqlParser e = CatchSyntax([&] { ParseSqlCondition(text); });
    EXPECT_EQ(e.ErrorCode, VlxSqlLimits::kTooComplex);
    EXPECT_EQ(e.Column, VlxSqlLimits::kMaxNesting + 1);
    EXPECT_EQ(e.Message(), "SQL syntax error at row 1, column 201: The expression too long or contains too many "
                           "nested levels");

    const ESqlParser u = CatchSyntax([] {
        TSqlParser parser;
        parser.Text = u"qty = 5 AND\nname = 'Anna";
        parser.RefuseUnterminated = true;
        parser.ParseCondition(nullptr);
    });
    EXPECT_EQ(u.ErrorCode, 97);
    EXPECT_EQ(u.Row, 2);
    EXPECT_EQ(u.Column, 8);
    EXPECT_EQ(u.Message(), "SQL syntax error at row 2, column 8: The block \"'Anna\" is not terminated correctly");

    // A stored text reads as it always did: the end of the text ends it.
    EXPECT_EQ(U8(ParseSqlCondition("name = 'Anna")->GetSqlText()), "name = 'Anna'");
    EXPECT_EQ(U8(ParseSqlCondition("qty = 5 /* AND qty = 6")->GetSqlText()), "qty = 5");
}

// The deepest texts the parser takes, on a stack of 1 MB: parsing,
// simplifying, binding, copying, both renderings, evaluation, the engine
// language's compiler and interpreter, and freeing.
TEST_F(SqlHostileTest, DeepestTextsRunOnASmallStack)
{
    const std::function<std::string(size_t)> shapes[] = {
        [](size_t n) { return Nest("(", "qty = 5", ")", n); },
        [](size_t n) { return "qty = " + Nest("(", "5", ")", n); },
        [](size_t n) { return Nest("CASE WHEN qty = 5 THEN ", "1", " ELSE 0 END", n) + " = 1"; },
        [](size_t n) { return Nest("UPPER(", "name", ")", n) + " = 'ANNA'"; },
        [](size_t n) { return Nest("NOT (", "qty = 5", ")", n); },
        [](size_t n) { return Nest("qty IN (SELECT qty FROM Items WHERE ", "qty = 5", ")", n); },
        [](size_t n) { return "EXISTS (SELECT * FROM Items" + Repeat(" JOIN Items ON qty = qty", n) + ")"; },
    };
    for (const auto& shape : shapes) {
        // The deepest of the shape that parses.
        size_t depth = VlxSqlLimits::kMaxNesting;
        while (depth > 0) {
            try {
                ParseSqlCondition(shape(depth));
                break;
            } catch (const ESqlParser& e) {
                ASSERT_EQ(e.ErrorCode, VlxSqlLimits::kTooComplex) << shape(1);
                --depth;
            }
        }
        ASSERT_GT(depth, VlxSqlLimits::kMaxNesting / 4) << shape(1);
        const std::string text = shape(depth);
        RunOnStack(size_t(2) << 20, [&] {
            Tree(text);
            Filter(text);
        });
    }
}

// Random token soup on both paths: errors, never a crash.
TEST_F(SqlHostileTest, RandomTokensNeverCrash)
{
    const char* const tokens[] = {
        "(", ")", "qty", "name", "=", "<", "AND", "OR", "NOT", "5", "'a'", "+", "-", "*", "/", "IN",
        ",", "CASE", "WHEN", "THEN", "ELSE", "END", "UPPER(", "SUBSTRING(", "FROM", "FOR", "TRIM(", "BETWEEN",
        "LIKE", "ESCAPE", "IS", "NULL", "EXISTS", "SELECT", "UNION", "ALL", "'", "[", "\"", "/*", "--", "||",
        "CAST(", "AS", "VARCHAR(3)", "-9223372036854775808", "1.6.2009", "10:30", "$", ":p", "?", ".",
    };
    std::mt19937 random(20240601);
    std::uniform_int_distribution<size_t> pick(0, std::size(tokens) - 1);
    std::uniform_int_distribution<size_t> length(1, 40);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (size_t n = length(random); n > 0; --n)
            text += std::string(tokens[pick(random)]) + " ";
        Tree(text);
        Filter(text);
    }
}

} // namespace
