// Language types, the class registry, members and member codes, the
// "Exception" class, the built-in attribute list, the interpreter's object
// list and the argument stack.
#include <gtest/gtest.h>

#include "EasyObjects.h"
#include "RecordingSolver.h"
#include "UserStackBuilder.h"
#include "VlxCoder.h"
#include "VlxCommon.h"
#include "VlxExceptionClass.h"
#include "VlxLanguageStartup.h"
#include "VlxLanguageTypes.h"
#include "VlxResWords.h"
#include "kxUtils.h"

namespace {

// Exercises the language's type tables, class registry, member lookup, interpreter object list and
// argument stack through their public calls. The registry outlives a single test, so the fixture
// notes the name of each class it registers and unregisters them in TearDown. Tests build members
// from declaration rows, register them under a class name and then query by class id, member
// number or member code. Object tests go one step further: a class creates an object, and the
// object puts its answer into a stack prepared by the caller. VlxLanguage::Initialize has to run
// before anything that needs the "Exception" class.
class TPlainClass : public TEasyObjectClass {
public:
    using TEasyObjectClass::TEasyObjectClass;
    TEasyObject* CreateObject(int16_t sessionNumber, int32_t classId) override
    {
        // The argument order turns round here: the factory receives the session first, the
        // object's constructor takes the class id first. Both are integers, so a swap would
        // compile unnoticed.
        return new TEasyObject(classId, sessionNumber);
    }
};

std::vector<TMemberAttributes> Members(std::initializer_list<TMemberDeclaration> rows)
{
    std::vector<TMemberAttributes> members;
    // A non-fatal check is needed because gtest's ASSERT macros return without a value and so do
    // not compile in a function with a result. After a failure the test goes on with whatever was
    // read.
    EXPECT_EQ(VlxMembers::ReadMemberDeclarations(rows.begin(), static_cast<int32_t>(rows.size()), members),
              0);
    return members;
}

// Registers classes for one test and removes them again.
class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override { VlxLanguage::Initialize(); }
    void TearDown() override
    {
        // Names whose registration was refused, or which the test has already unregistered, are in
        // the list too, so unregistering has to cope with an absent name.
        for (const std::string& name : registered_)
            Vlx02::UnregisterClass(name);
    }
    int32_t Register(const std::string& name, const std::string& parent,
                     std::vector<TMemberAttributes> members)
    {
        // The name is noted before the registration, so clean-up does not depend on its outcome.
        registered_.push_back(name);
        return Vlx02::RegisterClassIfNew(std::make_unique<TPlainClass>(name, parent, std::move(members)));
    }

    std::vector<std::string> registered_;
};

} // namespace

TEST(LanguageTypes, NamesAndDeclarationNames)
{
    EXPECT_EQ(Vlx02::EasyTypeToName(1), "Integer");
    EXPECT_EQ(Vlx02::EasyTypeToName(6), "DateTime");
    EXPECT_EQ(Vlx02::EasyTypeToName(255), "Nothing");
    // Type 10 has no name here although "Bit" is read as type 10 below; the two directions are not
    // mirror images.
    for (int32_t type : {0, 9, 10, 11, 254, 999, 5000})
        EXPECT_EQ(Vlx02::EasyTypeToName(type), "<Unknown type>") << type;
    EXPECT_EQ(Vlx02::TypeNameToType("NUMBER"), 2);
    EXPECT_EQ(Vlx02::TypeNameToType("number"), 2);
    EXPECT_EQ(Vlx02::TypeNameToType("Bit"), 10);
    EXPECT_EQ(Vlx02::TypeNameToType("oleobject"), 8);
    // Type 0 is the answer for a name that is not a type, and the empty name counts as one of
    // these.
    EXPECT_EQ(Vlx02::TypeNameToType("Variant"), 0);
    EXPECT_EQ(Vlx02::TypeNameToType(""), 0);
}

