// The value built-ins of dates, texts, numbers and bits, the one-text
// built-ins with files and folders in a temporary folder, and the record
// commands and the current-table loop over an in-memory relation.
#include <gtest/gtest.h>

#include <fstream>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxDate.h"
#include "VlxEasyFile.h"
#include "VlxLanguageTypes.h"
#include "VlxResWords.h"
#include "VlxSolverFiles.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"
#include "WinError.h"

namespace {

// Feeds expressions of the engine language to the solver as text and compares the text of the
// answer, errors included, with a literal. RunText serves texts put together at run time, such as
// those with paths in the temporary folder. Two switches decide how much a built-in does, and the
// tests move both: the solver's RunFlag and the evaluation mode. Further tests call the solver's
// value routines directly, and the last one walks the reserved words to see that the codes of the
// value groups are dispatched.
class Builtins : public ::testing::Test, public TLanguageFixture {
protected:
    std::string RunText(const std::string& text, uint8_t mode = emRun)
    {
        return Result(Utf8ToWide(text), mode);
    }

    // Gives the full name of an entry in the fixture's temporary folder, so the file tests stay
    // inside it.
    std::string Path(const std::string& name) { return Folder / name; }
};

// Holds the normal answers next to the edges. Dates are written day first and come back as
// year-month-day. Scan finds the last match and Pos the first: 'aa' in 'aaaa' starts at 3 for
// Scan. Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Bits count from 0: 5
// is 101 in binary, so bit 2 is set.
TEST_F(Builtins, ValueFunctions)
{
    // Some rows need the flag: Val('2*3') gives 6 here but 0 in the next test, which starts
    // without it.
    Solver().RunFlag = 1;
    // An error is expected as text too, with its number and message, so these rows pin the wording
    // as well. Shifts treat the value as 64 plain bits: BitShr(-1, 63) leaves 1, and BitShl(1, 64)
    // leaves 0. BitAndNot(12, 10) is 1100 without the bits of 1010, which is 0100 or 4. FillStr
    // repeats its pattern up to the length, so 'ab' with '-+' and 5 becomes ab-+-. TimeStr with
    // format 0 shows seconds, while leaving the format out does not.
    struct Case {
        const char16_t* Text;
        const char* Result;
    } cases[] = {
        {u"Day(31.12.2008)", "31"},
        {u"Month(31.12.2008)", "12"},
        {u"Year(31.12.2008_10:00)", "2008"},
        {u"TimeStr(12:34:56, 1)", "12:34"},
        {u"TimeStr(12:34:56, 9)", "12:34:56.000"},
        {u"TimeStr(12:34:56, 0)", "12:34:56"},
        {u"TimeStr(12:34:56)", "12:34"},
        {u"DateStr(31.12.2008)", "2008-12-31"},
        {u"DayOfWeek(1.1.2009)", "Thursday"},
        {u"Week(1.1.2009)", "1"},
        {u"DateTimeStr(31.12.2008_12:30, 2)", "2008-12-31 12:30"},
        {u"DateTimeVal('2008-12-31 12:30')", "2008-12-31 12:30:00"},
        {u"DateTimeVal('x')", "error 137 \"x\" is not a valid date"},
        {u"Hour(12:34:56)", "12"},
        {u"Minute(12:34:56)", "34"},
        {u"Second(12:34:56)", "56"},
        {u"CombineDateTime(31.12.2008, 12:30)", "2008-12-31 12:30:00"},
        {u"WeekDayNo(5.1.2009)", "1"},
        {u"MakeDate(2009, 13, 1)", "error 137 \"2009-13-1\" is not a valid date"},
        {u"MakeDate(2009, 2, 28)", "2009-02-28"},
        {u"MakeDateTime(2009, 2, 28, 1, 2, 3)", "2009-02-28 1:02:03"},
        {u"IntervalBound(31.12.2008_12:34, 0)", "error 49 Parameter \"Interval\" has an invalid value"},
        {u"Upper('straße')", "STRAßE"},
        {u"Lower('ABC')", "abc"},
        {u"Length('abc')", "3"},
        {u"Asc('A')", "65"},
        {u"Asc('')", "0"},
        {u"Soundex('Robert')", "R163"},
        {u"Swap('a^b')", "b^a"},
        {u"RealVal('2.5') * 2", "5"},
        {u"Abs(-2.5)", "2.5"},
        {u"Frac(2.25)", "0.25"},
        {u"Int(-2.7)", "-2"},
        {u"Int(99999999999999999999.0)", "error 43 The value is outside the allowed range"},
        {u"Sqrt(16)", "4"},
        {u"Sqrt(-1)", "error 43 The value is outside the allowed range"},
        {u"Log(0)", "error 43 The value is outside the allowed range"},
        {u"Exp(100000)", "error 43 The value is outside the allowed range"},
        {u"Chr(65)", "A"},
        {u"Length(Chr(65535))", "1"},
        {u"Asc(Chr(65535))", "0"},
        {u"Asc(Chr(-1))", "65534"},
        {u"DigitStr(42)", "four*two"},
        {u"Ceil(2.1)", "3"},
        {u"Floor(-2.1)", "-3"},
        {u"Ceil(10000000000.5)", "error 43 The value is outside the allowed range"},
        {u"Pos('cd', 'abcdef')", "3"},
        {u"Pos('x', 'abcdef')", "0"},
        {u"Scan('aa', 'aaaa')", "3"},
        {u"SubPath('abcdef', 'cd')", "cdef"},
        {u"SubPath('abcdef', 'x')", "abcdef"},
        {u"LTrim('  a  ')", "a  "},
        {u"RTrim('xxaxx', 'x')", "xxa"},
        {u"TestBit(5, 2)", "1"},
        {u"TestBit(5, 33)", "0"},
        {u"Round(2.5, 0)", "2"},
        {u"Round(3.5, 0)", "4"},
        {u"Round(2.675, 2)", "2.68"},
        {u"Round(99999999999999999999.0, 0)", "error 43 The value is outside the allowed range"},
        {u"Wert(2 + 3)", "5"},
        {u"NTimes('ab', 3)", "ababab"},
        {u"NTimes('ab', 0)", ""},
        {u"NTimes('ab', 100000000)", "error 99 Not enough memory"},
        {u"Exchange('a-b-c', '-', '+')", "a+b+c"},
        {u"Str(3.14159, 1, 2)", "3,14"},
        {u"Str(1234567, 10, 0, '.')", " 1.234.567"},
        {u"Str(5, 3, 0, '', '0')", "005"},
        {u"Str(NULL)", ""},
        {u"Str('x')", "error 44 Type mismatch: String->Real"},
        {u"LeftStr('abcdef', 2)", "ab"},
        {u"RightStr('abcdef', 2)", "ef"},
        {u"RightStr('abc', 9)", "abc"},
        {u"BitAnd(12, 10)", "8"},
        {u"BitAndNot(12, 10)", "4"},
        {u"BitOr(12, 10)", "14"},
        {u"BitXor(12, 10)", "6"},
        {u"BitNot(0)", "-1"},
        {u"BitShl(1, 3)", "8"},
        {u"BitShl(1, 64)", "0"},
        {u"BitShr(-1, 63)", "1"},
        {u"HexStr(255, 4)", "00FF"},
        {u"HexStr(-1)", "FFFFFFFF"},
        {u"FillStr('ab', '-+', 5)", "ab-+-"},
        {u"FillStr('abcdef', '-', 3)", "abc"},
        {u"FillStr('ab')", "ab"},
        {u"ToHtml('a<b')", "a&lt;b"},
        {u"IsUndef(NULL)", "1"},
        {u"IsUndef(1)", "0"},
        {u"Assigned(Error)", "1"},
        {u"Assigned(1)", "error 44 Type mismatch: Integer->Object"},
        {u"Asc(Bold(1))", "6"},
        {u"Asc(Italic(0))", "12"},
        {u"TestLn('   ')", ""},
        {u"Length(TestLn(' a '))", "3"},
        {u"Val('2*3')", "6"},
        {u"ValStr('')", ""},
        {u"SetPara('x')", "0"},
        {u"TestKeys('')", ""},
        {u"OemToAnsi(AnsiToOem('ä'))", "ä"},
    };
    // The loop fails on the same source line for any row, so the expression is added to the
    // message.
    for (const Case& c : cases)
        EXPECT_EQ(Result(c.Text), c.Result) << WideToUtf8(c.Text);
}

// Goes from the weakest setting to the strongest: first without the run flag, then in emPass mode,
// and last with the flag set. The order matters, because the flag stays on once it is set.
TEST_F(Builtins, WhatActsOnTheWorldWaitsForExecution)
{
    // These built-ins answer with a neutral value of their usual kind, such as 0, an empty text or
    // a GUID of zeros, so an expression around them can still be checked.
    struct Case {
        const char16_t* Text;
        const char* Result;
    } cases[] = {
        {u"Val('2*3')", "0"},
        {u"SetPara('x')", "0"},
        {u"NewGuid", "{00000000-0000-0000-0000-000000000000}"},
        {u"GetEnv('HOME')", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Result(c.Text), c.Result) << WideToUtf8(c.Text);
    // Values are made and checked whenever they are computed in full (mode
    // 3); only while trying the makers answer today or 0.
    const Case trying[] = {
        {u"MakeTime(25)", "0:00:00"},
        {u"Sqrt(-1)", "0"},
        {u"Log(0)", "0"},
    };
    // The same Sqrt(-1) and Log(0) give error 43 in the table of the first test; here they answer
    // 0, because emPass only tries the expression.
    for (const Case& c : trying)
        EXPECT_EQ(Result(c.Text, emPass), c.Result) << WideToUtf8(c.Text);
    // Kept out of the table because the expected text depends on the day of the run.
    EXPECT_EQ(Result(u"MakeDate(2009, 13, 1)", emPass), VlxDate::DateToStr(VlxDate::Today()))
        << "today while trying";
    // An invalid time is the warning -140 while computing: the value stays.
    EXPECT_EQ(Result(u"MakeTime(25)"), "0:00:00 (not now)");
    EXPECT_EQ(Services.ErrorNumber(), 0) << "a warning is not reported";
    // From here on NewGuid makes real values instead of zeros.
    Solver().RunFlag = 1;
    // {8-4-4-4-12} upper-case hex digits, version 4.
    const std::string guid = Result(u"NewGuid");
    // 32 digits, 4 hyphens and 2 braces make 38 characters. This is an ASSERT because the fixed
    // positions read below would otherwise lie outside a shorter text.
    ASSERT_EQ(guid.size(), 38u);
    // The opening brace takes position 0, so the first group of 8 digits fills 1 to 8 and its
    // hyphen is at 9. Groups of 4 put the next hyphens at 14, 19 and 24, and 12 more digits lead
    // to the closing brace at 37.
    for (size_t i = 0; i < guid.size(); ++i) {
        if (i == 0)
            EXPECT_EQ(guid[i], '{');
        else if (i == 37)
            EXPECT_EQ(guid[i], '}');
        else if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(guid[i], '-');
        else
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(guid[i]))
                        || (guid[i] >= 'A' && guid[i] <= 'F'))
                << guid;
    }
    // The version is the first digit of the third group, right after the hyphen at 14.
    EXPECT_EQ(guid[15], '4');
    // Two calls in a row must differ, which a fixed but well-formed text would not pass.
    EXPECT_NE(Result(u"NewGuid"), Result(u"NewGuid"));
}

