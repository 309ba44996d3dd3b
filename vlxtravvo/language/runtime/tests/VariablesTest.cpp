// The variable store: declarations and their limit, lookup through modules
// and frames, values, system variables, arrays, saved tables.
#include "VlxVariables.h"

#include <gtest/gtest.h>

#include "LanguageTestSupport.h"
#include "VlxBookmarkList.h"
#include "VlxExceptionClass.h"
#include "VlxFileNames.h"
#include "SysUnicode.h"
#include "VlxLanguageStartup.h"
#include "VlxMessages.h"
#include "VlxRamFile.h"
#include "VlxSorter.h"
#include "VlxStack.h"

namespace {

// Each test gets a fresh store. The member order matters: the sorter and the variables are built
// with the address of the stack, and the variables with that of the sorter too, so those must be
// constructed first and destroyed last.
class Variables : public ::testing::Test {
protected:
    TVlxStack stack;
    TVlxSorter sorter {&stack};
    TVlxVariables variables {&stack, &sorter};

    TVlxVariant Integer(int64_t value)
    {
        TVlxVariant v;
        VlxVariant::SetInteger(v, false, value);
        return v;
    }
    TVlxVariant Text(const std::u16string& text)
    {
        TVlxVariant v;
        VlxVariant::SetString(v, text, false);
        return v;
    }
    // The bounds are highest indices, not counts, so {3} declares the four elements 0 to 3. The
    // result is the new variable's index or a negative error code. The list must not hold more
    // bounds than the descriptor has room for, since std::copy does not check.
    int32_t Array(const std::string& name, uint16_t type, std::initializer_list<int32_t> bounds)
    {
        TVlxArrayDescriptor descriptor;
        std::copy(bounds.begin(), bounds.end(), descriptor.UpperBounds);
        descriptor.DimensionCount = static_cast<uint8_t>(bounds.size());
        return variables.CreateArray(name, false, descriptor, type);
    }
};

} // namespace

TEST_F(Variables, TheTableHolds8192AndReusesFreedSlots)
{
    // A new store already has "T-Eingabe" in slot 1, which is why the loop below starts at 2 and
    // can expect each new variable to land in slot i.
    EXPECT_EQ(variables.FindVariable("T-Eingabe"), 1);
    EXPECT_EQ(variables.GetType(1), vtString);
    int32_t last = 0;
    for (int32_t i = 2; i <= kMaxVariables; ++i) {
        last = variables.CreateSingle("v" + std::to_string(i), false, vtInteger);
        ASSERT_EQ(last, i);
    }
    // A failed creation returns the negated number of an engine message, so -53 belongs to message
    // 53.
    EXPECT_EQ(variables.CreateSingle("one-too-many", false, vtInteger), -53);
    EXPECT_EQ(FormatEngineMessage(53), "Too many variables");
    // Slot 100 is the only gap in a full table. The next creation must take it, and the one after
    // that must fail again.
    variables.FreeVariable(100);
    EXPECT_FALSE(variables.IsValidIndex(100));
    EXPECT_EQ(variables.CreateSingle("again", false, vtInteger), 100);
    EXPECT_EQ(variables.CreateSingle("full", false, vtInteger), -53);
}