TEST(LanguageTypes, ColumnTypeMapping)
{
    // Each pair is a column type and the language type expected for it. Several column types share
    // one language type, and -1, no column type, gives 255, "Nothing".
    const int32_t columnToLanguage[][2] = {
        {0, 3},  {1, 3},  {2, 1},   {3, 2},  {4, 1},  {5, 1},  {6, 5},  {7, 3},  {8, 1},
        {9, 1},  {10, 1}, {11, 11}, {12, 0}, {13, 4}, {14, 1}, {15, 0}, {16, 1}, {17, 6},
        {18, 3}, {19, 3}, {20, 1},  {21, 3}, {22, 0}, {23, 0}, {24, 0}, {25, 1}, {-1, 255},
    };
    for (const auto& pair : columnToLanguage)
        EXPECT_EQ(Vlx02::ColumnTypeToEasyType(pair[0]), pair[1]) << pair[0];
    // The way back picks one column type per language type, and that choice survives the round
    // trip: 1 gives 20 and 20 gives 1, 3 gives 18 and 18 gives 3. Column type 2 also reads as 1
    // but comes back as 20. Types without a column give -1.
    const int32_t languageToColumn[][2] = {{1, 20}, {2, 3},  {3, 18}, {4, 13},  {5, 6},    {6, 17},
                                           {0, -1}, {7, -1}, {8, -1}, {10, -1}, {255, -1}, {1000, -1}};
    for (const auto& pair : languageToColumn)
        EXPECT_EQ(Vlx02::EasyTypeToColumnType(pair[0]), pair[1]) << pair[0];
}

TEST(LanguageTypes, ClassIds)
{
    // Class id 32 and language type 7 are the one pair here that needs translating; ids such as
    // 1003 serve as both, and no registered class is needed for that.
    EXPECT_EQ(Vlx02::ClassIdToEasyType(32), 7);
    EXPECT_EQ(Vlx02::ClassIdToEasyType(1003), 1003);
    // 7 is a language type and no class id, so mixing up the two number ranges raises an exception
    // instead of giving a wrong type.
    EXPECT_THROW(Vlx02::ClassIdToEasyType(7), EkxPreconditionFailed);
    EXPECT_EQ(Vlx02::EasyTypeToClassId(7), 32);
    EXPECT_EQ(Vlx02::EasyTypeToClassId(1003), 1003);
    EXPECT_EQ(Vlx02::EasyTypeToClassId(3), 0);
}

TEST_F(ObjectModel, ExceptionClassIsRegisteredOnce)
{
    const int32_t id = VlxExceptionClass::ClassId();
    ASSERT_GE(id, 1000);
    // SetUp has already initialized the language once; this second call must neither add another
    // "Exception" class nor change its id.
    VlxLanguage::Initialize();
    int32_t named = 0;
    for (int32_t i = 1000; i < 1000 + EasyObjectClasses().Count(); ++i) {
        // GetClass gives a null pointer for a slot whose class was unregistered, hence the test
        // before the name is read.
        if (auto* cls = EasyObjectClasses().GetClass(i); cls && cls->Name() == "Exception")
            ++named;
    }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(VlxExceptionClass::ClassId(), id);
    EXPECT_EQ(Vlx02::TypeNameToType("EXCEPTION"), id);
    EXPECT_EQ(Vlx02::EasyTypeToName(id), "Exception");

    const char* names[][2] = {{"Number", "Nummer"}, {"Description", "Beschreibung"}, {"Message", "Meldung"}};
    for (int32_t member = 1; member <= 3; ++member) {
        TMemberAttributes attributes;
        ASSERT_TRUE(EasyObjectClasses().GetMemberAttributes(id, member, attributes));
        EXPECT_EQ(attributes.Name, names[member - 1][0]);
        EXPECT_EQ(attributes.AltName, names[member - 1][1]);
        EXPECT_EQ(attributes.KindFlag, 0);
        EXPECT_EQ(attributes.ParamCount(), 0);
        // The lookup uses the alternate name and must lead to the same member number as the
        // declaration.
        EXPECT_EQ(TVlxCoder::FindMember(id, names[member - 1][1]), member);
    }
    TMemberAttributes attributes;
    EasyObjectClasses().GetMemberAttributes(id, 1, attributes);
    EXPECT_EQ(attributes.ResultType(), 1);
    EasyObjectClasses().GetMemberAttributes(id, 3, attributes);
    EXPECT_EQ(attributes.ResultType(), 3);
}