// Covers a null as the only argument, as the first or second of two, and inside a nested call,
// since each of these has to carry the null outward.
TEST_F(Builtins, NumbersOfANullArgumentAreNull)
{
    // As in arithmetic: a null operand gives a null result.
    const char16_t* nulls[] = {
        u"Abs(NULL)",           u"Frac(NULL)",       u"Int(NULL)",        u"Random(NULL)",
        u"Sin(NULL)",           u"Cos(NULL)",        u"Log(NULL)",        u"Exp(NULL)",
        u"Sqrt(NULL)",          u"Arctan(NULL)",     u"Ceil(NULL)",       u"Floor(NULL)",
        u"Round(NULL, 2)",      u"Round(2.5, NULL)", u"TestBit(NULL, 1)", u"BitAnd(1, NULL)",
        u"BitXor(NULL, 1)",     u"BitNot(NULL)",     u"BitShl(NULL)",     u"Cos(Abs(NULL))",
        u"Round(NULL, Abs(2))", u"Cos(NULL) + 1",
    };
    for (const char16_t* text : nulls)
        EXPECT_EQ(Result(text), "NULL") << WideToUtf8(text);
    // A real argument must still give a number; otherwise a function that always answers null
    // would pass the loop above.
    EXPECT_EQ(Result(u"Cos(0)"), "1");
    // Int(NULL) is null and adding 1 keeps it null, so Round gets a null as its number of digits
    // although its first argument is 2.5.
    EXPECT_EQ(Result(u"Round(Abs(2.5), Int(NULL) + 1)"), "NULL");
    // IsUndef turns the inner null into 1, an ordinary number, and Round then works as usual.
    EXPECT_EQ(Result(u"Round(IsUndef(Cos(NULL)), 0)"), "1") << "a null inside does not leak out";
    EXPECT_EQ(Result(u"DigitStr(NULL)"), "zero") << "texts of numbers keep their zero value";
}

