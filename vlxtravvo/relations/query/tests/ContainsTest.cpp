// The SQL full-text predicate over a real table with a keyword full-text
// index: CONTAINS selects the records whose words match the search (words,
// exclusions, alternatives, prefixes, umlauts), equal to a scan of the same
// texts; NOT CONTAINS, the current relation for "*", records added after
// the search, a table without an index; CONTAINS deciding a plan's rows and
// inside a sub-query; and a plan restricted by a full-text filter.
#include "QueryFixture.h"

#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxCommon.h"
#include "VlxDbContext.h"
#include "VlxFulltextResult.h"
#include "VlxKeyDefs.h"
#include "VlxSqlCommand.h"
#include "VlxSqlParser.h"
#include "VlxSubQueryRunner.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"

#include <cstring>
#include <functional>
#include <set>
#include <sstream>

namespace {

using TWords = std::set<std::string>;

// Words in Windows-1252, as the table stores them.
const std::vector<std::string> kVocabulary {"Haus",
                                            "Hausboot",
                                            "Maus",
                                            "Mausefalle",
                                            "rot",
                                            "gr\xFCn",
                                            "Baum",
                                            "B\xE4ume",
                                            "Gr\xF6\xDF"
                                            "e",
                                            "Stra\xDF"
                                            "e"};

// The fixture keeps each Body twice, in the table with its full-text index and in texts_, so a
// test can compare what CONTAINS selects with a plain scan of the same words. Record n is texts_[n
// - 1]; Scan and Selected both give ascending record numbers, so their vectors compare directly.
class ContainsTest : public QueryFixture {
protected:
    ContainsTest()
    {
        Docs = MakeTable(u"Docs", {{"Id", ftLongInt, 0}, {"Owner", ftLongInt, 0}, {"Body", ftString, 200}});
        // The dictionary: a keyword column with an index, and the word ids.
        TVlxNamedDefs wordKey;
        // The dictionary's key is on Word. The dictionary has to exist before CreateFulltextIndex,
        // which takes it by its table name.
        wordKey.Add(new TVlxCandidateKeyDef("", "Word", false));
        std::vector<TVlxFieldSpec> words(2);
        std::strcpy(words[0].Name, "Word");
        words[0].Type = ftString;
        words[0].Size = 40;
        std::strcpy(words[1].Name, "WordId");
        words[1].Type = ftRecordId;
        words[1].Size = 1;
        EXPECT_EQ(
            session->CreateTable(u"Words", u"", true, &wordKey, nullptr, nullptr, words, 100, 5, u"", 0), 0)
            << Message();
        // A fixed seed gives the same texts on each run, so a failure can be repeated. The
        // unsigned arithmetic wraps at 32 bits by definition.
        uint32_t seed = 7;
        for (int32_t n = 1; n <= 150; ++n) {
            std::string body;
            // The first record has 1 + 7 % 4 = 4 words.
            const int32_t count = 1 + static_cast<int32_t>(seed % 4);
            for (int32_t i = 0; i < count; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Separators alternate, as in "a b, c d", so both a blank and a comma end words.
                // The word is picked from the bits above 16 because the low bits of such a
                // generator repeat in short cycles.
                body += (i > 0 ? (i % 2 ? " " : ", ") : "") + kVocabulary[(seed >> 16) % kVocabulary.size()];
            }
            texts_.push_back(body);
            // Id equals the record number and Owner runs from 1 to 5: record 7 gets owner 1 + 7 %
            // 5 = 3. The sub-query test repeats this formula.
            EXPECT_GT(Insert(Docs, {std::to_string(n), std::to_string(1 + n % 5), body}), 0) << Message();
        }
        TVlxTable* docs = dynamic_cast<TVlxTable*>(session->GetRelation(Docs));
        // The index is created after the inserts, so it has to take in the 150 records already
        // there.
        EXPECT_EQ(docs->CreateFulltextIndex("words", "Body", nullptr, "Words"), 0) << Message();
    }

    // The set drops repeated words and their order but keeps upper and lower case.
    static TWords WordsOf(const std::string& text)
    {
        TWords words;
        std::string word;
        // The added blank ends the last word, which would otherwise never reach the set.
        for (char c : text + " ") {
            if (c == ' ' || c == ',') {
                // In ", " the blank follows the comma with no letters between, and that empty word
                // must not be inserted.
                if (!word.empty())
                    words.insert(word);
                word.clear();
            } else {
                word += c;
            }
        }
        return words;
    }