TEST_F(ObjectModel, UnregisteredSlotsAreReused)
{
    const int32_t first = Register("SlotA", "", {});
    const int32_t second = Register("SlotB", "", {});
    ASSERT_GT(first, 0);
    // Adjacent ids need two adjacent free slots, so this also relies on earlier tests having
    // removed their classes.
    EXPECT_EQ(second, first + 1);
    // Class names are compared without regard to case, and 0 means that nothing was registered.
    EXPECT_EQ(Register("sloTA", "", {}), 0); // a class of that name exists
    Vlx02::UnregisterClass("SlotA");
    EXPECT_EQ(EasyObjectClasses().GetClass(first), nullptr);
    EXPECT_EQ(EasyObjectClasses().FindByName("SlotA"), 0);
    // The freed id goes to the next new class, so an id kept beyond UnregisterClass may later
    // denote a different class.
    EXPECT_EQ(Register("SlotC", "", {}), first);
}

TEST_F(ObjectModel, MembersOverTheClassAndItsAncestors)
{
    // The sixth value of a row ends up in KindFlag: 1 for "Move", 0 for "Area". The name and its
    // alternate are both valid for lookup.
    const int32_t base = Register("ShapeBase", "",
                                  Members({{1, "Area", "Flaeche", "", 0, 0, "Real", ""},
                                           {2, "Move", "Bewegen", "DX, DY: Integer", 0, 1, "", ""}}));
    const int32_t derived = Register("Circle", "ShapeBase",
                                     Members({{1, "Radius", "Radius", "", 0, 0, "Real", ""},
                                              {2, "Area", "Flaeche", "", 0, 0, "Integer", ""}}));
    ASSERT_GT(base, 0);
    ASSERT_GT(derived, 0);
    EXPECT_EQ(TVlxCoder::GetParentClassId(derived), base);
    EXPECT_EQ(TVlxCoder::GetParentClassId(base), 0);
    EXPECT_EQ(TVlxCoder::FindMember(derived, "radius"), 1);
    // The class's own member hides the ancestor's member of the same name.
    EXPECT_EQ(TVlxCoder::FindMember(derived, "Area"), 2);
    // Member numbers run through the class's own members first and then go on with the ancestor's:
    // "Circle" has 2, and "Move" is number 2 in "ShapeBase", so it becomes 2 + 2 = 4. Adding a
    // member to a derived class therefore shifts the inherited numbers.
    EXPECT_EQ(TVlxCoder::FindMember(derived, "Bewegen"), 4);
    EXPECT_EQ(TVlxCoder::FindMember(derived, "Nothing"), 0);
    EXPECT_TRUE(TVlxCoder::HasMember(derived, 4));
    // Two own and two inherited members make 4 the highest number.
    EXPECT_FALSE(TVlxCoder::HasMember(derived, 5));
    TMemberAttributes move;
    ASSERT_TRUE(EasyObjectClasses().GetMemberAttributes(derived, 4, move));
    EXPECT_EQ(move.Name, "Move");
    EXPECT_EQ(move.KindFlag, 1);
    ASSERT_EQ(move.ParamCount(), 2);
    // Parameters count from 1 in Signature, so index 2 is the second one. In "DX, DY: Integer" the
    // type also reaches names that share one declaration.
    EXPECT_EQ(move.Signature[2].Name, "DY");
    EXPECT_EQ(move.Signature[2].Type, 1);

    EXPECT_TRUE(TVlxCoder::IsDescendant(derived, base));
    EXPECT_FALSE(TVlxCoder::IsDescendant(base, derived));
    // Descent is strict: a class does not descend from itself.
    EXPECT_FALSE(TVlxCoder::IsDescendant(derived, derived));
    // Class 32 counts as an ancestor even though "ShapeBase" names no parent.
    EXPECT_TRUE(TVlxCoder::IsDescendant(derived, 32));
    EXPECT_FALSE(TVlxCoder::IsDescendant(32, base));
    EXPECT_TRUE(TVlxCoder::IsKnownClass(32));
    EXPECT_TRUE(TVlxCoder::IsKnownClass(derived));
    EXPECT_FALSE(TVlxCoder::IsKnownClass(7));
}

