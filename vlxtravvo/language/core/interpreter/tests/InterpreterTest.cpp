// The interpreter core: values of expressions in run and trial mode,
// variables and assignments, statements, nested evaluations, errors with
// positions in the text made from the code, and code it must survive.
#include <gtest/gtest.h>

#include <random>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxDate.h"
#include "VlxLanguageTypes.h"
#include "VlxVariables.h"

namespace {

// Runs expressions through the whole chain: the fixture compiles a text to code, the solver
// evaluates it, and Result turns the value or the error into a string to compare. Some tests skip
// the compiler and hand the solver bytes of their own. The outcome depends on the mode passed with
// a call and on the solver's RunFlag, StrictTypes and ErrorTrap, which keep their setting until
// changed, so tests that switch them on midway switch them off again before checking ordinary
// behaviour. Variables are created in the services first and found by name from the compiled text.
class Interpreter : public ::testing::Test, public TLanguageFixture {
protected:
    // Only the tag of the result counts here; the state that Evaluate returns is dropped.
    std::string TypeOf(const std::u16string& text)
    {
        TVlxVariant value;
        Evaluate(text, value, emRun);
        return Vlx02::EasyTypeToName(value.Tag);
    }

    // Returns the index under which ValueOf and the services address the variable; expressions use
    // the name.
    int32_t Variable(const char* name, uint16_t type)
    {
        return Services.Variables().CreateSingle(name, false, type);
    }

