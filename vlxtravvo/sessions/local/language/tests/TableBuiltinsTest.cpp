// The table built-ins of the engine language on a local session's tables:
// navigation, access paths, columns, marks and arrays, locks and
// transactions, whole-table operations, indexes.
#include "LanguageOnTablesSupport.h"

#include "VlxBookmarkList.h"
#include "VlxRelation.h"

using namespace languagetest;

namespace {

// Runs the table built-ins as expression texts against a real local session and compares the
// value, returned as text, with what is expected. Each test starts from the same five people,
// records 1 to 5 in insertion order, and an empty table of orders. Run compiles and evaluates one
// text, while the accessor, marks, locks and variables live in the session, so later lines of a
// test depend on what earlier ones left behind. Several calls are often joined by plus signs,
// which runs them in one text and adds up their answers.
class TableBuiltins : public LanguageOnTables {
protected:
    void SetUp() override
    {
        // Must come first: AddPerson needs the session and the table number that the base sets up.
        LanguageOnTables::SetUp();
        // The five names have five letters each, so every Age is 50; the sums and the rollback
        // check below rest on that.
        for (const char* name : {"Smith", "Jones", "Brown", "Stone", "Adams"})
            AddPerson(name, static_cast<int32_t>(std::string(name).size() * 10));
    }

    // An array variable of a type with one dimension holding the values.
    int32_t Array(const std::string& name, uint16_t type, const std::vector<TVlxVariant>& values)
    {
        // The variable is created in the session's own services, which is why a text passed to Run
        // can use the array by its name.
        TVlxVariables& variables = session->GetServices()->Variables();
        TVlxArrayDescriptor descriptor;
        // The descriptor takes the highest index, not the count: three values give the bound 2,
        // with elements 0 to 2.
        const int32_t bound = static_cast<int32_t>(values.size()) - 1;
        EXPECT_EQ(TVlxArrayValue::MakeDescriptor(type, &bound, 1, descriptor), 0);
        const int32_t variable = variables.CreateArray(name, false, descriptor, type);
        EXPECT_GT(variable, 0);
        for (size_t i = 0; i < values.size(); ++i)
            variables.GetArray(variable)->Array().SetLinear(static_cast<int64_t>(i), values[i]);
        return variable;
    }

    static TVlxVariant Int(int64_t n)
    {
        TVlxVariant value;
        VlxVariant::SetInteger(value, false, n);
        return value;
    }

    std::vector<int32_t> Marks()
    {
        TVlxBookmarkList& list = session->GetAccessor(people)->GetMarks();
        std::vector<int32_t> marks;
        // A negative slot ends the walk. Marks come out in slot order, so the expected vectors
        // check the order as well as the members.
        for (int32_t slot = list.FirstIndex(); slot >= 0; slot = list.NextIndex(slot))
            marks.push_back(list.Get(slot));
        return marks;
    }

    std::string Element(int32_t variable, int64_t index)
    {
        TVlxVariant value;
        session->GetServices()->Variables().GetArray(variable)->Array().GetLinear(index, value);
        // Numbers in a real array come back as floats and are cut to whole numbers; for other tags
        // the integer member is read, so this suits numeric arrays only.
        return value.Tag == vtFloat ? std::to_string(static_cast<int64_t>(value.Float))
                                    : std::to_string(value.Int);
    }
};

} // namespace

TEST_F(TableBuiltins, NavigationAnswersRecordsAndKeepsOrMovesTheAccessor)
{
    ASSERT_EQ(session->GetAccessor(people)->SetRecordNo(3), 0);
    EXPECT_EQ(Run(u"FirstRec(People)"), "1");
    EXPECT_EQ(Run(u"LastRec(People)"), "5");
    EXPECT_EQ(Run(u"NextRec(People)"), "4");
    EXPECT_EQ(Run(u"PrevRec(People)"), "2");
    EXPECT_EQ(Run(u"RecNo(People)"), "3") << "the accessor stays where it stood";
    EXPECT_EQ(Run(u"FirstRec(People)", 0, emRun, false), "0") << "acts only while executing";
    // In trial mode the answer is 1 although the accessor stands on record 3, and Run adds no
    // "(not now)" to it.
    EXPECT_EQ(Run(u"RecNo(People)", 0, emTrial), "1");

    // MoveEnd stands behind the last record rather than on it, so the ReadPrev that follows lands
    // on 5. MoveBegin mirrors this in front of record 1.
    EXPECT_EQ(Run(u"MoveEnd(People)"), "0");
    EXPECT_EQ(Run(u"ReadPrev(People)"), "1");
    EXPECT_EQ(Run(u"RecNo(People)"), "5");
    EXPECT_EQ(Run(u"MoveBegin(People)"), "0");
    EXPECT_EQ(Run(u"ReadNext(People)"), "1");
    EXPECT_EQ(Run(u"RecNo(People)"), "1");
    EXPECT_EQ(Run(u"ReadPrev(People)"), "0") << "nothing before the first record";

    EXPECT_EQ(Run(u"FileSize(People)"), "5");
    EXPECT_EQ(Run(u"CurrentRecordId(People)"), "5");
    EXPECT_EQ(Run(u"FirstRec(300)"), "error 58 Invalid table name or number");
    EXPECT_EQ(Run(u"PrimFile(People) + FileNo"), std::to_string(2 * people));
}

