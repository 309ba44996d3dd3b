// The engine language over the tables of a local session: columns and
// link paths, filters against the same condition in SQL, and record
// commands and the loop over the current table whose changes a second
// session sees.
#include "LanguageOnTablesSupport.h"

#include "VlxSqlFilter.h"

using namespace languagetest;

TEST_F(LanguageOnTables, ExpressionsReadColumnsAndFollowLinks)
{
    AddPerson("Smith", 41);
    AddPerson("Jones", 30);
    AddOrder(2, 12.5);
    AddOrder(1, 2);
    ASSERT_EQ(session->GetAccessor(people)->SetRecordNo(1), 0);
    ASSERT_EQ(session->GetAccessor(orders)->SetRecordNo(1), 0);

    EXPECT_EQ(Run(u"Name + '!'", people), "Smith!");
    EXPECT_EQ(Run(u"Age * 2", people), "82");
    EXPECT_EQ(Run(u"People.Age + Orders.Price"), "53.5");
    EXPECT_EQ(Run(u"Buyer.Name", orders), "Jones");
    EXPECT_EQ(Run(u"Buyer.Age + Price", orders), "42.5");
    ASSERT_EQ(session->GetAccessor(orders)->SetRecordNo(2), 0);
    EXPECT_EQ(Run(u"Buyer.Name", orders), "Smith");
    EXPECT_TRUE(Run(u"Age * 2", people, emTrial).ends_with(" (not now)"));

    EXPECT_EQ(Run(u"Nosuch + 1", people), "error 50 Unknown identifier \"Nosuch\"");
    // An Int16 column refuses a value it cannot hold; nothing is cut.
    EXPECT_EQ(Run(u"Small := 70000", people).substr(0, 9), "error 43 ");
    EXPECT_EQ(Run(u"Small", people), "0");
    EXPECT_EQ(Run(u"Buyer.Age := 50", orders), "50");
    EXPECT_EQ(Run(u"Age", people), "50") << "the linked record's column was written";
}

// The same condition written in the language and in SQL selects the same
// records of a real table.
TEST_F(LanguageOnTables, AFilterInTheLanguageSelectsWhatSqlSelects)
{
    const char* names[] = {"Smith", "Sanders", "Jones", "Stone", "Brown", "Scott", "Miller"};
    for (int32_t i = 0; i < 250; ++i)
        AddPerson(std::string(names[i % 7]) + std::to_string(i), 18 + (i * 7) % 50);
    TVlxServices* services = session->GetServices();
    TVlxDbContext& context = session->GetDefaultContext();
    context.SetCurrentRelation(static_cast<int16_t>(people));

    auto select = [&](const std::u16string& condition) {
        TVlxTableSet tables {};
        std::string code;
        EXPECT_GE(
            services->Coder()->CompileInSession(0, static_cast<int16_t>(people), condition, tables, code), 0)
            << services->GetErrorMessage();
        std::vector<int32_t> chosen;
        IVlxAccessor* accessor = session->GetAccessor(people);
        for (int32_t n = 1; n <= session->GetRelation(people)->GetRecordCount(); ++n) {
            EXPECT_EQ(accessor->SetRecordNo(n), 0);
            uint16_t level = 0;
            int16_t error = 0;
            if (Solver().ExecuteInContext(&context, people, code, level, error, emRun))
                chosen.push_back(n);
            EXPECT_LE(error, 0);
        }
        return chosen;
    };
    const std::vector<int32_t> language = select(u"Age > 30 and Name like 'S*'");
    const std::u16string translated
        = VlxSqlFilter::TranslateFilter(*services, context, u"Age > 30 AND Name LIKE 'S%'", 0);
    const std::vector<int32_t> sql = select(translated);
    EXPECT_FALSE(language.empty());
    EXPECT_LT(language.size(), 250u);
    EXPECT_EQ(language, sql) << WideToUtf8(translated);
}