TEST_F(ObjectModel, ParentChainsInACircleEnd)
{
    // "LoopB" does not exist yet when "LoopA" names it as parent. The parent is looked up by name
    // when needed, not fixed at registration, which is what makes a circle possible.
    const int32_t a = Register("LoopA", "LoopB", Members({{1, "One", "Eins", "", 0, 0, "Integer", ""}}));
    const int32_t b = Register("LoopB", "LoopA", Members({{1, "Two", "Zwei", "", 0, 0, "Integer", ""}}));
    // "LoopA" has one member, so member 1 of its parent gets number 1 + 1 = 2.
    EXPECT_EQ(TVlxCoder::FindMember(a, "Two"), 2);
    // A name found nowhere forces the search through the whole chain; without a stop for circles
    // it would not return.
    EXPECT_EQ(TVlxCoder::FindMember(a, "Three"), 0);
    // Following the parents leads back to the start, yet a class still does not count as its own
    // descendant.
    EXPECT_FALSE(TVlxCoder::IsDescendant(a, a));
    EXPECT_TRUE(TVlxCoder::IsDescendant(a, b));
}

TEST_F(ObjectModel, MemberCodesAndGlobalClasses)
{
    // One integer carries class and member: 222 has to come apart into 1002 and 3 again.
    EXPECT_EQ(TVlxCoder::MemberCode(1002, 3), 222);
    EXPECT_EQ(TVlxCoder::MemberCodeClass(222), 1002);
    EXPECT_EQ(TVlxCoder::MemberCodeNumber(222), 3);

    // The leading colon in the name distinguishes a global class, whose members can be found
    // without naming the class.
    const int32_t global = Register(
        ":Host", "",
        Members({{1, "Beep", "Piep", "", 0, 1, "", ""}, {2, "Version", "Version", "", 0, 0, "Integer", ""}}));
    ASSERT_GT(global, 0);
    EXPECT_EQ(TVlxCoder::FindGlobalMember("version"), TVlxCoder::MemberCode(global, 2));
    EXPECT_EQ(TVlxCoder::FindGlobalMember("Piep"), TVlxCoder::MemberCode(global, 1));
    EXPECT_EQ(TVlxCoder::FindGlobalMember("Nummer"), -1); // "Exception" is not global
    EXPECT_TRUE(TVlxCoder::IsValidMemberCode(TVlxCoder::MemberCode(global, 2)));
    EXPECT_FALSE(TVlxCoder::IsValidMemberCode(TVlxCoder::MemberCode(global, 3)));
    // The member exists, but a member code is valid here only for a global class. InvokeMember
    // still accepts such a code, as the object list test shows.
    EXPECT_FALSE(TVlxCoder::IsValidMemberCode(TVlxCoder::MemberCode(VlxExceptionClass::ClassId(), 1)));
}

TEST_F(ObjectModel, AggregateClasses)
{
    // An accepted aggregate class has "Reset" with kind 1 and "Calculate" with kind 0 and a plain
    // result type. The classes below are turned down with 0, the same answer as for a name that is
    // not registered.
    Register("GoodAgg", "",
             Members({{1, "Reset", "Reset", "", 0, 1, "", ""},
                      {2, "Calculate", "Calculate", "X: Real", 0, 0, "Real", ""}}));
    Register("MethodAgg", "",
             Members({{1, "Reset", "Reset", "", 0, 1, "", ""},
                      {2, "Calculate", "Calculate", "", 0, 1, "Real", ""}}));
    Register("ObjectAgg", "",
             Members({{1, "Reset", "Reset", "", 0, 1, "", ""},
                      {2, "Calculate", "Calculate", "", 0, 0, "Object", ""}}));
    Register("NoReset", "", Members({{1, "Calculate", "Calculate", "", 0, 0, "Real", ""}}));
    EXPECT_GT(TVlxCoder::FindAggregateClass("GoodAgg"), 0);
    EXPECT_EQ(TVlxCoder::FindAggregateClass("MethodAgg"), 0);
    EXPECT_EQ(TVlxCoder::FindAggregateClass("ObjectAgg"), 0);
    EXPECT_EQ(TVlxCoder::FindAggregateClass("NoReset"), 0);
    EXPECT_EQ(TVlxCoder::FindAggregateClass("Missing"), 0);
}

