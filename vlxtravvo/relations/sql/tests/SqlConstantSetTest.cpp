// Long IN lists of constants, long chains comparing one column with
// constants ("=" in OR chains, "<>" in AND chains) and runs of such WHENs in
// a CASE answer from a sorted set of the constants.  Each case is checked on every fixture row, in every
// comparison mode, against a form the set never answers: the same chain
// with the column in brackets (each member then runs in turn), and for the
// IN list an OR chain of one-item IN lists.  Results, ratings and errors
// must agree.
#include "SqlFixture.h"

#include <sstream>

namespace {

class SqlConstantSetTest : public ::testing::Test, public TSqlFixture {
protected:
    // Per row: the result and the ratings, or the error code.
    std::vector<std::string> Answers(const std::string& text, uint8_t options)
    {
        std::unique_ptr<TVlxSearchCondition> condition;
        try {
            condition = BindCondition(text, options);
        } catch (const EVlxEngine& e) {
            return {"bind error " + std::to_string(e.ErrorCode())};
        }
        std::vector<std::string> answers;
        for (int32_t record = 1; record <= static_cast<int32_t>(ItemRows().size()); ++record) {
            EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
            TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
            uint8_t result = sqlUnknown;
            try {
                condition->Evaluate(ratings, result);
                answers.push_back(Answer(result, ratings));
            } catch (const EVlxEngine& e) {
                answers.push_back("error " + std::to_string(e.ErrorCode()));
            }
        }
        return answers;
    }

    // The answers of a chain of the members evaluated one by one, each
    // bound alone (so that no set answers), by the chains' rules: an OR
    // chain stops at the first true member, an AND chain at the first one
    // that is not true, the last result evaluated is the chain's, and every
    // member lowers the ratings it came out with; NOT negates the result
    // and swaps the ratings of true and false.
    std::vector<std::string> InTurn(const std::vector<std::string>& members, bool orChain, bool negated,
                                    uint8_t options)
    {
        std::vector<std::unique_ptr<TVlxSearchCondition>> conditions;
        try {
            for (const std::string& member : members)
                conditions.push_back(BindCondition(member, options));
        } catch (const EVlxEngine& e) {
            return {"bind error " + std::to_string(e.ErrorCode())};
        }
        std::vector<std::string> answers;
        for (int32_t record = 1; record <= static_cast<int32_t>(ItemRows().size()); ++record) {
            EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
            TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
            uint8_t result = sqlUnknown;
            try {
                for (auto& condition : conditions) {
                    condition->Evaluate(ratings, result);
                    if ((result == sqlTrue) == orChain)
                        break;
                }
                if (negated) {
                    if (result != sqlUnknown)
                        result = result == sqlTrue ? sqlFalse : sqlTrue;
                    std::swap(ratings[sqlFalse], ratings[sqlTrue]);
                }
                answers.push_back(Answer(result, ratings));
            } catch (const EVlxEngine& e) {
                answers.push_back("error " + std::to_string(e.ErrorCode()));
            }
        }
        return answers;
    }