TEST_F(LanguageOnTables, RecordCommandsChangeWhatASecondSessionReads)
{
    AddPerson("Smith", 41);
    AddPerson("Jones", 30);
    EXPECT_EQ(Run(u"ReadRec(People, 3)"), "error 49 Parameter \"RecNo\" has an invalid value");
    EXPECT_EQ(Run(u"PostRec(People)"),
              "error 181 The record ist not in edit mode (call NewRec or ModfiyRec)");
    EXPECT_EQ(Run(u"NewRec(People)"), "(empty)");
    EXPECT_EQ(Run(u"Name := 'Brown'", people), "Brown");
    EXPECT_EQ(Run(u"Age := 52", people), "52");
    EXPECT_EQ(Run(u"PostRec(People)"), "3");
    EXPECT_EQ(Run(u"ReadRec(People, 1)"), "1");
    EXPECT_EQ(Run(u"ModifyRec(People)"), "(empty)");
    EXPECT_EQ(Run(u"Age := Age + 1", people), "42");
    EXPECT_EQ(Run(u"PostRec(People)"), "1");
    EXPECT_EQ(Run(u"ReadRec(People, 2)"), "2");
    EXPECT_EQ(Run(u"Name := 'Jonas'", people), "Jonas");
    EXPECT_EQ(Run(u"WriteRec(People, 5)"), "4") << "beyond the count appends";
    // The last record takes the place of the one deleted; the accessor
    // stands on the next one.
    EXPECT_EQ(Run(u"DelRec(People, 2)"), "3");
    // The loop over the current table edits every record it passes.
    ASSERT_GT(session->GetServices()->Variables().CreateSingle("i", false, ltInteger), 0);
    EXPECT_EQ(
        Run(u"CountRecs(Age > 40 and NLoop(i, 0, ModifyRec(People), Age := Age + 100, PostRec(People)) = 0)",
            people),
        "2");
    EXPECT_EQ(Run(u"CountRecs(Age > 1000)", people), "0");
    EXPECT_EQ(Run(u"SumRecs(Age)", people), "324");

    TVlxLocalSession* second = OpenSession(folder);
    const int32_t table = Open(second, u"People");
    TVlxRelation* relation = second->GetRelation(table);
    ASSERT_EQ(relation->GetRecordCount(), 3);
    std::vector<std::string> seen;
    std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()), 0);
    for (int32_t n = 1; n <= 3; ++n) {
        ASSERT_EQ(relation->ReadRecord(n, record.data()), 0);
        std::string name;
        std::string age;
        relation->GetFieldAsText(record.data(), 1, name);
        relation->GetFieldAsText(record.data(), 2, age);
        seen.push_back(name + " " + age);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> {"Brown 152", "Jonas 30", "Smith 142"}));
    EXPECT_EQ(Run(u"CountRecs(Age > 100)", table, emRun, true, second), "2");
}

// Scans whose argument reads a linked table walk the combinations of
// related records, the current table fixed to its current record.
TEST_F(LanguageOnTables, RecordScansOverAMasterAndItsDetails)
{
    AddPerson("Smith", 41);
    AddPerson("Jones", 30);
    AddOrder(1, 12.5);
    AddOrder(2, 4);
    AddOrder(1, 2);
    AddOrder(1, 0.5);
    ASSERT_EQ(session->GetAccessor(people)->SetRecordNo(1), 0);
    EXPECT_EQ(Run(u"CountRecs(Orders.Price > 1)", people), "2");
    EXPECT_EQ(Run(u"LinkCount(Orders.Price > 100)", people), "0");
    EXPECT_EQ(Run(u"SumRecs(Orders.Price)", people), "15");
    EXPECT_EQ(Run(u"Exists(Orders.Price = 4)", people), "0") << "Jones's order";
    EXPECT_EQ(Run(u"LoopRecs(Orders.Price < 1)", people), "1");
    ASSERT_EQ(session->GetAccessor(people)->SetRecordNo(2), 0);
    EXPECT_EQ(Run(u"Exists(Orders.Price = 4)", people), "1");
    EXPECT_EQ(session->GetAccessor(people)->GetRecordNo(), 2) << "the accessors stand where they stood";
    // From a detail the master is one record.
    ASSERT_EQ(session->GetAccessor(orders)->SetRecordNo(3), 0);
    EXPECT_EQ(Run(u"CountRecs(People.Age > 40)", orders), "1");
    EXPECT_EQ(Run(u"CountRecs(People.Age > 40)", orders, emTrial), "0 (not now)");
    EXPECT_EQ(Run(u"SumRecs(People.Name)", orders), "error 44 Type mismatch: String->Real");
}