    // Record numbers whose words pass the test.
    std::vector<int32_t> Scan(const std::function<bool(const TWords&)>& test) const
    {
        // The test is called exactly once per text, in record order; a caller may count records by
        // its calls.
        std::vector<int32_t> found;
        for (size_t i = 0; i < texts_.size(); ++i)
            if (test(WordsOf(texts_[i])))
                found.push_back(static_cast<int32_t>(i + 1));
        return found;
    }

    // The context gets its relation and its current relation before the condition is bound, since
    // binding resolves names and "*" there. The condition goes on using that context, so clear it
    // only when the condition is no longer evaluated.
    std::unique_ptr<TVlxSearchCondition> Bound(const std::u16string& text, int32_t current)
    {
        Bind({current});
        Context().SetCurrentRelation(static_cast<int16_t>(current));
        TSqlParser parser;
        parser.Text = text;
        auto condition = parser.ParseCondition(session->GetServices());
        parser.ExpectEnd();
        condition->Bind({*session->GetServices(), Context(), 0, nullptr});
        return condition;
    }

    // Moves the context's own accessor, the one the bound condition reads through, over records 1
    // to the present count. A second call with the same condition therefore covers records
    // inserted in between.
    std::vector<int32_t> Selected(TVlxSearchCondition& condition, int32_t relationNo)
    {
        IVlxAccessor* accessor = Context().GetAccessor(relationNo);
        std::vector<int32_t> found;
        for (int32_t n = 1; n <= accessor->GetRelation()->GetRecordCount(); ++n) {
            EXPECT_EQ(accessor->SetRecordNo(n), 0);
            if (condition.IsTrue())
                found.push_back(n);
        }
        return found;
    }

    // The search goes between the quotes unchanged, so it must not contain an apostrophe. Passing
    // "*" as the table means the current relation.
    static std::u16string Contains(const std::string& search, const std::string& table = "Docs.*")
    {
        return u"CONTAINS('" + AnsiToWide(search) + u"' IN " + AnsiToWide(table) + u")";
    }