TEST_F(Variables, ValuesAndTheirTypes)
{
    const int32_t count = variables.CreateSingle("Count", false, vtInteger);
    const int32_t price = variables.CreateSingle("Price", false, vtFloat);
    const int32_t name = variables.CreateSingle("Name", false, vtString);
    TVlxVariant value;
    // A variable that was never assigned reads as a zero of its declared type, not as an error.
    ASSERT_EQ(variables.GetValue(count, value), 0);
    EXPECT_EQ(value.Tag, vtInteger);
    EXPECT_EQ(value.Int, 0);

    EXPECT_EQ(variables.SetValue(count, Integer(42)), 0);
    variables.GetValue(count, value);
    EXPECT_EQ(value.Int, 42);
    // The declared type decides what is stored: the integer 3 turns into 3.0 in a float variable,
    // while text is refused by an integer variable with -44.
    EXPECT_EQ(variables.SetValue(price, Integer(3)), 0);
    variables.GetValue(price, value);
    EXPECT_EQ(value.Tag, vtFloat);
    EXPECT_EQ(value.Float, 3.0);
    EXPECT_EQ(variables.SetValue(count, Text(u"abc")), -44);
    EXPECT_EQ(variables.SetValue(name, Text(u"abc")), 0);
    // Assigning to an array as a whole and assigning to an index outside the table give the same
    // -56. Reading from such an index reports a positive 25 instead, so callers cannot test for
    // errors by sign alone.
    EXPECT_EQ(variables.SetValue(Array("A", vtInteger, {3}), Integer(1)), -56);
    EXPECT_EQ(variables.SetValue(9000, Integer(1)), -56);
    EXPECT_EQ(variables.GetValue(9000, value), 25);

    std::string n;
    uint16_t type = 0;
    ASSERT_TRUE(variables.GetNameAndType(name, n, type));
    EXPECT_EQ(n, "Name");
    EXPECT_EQ(type, vtString);
    EXPECT_EQ(variables.VariableKind(name), vkSingle);

    int32_t code = 0;
    // Starts as true so that the check below proves the call has cleared it. The buffer must have
    // room for TypedValueSize bytes.
    bool isNull = true;
    uint8_t buffer[VlxVariant::TypedValueSize] = {};
    ASSERT_EQ(variables.GetValueAsKey(count, code, buffer, isNull), 0);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(code, 1);
}

TEST_F(Variables, ModulesInScopeAndQualifiedNames)
{
    // Module names are matched without their extension and without regard to case: "first" is
    // found as "first.mod", and "second.mod" as "SECOND".
    const int32_t first = variables.AddModule("first");
    const int32_t second = variables.AddModule("second.mod");
    EXPECT_EQ(variables.FindModule("first.mod"), first);
    EXPECT_EQ(variables.FindModule("SECOND"), second);
    EXPECT_EQ(variables.FindModule("third"), 0);

    // The current module at the time of creation becomes the owner of the variable, so two modules
    // can each have their own "x".
    variables.SetCurrentModule(first);
    const int32_t inFirst = variables.CreateSingle("x", false, vtInteger);
    variables.SetCurrentModule(second);
    const int32_t inSecond = variables.CreateSingle("x", false, vtInteger);
    // The module added to the scope last is searched first. That makes "x" the one of the second
    // module here, and adding the first module again further down brings its "x" back to the
    // front.
    variables.AddModuleToScope(first);
    variables.AddModuleToScope(second);
    EXPECT_EQ(variables.FindVariable("x"), inSecond);
    EXPECT_EQ(variables.FindVariable("first.x"), inFirst);
    EXPECT_EQ(variables.FindVariable("second.mod.x"), 0); // the module part ends at the first "."
    EXPECT_EQ(variables.FindVariable("nomodule.x"), 0);
    EXPECT_EQ(variables.FindVariable("X"), 0); // names are compared exactly
    variables.AddModuleToScope(first);
    EXPECT_EQ(variables.FindVariable("x"), inFirst);

    // The restriction overrides the order of the scope: the first module was added last, yet the
    // "x" of the current module is found.
    variables.SetCurrentModule(second);
    variables.SetRestrictToCurrentModule(true);
    EXPECT_EQ(variables.FindVariable("x"), inSecond);
}