    static std::string Answer(uint8_t result, const TSqlRatings& ratings)
    {
        return std::to_string(result) + " " + std::to_string(ratings[0]) + " " + std::to_string(ratings[1]) + " "
            + std::to_string(ratings[2]);
    }
};

struct TSetCase {
    const char* Column;
    std::vector<const char*> Constants;
};

// Every list has at least the eight members a set takes.
const TSetCase kCases[] = {
    {"qty", {"1", "5", "2", "12", "-3", "100", "8", "9"}},
    {"qty", {"1", "NULL", "5", "2", "12", "-3", "100", "8"}},
    {"qty", {"NULL", "1", "2", "4", "6", "8", "10", "11"}},
    {"qty", {"1", "2", "4", "6", "8", "10", "11", "NULL"}},
    {"qty", {"100", "5", "5", "100", "-1", "-1", "0", "0", "7", "7"}},
    {"qty", {"5.0", "2.5", "12", "-3.0", "7.5", "100", "0", "-1"}},
    {"qty", {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}},
    {"qty", {"-9223372036854775807", "9223372036854775807", "9007199254740993", "9007199254740992", "5", "0",
             "-3", "3"}},
    {"price", {"5", "7", "10", "2.5", "0.5", "-1.5", "3", "99.99"}},
    {"price", {"7.0", "7", "NULL", "0.5", "1e300", "-0.0", "0", "99.990"}},
    {"id", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
    {"name", {"'anna'", "'BERT'", "'Carl '", "' Dora'", "'Emil'", "'Gina'", "'hans'", "'Ina'"}},
    {"name", {"'Anna'", "'Anna'", "'ANNA'", "'Bert'", "'bert'", "'Lena '", "'Lena'", "'Jan'", "NULL"}},
    {"city", {"'Bonn'", "'koeln'", "NULL", "'Aachen'", "'Essen'", "'Dortmund'", "'BONN'", "'x'"}},
    {"city", {"'Bon*'", "'K*'", "'Aachen'", "'E*'", "'*'", "'Dortmund'", "'Bonn'", "'x'"}},
    {"remark", {"'abc'", "'Abc'", "'äbc'", "'ABC '", "'x'", "'X'", "'hello world'", "'HELLO WORLD'", "'Ina'"}},
    {"remark", {"'x_y'", "'a%b'", "'Emil''s'", "''", "'first'", "'FIRST'", "'ﬁrst'", "'straße'", "'strasse'"}},
    {"born",
     {"DATE '2001-03-04'", "DATE '1999-12-31'", "1.6.2009", "'1.1.2000'", "DATE '1980-01-15'", "NULL",
      "DATE '2020-02-29'", "DATE '1970-01-01'"}},
    {"qty", {"'5'", "1", "2", "3", "4", "6", "7", "8"}},
    {"name", {"1", "2", "3", "4", "5", "6", "7", "8"}},
    {"qty", {"1", "2", "3", "4", "'x'", "6", "7", "8"}},
    {"born", {"5", "6", "7", "8", "9", "10", "11", "12"}},
};

std::string Joined(const TSetCase& c, const std::string& before, const std::string& after, const char* separator)
{
    std::string text;
    for (const char* constant : c.Constants)
        text += (text.empty() ? "" : separator) + before + constant + after;
    return text;
}

const uint8_t kOptions[] = {0, 2, sboPrefixMatch, sboCompareModeMask};

TEST_F(SqlConstantSetTest, InListsAnswerAsTheirItemsInTurn)
{
    for (const TSetCase& c : kCases) {
        const std::string column = c.Column;
        const std::string list = column + " IN (" + Joined(c, "", "", ", ") + ")";
        const std::string inTurn = Joined(c, column + " IN (", ")", " OR ");
        for (uint8_t options : kOptions) {
            std::vector<std::string> expected = Answers(inTurn, options);
            // The list lowers the rating of its result only.
            for (std::string& answer : expected) {
                std::istringstream in(answer);
                int result = 0;
                int16_t ratings[3] = {};
                if (in >> result >> ratings[0] >> ratings[1] >> ratings[2]) {
                    std::string rating[3] = {std::to_string(kNoRating), std::to_string(kNoRating), std::to_string(kNoRating)};
                    rating[result] = std::to_string(ratings[result]);
                    answer = std::to_string(result) + " " + rating[0] + " " + rating[1] + " " + rating[2];
                }
            }
            EXPECT_EQ(Answers(list, options), expected) << list << " options " << int(options);
        }
    }
}

// A list of literals is kept compactly, one that holds another item as a
// list of expressions: both answer, write and copy themselves item by item.
TEST_F(SqlConstantSetTest, ListsOfLiteralsAnswerAndWriteItemByItem)
{
    // Only the result's rating is compared: a list lowers that one alone.
    auto resultRatings = [](std::vector<std::string> answers) {
        for (std::string& answer : answers) {
            std::istringstream in(answer);
            int result = 0;
            int16_t ratings[3] = {};
            if (in >> result >> ratings[0] >> ratings[1] >> ratings[2])
                answer = std::to_string(result) + " " + std::to_string(ratings[result]);
        }
        return answers;
    };
    for (const TSetCase& c : kCases) {
        const std::string column = c.Column;
        const std::string list = column + " IN (" + Joined(c, "", "", ", ") + ")";
        const std::string inTurn = Joined(c, column + " IN (", ")", " OR ");
        // NOT IN; a bracketed item first makes every item an expression.
        EXPECT_EQ(resultRatings(Answers("NOT " + list, 0)), resultRatings(Answers("NOT (" + inTurn + ")", 0)))
            << list;
        const std::string mixed = column + " IN ((" + c.Constants[0] + "), " + Joined(c, "", "", ", ") + ")";
        EXPECT_EQ(resultRatings(Answers(mixed, 0)),
                  resultRatings(Answers(column + " IN ((" + c.Constants[0] + ")) OR " + inTurn, 0)))
            << mixed;
        std::unique_ptr<TVlxSearchCondition> bound;
        try {
            bound = BindCondition(list);
        } catch (const EVlxEngine&) {
            continue;
        }
        // The texts are the items' texts; a copy keeps the binding.
        std::string sql;
        std::string language;
        for (const char* constant : c.Constants) {
            auto one = BindCondition(column + " IN (" + constant + ")");
            const std::string oneSql = U8(one->GetSqlText());
            const std::string oneLanguage = U8(one->GetLanguageText());
            sql += (sql.empty() ? "" : ", ") + oneSql.substr(oneSql.find('(') + 1, oneSql.size() - oneSql.find('(') - 2);
            language += (language.empty() ? "" : ", ")
                + oneLanguage.substr(oneLanguage.find('[') + 1, oneLanguage.size() - oneLanguage.find('[') - 2);
        }
        EXPECT_EQ(U8(bound->GetSqlText()), column + " IN (" + sql + ")");
        EXPECT_EQ(U8(bound->GetLanguageText()), "${" + column + "} in [" + language + "]");
        std::unique_ptr<TVlxSearchCondition> copy = bound->Clone();
        for (int32_t record = 1; record <= static_cast<int32_t>(ItemRows().size()); ++record) {
            EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
            auto truth = [](TVlxSearchCondition& condition) {
                TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
                uint8_t result = sqlUnknown;
                try {
                    condition.Evaluate(ratings, result);
                } catch (const EVlxEngine& e) {
                    return 100 + e.ErrorCode();
                }
                return static_cast<int32_t>(result);
            };
            EXPECT_EQ(truth(*copy), truth(*bound)) << list << " record " << record;
        }
    }
}

std::vector<std::string> Members(const TSetCase& c, const std::string& comparison)
{
    std::vector<std::string> members;
    for (const char* constant : c.Constants)
        members.push_back(c.Column + comparison + constant);
    return members;
}

std::string Chain(const std::vector<std::string>& members, const char* separator)
{
    std::string text;
    for (const std::string& member : members)
        text += (text.empty() ? "" : separator) + member;
    return text;
}

TEST_F(SqlConstantSetTest, ChainsAnswerAsTheirMembersInTurn)
{
    for (const TSetCase& c : kCases) {
        for (const bool orChain : {true, false}) {
            const char* separator = orChain ? " OR " : " AND ";
            const std::vector<std::string> members = Members(c, orChain ? " = " : " <> ");
            // The run alone, and inside a longer chain after and before
            // other members.
            std::vector<std::string> inside = members;
            inside.insert(inside.begin(), orChain ? "id = 3" : "id <> 3");
            inside.push_back("qty = 7");
            for (uint8_t options : kOptions) {
                const std::string text = Chain(members, separator);
                EXPECT_EQ(Answers(text, options), InTurn(members, orChain, false, options))
                    << text << " options " << int(options);
                EXPECT_EQ(Answers(Chain(inside, separator), options), InTurn(inside, orChain, false, options))
                    << text << " options " << int(options);
                EXPECT_EQ(Answers("NOT (" + text + ")", options), InTurn(members, orChain, true, options))
                    << text << " options " << int(options);
            }
        }
    }
}

// A run is made of plain members of one column only: another column, a
// negated member or another operator ends it, and what follows may start
// another run.
TEST_F(SqlConstantSetTest, RunsEndWhereTheColumnOrTheOperatorChanges)
{
    std::vector<std::string> eight;
    for (int i = 1; i <= 8; ++i)
        eight.push_back("qty = " + std::to_string(i));
    const std::vector<std::string> between[] = {{"price = 7"}, {"qty < 0"}, {"NOT qty = 9"}, {"city = 'Bonn'"}};
    for (const auto& other : between) {
        std::vector<std::string> members = eight;
        members.insert(members.end(), other.begin(), other.end());
        members.insert(members.end(), eight.begin(), eight.end());
        EXPECT_EQ(Answers(Chain(members, " OR "), 0), InTurn(members, true, false, 0)) << other.front();
    }
    // AND binds the first and the last member of an OR chain: nine
    // members leave a run of eight.
    std::vector<std::string> nine = eight;
    nine.push_back("qty = 9");
    std::vector<std::string> first = nine;
    first.front() = "id <> 2 AND " + first.front();
    std::vector<std::string> last = nine;
    last.back() += " AND id <> 2";
    for (const auto& members : {first, last})
        EXPECT_EQ(Answers(Chain(members, " OR "), 0), InTurn(members, true, false, 0)) << Chain(members, " OR ");
    auto nested = BindCondition("(" + Chain(eight, " OR ") + ") AND city = 'Bonn'");
    EXPECT_EQ(Truths(*nested), (std::vector<uint8_t> {1, 0, 2, 0, 0, 2, 1, 0, 0, 0, 0, 0}));
}

// The value and rating of a CASE over the WHENs, each "THEN" its position
// from 1, "ELSE 0"; or the error code.
std::vector<std::string> CaseAnswers(TSqlFixture& fixture, const std::vector<std::string>& whens,
                                     uint8_t options)
{
    std::string text = "CASE";
    for (size_t i = 0; i < whens.size(); ++i)
        text += " WHEN " + whens[i] + " THEN " + std::to_string(i + 1);
    std::unique_ptr<TVlxExpression> expression;
    try {
        expression = fixture.BindExpression(text + " ELSE 0 END", options);
    } catch (const EVlxEngine& e) {
        return {"bind error " + std::to_string(e.ErrorCode())};
    }
    std::vector<std::string> answers;
    for (int32_t record = 1; record <= static_cast<int32_t>(ItemRows().size()); ++record) {
        EXPECT_EQ(fixture.ItemAccessor().SetRecordNo(record), 0);
        TVlxVariant value;
        int16_t rating = kNoRating;
        try {
            expression->Evaluate(value, rating);
            answers.push_back(std::to_string(value.Int) + " " + std::to_string(rating));
        } catch (const EVlxEngine& e) {
            answers.push_back("error " + std::to_string(e.ErrorCode()));
        }
    }
    return answers;
}

// The same, the WHENs bound one by one (so that no set answers) and rated
// in turn: the first true one gives its position, each one before it lowers
// the rating by its own.
std::vector<std::string> CaseInTurn(TSqlFixture& fixture, const std::vector<std::string>& whens,
                                    uint8_t options)
{
    std::vector<std::unique_ptr<TVlxSearchCondition>> conditions;
    try {
        for (const std::string& when : whens)
            conditions.push_back(fixture.BindCondition(when, options));
    } catch (const EVlxEngine& e) {
        return {"bind error " + std::to_string(e.ErrorCode())};
    }
    std::vector<std::string> answers;
    for (int32_t record = 1; record <= static_cast<int32_t>(ItemRows().size()); ++record) {
        EXPECT_EQ(fixture.ItemAccessor().SetRecordNo(record), 0);
        int16_t rating = kNoRating;
        size_t chosen = 0;
        try {
            for (size_t i = 0; i < conditions.size() && chosen == 0; ++i) {
                const int16_t rate = conditions[i]->Rate();
                if (rate < 0)
                    chosen = i + 1;
                else
                    rating = std::min(rating, rate);
            }
            answers.push_back(std::to_string(chosen) + " " + std::to_string(rating));
        } catch (const EVlxEngine& e) {
            answers.push_back("error " + std::to_string(e.ErrorCode()));
        }
    }
    return answers;
}

// A CASE whose WHENs compare one column with constants chooses the WHEN
// that rating them in turn chooses, with the same rating and errors: a run
// alone, between other WHENs, and two runs of different columns.
TEST_F(SqlConstantSetTest, CaseWhensAnswerAsInTurn)
{
    for (const TSetCase& c : kCases) {
        const std::vector<std::string> run = Members(c, " = ");
        std::vector<std::string> inside = run;
        inside.insert(inside.begin(), "id = 3");
        inside.push_back("qty = 7");
        std::vector<std::string> twoRuns = run;
        for (int i = 1; i <= 8; ++i)
            twoRuns.push_back("id = " + std::to_string(i));
        for (uint8_t options : kOptions) {
            for (const auto& whens : {run, inside, twoRuns}) {
                EXPECT_EQ(CaseAnswers(*this, whens, options), CaseInTurn(*this, whens, options))
                    << Chain(whens, " / ") << " options " << int(options);
            }
        }
    }
}

} // namespace