// One story told in steps: the folder is made, gets a file, refuses to go while it is filled, and
// is removed once the file is gone. Each step needs the state the one before it left, so the lines
// cannot be reordered.
TEST_F(Builtins, FilesAndFolders)
{
    const std::string folder = Path("made");
    const std::string mkdir = "MakeDir('" + folder + "')";
    // The answer 0 is also that of a successful MakeDir, so only the check on the disk shows that
    // nothing was made.
    EXPECT_EQ(RunText(mkdir), "0") << "nothing happens without the run flag";
    EXPECT_FALSE(Folder.Exists("made"));
    Solver().RunFlag = 1;
    // The same text runs twice: the first call makes the folder and answers 0, the second finds it
    // there and answers 1.
    EXPECT_EQ(RunText(mkdir), "0");
    EXPECT_EQ(RunText(mkdir), "1");
    EXPECT_EQ(RunText("IsFile('" + folder + "')"), "0") << "a folder is no file";
    Folder.Write("made/file.txt", "hello");
    EXPECT_EQ(RunText("IsFile('" + folder + "/file.txt')"), "1");
    // The five characters of "hello" written above.
    EXPECT_EQ(RunText("GetSize('" + folder + "/file.txt')"), "5");
    EXPECT_EQ(RunText("GetSize('" + folder + "/none')"), "-1");
    // With the flag off and in trial mode, GetSize still looks at the disk, while DelFile leaves
    // the file alone. DelFile's 0 equals its answer for success, so the file's existence is
    // checked separately.
    Solver().RunFlag = 0;
    EXPECT_EQ(RunText("GetSize('" + folder + "/none')", emTrial), "-1") << "in every mode";
    EXPECT_EQ(RunText("DelFile('" + folder + "/file.txt')", emTrial), "0");
    EXPECT_TRUE(Folder.Exists("made/file.txt")) << "no file is deleted while trying";
    Solver().RunFlag = 1;
    // The trial DelFile kept file.txt, and that is why the folder cannot be removed yet.
    EXPECT_EQ(RunText("RemDir('" + folder + "')"), "1") << "not empty";
    EXPECT_EQ(RunText("RemDir('" + Path("none") + "')"), "2");
    // A file that a language file handle holds open is not deleted.
    const int32_t handle = VlxEasyFile::Open(folder + "/file.txt", 0, 1);
    // Without a valid handle the file would not be held open, and the next check would prove
    // nothing.
    ASSERT_GT(handle, 0);
    EXPECT_EQ(RunText("DelFile('" + folder + "/file.txt')"), "32");
    // The file must be closed before the same DelFile call can succeed and answer 0.
    VlxEasyFile::Close(handle);
    EXPECT_EQ(RunText("DelFile('" + folder + "/file.txt')"), "0");
    EXPECT_FALSE(Folder.Exists("made/file.txt"));
    // A second DelFile on the same name answers 2 because the file is gone by now, just as RemDir
    // did for a folder that never existed.
    EXPECT_EQ(RunText("DelFile('" + folder + "/file.txt')"), "2");
    EXPECT_EQ(RunText("RemDir('" + folder + "')"), "0");
    // The answers of the folder functions for each failure.
    EXPECT_EQ(VlxSolverFiles::MakeDirAnswer(ERROR_ACCESS_DENIED), 3);
    EXPECT_EQ(VlxSolverFiles::ChDirAnswer(ERROR_ACCESS_DENIED), 2);
    EXPECT_EQ(VlxSolverFiles::RemDirAnswer(ERROR_ACCESS_DENIED), 3);
    EXPECT_EQ(VlxSolverFiles::RemDirAnswer(ERROR_GEN_FAILURE), 4);
}