TEST_F(Variables, LocalsAreFrameRelative)
{
    const int32_t global = variables.CreateSingle("g", false, vtInteger);
    const int32_t procedure = variables.AddProcedure("Calc", 0);
    TVlxLocalDefinition a;
    a.Name = "a";
    a.Type = vtInteger;
    TVlxLocalDefinition list;
    list.Name = "list";
    list.Type = vtString;
    list.Kind = vkArray;
    // An upper bound of 4 gives the local array five elements, 0 to 4.
    list.Descriptor.UpperBounds[0] = 4;
    list.Descriptor.DimensionCount = 1;
    variables.DeclareLocal(procedure, a);
    variables.DeclareLocal(procedure, list);
    variables.DeclareLocal(procedure, a); // a second one of that name is ignored
    EXPECT_EQ(variables.GetProcedure(procedure)->Locals.size(), 2u);
    EXPECT_EQ(variables.FindProcedureByName("calc"), procedure);
    EXPECT_EQ(variables.ProcedureName(procedure), "Calc");

    // Both bases have to be read before BeginCall changes them, because LeaveFrame needs the old
    // values to restore the caller's frame.
    const uint16_t savedBase = variables.SavedFrameBase();
    const uint16_t frameBase = variables.FrameBase();
    variables.BeginCall(0);
    EXPECT_EQ(variables.SavedFrameBase(), global);
    // The locals are created directly above the highest index in use, in the order of their
    // declaration. With "g" in slot 2, "a" gets slot 3 and "list" slot 4, and the real index is
    // noted in the Indices of the definition.
    EXPECT_EQ(variables.InstantiateLocals(variables.GetProcedure(procedure)->Locals, true, false), 0);
    EXPECT_EQ(variables.GetProcedure(procedure)->Locals[0].Indices, std::vector<int32_t> {global + 1});
    // While the call is set up, the new locals are not visible yet.
    EXPECT_EQ(variables.FindVariable("a"), 0);
    // From here on a local's name yields its number within the frame, counted from 1 and marked
    // with kFrameRelative. ResolveIndex adds the frame base: with "g" in slot 2, local 1 becomes
    // slot 3. Globals still come back with their plain index.
    variables.EnterFrame();
    const int32_t found = variables.FindVariable("a");
    EXPECT_EQ(found, 1 | kFrameRelative);
    EXPECT_EQ(variables.ResolveIndex(found), global + 1);
    EXPECT_EQ(variables.LocalToFrameIndex(procedure, "list"), 2 | kFrameRelative);
    EXPECT_EQ(variables.VariableKind(variables.FindVariable("list")), vkArray);
    EXPECT_EQ(variables.FindVariable("g"), global);
    ASSERT_EQ(variables.SetValue(found, Integer(5)), 0);

    // Leaving drops the locals, so the highest index falls back to that of "g", and the saved
    // bases put the store back in the state without a frame.
    variables.LeaveFrame(0, savedBase, frameBase);
    EXPECT_EQ(variables.HighestIndex(), global);
    EXPECT_EQ(variables.FindVariable("a"), 0);
    EXPECT_EQ(variables.FrameBase(), kNoFrame);
}

TEST_F(Variables, SystemVariables)
{
    variables.CreateSystemVariables();
    const char* names[]
        = {"Fehler", "today", "now", "Line", "Page", "VLX-Path", "ToMargin", "SysBrowser", "DefInput"};
    // System variables are numbered above the ordinary table, from kMaxVariables + 1 on and in
    // this fixed order. The sv constants are offsets from kMaxVariables, so the order here must
    // agree with them.
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(variables.FindVariable(names[i]), kMaxVariables + 1 + i) << names[i];
    EXPECT_EQ(variables.SystemVariableCount(), 9);
    // Being created along with the system variables is not enough for IsSystem: "DefInput" is one
    // of the nine and still answers false.
    EXPECT_TRUE(variables.IsSystem(kMaxVariables + svError));
    EXPECT_FALSE(variables.IsSystem(kMaxVariables + svDefInput));
    EXPECT_EQ(variables.VariableKind(kMaxVariables + svToday), vkDefinition);

    TVlxVariant value;
    variables.GetValue(kMaxVariables + svProgramPath, value);
    EXPECT_EQ(value.Text, Utf8ToWide(ProgramDirectory()));
    EXPECT_EQ(value.Text.back(), u'/');
    variables.GetValue(kMaxVariables + svToMargin, value);
    EXPECT_EQ(value.Int, -2);
    variables.SetSystemInteger(svLine, 12);
    variables.GetValue(kMaxVariables + svLine, value);
    EXPECT_EQ(value.Int, 12);

    // A definition is evaluated on every read; assigning to it does nothing.
    int32_t evaluations = 0;
    std::string seen;
    // The callback stands in for the evaluator. It receives the stored code of the definition, not
    // the name of the variable, and the counter shows whether a result was kept from an earlier
    // read.
    variables.SetEvaluateCallback([&](const std::string& code, TVlxVariant& result) {
        ++evaluations;
        seen = code;
        VlxVariant::SetString(result, u"16.12.2024", false);
        return 0;
    });
    variables.GetValue(kMaxVariables + svToday, value);
    variables.GetValue(kMaxVariables + svToday, value);
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(seen, std::string("\xC8\x05(\xCF\x21)", 6));
    // The assignment reports success although it has no effect, so a caller cannot tell from the
    // result that the value was dropped.
    EXPECT_EQ(variables.SetValue(kMaxVariables + svToday, Integer(1)), 0);
    variables.GetValue(kMaxVariables + svToday, value);
    EXPECT_EQ(value.Text, u"16.12.2024");
    EXPECT_EQ(variables.SetDefinition(kMaxVariables + svNow, "x"), 0);
    EXPECT_EQ(variables.GetType(kMaxVariables + svNow), vtString);
}