TEST_F(TableBuiltins, AccessPathsAndIndexes)
{
    EXPECT_EQ(Run(u"IndName(People, -1)"), "Nummer");
    EXPECT_EQ(Run(u"IndName(People, -2)"), "Markierung");
    EXPECT_EQ(Run(u"IndName(People, 99)"), "");
    // The answer is a positive number; stoi would throw on an "error ..." text, so a failed build
    // cannot pass here.
    EXPECT_GT(std::stoi(Run(u"GenIndex(People, 'Name', 'ByName', 0, 10)")), 0);
    // Access also makes ByName the accessor's current path. The IndNo calls, the slot read below
    // and the FindRec without an index name all depend on it.
    EXPECT_EQ(Run(u"IndDef(People, Access(People, 'ByName'), 2)"), "Name:19");
    EXPECT_EQ(Run(u"IndDef(People, IndNo(People), 1)"), "${Name}");
    const int32_t byName = session->GetAccessor(people)->GetIndexSlot();
    EXPECT_EQ(Run(u"IndName(People, IndNo(People))"), "ByName");
    // Index order: FindRec looks a key up without moving.
    EXPECT_EQ(Run(u"FindRec(People, 'Smith')"), "1");
    EXPECT_EQ(Run(u"FindRec(People, 'Sm', 'byname', 1)"), "0") << "mode 1 wants an equal key";
    // The keys run Adams, Brown, Jones, Smith, Stone, so the first one not below "Sm" is Smith,
    // record 1. The index name is found regardless of case.
    EXPECT_EQ(Run(u"FindRec(People, 'Sm', 'byname')"), "1") << "the first key not below";
    EXPECT_EQ(Run(u"FindRec(People, 'x', 'Nosuch')"), "error 6 Index \"Nosuch\" not found");
    // The filter is set by the left operand before the count runs: of the five people only Smith
    // and Stone begin with S, and SetFilter itself adds 0.
    EXPECT_EQ(Run(u"SetFilter(People, 'S') + CountRecs(Age > 0)", people), "2");
    EXPECT_EQ(Run(u"Access(People, 'Markierung')"), "-1");
    // Access answers -1 for both built-in paths, so only the accessor tells which one was chosen.
    EXPECT_EQ(session->GetAccessor(people)->GetAccessPath(), apMarked);
    const int16_t slot = session->GetAccessor(people)->GetIndexSlot();
    EXPECT_EQ(Run(u"Access(People, 'Missing')"), "error 6 Index \"Missing\" not found");
    // A failed Access leaves the path as it was.
    EXPECT_EQ(session->GetAccessor(people)->GetIndexSlot(), slot);
    EXPECT_EQ(Run(u"Access(People, 'Nummer')"), "-1");
    const std::u16string slot16 = AnsiToWide(std::to_string(byName));
    EXPECT_EQ(Run(u"RegenAll(People) + RegenInd(People, " + slot16 + u")"), "0");
    EXPECT_EQ(Run(u"DelIndex(People, " + slot16 + u")"), "0");
    EXPECT_EQ(Run(u"IndName(People, " + slot16 + u")"), "");
}

