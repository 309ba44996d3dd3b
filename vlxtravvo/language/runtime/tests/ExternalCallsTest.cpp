// Outside functions: declarations, binding from the driver folder only, and
// calls with each kind of argument through a library built by the tests.
#include "VlxExternalCalls.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "LanguageTestSupport.h"
#include "UserStackBuilder.h"
#include "VlxMessages.h"

namespace {

// Each test declares functions, lays out a call on the user stack and calls by the number that the
// declaration returned. Entry 0 of the stack takes the result, entry 1 stays empty and the
// arguments start at entry 2. Begin starts a new layout before each further call. A declaration
// does not look at the library; a missing library or procedure shows up only when the function is
// called.
class ExternalCalls : public ::testing::Test {
protected:
    ExternalCalls() : folder_(TestLibraryFolder()) {}

    // Gives the function's number, counted from 1, or a negative code when the declaration is
    // refused.
    int32_t Declare(const std::string& name, const std::string& procedure, const std::string& parameters,
                    const std::string& result, const std::string& library = "vlxoutside.so")
    {
        return calls.DeclareFunction(name, library, procedure, parameters, result);
    }

    // Stands before calls so that the driver folder is set before calls is built and is reset only
    // after calls is destroyed.
    DriverFolderScope folder_;
    TExternalCalls calls;
    TUserStackBuilder stack;
};

} // namespace

TEST_F(ExternalCalls, IntegersRealsAndResults)
{
    const int32_t add = Declare("Add", "add", "A, B: Integer", "Integer");
    const int32_t half = Declare("Half", "half", "X: Real", "Real");
    ASSERT_EQ(add, 1);
    ASSERT_EQ(half, 2);

    stack.PushInt64(0);
    stack.PushEmpty();
    stack.PushInt64(40);
    stack.PushInt32(2);
    ASSERT_EQ(calls.Call(add, stack), 0);
    EXPECT_EQ(stack.Entry(0).Value.Integer, 42);
    EXPECT_EQ(stack.Entry(2).Flags, 0); // each argument keeps only its by-reference flag

    stack.Begin();
    // The result entry is pushed with the declared result's type: a real here, an integer for add.
    stack.PushReal(0);
    stack.PushEmpty();
    stack.PushReal(5.0);
    ASSERT_EQ(calls.Call(half, stack), 0);
    EXPECT_EQ(stack.Entry(0).Value.Real, 2.5);

    // A 32-bit result is sign-extended; an integer argument passes its low 32 bits.
    const int32_t negate = Declare("Negate", "negate", "V: Integer", "Integer");
    stack.Begin();
    stack.PushInt64(0);
    stack.PushEmpty();
    // The low 32 bits of 0x100000005 are 5, so the function returns -5. Without sign extension the
    // 64-bit result would read 4294967291.
    stack.PushInt64(0x100000005LL);
    ASSERT_EQ(calls.Call(negate, stack), 0);
    EXPECT_EQ(stack.Entry(0).Value.Integer, -5);

    int32_t number = 0;
    TMemberAttributes attributes;
    // Declared as "Half" and found as "HALF": names are compared without regard to case.
    ASSERT_TRUE(calls.FindFunction("HALF", number, attributes));
    EXPECT_EQ(number, half);
    EXPECT_EQ(attributes.ResultType(), 2);
    // The count leaves out the result, and the parameters start at position 1 of the signature.
    ASSERT_EQ(attributes.ParamCount(), 1);
    EXPECT_EQ(attributes.Signature[1].Name, "X");
    EXPECT_FALSE(calls.FindFunction("Missing", number, attributes));
    EXPECT_EQ(calls.Functions().GroupCode, 231);
}

TEST_F(ExternalCalls, StringBuffersAndReferences)
{
    const int32_t upcase = Declare("Upcase", "upcase", "VAR S: String", "");
    stack.PushEmpty(); // no result
    // Without a result entry 0 is still laid out, here with the string kind, so that the first
    // argument stays at entry 2.
    stack.Entry(0).Kind = uskString;
    stack.PushEmpty();
    stack.PushStringByReference(u"abcdefghij", 3);
    ASSERT_EQ(calls.Call(upcase, stack), 0);
    // Written beyond the text's own length: the buffer held 256 bytes.
    EXPECT_EQ(stack.EntryText(2), u"ABCDEFGHIJ-DONE-0123456789");

    const int32_t twice = Declare("Twice", "twice", "VAR N: Integer; VAR R: Real", "");
    stack.Begin();
    stack.PushEmpty();
    stack.Entry(0).Kind = uskString;
    stack.PushEmpty();
    stack.PushInt64(-21, 1, usfByReference);
    stack.PushReal(1.25, 2, usfByReference);
    ASSERT_EQ(calls.Call(twice, stack), 0);
    // What the library writes through a reference comes back in the argument's own entry: -21
    // becomes -42 and 1.25 becomes 2.5.
    EXPECT_EQ(stack.Entry(2).Value.Integer, -42);
    EXPECT_EQ(stack.Entry(3).Value.Real, 2.5);
    // The by-reference flag is 2 and outlives the call; the by-value argument of add ended with 0.
    EXPECT_EQ(stack.Entry(2).Flags, 2);

    // Integer, real and string arguments alternate, and each adds its own share to the sum of 325,
    // so an argument passed in the wrong place changes the result.
    const int32_t mixed = Declare("Mixed", "mixed", "A: Integer; B: Real; S: String; C: Integer", "Integer");
    stack.Begin();
    stack.PushInt64(0);
    stack.PushEmpty();
    stack.PushInt64(1);
    stack.PushReal(20.0);
    stack.PushString(u"\u00e4bc");
    stack.PushInt64(300);
    ASSERT_EQ(calls.Call(mixed, stack), 0);
    EXPECT_EQ(stack.Entry(0).Value.Integer, 1 + 20 + 4 + 300); // "äbc" is four bytes of UTF-8
    EXPECT_EQ(stack.EntryText(4), u"\u00e4bc");
}