TEST_F(Variables, TheErrorVariableHoldsAnExceptionObject)
{
    VlxLanguage::Initialize();
    TRecordingSolver solver(1);
    variables.CreateSystemVariables();
    // The system variables come first, since the error object takes a slot in their number range.
    // The variable's type is the class id of the exception class, and its value refers to an
    // object that the solver holds.
    const int32_t error = variables.AddErrorVariable(solver);
    EXPECT_EQ(error, kMaxVariables + svErrorObject);
    EXPECT_EQ(variables.FindVariable("Error"), error);
    EXPECT_EQ(variables.GetType(error), VlxExceptionClass::ClassId());
    TVlxVariant value;
    variables.GetValue(error, value);
    ASSERT_TRUE(solver.ObjectExists(static_cast<int32_t>(value.Ref)));
    EXPECT_EQ(solver.ObjectClassId(static_cast<int32_t>(value.Ref)), VlxExceptionClass::ClassId());

    // Freeing a variable that holds an object hands the object back.
    std::vector<uintptr_t> freed;
    // The notification receives only the reference number of the object that is given up. It is
    // set after "Error" was created, and so records the two releases that follow: the holder's and
    // that of "Error".
    variables.SetObjectNotification([&](uintptr_t reference) { freed.push_back(reference); });
    const int32_t holder = variables.CreateSingle("holder", false, vtObject);
    TVlxVariant object;
    VlxVariant::SetObject(object, vtObject, 5, false);
    ASSERT_EQ(variables.SetValue(holder, object), 0);
    variables.FreeVariable(holder);
    EXPECT_EQ(freed, std::vector<uintptr_t> {5});
    // The "Error" object goes back too when the system variables go.
    variables.Reset();
    EXPECT_EQ(freed.size(), 2u);
    // The callback refers to the local vector "freed", while the store belongs to the fixture and
    // outlives this function. Without this line the store would keep a callback with a dangling
    // reference.
    variables.SetObjectNotification(nullptr);
}

TEST_F(Variables, ArrayElementsAndBounds)
{
    // Upper bounds of 2 and 3 mean 3 * 4 = 12 elements.
    const int32_t index = Array("M", vtInteger, {2, 3});
    ASSERT_GT(index, 0);
    TVlxArrayVariable* array = variables.GetArray(index);
    EXPECT_EQ(variables.ElementCount(index), 12);
    EXPECT_EQ(variables.DimensionCount(index), 2);
    EXPECT_EQ(variables.UpperBound(index, 2), 3);
    // A dimension the array does not have gives 0, whereas a variable that is no array gives an
    // error code, as the last line of this test shows.
    EXPECT_EQ(variables.UpperBound(index, 11), 0);
    const int32_t at[] = {1, 2};
    // The last dimension varies fastest: {1, 2} is element 1 * 4 + 2 = 6, and at 8 bytes an
    // integer it starts at byte 48.
    EXPECT_EQ(array->Array().LinearIndex(at, 2), 6);
    EXPECT_EQ(array->ElementAddress(at, 2), 48);
    // The first index may be 0 to 2, so 3 is one too many. SetElement makes the same check and
    // returns its code without storing.
    const int32_t bad[] = {3, 0};
    EXPECT_EQ(array->CheckIndices(bad, 2), -81);
    EXPECT_EQ(array->SetElement(bad, 2, Integer(1)), -81);
    const int32_t negative[] = {0, -1};
    EXPECT_EQ(array->CheckIndices(negative, 2), -81);

    ASSERT_EQ(array->SetElement(at, 2, Integer(77)), 0);
    TVlxVariant value;
    ASSERT_EQ(array->GetElement(at, 2, value), 0);
    EXPECT_EQ(value.Int, 77);
    // The search returns the linear position, 6 for {1, 2}, and -1 when no element matches.
    EXPECT_EQ(variables.FindInIntArray(index, 77), 6);
    EXPECT_EQ(variables.FindInIntArray(index, 78), -1);
    TVlxVariant real;
    // An exact half shows the kind of rounding: 2.5 becomes 2 here, where std::lround would give
    // 3.
    VlxVariant::SetFloat(real, false, vtFloat, 2.5);
    ASSERT_EQ(array->SetElement(at, 2, real), 0); // rounded
    array->GetElement(at, 2, value);
    EXPECT_EQ(value.Int, 2);
    EXPECT_EQ(array->SetElement(at, 2, Text(u"x")), -44);
    EXPECT_EQ(variables.UpperBound(1, 1), -51);
}