TEST_F(TableBuiltins, ColumnsByNumber)
{
    ASSERT_EQ(session->GetAccessor(people)->SetRecordNo(2), 0);
    EXPECT_EQ(Run(u"GetField(People, 1)"), "Jones");
    EXPECT_EQ(Run(u"GetField(People, 0)"), "error 14 \"#0\" is not a data field");
    // The four answers are joined as text: "S", then "S 20" with the column's size, "G" for the
    // long integer and "M" for the memo.
    EXPECT_EQ(Run(u"GetType(People, 1) + GetType(People, 1, 2) + GetType(People, 2) + GetType(People, 5)"),
              "SS 20GM");
    EXPECT_EQ(Run(u"Label(People, 2)"), "Age");
    // Age is column 2 of 6, so 2 * 10 + 6 = 26; the label is found regardless of case.
    EXPECT_EQ(Run(u"LabelNo(People, 'age') * 10 + MaxLabel(People)"), "26");
    EXPECT_EQ(Run(u"Label(Orders, 1, 1)"), "Buyer: (People)");
    EXPECT_EQ(Run(u"SetField(People, 2, '77')"), "(empty)");
    EXPECT_EQ(Run(u"Age", people), "77");
    EXPECT_EQ(Run(u"DbName(People)"), "People.dat");
    EXPECT_EQ(Run(u"DbDir(People)"), folder + "/");
    EXPECT_EQ(Run(u"NetUsers(People)"), "1");
    // SetRecord copies the columns of the same name.
    ASSERT_EQ(session->GetAccessor(orders)->SetRecordNo(-1), 0);
    // Id is the only column name the two tables share.
    EXPECT_EQ(Run(u"SetRecord(People, Orders)"), "(empty)");
    EXPECT_EQ(Run(u"SetRecord(People, People)"), "error 58 Invalid table name or number");
}

TEST_F(TableBuiltins, MarksAndArrays)
{
    // Record 2 is marked twice but must appear once in the list.
    Run(u"SetMark(People, 2) + SetMark(People, 2) + SetMark(People, 3)");
    EXPECT_EQ(Marks(), (std::vector<int32_t> {2, 3}));
    // IsMark gives 1 and NMarks 2, so 1 + 2 * 10 = 21.
    EXPECT_EQ(Run(u"IsMark(People, 3) + NMarks(People) * 10"), "21");
    EXPECT_EQ(Run(u"IsMark(People, 3)", 0, emRun, false), "3") << "not executing: the record number";

    Array("list", ltInteger, {Int(5), Int(0), Int(7)});
    EXPECT_EQ(Run(u"PutMarks(People, list)"), "0");
    // PutMarks adds to the marks already set, skips the element 0, and accepts 7 although the
    // table has five records.
    EXPECT_EQ(Marks(), (std::vector<int32_t> {2, 3, 5, 7}));

    // AndMarks keeps what the array holds, holes in the list or not.
    Run(u"DelMarks(People)");
    // Removing mark 1 after the others were set is meant to leave a hole at the front of the list.
    Run(u"SetMark(People, 1) + SetMark(People, 3) + SetMark(People, 4) + SetMark(People, 5) + DelMark(People, 1)");
    Array("keep", ltInteger, {Int(4), Int(9)});
    EXPECT_EQ(Run(u"AndMarks(People, keep)"), "0");
    // 9 is in the array but was not marked, so it is not added.
    EXPECT_EQ(Marks(), (std::vector<int32_t> {4}));

    // NotMarks: the marks become the array's elements that were not marked.
    Run(u"DelMarks(People)");
    Run(u"SetMark(People, 2) + SetMark(People, 3)");
    const int32_t flip = Array("flip", ltInteger, {Int(1), Int(2), Int(3)});
    EXPECT_EQ(Run(u"NotMarks(People, flip)"), "0");
    EXPECT_EQ(Marks(), (std::vector<int32_t> {1}));
    // The elements are 1, -1 and -1 written together: those that were marked, 2 and 3, are
    // overwritten with -1.
    EXPECT_EQ(Element(flip, 0) + Element(flip, 1) + Element(flip, 2), "1-1-1");

    const int32_t got = Array("got", ltInteger, {Int(0)});
    EXPECT_EQ(Run(u"GetMarks(People, got)"), "0");
    EXPECT_EQ(Element(got, 0), "1");

    TVlxVariant text;
    VlxVariant::SetString(text, u"a", false);
    Array("words", ltString, {text});
    // The wrong element type comes back as the plain value 44, whereas an argument that is no
    // array, below, raises an error.
    EXPECT_EQ(Run(u"PutMarks(People, words)"), "44");
    EXPECT_EQ(Run(u"PutMarks(People, 5)"), "error 51 Array variable expected");

    // The record buffer into a real array of 4 elements (32 bytes).
    const int32_t record = session->GetRelation(people)->GetRecordSize();
    Array("buffer", ltReal, {TVlxVariant(), TVlxVariant(), TVlxVariant(), TVlxVariant()});
    ASSERT_EQ(session->GetAccessor(people)->SetRecordNo(1), 0);
    // GetRec answers the bytes of the array left over after the record.
    EXPECT_EQ(Run(u"GetRec(People, buffer)"), std::to_string(32 - record));
    EXPECT_EQ(Run(u"PutRec(People, buffer)"), "0");
    EXPECT_EQ(Run(u"GetRec(People, list)"), "44");
}