TEST_F(ObjectModel, DeclarationTableErrors)
{
    std::vector<TMemberAttributes> members;
    const TMemberDeclaration badResult[] = {{1, "Get", "Get", "", 0, 0, "Whatever", ""}};
    // An unknown result type is reported as a negative return value, not as an exception.
    EXPECT_EQ(VlxMembers::ReadMemberDeclarations(badResult, 1, members), -50);
    // The semicolon after the last parameter is what makes this list invalid.
    const TMemberDeclaration badParams[] = {{1, "Get", "Get", "X: Real;", 0, 0, "Real", ""}};
    EXPECT_EQ(VlxMembers::ReadMemberDeclarations(badParams, 1, members), -102);
    const TMemberDeclaration badName[] = {{1, "9Get", "Get", "", 0, 0, "Real", ""}};
    // A malformed member name takes the other error path: it is thrown as EVlxEngine with the
    // positive code 45. FAIL is reached only if nothing is thrown.
    try {
        VlxMembers::ReadMemberDeclarations(badName, 1, members);
        FAIL();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 45);
        EXPECT_EQ(e.Description(), u"The token \"9Get\" is not allowed here");
    }
}

TEST(BuiltinAttributes, OneRecordPerFunctionWithAKnownResultType)
{
    VlxLanguage::Initialize();
    int32_t functions = 0;
    // Reserved words are numbered from 1, so the last index is kResWordCount itself.
    for (int32_t i = 1; i <= kResWordCount; ++i) {
        const TVlxResWord& word = VlxParse::ResWord(i);
        // The expected number is worked out from the word table by the same two conditions, so a
        // new function word needs no change here.
        if (word.Kind == rwFunction && Vlx02::TypeNameToType(word.ResultType) != 0)
            ++functions;
    }
    const auto& list = VlxMembers::BuiltinAttributes();
    EXPECT_EQ(static_cast<int32_t>(list.size()), functions);
    // "Choice" and "Wert" answer "Variant", "Sel" and "TestKeys" nothing.
    for (const TMemberAttributes& attributes : list) {
        EXPECT_NE(attributes.Name, "Choice");
        EXPECT_NE(attributes.Name, "Wert");
        EXPECT_NE(attributes.Name, "Sel");
        EXPECT_NE(attributes.Name, "TestKeys");
    }

    TMemberAttributes interval;
    ASSERT_TRUE(TVlxCoder::GetBuiltinAttributes(200, 14, interval));
    EXPECT_EQ(interval.Name, "IntervalBound");
    EXPECT_EQ(interval.ResultType(), 6);
    // The override of 2 stands beside the signature and does not replace it: ParamCount() still
    // answers all 4 declared parameters.
    EXPECT_EQ(interval.ParamCountOverride, 2);
    ASSERT_EQ(interval.ParamCount(), 4);
    EXPECT_EQ(interval.Signature[2].Name, "Interval");
    EXPECT_EQ(interval.Signature[2].Type, 1);
    EXPECT_EQ(interval.Signature[4].Type, 6);

    TMemberAttributes none;
    EXPECT_FALSE(TVlxCoder::GetBuiltinAttributes(203, 7, none)); // "ReadRec" is a procedure
    // When the lookup fails, the caller's record stays empty.
    EXPECT_TRUE(none.Name.empty());
}