TEST_F(Variables, ElementTypes)
{
    struct Case {
        uint16_t Type;
        TVlxVariant Value;
    };
    TVlxVariant time, date, stamp, object;
    VlxVariant::SetTime(time, VlxDate::MilliSecondsToTime(3600000));
    VlxVariant::SetDate(date, 733000);
    VlxVariant::SetTimeStamp(stamp, VlxDate::MakeTimeStamp(VlxDate::EncodeDate(2009, 1, 1), 1000));
    VlxVariant::SetObject(object, vtObject, 3, false);
    const Case cases[] = {{vtString, Text(u"\u00e4bc")},
                          {vtTime, time},
                          {vtDate, date},
                          {vtTimeStamp, stamp},
                          {vtObject, object}};
    for (const Case& c : cases) {
        const int32_t index = Array("E" + std::to_string(c.Type), c.Type, {4});
        TVlxArrayVariable* array = variables.GetArray(index);
        // Index 4 is the last element for an upper bound of 4, which puts the value at the very
        // end of the array's storage.
        const int32_t at[] = {4};
        ASSERT_EQ(array->SetElement(at, 1, c.Value), 0) << c.Type;
        TVlxVariant back;
        ASSERT_EQ(array->GetElement(at, 1, back), 0);
        EXPECT_EQ(back.Tag, c.Type);
        // The text form compares strings, dates and times; the reference below covers objects,
        // where the text alone might not tell two of them apart.
        EXPECT_EQ(VlxVariant::ToStr(back), VlxVariant::ToStr(c.Value)) << c.Type;
        EXPECT_EQ(back.Ref, c.Value.Ref);
    }
    // Type 10 keeps one bit for an element: 0 to 20 are 21 bits, rounded up to 3 bytes. The 5
    // stored below therefore reads back as 1.
    const int32_t bits = Array("B", 10, {20});
    TVlxArrayVariable* array = variables.GetArray(bits);
    const int32_t at[] = {13};
    ASSERT_EQ(array->SetElement(at, 1, Integer(5)), 0);
    TVlxVariant bit;
    array->GetElement(at, 1, bit);
    EXPECT_EQ(bit.Int, 1);
    EXPECT_EQ(variables.TotalSize(bits), 3);
    TVlxBookmarkList list;
    // For a bit array the bookmarks are the positions of the set bits, so the single bit at 13
    // becomes bookmark 13.
    variables.ArrayToBookmarks(bits, list);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Get(0), 13);
}

