// The engine language in a local session: the compiler and the interpreter
// of an open database, keys compiled by the session's compiler, the default
// accessors as the language's view of the tables, and calculated columns.
#include "LocalSessionTestSupport.h"

#include "VlxCalculation.h"
#include "VlxCoder.h"
#include "VlxKeyCompiler.h"
#include "VlxSolver.h"
#include "VlxVariables.h"

using namespace sessiontest;

namespace {

// Each test gets a new fixture, and so an open session over its own empty folder; the tables it
// needs are created in the test body.
class Language : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("inv");
        session = OpenSession(folder);
    }

    std::string folder;
    // Not owned here: NewSession registers the object in the process-wide session list, and the
    // base destructor removes it by its number.
    TVlxLocalSession* session = nullptr;
};

// "A+1" and "B*2" over LongInt columns named A and B, read from the record
// handed in: enough to see the rounds of the calculated columns.
class ArithmeticCalculation : public TVlxCalculation {
public:
    using TVlxCalculation::TVlxCalculation;
    bool IsSql() const override { return true; }
    void PrepareForRelation(int16_t relationNo) override
    {
        preparedRelationNo_ = relationNo;
        ++Prepared;
    }
    void Unprepare() override { preparedRelationNo_ = 0; }
    // The text is read by position: a one-letter column name, an operator, one digit. With B at
    // 11, "B*2" gives 22. Whatever is not '+' multiplies, and there is no check that the column
    // exists, so a test must keep to this form.
    void CalculateRecord(int16_t relationNo, uint8_t* record, TVlxVariant& value) override
    {
        ++Calculated;
        TVlxRelation* relation = Session->GetRelation(relationNo);
        const std::u16string& text = GetText();
        const int32_t source = relation->FindColumnByName(std::string(1, static_cast<char>(text[0])));
        TVlxVariant operand;
        relation->GetFieldValue(record, source, operand);
        const int64_t n = operand.Int;
        VlxVariant::SetInteger(value, false, text[1] == u'+' ? n + (text[2] - u'0') : n * (text[2] - u'0'));
    }

    // Static because the objects are made by the registered factory, out of a test's reach.
    // Session must be set before the first calculation. The counters run on from one test to the
    // next in the process, so a test that compares one resets it first.
    static inline TVlxLocalSession* Session = nullptr;
    static inline int32_t Prepared = 0;
    static inline int32_t Calculated = 0;
};

// Registers the arithmetic class for the life of a scope. The lambda captures nothing, which is
// why the session travels through the static member.
class CalculationFactory {
public:
    explicit CalculationFactory(TVlxLocalSession* session)
    {
        ArithmeticCalculation::Session = session;
        TVlxCalculation::RegisterFactory(1, [](TVlxServices* services, const std::u16string& text) {
            return std::make_unique<ArithmeticCalculation>(services, text);
        });
    }
    // The registration is process-wide; leaving it in place would hand later tests a calculation
    // tied to this test's session.
    ~CalculationFactory() { TVlxCalculation::RegisterFactory(1, nullptr); }
};

} // namespace

// The compiler and the interpreter live as long as the database is open, while the services object
// outlives them: the same pointer is asked again after CloseDatabase and then returns null for
// both.
TEST_F(Language, AnOpenDatabaseHasTheCompilerAndTheInterpreter)
{
    TVlxServices* services = session->GetServices();
    ASSERT_NE(services->Coder(), nullptr);
    ASSERT_NE(services->Solver(), nullptr);
    EXPECT_EQ(services->Host(), static_cast<IVlxSessionHost*>(session));
    EXPECT_GT(services->Variables().FindSystemVariable("Error"), 0);
    session->CloseDatabase();
    EXPECT_EQ(services->Coder(), nullptr);
    EXPECT_EQ(services->Solver(), nullptr);
}