TEST(ExceptionObjects, MembersAnswerNumberDescriptionAndMessage)
{
    VlxLanguage::Initialize();
    TErrorEasyObject error(VlxExceptionClass::ClassId(), 1);
    error.SetError(25, u"D");
    TUserStackBuilder stack;
    // Entry 0 is the place for the answer and entry 1 holds the object's handle. Invoke overwrites
    // entry 0 whatever its previous type, so one prepared stack serves several calls.
    ASSERT_EQ(stack.PushString(u""), 0);
    ASSERT_EQ(stack.PushInt64(1), 0);
    EXPECT_EQ(error.Invoke(exmNumber, stack, true, false), 0);
    EXPECT_EQ(stack.Entry(0).Value.Integer, 25);
    error.Invoke(exmDescription, stack, true, false);
    EXPECT_EQ(stack.EntryText(0), u"D");
    error.Invoke(exmMessage, stack, true, false);
    // Message 25 has a place for the description, which appears in quotes; message 19 below has
    // none and ignores it.
    EXPECT_EQ(stack.EntryText(0), u"Syntax error in expression \"D\"");
    error.SetError(19, u"ignored");
    EXPECT_EQ(error.MessageText(), u"Record not found");
    // Numbers without a message text give an empty string, even with a description set.
    for (int32_t number : {200, 0, -3, 15}) {
        error.SetError(number, u"D");
        error.Invoke(exmMessage, stack, true, false);
        EXPECT_EQ(stack.EntryText(0), u"") << number;
    }
    error.Clear();
    EXPECT_EQ(error.ErrorNumber, 0);
    EXPECT_TRUE(error.Description.empty());
}

TEST_F(ObjectModel, InterpreterObjectList)
{
    const int32_t global = Register(":Tools", "", Members({{1, "Ping", "Ping", "", 0, 0, "Integer", ""}}));
    TRecordingSolver solver(3);
    solver.CreateGlobalObjects();
    // The repeated call must not create a second object for the same class, so the count stays at
    // 1.
    solver.CreateGlobalObjects();
    ASSERT_EQ(solver.ObjectCount(), 1);
    EXPECT_EQ(solver.ObjectClassId(1), global);
    EXPECT_EQ(solver.ClassObjectHandle(TVlxCoder::MemberCode(global, 1)), 1);

    const int32_t exception = VlxExceptionClass::ClassId();
    const int32_t handle = solver.CreateObject(exception);
    EXPECT_EQ(handle, 2);
    EXPECT_TRUE(solver.ObjectExists(handle));
    EXPECT_EQ(solver.GetObject(handle)->Handle, 2);
    EXPECT_EQ(solver.GetObject(handle)->SessionNumber, 3);
    // Neither id belongs to a registered class; 0 means no object, as handles start at 1.
    EXPECT_EQ(solver.CreateObject(999), 0);
    EXPECT_EQ(solver.CreateObject(exception + 500), 0);

    // The cast holds because objects of the "Exception" class are TErrorEasyObject instances.
    static_cast<TErrorEasyObject*>(solver.GetObject(handle))->SetError(44, u"String->Integer");
    TUserStackBuilder stack;
    stack.PushString(u"");
    stack.PushInt64(handle);
    EXPECT_EQ(solver.InvokeObject(handle, exmMessage, true, stack), 0);
    EXPECT_EQ(stack.EntryText(0), u"Type mismatch: String->Integer");
    // An unknown handle gives 133, and so does a member code whose class is not registered.
    EXPECT_EQ(solver.InvokeObject(77, exmMessage, true, stack), 133);
    // Member 109 of a code stands for member 0, the description.
    EXPECT_EQ(solver.InvokeMember(TVlxCoder::MemberCode(global, 110), stack, true), 0);
    // InvokeMember finds the object through the class in the code and writes its handle into entry
    // 1. The handle 2 pushed earlier is replaced by 1, and the next call puts 2 back.
    EXPECT_EQ(stack.Entry(1).Value.Integer, 1);
    EXPECT_EQ(solver.InvokeMember(TVlxCoder::MemberCode(exception, 1), stack, true), 0);
    EXPECT_EQ(stack.Entry(0).Value.Integer, 44);
    EXPECT_EQ(stack.Entry(1).Value.Integer, handle);
    EXPECT_EQ(solver.InvokeMember(TVlxCoder::MemberCode(exception + 500, 1), stack, true), 133);
    EXPECT_EQ(solver.ObjectDescription(handle), "");

    solver.FreeObject(handle);
    EXPECT_FALSE(solver.ObjectExists(handle));
    EXPECT_EQ(solver.ObjectClassId(handle), 0);
    // Handle 2 is free again but the new object gets 3, so a stale handle does not lead to it at
    // once.
    EXPECT_EQ(solver.CreateObject(exception), 3); // appended while the list is short
}