TEST_F(Variables, RedimKeepsTheStartAndFreesDroppedStrings)
{
    const int32_t index = Array("S", vtString, {9});
    TVlxArrayVariable* array = variables.GetArray(index);
    for (int32_t i = 0; i <= 9; ++i) {
        const int32_t at[] = {i};
        array->SetElement(at, 1, Text(u"text " + Utf8ToWide(std::to_string(i))));
    }
    const int32_t smaller = 3;
    ASSERT_EQ(variables.Redim(index, &smaller, 1), 0);
    EXPECT_EQ(variables.ElementCount(index), 4);
    EXPECT_EQ(variables.StringArrayToList(index),
              (std::vector<std::string> {"text 0", "text 1", "text 2", "text 3"}));
    // Growing again must show an empty element 5, not the "text 5" that was dropped when the array
    // shrank to four elements.
    const int32_t larger = 5;
    ASSERT_EQ(variables.Redim(index, &larger, 1), 0);
    EXPECT_EQ(variables.StringArrayToList(index)[5], "");
    EXPECT_EQ(variables.FindInStringArray(index, "text 2"), 2);

    // These bounds ask for 4097 * 1025 = 4199425 elements. The refusal must come before the array
    // is touched, so it still has its six elements afterwards.
    const int32_t tooLarge[] = {4096, 1024};
    EXPECT_EQ(variables.Redim(index, tooLarge, 2), -127);
    EXPECT_EQ(variables.ElementCount(index), 6);
    EXPECT_EQ(FormatEngineMessage(127), "Array to large (up to 16 MB allowed)");
    // The limit is inclusive. 2097152 as upper bound means 2097153 floats of 8 bytes, 8 bytes over
    // 16 MB; one less fills the 16777216 bytes exactly.
    EXPECT_EQ(Array("Huge", vtFloat, {2097152}), -127);
    EXPECT_GT(Array("Fits", vtFloat, {2097151}), 0);

    // A string longer than 255 characters keeps its first 255.
    const int32_t at[] = {0};
    array->SetElement(at, 1, Text(std::u16string(300, u'z')));
    EXPECT_EQ(variables.StringArrayToList(index)[0].size(), 255u);
}

TEST_F(Variables, SortingBookmarksAndRawCopies)
{
    const int32_t names = Array("N", vtString, {3});
    // Chosen so that plain character order would fail: it would put "Zeta" before "alpha" and the
    // umlaut last. The expected order ignores case and sorts the umlaut with "a".
    const char16_t* texts[] = {u"Zeta", u"alpha", u"\u00c4rger", u"beta"};
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t at[] = {i};
        variables.GetArray(names)->SetElement(at, 1, Text(texts[i]));
    }
    // The limit of 99 lies far beyond the four elements and is accepted. The resulting list holds
    // Latin-1 bytes, hence \xC4 for the umlaut.
    EXPECT_EQ(variables.SortArray(names, 99), 0);
    EXPECT_EQ(variables.StringArrayToList(names),
              (std::vector<std::string> {"alpha", "\xC4rger", "beta", "Zeta"}));
    // Sorting an integer array is refused, here with a positive 44.
    EXPECT_EQ(variables.SortArray(Array("I", vtInteger, {1}), 1), 44);

    // The array starts with two elements and is resized to fit the list, so it ends up with the
    // three values 5, 7 and 9, the last at index 2.
    const int32_t numbers = Array("R", vtInteger, {1});
    TVlxBookmarkList list;
    list.Add(5);
    list.Add(0);
    list.Add(7);
    list.Add(9);
    ASSERT_EQ(variables.ArrayFromBookmarks(numbers, list), 0);
    EXPECT_EQ(list.GetCount(), 3); // the 0 is a hole, not an entry
    EXPECT_EQ(variables.ElementCount(numbers), 3);
    EXPECT_EQ(variables.FindInIntArray(numbers, 9), 2);
    TVlxBookmarkList back;
    variables.ArrayToBookmarks(numbers, back);
    EXPECT_EQ(back.GetCount(), 3);

    // The smaller of array and buffer sets the length copied. Out of 24 bytes, 16 fit this buffer;
    // of the 40 bytes offered below, 24 are taken, so the 3 arrives and the 4 does not.
    int64_t raw[2] = {};
    EXPECT_EQ(variables.CopyArrayOut(numbers, raw, sizeof raw), 16);
    EXPECT_EQ(raw[0], 5);
    const int64_t replacement[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(variables.CopyArrayIn(numbers, replacement, sizeof replacement), 24);
    EXPECT_EQ(variables.FindInIntArray(numbers, 3), 2);
    EXPECT_EQ(variables.FindInIntArray(numbers, 4), -1);
    ASSERT_EQ(variables.ClearArray(numbers), 0);
    EXPECT_EQ(variables.FindInIntArray(numbers, 3), -1);
}