    int32_t Docs = 0;
    // Filled by the constructor only; a record that a test inserts later is unknown to Scan.
    std::vector<std::string> texts_;
};

bool Has(const TWords& words, const std::string& word)
{
    return words.count(word) > 0;
}

// A word equal to the prefix counts too: "Haus" accepts Haus and Hausboot. A word shorter than the
// prefix compares unequal.
bool HasPrefix(const TWords& words, const std::string& prefix)
{
    for (const std::string& word : words)
        if (word.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

TEST_F(ContainsTest, SelectsTheRecordsWhoseWordsMatch)
{
    struct TCase {
        std::string Search;
        std::function<bool(const TWords&)> Test;
    };
    // Each search is paired with its meaning in exact vocabulary spelling, because Has respects
    // case while the search is expected not to. "M?us" stands for one letter, so Mausefalle alone
    // does not match.
    const std::vector<TCase> cases {
        {"haus", [](const TWords& w) { return Has(w, "Haus"); }},
        {"HAUS*", [](const TWords& w) { return HasPrefix(w, "Haus"); }},
        {"Maus, -rot", [](const TWords& w) { return Has(w, "Maus") && !Has(w, "rot"); }},
        {"-rot", [](const TWords& w) { return !Has(w, "rot"); }},
        {"Baum+B\xE4ume", [](const TWords& w) { return Has(w, "Baum") || Has(w, "B\xE4ume"); }},
        {"gr\xF6\xDF"
         "e, Stra*",
         [](const TWords& w) {
             // The literal is split because a hex escape takes all hex digits that follow, and the
             // "e" would become part of it.
             return Has(w,
                        "Gr\xF6\xDF"
                        "e")
                 && HasPrefix(w, "Stra");
         }},
        {"M?us", [](const TWords& w) { return Has(w, "Maus"); }},
        {"Zebra", [](const TWords&) { return false; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Search);
        auto condition = Bound(Contains(c.Search), Docs);
        EXPECT_EQ(Selected(*condition, Docs), Scan(c.Test));
        Context().Clear();
    }

    // NOT CONTAINS on the current relation, with another predicate.
    auto condition = Bound(u"NOT " + Contains("rot", "*") + u" AND Id > 60", Docs);
    EXPECT_EQ(WideToUtf8(condition->GetSqlText()), "NOT CONTAINS('rot' IN *) AND Id > 60");
    // The counter stands for Id, as Scan calls the lambda once per record. It is incremented
    // before the && can stop, so record 61 is the first that can pass.
    EXPECT_EQ(Selected(*condition, Docs),
              Scan([&, n = 0](const TWords& w) mutable { return ++n > 60 && !Has(w, "rot"); }));
}

TEST_F(ContainsTest, RecordsAddedAfterTheSearchAndTablesWithoutAnIndex)
{
    auto condition = Bound(Contains("zebra", "*"), Docs);
    EXPECT_TRUE(Selected(*condition, Docs).empty());
    // The condition stays bound across the insert, so the second Selected shows that an earlier
    // empty search does not hide record 151.
    const int32_t added = Insert(Docs, {"151", "1", "ein Zebra"});
    ASSERT_EQ(added, 151) << Message();
    EXPECT_EQ(Selected(*condition, Docs), std::vector<int32_t> {151});

    try {
        // The error is expected while the condition is being parsed or bound, before a record is
        // tested.
        Bound(Contains("x", "Customer.*"), Customer);
        ADD_FAILURE() << "a table without a full-text index was searched";
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 6);
        EXPECT_EQ(WideToUtf8(e.Description()), "<full-text index>");
        EXPECT_EQ(Message(), "Index \"<full-text index>\" not found");
    }
}

TEST_F(ContainsTest, DecidesAPlansRowsAndRunsInsideASubQuery)
{
    const auto maus = [](const TWords& w) { return Has(w, "Maus"); };
    auto condition = Bound(Contains("maus"), Docs);
    TVlxQueryExecutionPlan plan(session->GetServices());
    plan.Build(TVlxQueryLinkModel(), &Context(), SetOf({Docs}));
    // The plan gets a plain pointer and condition keeps ownership, so condition must outlive the
    // plan's use.
    plan.Condition = condition.get();
    std::vector<TQueryRow> expected;
    for (int32_t n : Scan(maus))
        expected.push_back({std::to_string(n)});
    EXPECT_EQ(Rows(plan, {Docs}), expected);

    // The same hits as the plan's full-text filter: only they are read.
    auto& predicate = dynamic_cast<TVlxSqlFulltextPredicate&>(*condition->FirstTerm->Factor);
    TVlxQueryExecutionPlan filtered(session->GetServices());
    filtered.Build(TVlxQueryLinkModel(), &Context(), SetOf({Docs}));
    // This plan has no Condition; the predicate's hits alone restrict it.
    ASSERT_TRUE(filtered.Root->SetFulltextFilter(Docs, *predicate.GetHits()));
    EXPECT_EQ(Rows(filtered, {Docs}), expected);
    // RowCount equals the number of hits, whereas the full-text result below counts all 150
    // records.
    EXPECT_EQ(filtered.RowCount, static_cast<int32_t>(expected.size()));
    auto* accessor = dynamic_cast<TVlxAccessor*>(filtered.GetAccessor(Docs));
    ASSERT_NE(accessor->GetFulltextResult(), nullptr);
    EXPECT_EQ(accessor->GetFulltextResult()->GetCount(), 150);
    Context().Clear();

    // Customers owning a document about a mouse.
    TVlxSubQueryRunner::Register();
    // Customer.Id is an outer reference, so the answer of the sub-query depends on the customer
    // record Selected stands on.
    auto owners
        = Bound(u"EXISTS (SELECT * FROM Docs WHERE Docs.Owner = Customer.Id AND " + Contains("Maus") + u")",
                Customer);
    std::set<int32_t> owning;
    for (int32_t n : Scan(maus))
        owning.insert(1 + n % 5);
    std::vector<int32_t> customers;
    for (int32_t n : Selected(*owners, Customer))
        customers.push_back(n);
    std::vector<int32_t> expectedCustomers;
    // Selected gives record numbers and owning holds ids, which can be compared only where they
    // coincide; owner 5 is left out.
    for (int32_t id : owning)
        if (id <= 4)
            expectedCustomers.push_back(id); // customer n has id n up to 4
    EXPECT_EQ(customers, expectedCustomers);
    // The factory is registered through static functions and would outlast this test, so it is
    // removed again.
    TVlxSqlSubQueryRunner::RegisterFactory(nullptr);
}

} // namespace