TEST(ArgumentStack, PushesPopsAndLimits)
{
    TUserStackBuilder stack;
    const double reals[] = {1.5, 2.5};
    const int64_t integers[] = {7, 8, 9};
    ASSERT_EQ(stack.PushReal(0.25), 0);
    // The value -4 keeps its 32-bit kind on the stack; popping it as a variant later widens it to
    // vtInteger.
    ASSERT_EQ(stack.PushInt32(-4, 1, usfByReference), 0);
    ASSERT_EQ(stack.PushRealArray(reals, 2), 0);
    ASSERT_EQ(stack.PushInt64Array(integers, 3, 1), 0);
    ASSERT_EQ(stack.PushStringByReference(u"abc", 3), 0);
    EXPECT_EQ(stack.Entry(1).Kind, uskInt32);
    EXPECT_EQ(stack.Entry(1).Flags, usfByReference);
    EXPECT_EQ(stack.Entry(2).Flags, usfArray);
    EXPECT_EQ(stack.ArrayCount(3), 3);

    // The by-reference string leaves room for a longer answer.
    auto* buffer = static_cast<char16_t*>(stack.Entry(4).Value.Pointer);
    const std::u16string longer(1000, u'x');
    // The copy writes 1000 characters and no terminating zero, over a buffer made for "abc"; the
    // pop must answer exactly these 1000.
    std::copy(longer.begin(), longer.end(), buffer);
    TVlxVariant value;
    uint16_t tag = 0;
    stack.PopTaggedVariant(value, tag);
    EXPECT_EQ(value.Tag, vtString);
    EXPECT_EQ(value.Text, longer);
    EXPECT_EQ(tag, 3);

    int64_t outIntegers[2] = {};
    // The result is the number of elements on the stack, 3, while only the 2 that fit are copied.
    // A caller can tell from it that its buffer was too short.
    EXPECT_EQ(stack.PopInt64Array(outIntegers, 2), 3);
    EXPECT_EQ(outIntegers[1], 8);
    double outReals[2] = {};
    EXPECT_EQ(stack.PopRealArray(outReals, 2), 2);
    EXPECT_EQ(outReals[1], 2.5);
    stack.PopVariant(value);
    EXPECT_EQ(value.Tag, vtInteger);
    EXPECT_EQ(value.Int, -4);
    EXPECT_EQ(stack.PopReal(), 0.25);
    // Five pushes were matched by five pops in reverse order, so nothing is left.
    EXPECT_EQ(stack.Count(), 0);

    for (int32_t i = 0; i < TUserStackBuilder::kMaxEntries; ++i)
        ASSERT_EQ(stack.PushString(u"s"), 0);
    // On a full stack a push fails with -177 and leaves the count as it was.
    EXPECT_EQ(stack.PushEmpty(), -177);
    EXPECT_EQ(stack.PushString(u"t"), -177);
    EXPECT_EQ(stack.Count(), TUserStackBuilder::kMaxEntries);
    // Begin drops the entries, which makes the full stack usable again.
    stack.Begin();
    EXPECT_EQ(stack.Count(), 0);
    stack.PushEmpty();
    stack.PopVariant(value);
    // An empty entry comes back as a null variant, not as an empty string.
    EXPECT_EQ(value.Tag, vtNull);
}