TEST_F(TableBuiltins, LocksAndTransactions)
{
    TVlxLocalSession* other = OpenSession(folder);
    const int32_t theirs = Open(other, u"People");
    ASSERT_EQ(other->GetRelation(theirs)->BeginWrite(), 0);
    EXPECT_EQ(Run(u"Lock(People, 0, 1)"), "0") << "the other session holds the table";
    EXPECT_EQ(Run(u"Lock(People, 0, 0)"), "0") << "a refused read lock is no success";
    EXPECT_EQ(Run(u"Lock(People, 1, 1)"), "0");
    // Without the run flag Lock answers 1 and does not try for the table, which the other session
    // still holds.
    EXPECT_EQ(Run(u"Lock(People, 0, 1)", 0, emRun, false), "1");
    ASSERT_EQ(other->GetRelation(theirs)->EndWrite(), 0);
    // The other session gives its lock up when idle; the waiting lock gets it.
    EXPECT_EQ(Run(u"Lock(People, 0, 0)"), "1");
    EXPECT_EQ(Run(u"Unlock(People, 0)"), "1");
    EXPECT_EQ(Run(u"Lock(People, 1, 0) + Unlock(People, 1)"), "2");

    EXPECT_EQ(Run(u"TransOn(People)"), "0");
    // A second TransOn is refused with a negative value, not with an error text.
    EXPECT_EQ(Run(u"TransOn(People)"), "-183");
    ASSERT_EQ(session->GetAccessor(people)->SetRecordNo(1), 0);
    Run(u"ModifyRec(People)");
    Run(u"Age := 1", people);
    Run(u"PostRec(People)");
    EXPECT_EQ(Run(u"RollBack(People)"), "0");
    // ReadRec runs first and reloads the record, so the sum is 1 + 50; had the posted Age of 1
    // survived, it would be 2.
    EXPECT_EQ(Run(u"ReadRec(People, 1) + Age", people), "51");
    // A transaction left open by RollBack would make TransOn answer -183 and spoil the zero.
    EXPECT_EQ(Run(u"TransOn(People) + TransOff(People)"), "0");
}

TEST_F(TableBuiltins, WholeTableOperations)
{
    // Five records were added, so the next automatic number is 6.
    EXPECT_EQ(Run(u"SetAuto(People, 0)"), "6");
    EXPECT_EQ(Run(u"SetAuto(People, 40)"), "0");
    EXPECT_EQ(Run(u"SetAuto(People, 0)"), "40");
    EXPECT_EQ(Run(u"NewTable(People, 'Copy', 100)"), "0");
    const int32_t copy = Open(session, u"Copy");
    EXPECT_EQ(session->GetRelation(copy)->GetColumnCount(), 6);
    // The third argument of NewTable was the number the new table starts with.
    EXPECT_EQ(Run(u"SetAuto(Copy, 0)"), "100");
    // The table to a dBase file and back into an empty table like it.
    EXPECT_EQ(Run(u"DatToDbf(People, 'x')"), "0");
    const std::string dbf = ReadFile(folder + "/x.dbf");
    // Guards the reads of bytes 0 and 4 below.
    ASSERT_GT(dbf.size(), 32u);
    // The low three bits hold the version; the mask drops the higher bits, which dBase sets when
    // there is a memo file.
    EXPECT_EQ(static_cast<uint8_t>(dbf[0]) & 0x07, 3) << "dBase III";
    // Lowest byte of the little-endian row count, enough for five rows.
    EXPECT_EQ(static_cast<uint8_t>(dbf[4]), 5) << "five rows";
    EXPECT_TRUE(Exists(folder + "/x.dbt")) << "the memo column has its file";
    // The left operand creates Back before DbfToDat fills it.
    EXPECT_EQ(Run(u"NewTable(People, 'Back') + DbfToDat('x', 'Back')"), "0");
    const int32_t back = Open(session, u"Back");
    EXPECT_EQ(FirstColumn(*session->GetRelation(back)), FirstColumn(*session->GetRelation(people)));
    EXPECT_EQ(Run(u"SumRecs(Age)", back), Run(u"SumRecs(Age)", people));
    const std::string failed = Run(u"DatToDbf(People, '" + Utf8ToWide(folder) + u"/missing/x')");
    // The part before the first space is the number; without a space, substr takes the whole text.
    EXPECT_LT(std::stoi(failed.substr(0, failed.find(' '))), 0) << failed;
    EXPECT_EQ(Run(u"DbfToDat('nosuch', 'Back')").substr(0, 8), "error 1 ");
    // ClearDat must run first, so that FileSize already counts the emptied table.
    EXPECT_EQ(Run(u"ClearDat(People) + FileSize(People)"), "0");
    EXPECT_EQ(Run(u"ConvBlob(People, 1)"), "0");
}