    // Reads the store without the solver, so neither the mode nor the flags can influence what is
    // seen.
    TVlxVariant ValueOf(int32_t index)
    {
        TVlxVariant value;
        Services.Variables().GetValue(index, value);
        return value;
    }
};

// Numbers added to a time are minutes and wrap at midnight: 23:50 is 1430, plus 20 is 1450, less
// 1440 leaves 0:10. A fraction added to a date rounds, so 1.6 moves it two days. "div" cuts toward
// zero and "mod" takes the sign of the left side: -3 * 2 + -1 = -7. A real operand of "div" is
// rounded first, so 7.5 div 2 is 8 div 2 = 4.
TEST_F(Interpreter, ValuesOfExpressions)
{
    // In the text rows the brackets hold a start, counted from 1, and a length: 'abcdef'[2, 3] is
    // "bcd". A start behind the end gives an empty text, not an error. Choice counts its branches
    // from 1, and a selector of 0 takes the last one.
    struct Case {
        const char16_t* Text;
        const char* Result;
    } cases[] = {
        {u"1 + 2 * 3", "7"},
        {u"(1 + 2) * 3", "9"},
        {u"-(2 - 5)", "3"},
        {u"7 / 2", "3.5"},
        {u"23:50 + 20", "0:10:00"},
        {u"00:10 - 20", "23:50:00"},
        {u"31.12.2008 - 01.12.2008", "30"},
        {u"31.12.2008 + 1.6", "2009-01-02"},
        {u"7 div 2", "3"},
        {u"-7 div 2", "-3"},
        {u"-7 mod 2", "-1"},
        {u"5 div 0", "error 178 Division by zero"},
        {u"5 / 0.0", "error 178 Division by zero"},
        {u"1440 as Time", "error 43 The value is outside the allowed range"},
        {u"'abc' + 1", "error 44 Type mismatch: Integer->String"},
        {u"7.5 div 2", "4"},
        {u"1.23456;2", "1.23"},
        {u"7;2", "7"},
        {u"'abcdef'[2, 3]", "bcd"},
        {u"'abc'[3]", "c"},
        {u"'abc'[5]", ""},
        {u"2 * 'abc'", "error 44 Type mismatch: String -> Integer"},
        {u"9223372036854775807 + 1", "error 43 The value is outside the allowed range"},
        {u"9223372036854775807 * 2", "error 43 The value is outside the allowed range"},
        {u"-9223372036854775807 - 2", "error 43 The value is outside the allowed range"},
        {u"'a' + 'b'", "ab"},
        {u"NULL + 1", "NULL"},
        {u"('12' as Integer) + 1", "13"},
        {u"'' as Integer", "NULL"},
        {u"- 'a'", "error 42 Operator not allowed for operand: - & String"},
        {u"Choice(0, 'a', 'b')", "b"},
        {u"Choice(1, 'a', 'b')", "a"},
        {u"Choice(2, 'a', 'b') + '!'", "b!"},
        {u"", "error 41 Expression not complete"},
        {u"1 +", "error 41 Expression not complete"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Result(c.Text), c.Result) << WideToUtf8(c.Text);
}

TEST_F(Interpreter, StrictTypingRefusesWhatLooseTypingConverts)
{
    Solver().StrictTypes = 1;
    EXPECT_EQ(Result(u"7.5 div 2"), "error 44 Type mismatch: Integer -> Real");
    // 2.0 would convert without loss, but under strict typing the type decides and not the value.
    EXPECT_EQ(Result(u"7 div 2.0"), "error 44 Type mismatch: Real -> Integer");
    Solver().StrictTypes = 0;
    EXPECT_EQ(Result(u"7 div 2.0"), "3");
}

// Evaluate returns 0 when the value is final, -1 as a warning that something was left undone, and
// a positive error number otherwise.
TEST_F(Interpreter, TrialModeComputesWhatHasNoSideEffects)
{
    // A constant expression: its value and no warning.
    TVlxVariant value;
    EXPECT_EQ(Evaluate(u"1 + 2", value, emTrial), 0);
    EXPECT_EQ(value.Int, 3);
    // Division by zero and overflow are no errors while trying.
    EXPECT_EQ(Evaluate(u"5 div 0", value, emTrial), 0);
    // The division is left out and the left operand stays as the value.
    EXPECT_EQ(value.Int, 5);
    // A conversion gives its type's zero value.
    EXPECT_EQ(Evaluate(u"'12' as Integer", value, emTrial), 0);
    // The tag is already that of the target type, although the text was not converted.
    EXPECT_EQ(value.Tag, vtInteger);
    EXPECT_EQ(value.Int, 0);
    // Assignments do not happen without the run flag (in mode 3 without a
    // warning, as filters run).
    const int32_t x = Variable("x", ltInteger);
    // The run flag, not the mode, decides whether x changes: the same call stores 5 once the flag
    // is set.
    EXPECT_EQ(Evaluate(u"x := 5", value, emRun), 0);
    EXPECT_EQ(ValueOf(x).Int, 0);
    Solver().RunFlag = 1;
    EXPECT_EQ(Evaluate(u"x := 5", value, emRun), 0);
    EXPECT_EQ(ValueOf(x).Int, 5);
    // Even with the run flag set, trial mode stores nothing and says so with the warning.
    EXPECT_EQ(Evaluate(u"x := 6", value, emTrial), -1);
    EXPECT_EQ(ValueOf(x).Int, 5);
}

TEST_F(Interpreter, AssignmentsWithLooseAndStrictTyping)
{
    Solver().RunFlag = 1;
    const int32_t x = Variable("x", ltInteger);
    EXPECT_EQ(Result(u"x := 'abc'"), "abc");
    EXPECT_EQ(Services.Variables().GetType(x), ltString) << "loose typing: the variable became a text";
    // A fresh Integer variable, because x has just become a text and would accept 'abc' under
    // strict typing too.
    const int32_t y = Variable("y", ltInteger);
    Solver().StrictTypes = 1;
    EXPECT_EQ(Result(u"y := 'abc'"), "error 44 Type mismatch: String->Integer");
    // A refused assignment leaves the type of the variable as it was.
    EXPECT_EQ(Services.Variables().GetType(y), ltInteger);
    EXPECT_EQ(Result(u"y := 2.5"), "error 44 Type mismatch: Real->Integer");
    // With the error trap the error goes to "Fehler" and the "Error" object,
    // and evaluation goes on.
    Solver().ErrorTrap = 1;
    // The expression yields its right side although the assignment was refused; the error can be
    // seen only in the variable and the object read below.
    EXPECT_EQ(Result(u"y := 'abc'"), "abc");
    TVlxVariant fehler;
    Services.Variables().GetValue(Services.Variables().FindVariable("Fehler"), fehler);
    EXPECT_EQ(fehler.Int, 44);
    EXPECT_EQ(Result(u"Error.Message"), "Type mismatch: String->Integer");
    EXPECT_EQ(Result(u"Error.Number"), "44");
    Solver().StrictTypes = 0;
    Solver().ErrorTrap = 0;
    // A constant cannot be assigned; a definition variable takes nothing.
    EXPECT_EQ(Result(u"$Fehler := 1"), "error 125 Cannot assign to constant");
    // The assignment is no error and yields its right side, but the next line shows that $today
    // still gives the current date.
    EXPECT_EQ(Result(u"$today := 1"), "1");
    EXPECT_EQ(Result(u"$today"), VlxDate::DateToStr(VlxDate::Today()));
}

// An array element is read and assigned with one index for each dimension; too few indexes and an
// index outside the bounds are separate errors.
TEST_F(Interpreter, ArrayElements)
{
    Solver().RunFlag = 1;
    TVlxArrayDescriptor descriptor;
    const int32_t bounds[] = {2, 3};
    ASSERT_EQ(TVlxArrayValue::MakeDescriptor(ltInteger, bounds, 2, descriptor), 0);
    const int32_t a = Services.Variables().CreateArray("a", false, descriptor, ltInteger);
    ASSERT_GT(a, 0);
    EXPECT_EQ(Result(u"a[1, 2] := 7"), "7");
    EXPECT_EQ(Result(u"a[1, 2] * 2"), "14");
    // The 7 stored above is not read in trial mode; "(not now)" marks the value as provisional.
    EXPECT_EQ(Result(u"a[1, 2]", emTrial), "9999 (not now)") << "the element type's default";
    EXPECT_EQ(Result(u"a[3, 0]"), "error 81 The value exceeds the allowed range");
    EXPECT_EQ(Result(u"a[1]"), "error 177 Not enough arguments given for procedure call");
    // Typing is loose here, yet the text is refused: unlike a single variable, an element cannot
    // change its type.
    EXPECT_EQ(Result(u"a[1, 2] := 'x'"), "error 44 Type mismatch: String -> Integer");
}

TEST_F(Interpreter, NLoopAndChoice)
{
    Solver().RunFlag = 1;
    const int32_t i = Variable("i", ltInteger);
    const int32_t n = Variable("n", ltInteger);
    (void)i;
    // The counter runs from 0 through the bound, so 3 means four rounds. Each adds 1 and 10, and 4
    // * 11 = 44. The value of the loop is its bound.
    EXPECT_EQ(Result(u"NLoop(i, 3, n := n + 1, n := n + 10)"), "3");
    EXPECT_EQ(ValueOf(n).Int, 44) << "four rounds of both expressions";
    // Had the body run even once, n would be 0 now.
    EXPECT_EQ(Result(u"NLoop(i, -1, n := 0)"), "-1");
    EXPECT_EQ(ValueOf(n).Int, 44) << "a negative bound runs nothing";
    // The first argument has to be a variable that can take the counter; a literal is refused.
    EXPECT_EQ(Result(u"NLoop(1, 3, n)"), "error 89 Variable expected");
    // Trial mode evaluates the expressions once and assigns nothing.
    EXPECT_EQ(Result(u"NLoop(i, 3, n := 99)", emTrial), "3 (not now)");
    EXPECT_EQ(ValueOf(n).Int, 44);
    // Choice in trial mode takes the widest type of its branches.
    EXPECT_EQ(TypeOf(u"Choice(1, 1, 2.5)"), "Integer");
    TVlxVariant value;
    Evaluate(u"Choice(1, 1, 2.5)", value, emTrial);
    EXPECT_EQ(value.Tag, vtFloat);
}

// With a comparison in the selector, true takes the first branch, and false takes the second of
// two. Without one, the number itself counts the branches from 1. Here n is 12, so "not n = 12" is
// false and gives 'twelve'.
TEST_F(Interpreter, AChoiceThatComparesSelectsByTheTruthOfItsCondition)
{
    const int32_t n = Variable("n", ltInteger);
    TVlxVariant twelve;
    VlxVariant::SetInteger(twelve, false, 12);
    Services.Variables().SetValue(n, twelve);
    EXPECT_EQ(Result(u"Choice(n > 10, 'big', 'small')"), "big");
    EXPECT_EQ(Result(u"Choice(n > 20, 'big', 'small')"), "small");
    EXPECT_EQ(Result(u"Choice(n > 10 and n < 20, 'in', 'mid', 'out')"), "in");
    EXPECT_EQ(Result(u"Choice(not n = 12, 'other', 'twelve')"), "twelve");
    EXPECT_EQ(Result(u"Choice(n in [1, 12], 'listed', 'not')"), "listed");
    EXPECT_EQ(Result(u"Choice((n - 10) * 2 > 3, 'yes', 'no')"), "yes");
    // A selector without a comparison is an integer, comparisons inside
    // brackets or arguments included.
    EXPECT_EQ(Result(u"Choice(n - 10, 'a', 'b', 'c')"), "b");
    // Sel gives 1 for the true comparison, and 1 + 1 selects the second branch. The comparison is
    // inside Sel's brackets, so it does not make the whole selector a condition.
    EXPECT_EQ(Result(u"Choice(Sel(n > 10) + 1, 'a', 'b', 'c')"), "b");
    std::string plain;
    std::string compared;
    ASSERT_EQ(Compile(u"Choice(n, 'a', 'b')", plain), 0);
    // The two texts differ only in the selector. That a selector is a condition is settled when
    // the text is compiled: its code then begins with bcSel, and the evaluation need not find out.
    ASSERT_EQ(Compile(u"Choice(n > 1, 'a', 'b')", compared), 0);
    // The argument code follows the tag, the count and three entries.
    EXPECT_EQ(static_cast<uint8_t>(compared[9]), VlxCode::bcSel) << Hex(compared);
    EXPECT_NE(static_cast<uint8_t>(plain[9]), VlxCode::bcSel) << Hex(plain);
}

// The rows build on each other and must keep their order. n becomes 5, then 5 * 2 + 1 = 11, and
// the loop adds 0 + 1 + 2 + 3 to reach 17. From that follow 17 div 10 = 1 for 'one', 17 / 4 =
// 4.25, shown with a comma by Str, and 17 / 3 rounded to 6.
TEST_F(Interpreter, StatementsWithTheirValuesAndTheTextOfTheirCode)
{
    // Statements run in run mode with the run flag: the value, and the text
    // that messages show for their code.
    Solver().RunFlag = 1;
    Variable("i", ltInteger);
    Variable("n", ltInteger);
    Variable("s", ltString);
    // Back is the text rebuilt from the code, which is not the source text: ":=" loses its blanks
    // and "div" becomes "Div".
    struct Case {
        const char16_t* Text;
        const char* Result;
        const char* Back;
    } cases[] = {
        {u"n := 5", "5", "n:=5"},
        {u"n := n * 2 + 1", "11", "n:=n * 2 + 1"},
        {u"s := 'ab' + Upper('c')", "abC", "s:='ab' + ('c')"},
        {u"NLoop(i, 3, n := n + i)", "3", "NLoop i, 3, n:=n + i"},
        {u"n", "17", "n"},
        {u"Choice(n div 10, 'one', 'two')", "one", "Choice n Div 10, 'one', 'two'"},
        {u"Str(n / 4, 1, 2)", "4,25", "Str (n / 4, 1, 2)"},
        {u"LeftStr(s, 2) + RightStr(s, 1)", "abC", "LeftStr (s, 2) + Rechts (s, 1)"},
        {u"MakeDate(2009, 2, 28) + 1", "2009-03-01", "MakeDate (2009, 2, 28) + 1"},
        {u"Round(n / 3, 0) as String", "6", "Round (n / 3, 0) as String"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Result(c.Text), c.Result) << WideToUtf8(c.Text);
        std::string code;
        // Compiled a second time but not run, so the assignments of a row take effect once.
        ASSERT_EQ(Compile(c.Text, code), 0) << WideToUtf8(c.Text);
        std::u16string text;
        int32_t position = 0;
        Coder().CodeToText(0, code, text, position, 0, 1);
        EXPECT_EQ(WideToUtf8(text), c.Back) << WideToUtf8(c.Text);
    }
}

// Sel gives 1 for true and 0 for anything else that raises no error, NULL included. A comma
// between its conditions means "and". An error inside ends the whole expression, so the "+ 1"
// after the incomplete range is never reached.
TEST_F(Interpreter, SelTurnsAConditionIntoAValue)
{
    const int32_t x = Variable("x", ltInteger);
    (void)x;
    struct Case {
        const char16_t* Text;
        const char* Result;
    } cases[] = {
        {u"Sel(1 = 1)", "1"},
        {u"Sel(1 = 2)", "0"},
        {u"Sel(x = 0, 'abc' like 'a*')", "1"},
        {u"Choice(Sel(x = 0), 'zero', 'other')", "zero"},
        {u"Choice(Sel(x = 1), 'one', 'other')", "other"},
        {u"Sel(NULL)", "0"},
        {u"Sel(1 from 2) + 1", "error 48 Logical operand missing"},
        {u"Sel('a' = 1)", "error 44 Type mismatch: String<->Integer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Result(c.Text), c.Result) << WideToUtf8(c.Text);
    // The condition's outcome is computed in every mode.
    EXPECT_EQ(Result(u"Sel(2 > 1)", emTrial), "1");
}

TEST_F(Interpreter, NestedEvaluationsLeaveTheOuterStateAlone)
{
    // A definition variable is evaluated inside the outer evaluation.
    const int32_t d = Services.Variables().CreateDefVariable("d", {});
    // A definition is stored as compiled code, not as text, and is evaluated whenever the variable
    // is read.
    std::string definition;
    ASSERT_EQ(Compile(u"2 * 21", definition), 0);
    Services.Variables().SetDefinition(d, definition);
    // 1 + 42 + 1: the operand after d shows that the outer evaluation goes on at its own position
    // once the inner one has ended.
    EXPECT_EQ(Result(u"1 + d + 1"), "44");
    EXPECT_EQ(Result(u"d div 0 + d"), "error 178 Division by zero");
    // An error inside the definition stops the outer evaluation.
    ASSERT_EQ(Compile(u"1 div 0", definition), 0);
    Services.Variables().SetDefinition(d, definition);
    EXPECT_EQ(Result(u"1 + d"), "error 178 Division by zero");
}

TEST_F(Interpreter, ErrorsAreReportedAtTheirPlaceInTheTextOfTheCode)
{
    Services.ClearError();
    TVlxVariant value;
    EXPECT_EQ(Evaluate(u"1 + 2 * (3 div 0)", value), 178);
    // The text is rebuilt from the code, hence "Div" where the source has "div".
    EXPECT_EQ(Services.SourceText(), "1 + 2 * (3 Div 0)");
    // The first 16 characters of that text end with the divisor 0, the operand that caused the
    // error.
    EXPECT_EQ(Services.SourcePosition(), 16);
    // Cleared so that the checks below cannot pass on the place left by the first error.
    Services.ClearError();
    Variable("x", ltInteger);
    EXPECT_EQ(Evaluate(u"x + ", value), 41);
    EXPECT_EQ(Services.SourceText(), "x + ");
    // The whole length of "x + ": the error lies at the end, where an operand is missing.
    EXPECT_EQ(Services.SourcePosition(), 4);
}

// Calls the solver's readers directly on code bytes. Positions count from 1, and a reader moves
// the position behind what it has read.
TEST_F(Interpreter, OperandReadersAndTheErrorVariable)
{
    const int32_t x = Variable("x", ltReal);
    TVlxVariant real;
    VlxVariant::SetFloat(real, false, vtFloat, 2.6);
    Services.Variables().SetValue(x, real);
    // ":" and a literal or a variable: the number plus 1; 0 without a colon.
    std::string code;
    ASSERT_EQ(Compile(u"1:20", code), 0);
    int32_t position = 1;
    EXPECT_EQ(Solver().ReadColonOperand(position, code), 0);
    code = Bytes("3A 44 14");
    // Hex 14 is 20, plus 1 is 21. The added 1 keeps ":0" apart from a missing colon, which returns
    // 0. The three bytes are used up, so the position is 4.
    EXPECT_EQ(Solver().ReadColonOperand(position, code), 21);
    EXPECT_EQ(position, 4);
    // A variable is coded as FF and its index in two bytes, low byte first. x holds 2.6, which
    // rounds to 3, and the added 1 makes 4.
    code = ":" + Bytes("FF") + std::string {char(x), char(x >> 8)};
    position = 1;
    EXPECT_EQ(Solver().ReadColonOperand(position, code), 4) << "a real variable rounds";
    int16_t error = 0;
    position = 1;
    code = Bytes("43 2C 01");
    // The number is stored low byte first: 2C 01 is hex 012C, which is 300.
    EXPECT_EQ(Solver().ReadIntegerOperand(code, position, error), 300);
    EXPECT_EQ(error, 0);
    code = Bytes("41");
    position = 1;
    Solver().ReadIntegerOperand(code, position, error);
    EXPECT_EQ(error, 41);
    // The error variable takes the session's last error with 9999.
    Services.SetError(37, std::string("x.dat"));
    // 9999 is not stored as a number itself: it asks for the session's last error, here the 37 set
    // just before, together with its text.
    Solver().SetErrorVariable(9999, "");
    EXPECT_EQ(Result(u"Error.Message"), "File not found or access denied: \"x.dat\"");
    EXPECT_EQ(Result(u"$Fehler"), "37");
    Solver().SetErrorVariable(0, "");
    EXPECT_EQ(Result(u"Error.Number"), "0");
    // Copying variables: under strict typing a different type is -44.
    const int32_t y = Variable("y", ltInteger);
    EXPECT_EQ(Solver().AssignVariableFromVariable(y, x), 0);
    // A new Integer variable, since y has already been assigned from the Real x under loose
    // typing.
    const int32_t z = Variable("z", ltInteger);
    Solver().StrictTypes = 1;
    EXPECT_EQ(Solver().AssignVariableFromVariable(z, x), -44);
    EXPECT_EQ(WideToAnsi(Solver().ErrorText), "Real->Integer");
    Solver().StrictTypes = 0;
}

// Feeds arbitrary bytes to both entry points. Any value or error is accepted; only an exception or
// a crash fails the test.
TEST_F(Interpreter, RandomCodeNeverCrashesNorRaises)
{
    // The seed is fixed and the generator's sequence is defined by the standard, so a failing
    // round comes back on every run.
    std::mt19937 random(1234);
    Variable("x", ltInteger);
    // With the run flag set, assignments that turn up in the random code are really carried out,
    // and what they leave in the variables carries over to later rounds.
    Solver().RunFlag = 1;
    const uint8_t interesting[]
        = {40,  41,  43,  44,  45,  58,  59,  63,  64,  65,  66,  67,  68,  69,  91,  93,  94,
           95,  96,  126, 127, 130, 138, 153, 154, 181, 182, 183, 184, 185, 186, 200, 202, 207,
           210, 211, 213, 215, 216, 219, 220, 223, 224, 231, 232, 251, 252, 253, 254, 255};
    for (int round = 0; round < 20000; ++round) {
        std::string code;
        const int length = static_cast<int>(random() % 24);
        // One byte in three is drawn from the full range and the others from the list above, which
        // makes code that gets past its first byte more frequent. The length runs from 0 to 23, so
        // empty code occurs too.
        for (int i = 0; i < length; ++i)
            code += static_cast<char>(random() % 3 == 0 ? random() % 256
                                                        : interesting[random() % sizeof interesting]);
        TVlxVariant value;
        uint16_t level = 0;
        int32_t position = 1;
        uint16_t state = 0;
        ASSERT_NO_THROW(
            state = Solver().Evaluate(0, code, level, value, static_cast<uint8_t>(random() % 4), position))
            << Hex(code);
        (void)state;
        // EvaluateCondition may write skip markers into its code, so it gets a copy and a failure
        // message still shows the bytes as generated.
        std::string condition = code;
        int16_t error = 0;
        ASSERT_NO_THROW(
            Solver().EvaluateCondition(0, condition, level, error, static_cast<uint8_t>(random() % 4)))
            << Hex(code);
    }
}

// Each open bracket nests the evaluation one level deeper. A limit on the depth has to end it with
// error 60 before the stack runs out.
TEST_F(Interpreter, DeepNestingStopsWithAnErrorNotAStackOverflow)
{
    // Nothing but opening brackets: error 60 comes before the missing operand at the end could be
    // noticed as error 41.
    std::string code(100000, '(');
    TVlxVariant value;
    uint16_t level = 0;
    int32_t position = 1;
    EXPECT_EQ(Solver().Evaluate(0, code, level, value, emRun, position), 60);
    // This time the brackets are balanced around a 1, so the expression is complete and the depth
    // alone is the reason for the refusal.
    std::u16string text(5000, u'(');
    text += u"1";
    text += std::u16string(5000, u')');
    std::string compiled;
    EXPECT_EQ(Compile(text, compiled), 0) << "the transcoder only counts brackets";
    // The evaluation above moved the position, and the new code has to be read from its first
    // byte.
    position = 1;
    EXPECT_EQ(Solver().Evaluate(0, compiled, level, value, emRun, position), 60);
}

} // namespace