TEST_F(Builtins, ValueRoutinesTakeEvaluatedArguments)
{
    // The routines that callers outside an evaluation (SQL) call with values
    // of their own; errors go to the solver's error state.
    TVlxCoreSolver& solver = Solver();
    // The time part counts milliseconds: 12 hours are 43200000, 34 minutes 2040000 and 56 seconds
    // 56000, and with 789 more the sum is 45296789.
    const TVlxTimeStamp stamp = VlxDate::MakeTimeStamp(VlxDate::EncodeDate(2008, 12, 31), 45296789);
    EXPECT_EQ(solver.FnDay(stamp), 31);
    EXPECT_EQ(solver.FnMonth(stamp), 12);
    EXPECT_EQ(solver.FnYear(stamp), 2008);
    EXPECT_EQ(solver.FnHour(stamp), 12);
    EXPECT_EQ(solver.FnMillisecond(stamp), 789);
    // 31.12.2008 was a Wednesday, and the week starts with Monday as 1.
    EXPECT_EQ(TVlxCoreSolver::FnWeekDayNo(stamp), 3);
    EXPECT_EQ(WideToUtf8(solver.FnTimeStr(stamp, 0, true)), "12:34:56");
    EXPECT_EQ(WideToUtf8(solver.FnDateTimeStr(stamp, 1, true)), "2008-12-31 12:34");
    EXPECT_EQ(WideToUtf8(TVlxCoreSolver::FnLTrim(u"  ab", u" ")), "ab");
    EXPECT_EQ(WideToUtf8(TVlxCoreSolver::FnRTrim(u"ab  ", u"")), "ab");
    EXPECT_EQ(TVlxCoreSolver::FnLength(u""), 0);
    EXPECT_EQ(TVlxCoreSolver::FnPos(u"cd", u"abcdef"), 3);
    EXPECT_EQ(TVlxCoreSolver::FnScan(u"aa", u"aaaa"), 3);
    EXPECT_EQ(WideToUtf8(TVlxCoreSolver::FnRightStr(u"abcdef", 2)), "ef");
    EXPECT_EQ(WideToUtf8(solver.FnHexStr(255, 4)), "00FF");
    EXPECT_EQ(WideToUtf8(TVlxCoreSolver::FnNewGuid(false)), "{00000000-0000-0000-0000-000000000000}");
    TVlxVariant value;
    solver.FnRound(2.5, 0, value);
    // Rounding a real to 0 digits gives an integer variant, so the tag is checked before the field
    // that goes with it is read.
    EXPECT_EQ(value.Tag, vtInteger);
    EXPECT_EQ(value.Int, 2);
    TVlxVariant five;
    VlxVariant::SetInteger(five, false, 5);
    // Width 3, no decimals, and '0' as the filler: the 5 is padded on the left to 005.
    solver.FnStr(five, 3, 0, u'\0', u'0', u',', value);
    EXPECT_EQ(WideToUtf8(value.Text), "005");
    // Shows that none of the calls above left an error behind, so the 137 below can only come from
    // MakeDate.
    EXPECT_EQ(solver.ErrorState(), 0);

    // Errors stay with the solver until the caller takes them.
    solver.FnMakeDate(2009, 13, 1, true, value);
    EXPECT_TRUE(VlxVariant::IsNull(value));
    EXPECT_EQ(solver.ErrorState(), 137);
    EXPECT_EQ(WideToUtf8(solver.ErrorText), "2009-13-1");
    // The state is not cleared by the next call, so it is reset between cases; otherwise an old
    // error could be taken for a new one.
    solver.ResetErrorState();
    solver.FnIntervalBound(stamp, 0, 0, 0, value);
    EXPECT_EQ(solver.ErrorState(), 49);
    EXPECT_EQ(WideToUtf8(solver.ErrorText), "Interval");
    solver.ResetErrorState();
    // Without the make flag MakeDate answers today and checks nothing; the
    // time texts check only while executing.
    solver.FnMakeDate(2009, 13, 1, false, value);
    EXPECT_EQ(value.Tag, vtDate);
    EXPECT_EQ(value.Int, VlxDate::DateToDayNumber(VlxDate::Today()));
    // One millisecond more than a day holds, which is no valid time of day.
    const TVlxTimeStamp late = VlxDate::MakeTimeStamp(stamp.Date, VlxDate::MSecsPerDay + 1);
    // Both calls answer with an empty text. Only the error state tells them apart: 0 without the
    // execution flag, 49 with it.
    EXPECT_EQ(WideToUtf8(solver.FnTimeStr(late, 2, false)), "");
    EXPECT_EQ(solver.ErrorState(), 0);
    EXPECT_EQ(WideToUtf8(solver.FnTimeStr(late, 2, true)), "");
    EXPECT_EQ(solver.ErrorState(), 49);
    solver.ResetErrorState();

    // The current time stamp lies between two readings of the clock.
    const int64_t before = VlxDate::CurrentTime();
    const TVlxTimeStamp now = TVlxCoreSolver::FnCurrentTimeStamp();
    const int64_t after = VlxDate::CurrentTime();
    EXPECT_EQ(now.Date, VlxDate::Today());
    // If midnight falls between the readings, the later one is the smaller number and the range
    // says nothing, so the comparison is skipped.
    if (after >= before) {
        // The stamp counts milliseconds and the clock readings are 10000 times finer, so the stamp
        // is scaled up. One millisecond of slack on each side covers the digits lost in the stamp.
        EXPECT_GE(int64_t(now.Time) * 10000, before - 10000);
        EXPECT_LE(int64_t(now.Time) * 10000, after + 10000);
    }
}