TEST_F(ExternalCalls, FailuresAnswerTheirCodes)
{
    const int32_t fails = Declare("Fails", "fails", "X: Integer", "Integer");
    stack.PushInt64(0);
    stack.PushEmpty();
    stack.PushInt64(1);
    EXPECT_EQ(calls.Call(fails, stack), -1);

    // Too few arguments for the declaration.
    const int32_t add = Declare("Add", "add", "A, B: Integer", "Integer");
    stack.Begin();
    stack.PushInt64(0);
    stack.PushEmpty();
    stack.PushInt64(1);
    EXPECT_EQ(calls.Call(add, stack), -1);
    // No function has the number 99. That gives -2, as for a function that cannot be bound, while
    // -1 means that the call itself did not succeed.
    EXPECT_EQ(calls.Call(99, stack), -2);

    EXPECT_EQ(FormatEngineMessage(119, {"Fails"}), "External procedure not found: Fails");
    EXPECT_EQ(FormatEngineMessage(118, {"Fails"}),
              "The external procedure \"Fails\" has either thrown an exception or the dllproc declaration is "
              "incorrect");
}

TEST_F(ExternalCalls, ALibraryLackingAProcedureIsNeverBound)
{
    // The library has add but lacks upcase. Both declarations name it, and binding takes all of a
    // library's functions or none, so add cannot be called either.
    const int32_t add = Declare("PAdd", "add", "A, B: Integer", "Integer", "vlxpartial.so");
    Declare("PUpcase", "upcase", "VAR S: String", "", "vlxpartial.so");
    stack.PushInt64(0);
    stack.PushEmpty();
    stack.PushInt64(1);
    stack.PushInt64(2);
    EXPECT_EQ(calls.Call(add, stack), -2);
    // The second call gives the same answer: a failed binding leaves nothing half bound.
    EXPECT_EQ(calls.Call(add, stack), -2);
    EXPECT_FALSE(calls.BindLibrary(0));
    // The library itself was loaded, and is found again under its name.
    HMODULE first = calls.LoadDll("vlxpartial.so");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(calls.LoadDll("vlxpartial.so"), first);
}

TEST_F(ExternalCalls, OnlyPlainNamesFromTheDriverFolder)
{
    TempDir database;
    std::filesystem::copy_file(TestLibraryFolder() + "/vlxoutside.so", database / "planted.so");
    calls.SetBaseDirectory(database.Path());
    // The folder is kept with a closing backslash added.
    EXPECT_EQ(calls.BaseDirectory(), database.Path() + "\\");
    // A plain name that the driver folder lacks, then names with parent steps, a full path, a
    // subfolder or a drive.
    const std::string libraries[]
        = {"planted.so", "../vlxoutside.so", database / "planted.so", "sub/vlxoutside.so",
           "..",         "C:vlxoutside.so"};
    for (const std::string& library : libraries) {
        // A new object for each name keeps the number at 1 and rules out a library loaded in an
        // earlier round.
        TExternalCalls local;
        const int32_t number = local.DeclareFunction("Add", library, "add", "A, B: Integer", "Integer");
        ASSERT_EQ(number, 1) << library;
        TUserStackBuilder arguments;
        arguments.PushInt64(0);
        arguments.PushEmpty();
        arguments.PushInt64(1);
        arguments.PushInt64(2);
        EXPECT_EQ(local.Call(number, arguments), -2) << library;
        EXPECT_EQ(local.LoadDll(library), nullptr) << library;
    }
}

TEST_F(ExternalCalls, DeclarationChecks)
{
    EXPECT_EQ(Declare("Add", "add", "A, B: Integer", "Integer"), 1);
    // Differs from the first name only in case, so it counts as a duplicate, although its
    // parameters differ.
    EXPECT_EQ(Declare("add", "add", "A: Integer", "Integer"), -71);
    EXPECT_EQ(Declare("1x", "add", "", "Integer"), -45);
    // A date is refused as a parameter, and in the next line a string as a result, with the same
    // code.
    EXPECT_EQ(Declare("D", "add", "A: Date", "Integer"), -50);
    EXPECT_EQ(Declare("E", "add", "A: Integer", "String"), -50);
    // The closing semicolon calls for another parameter, and none follows.
    EXPECT_EQ(Declare("F", "add", "A: Integer;", "Integer"), -102);
    // Refused declarations leave no entry behind; only the first "Add" is counted.
    EXPECT_EQ(calls.Functions().Count(), 1);
    calls.UnloadAll();
    calls.Functions().Clear();
    EXPECT_EQ(calls.Functions().Count(), 0);
}