TEST_F(Variables, PushedTablesComeBack)
{
    const int32_t keep = variables.CreateSingle("keep", false, vtInteger);
    variables.SetValue(keep, Integer(3));
    // Gives the pushed table string data to carry as well as a plain value.
    Array("strings", vtString, {2});
    // Pushing leaves a store that is entirely empty, without even "T-Eingabe", so the next
    // variable gets slot 1.
    variables.PushTable();
    EXPECT_EQ(variables.HighestIndex(), 0);
    EXPECT_EQ(variables.FindVariable("keep"), 0);
    const int32_t temporary = variables.CreateSingle("temp", false, vtString);
    EXPECT_EQ(temporary, 1);
    // Popping throws away what was created in the meantime and restores the old indices. The stack
    // must be empty afterwards, or the pop would have left part of the saved table behind.
    variables.PopTable();
    EXPECT_EQ(variables.FindVariable("keep"), keep);
    EXPECT_EQ(variables.FindVariable("temp"), 0);
    TVlxVariant value;
    variables.GetValue(keep, value);
    EXPECT_EQ(value.Int, 3);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(Variables, ResetEmptiesEverything)
{
    variables.AddModule("m");
    variables.AddProcedure("p", 1);
    variables.CreateSingle("x", false, vtInteger);
    variables.CreateSystemVariables();
    // Unlike PushTable, Reset leaves the store as it was when new, with "T-Eingabe" in slot 1
    // again.
    variables.Reset();
    EXPECT_EQ(variables.FindVariable("x"), 0);
    EXPECT_EQ(variables.FindModule("m"), 0);
    EXPECT_EQ(variables.FindProcedureByName("p"), 0);
    EXPECT_EQ(variables.SystemVariableCount(), 0);
    EXPECT_EQ(variables.FindVariable("T-Eingabe"), 1);
}

TEST_F(Variables, SavedForm)
{
    TVlxSingleVariable number("n", vtInteger);
    // Too large for 32 bits, so that a value cut to four bytes would be noticed.
    VlxVariant::SetInteger(number.Value(), false, -12345678901);
    TVlxSingleVariable text("t", vtString);
    text.SetText(u"Gr\u00fc\u00dfe");
    TVlxDefVariable definition("d", 0);
    definition.SetDefinition("\x01\x02");
    // The writes below go to this buffer one after another, so it has to be there before the first
    // of them.
    RamBufferAllocate(1024);
    number.WriteDefinition();
    number.WriteValue();
    text.WriteValue();
    definition.WriteValue();
    ASSERT_EQ(RamIOResult, 0);
    const int32_t written = RamFile.Position;
    // The first five numbers are the definition, 40 bytes. Then come 8 for the integer, a 4-byte
    // length with 5 characters of one byte each, and a 4-byte length with the 2 bytes of the
    // definition's code: 63 in all.
    EXPECT_EQ(written, 4 + 1 + 2 + 1 + 32 + 8 + 4 + 5 + 4 + 2);

    // Skips the 40 bytes of the definition. The values carry no type of their own in these sizes,
    // so they must be read by variables of the same types and in the order they were written.
    RamFile.Position = 4 + 1 + 2 + 1 + 32;
    TVlxSingleVariable number2("n", vtInteger);
    TVlxSingleVariable text2("t", vtString);
    TVlxDefVariable definition2("d", 0);
    number2.ReadValue();
    text2.ReadValue();
    definition2.ReadValue();
    EXPECT_EQ(number2.Value().Int, -12345678901);
    EXPECT_EQ(text2.Value().Text, u"Gr\u00fc\u00dfe");
    EXPECT_EQ(definition2.Definition, "\x01\x02");
    RamFileFree(false);

    // An object reference cannot be saved, a text cannot be set on an integer variable, and an
    // unsuitable type is refused by the constructor itself.
    TVlxSingleVariable object("o", vtObject);
    EXPECT_THROW(object.WriteValue(), Exception);
    EXPECT_THROW(number.SetText(u"x"), Exception);
    EXPECT_THROW(TVlxSingleVariable("bad", 9), EkxPreconditionFailed);
    TVlxSingleVariable reference("r", vtObject);
    // A number given to an object variable is taken as a reference and rounded to the nearest
    // whole one, so 4.6 becomes 5.
    reference.SetFloat(4.6);
    EXPECT_EQ(reference.Value().Ref, 5u);
}