TEST_F(Language, TheLanguageReadsATableThroughItsDefaultAccessor)
{
    ASSERT_EQ(
        session->CreateTable(u"Items", u"", true, nullptr, nullptr, nullptr, ItemColumns(), 100, 5, u"", 0),
        0);
    const int32_t n = session->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(n, 0);
    TVlxRelation* items = session->GetRelation(n);
    std::vector<uint8_t> record(static_cast<size_t>(items->GetRecordSize()));
    ASSERT_EQ(items->InitRecord(record.data()), 0);
    items->SetFieldText(record.data(), 1, false, "Pear");
    items->SetFieldText(record.data(), 2, false, "7");
    TVlxBlobDataList none;
    ASSERT_EQ(items->InsertRecord(record.data(), none), 1);
    // The compiled expression names a column but no record. It is evaluated at the record where
    // the relation's default accessor stands, so the accessor is moved there first; Qty is 7
    // there, hence the 14 below.
    ASSERT_EQ(session->GetAccessor(n)->SetRecordNo(1), 0);

    TVlxServices* services = session->GetServices();
    TVlxTableSet tables {};
    std::string code;
    ASSERT_GE(services->Coder()->CompileInSession(0, static_cast<int16_t>(n), u"Qty * 2", tables, code), 0)
        << services->GetErrorMessage();
    TVlxVariant value;
    ASSERT_EQ(services->Solver()->EvaluateExpression(n, code, value), 0) << services->GetErrorMessage();
    EXPECT_EQ(value.Int, 14);

    // Keys of an open table go through the session's compiler: expressions too.
    TVlxKeyDescription key {};
    // The text in parentheses with a leading "@" becomes an expression key, whereas the plain list
    // of names compiled next into the same description becomes a key of fields.
    ASSERT_EQ(VlxKeyCompiler::CompileKeyFields(*items, "(@Qty * 2)", key), 0) << services->GetErrorMessage();
    EXPECT_TRUE(VlxIndexFile::IsExpressionKey(key.data()));
    ASSERT_EQ(VlxKeyCompiler::CompileKeyFields(*items, "-Name:4, Qty", key), 0)
        << services->GetErrorMessage();
    // The minus sign sets the high bit of the column number: column 1 becomes 0x8001. The ":4" is
    // kept apart from it as the field's length, and Qty without a sign stays a bare 2.
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(key.data(), 1), 0x8001);
    EXPECT_EQ(VlxIndexFile::KeyFieldLength(key.data(), 1), 4);
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(key.data(), 2), 2);
    EXPECT_EQ(VlxKeyCompiler::CompileKeyFields(*items, "Nothing", key), -98);
}