TEST_F(Builtins, StrOfAnEnumColumnWritesTheItemName)
{
    // The columns come from a lambda called on the spot, because a vector of unique_ptr cannot be
    // filled from an initializer list.
    const int32_t t = AddTable("Shapes", [] {
        std::vector<std::unique_ptr<TVlxColumnDef>> columns;
        columns.push_back(EnumColumn("Kind", {"round", "square"}));
        return columns;
    }());
    TVlxVariant item;
    VlxVariant::SetInteger(item, false, 2);
    TVlxVariant value;
    // Items count from 1, so 2 is the second name, square. The arguments after the item are the
    // table's number and the column's number, 1 for Kind.
    EXPECT_TRUE(Solver().FnEnumStr(item, t, 1, value));
    EXPECT_EQ(WideToUtf8(value.Text), "square");
    // With two items, 3 lies past the end: the function reports this by returning false.
    VlxVariant::SetInteger(item, false, 3);
    EXPECT_FALSE(Solver().FnEnumStr(item, t, 1, value));
}

TEST_F(Builtins, EveryBuiltinCodeIsServedWhileTrying)
{
    // A call of every function of the value groups in trial mode: no code
    // is missing from the dispatch.  (Group 207 holds table and file
    // functions as well; its value functions are called above.)
    for (int32_t index = 1; index <= kResWordCount; ++index) {
        const TVlxResWord& word = VlxParse::ResWord(index);
        // Other groups are passed over, so a new value group has to be added here to be covered.
        if (word.Group != 200 && word.Group != 201 && word.Group != 202 && word.Group != 206
            && word.Group != 209)
            continue;
        // The code of a call starts with two bytes, the group and the number of the function. The
        // opening parenthesis is added at the call, and no arguments follow.
        std::string code;
        code += static_cast<char>(word.Group);
        code += static_cast<char>(word.Number);
        TVlxVariant value;
        uint16_t level = 0;
        int32_t position = 1;
        // The call is cut short, so it may well fail, and its result is ignored. What counts is
        // that the error is not -45, the one for a code the dispatch does not know.
        Solver().Evaluate(0, code + "(", level, value, emTrial, position);
        EXPECT_NE(Services.ErrorNumber(), -45) << word.Name;
        // Cleared for each word, so that an error left by one function is not held against the
        // next.
        Services.ClearError();
    }
}

} // namespace