// Columns are calculated in table order, so a single round is not enough here. With A = 10, the
// first round takes C from a B not yet calculated and then sets B to 11; the second round makes C
// 22.
TEST_F(Language, CalculatedColumnsSettleInRounds)
{
    // In place before the table is created and opened, since the opened column is expected to have
    // its calculation object already.
    CalculationFactory factory(session);
    // C (= B * 2) stands before B (= A + 1), which it depends on.
    std::vector<TVlxFieldSpec> columns {Column("A", ftLongInt), Column("C", ftLongInt),
                                        Column("B", ftLongInt)};
    std::strcpy(columns[1].Calculation, "B*2");
    columns[1].Flags = cdfCalculated;
    std::strcpy(columns[2].Calculation, "A+1");
    columns[2].Flags = cdfCalculated;
    ASSERT_EQ(session->CreateTable(u"Calc", u"", true, nullptr, nullptr, nullptr, columns, 100, 5, u"", 0), 0)
        << Message(session);
    const int32_t n = session->OpenTable(u"Calc", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(session);
    TVlxRelation* calc = session->GetRelation(n);
    ASSERT_NE(calc->GetColumnDef(2)->GetCalculation(), nullptr);
    EXPECT_EQ(calc->GetColumnDef(2)->GetCalculationKind(), 4);

    std::vector<uint8_t> record(static_cast<size_t>(calc->GetRecordSize()));
    calc->SetFieldText(record.data(), 1, false, "10");
    // The second argument selects the columns by calculation kind. It must match the 4 reported
    // above; with 2, as at the end of the test, no column qualifies and the call still succeeds.
    ASSERT_EQ(calc->CalculateColumns(record.data(), 4), 0) << Message(session);
    std::string b, c;
    // Column numbers follow the order of the definitions, not the letters: B is 3 and C is 2.
    calc->GetFieldAsText(record.data(), 3, b);
    calc->GetFieldAsText(record.data(), 2, c);
    EXPECT_EQ(b, "11");
    EXPECT_EQ(c, "22") << "final in the second round";
    EXPECT_EQ(calc->CalculateColumns(record.data(), 2), 0) << "no column of that kind";
}

// Five columns set the end by an unchanged round apart from one round for each column: three
// rounds over two calculated columns make 6 calls, five rounds would make 10.
TEST_F(Language, CalculationRoundsEndWhenARoundChangesNothing)
{
    CalculationFactory factory(session);
    // Five columns; C (= B * 2) depends on B (= A + 1) placed after it.
    std::vector<TVlxFieldSpec> columns {Column("A", ftLongInt), Column("C", ftLongInt),
                                        Column("B", ftLongInt), Column("D", ftLongInt),
                                        Column("E", ftLongInt)};
    std::strcpy(columns[1].Calculation, "B*2");
    columns[1].Flags = cdfCalculated;
    std::strcpy(columns[2].Calculation, "A+1");
    columns[2].Flags = cdfCalculated;
    ASSERT_EQ(session->CreateTable(u"Calc", u"", true, nullptr, nullptr, nullptr, columns, 100, 5, u"", 0), 0)
        << Message(session);
    const int32_t n = session->OpenTable(u"Calc", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(session);
    TVlxRelation* calc = session->GetRelation(n);
    std::vector<uint8_t> record(static_cast<size_t>(calc->GetRecordSize()));
    calc->SetFieldText(record.data(), 1, false, "4");
    // Clears what earlier tests and the opening of this table may have counted, so that the 6
    // below belongs to this one call.
    ArithmeticCalculation::Calculated = 0;
    ASSERT_EQ(calc->CalculateColumns(record.data(), 4), 0) << Message(session);
    std::string c;
    calc->GetFieldAsText(record.data(), 2, c);
    EXPECT_EQ(c, "10");
    // Round 1 gives C from the old B, round 2 the final C, round 3 changes
    // nothing and ends the calculation: two columns in each.
    EXPECT_EQ(ArithmeticCalculation::Calculated, 6);

    // Changing a record calculates its columns before the record is written.
    TVlxBlobDataList none;
    ASSERT_EQ(calc->InsertRecord(record.data(), none), 1) << Message(session);
    // The copy still holds B = 5 and C = 10 from A = 4. Only A is changed by hand, so the 16 read
    // back, (7 + 1) * 2, can come only from a calculation made by ModifyRecord.
    std::vector<uint8_t> changed = record;
    calc->SetFieldText(changed.data(), 1, false, "7");
    ASSERT_EQ(calc->ModifyRecord(changed.data(), record.data(), 1, none), 0) << Message(session);
    ASSERT_EQ(calc->ReadRecord(1, record.data()), 0);
    calc->GetFieldAsText(record.data(), 2, c);
    EXPECT_EQ(c, "16");
}

// A bad condition does not stop the definition from being built; the error comes out of
// CreateTable, which must then leave neither a data file nor a relation number in use. Without
// that, the later attempts under the same name would not start from a clean folder.
TEST_F(Language, CheckConstraintsInTheEngineLanguage)
{
    TVlxServices* services = session->GetServices();
    TVlxNamedDefs junk;
    junk.Add(new TVlxCheckDef("Positive", TVlxCondition::CreateCondition(services, u"@Qty > 0 junk", 5)));
    EXPECT_LT(
        session->CreateTable(u"Items", u"", true, nullptr, &junk, nullptr, ItemColumns(), 100, 5, u"", 0), 0);
    EXPECT_EQ(Message(session), "Unknown identifier \"junk\"") << "the compiler's error";
    EXPECT_FALSE(Exists(folder + "/Items.dat"));
    EXPECT_EQ(session->GetHighestRelationNo(), 0);
    // Known words that do not make one whole condition.
    const std::pair<const char16_t*, const char*> broken[] = {
        {u"@Qty > 0 Qty", "Syntax error in expression \"Qty > 0 Qty\""},
        {u"@Qty >", "Expression not complete"},
    };
    for (const auto& [text, message] : broken) {
        TVlxNamedDefs checks;
        checks.Add(new TVlxCheckDef("Positive", TVlxCondition::CreateCondition(services, text, 5)));
        EXPECT_LT(session->CreateTable(u"Items", u"", true, nullptr, &checks, nullptr, ItemColumns(), 100, 5,
                                       u"", 0),
                  0);
        // The quoted condition lacks the "@" it was given with: the mark is not part of the
        // condition's text.
        EXPECT_EQ(Message(session), message);
        EXPECT_FALSE(Exists(folder + "/Items.dat"));
    }

    TVlxNamedDefs good;
    good.Add(new TVlxCheckDef("Positive", TVlxCondition::CreateCondition(services, u"@Qty > 0", 5)));
    ASSERT_EQ(
        session->CreateTable(u"Items", u"", true, nullptr, &good, nullptr, ItemColumns(), 100, 5, u"", 0), 0)
        << Message(session);
    const int32_t n = session->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(session);
    TVlxRelation* items = session->GetRelation(n);
    ASSERT_EQ(items->GetCheckCount(), 1);
    ASSERT_NE(items->GetCheck(0)->GetCondition(), nullptr);
    // The condition made from the text with "@" is one of the engine language, not of SQL.
    EXPECT_FALSE(items->GetCheck(0)->GetCondition()->IsSql());

    std::vector<uint8_t> record(static_cast<size_t>(items->GetRecordSize()));
    ASSERT_EQ(items->InitRecord(record.data()), 0);
    items->SetFieldText(record.data(), 2, false, "5");
    TVlxBlobDataList none;
    EXPECT_EQ(items->InsertRecord(record.data(), none), 1) << Message(session);
    // Starts the second record afresh, so that Qty is the only value that differs from the
    // accepted one. The refused insert must also leave the record count at 1.
    ASSERT_EQ(items->InitRecord(record.data()), 0);
    items->SetFieldText(record.data(), 2, false, "-1");
    EXPECT_EQ(items->InsertRecord(record.data(), none), -167);
    EXPECT_EQ(Message(session), "The record violates a constraint: \"Qty > 0\"");
    EXPECT_EQ(items->GetRecordCount(), 1);
}
