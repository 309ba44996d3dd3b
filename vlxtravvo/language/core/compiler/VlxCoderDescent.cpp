// The recursive-descent front end over the token scanner.  It writes the
// same code as the transcoder, and after "or" and "and" a short-circuit
// length (252) that it fills in once the right operand is complete.
//
//   condition  := and-term { "or" and-term }
//   and-term   := not-term { "and" not-term }
//   not-term   := ["not"] ( "(" condition ")" | comparison )
//   comparison := simple [ op simple ] | simple "from" simple "upto" simple
//               | simple "in" "[" simple { "," simple } "]"
//   simple     := term { ("+" | "-") term }
//   term       := factor { ("*" | "/" | "mod" | "div") factor }
//   factor     := ["+" | "-"] ( word | name | number | string | "(" simple ")" )
//                 [ "." member { "." member } | "[" simple ["," simple] "]" ]
#include "VlxCoreCoder.h"

#include "SysText.h"
#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxLanguageTypes.h"
#include "VlxResWords.h"
#include "VlxServices.h"
#include "VlxVariables.h"

using namespace VlxCode;

namespace {

// Deeper nesting than this is refused (error 60) instead of exhausting the
// stack on a hostile text.
constexpr int32_t kMaxNesting = 200;

// Counts one level up for its lifetime, so the early returns of the descent methods need no
// clean-up. It holds a reference, so the counter must outlive it.
class TNesting {
public:
    explicit TNesting(int32_t& depth) : depth_(depth) { ++depth_; }
    ~TNesting() { --depth_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;
    bool TooDeep() const { return depth_ > kMaxNesting; }

private:
    int32_t& depth_;
};

// DescentNot and DescentFactor share this count. In a condition each "(" costs one level and the
// operand inside two, so from a count of 0 a name in 198 brackets compiles and one in 199 is
// refused.
thread_local int32_t g_descentDepth = 0;

} // namespace

// Has to run before the Compile methods: it clears the last error and the state left by an earlier
// text, and the scan it starts must leave a first token, since they begin by looking at TokenKind.
// A failure here is passed to Fail, and the Compile methods then return the stored error without
// reading on.
int32_t TVlxCoreCoder::StartDescent(const std::u16string& source, int32_t position, int16_t currentTable,
                                    int32_t resultClassId)
{
    error_ = 0;
    ErrorText.clear();
    services_.ClearError();
    resultClass_ = resultClassId;
    // With a result class the first word can be looked up among the members of that class; 0 means
    // there is none.
    currentType_ = resultClassId != 0 ? static_cast<uint16_t>(Vlx02::ClassIdToEasyType(resultClassId)) : 0;
    enumContext_ = 0;
    tableScopes_.clear();
    depth_ = 0;
    const int32_t result = StartScan(source, position, currentTable);
    if (result < 0)
        Fail(-result, ErrorText);
    return result;
}

// Success is 0 whatever the scanner returned. The descent methods rely on that: resolvers answer a
// positive number for "found", and ending with Next turns it into the 0 that the operator loops
// need to go on.
int16_t TVlxCoreCoder::Next()
{
    const int32_t result = ScanToken();
    if (result < 0)
        return Fail(-result, ErrorText);
    return 0;
}

// The error is reported here, at the outermost call, and the methods below just pass the negative
// number up, so it is reported once. The end of the text is not demanded: the token that ended the
// condition stays current for the caller.
int16_t TVlxCoreCoder::CompileCondition()
{
    const int16_t result = error_ != 0 ? static_cast<int16_t>(-error_) : DescentOr();
    if (result < 0)
        ReportCompileError(error_, ErrorText, TokenStart, Source);
    return result;
}

int16_t TVlxCoreCoder::CompileSimpleExpression()
{
    const int16_t result = error_ != 0 ? static_cast<int16_t>(-error_) : DescentSimple();
    if (result < 0)
        ReportCompileError(error_, ErrorText, TokenStart, Source);
    return result;
}

// Takes a single variable name and nothing after it, neither indexes nor an assignment. Error 89
// stands for a token that is no name as well as for a name that is no variable.
int16_t TVlxCoreCoder::CompileVariable()
{
    int16_t result = error_ != 0 ? static_cast<int16_t>(-error_) : 0;
    if (result == 0) {
        if (TokenKind != tkWord && TokenKind != tkName) {
            result = Fail(89, u"");
        } else {
            const std::u16string word = TokenText;
            const int16_t found = ResolveVariable(word, true);
            result = found < 0 ? found : found == 0 ? Fail(89, u"") : Next();
        }
    }
    if (result < 0)
        ReportCompileError(error_, ErrorText, TokenStart, Source);
    return result;
}

// After the operator comes a skip tag with a 16-bit length, written as 0 and filled in later. If
// the right operand takes 4 bytes, the field ends up as 4, 0. In "a or b or c" each "or" has its
// own length, which covers just the operand after it.
int16_t TVlxCoreCoder::DescentOr()
{
    int16_t result = DescentAnd();
    while (result == 0 && TokenKind == opOr) {
        EmitByte(Code, opOr);
        EmitWord(Code, bcSkip, 0);
        // Kept as an offset and not as a pointer, because Code grows while the operand is compiled
        // and may move in memory.
        const size_t field = Code.size() - 2;
        if ((result = Next()) < 0 || (result = DescentAnd()) < 0)
            return result;
        // The field's own 2 bytes do not count: with the field at 10 and Code grown to 16 bytes
        // the length is 4.
        const size_t length = Code.size() - field - 2;
        if (length > static_cast<size_t>(kMaxWordLength))
            return Fail(60, u"");
        Code[field] = static_cast<char>(length & 0xFF);
        Code[field + 1] = static_cast<char>(length >> 8);
    }
    return result;
}

// Works as DescentOr does, one level lower, so "and" binds tighter: in "a or b and c" the length
// after "or" covers all of "b and c", including the skip field inside it.
int16_t TVlxCoreCoder::DescentAnd()
{
    int16_t result = DescentNot();
    while (result == 0 && TokenKind == opAnd) {
        EmitByte(Code, opAnd);
        EmitWord(Code, bcSkip, 0);
        const size_t field = Code.size() - 2;
        if ((result = Next()) < 0 || (result = DescentNot()) < 0)
            return result;
        const size_t length = Code.size() - field - 2;
        if (length > static_cast<size_t>(kMaxWordLength))
            return Fail(60, u"");
        // Low byte first, the same order as in DescentOr.
        Code[field] = static_cast<char>(length & 0xFF);
        Code[field + 1] = static_cast<char>(length >> 8);
    }
    return result;
}

int16_t TVlxCoreCoder::DescentNot()
{
    TNesting nesting(g_descentDepth);
    if (nesting.TooDeep())
        return Fail(60, u"");
    int16_t result = 0;
    if (TokenKind == opNot) {
        EmitByte(Code, opNot);
        if ((result = Next()) < 0)
            return result;
    }
    // A "(" at this place opens a whole condition, while one met in DescentFactor holds a simple
    // expression. A bracket around plain arithmetic passes here too, since a comparison needs no
    // operator.
    if (TokenKind == 40) {
        EmitByte(Code, 40);
        if ((result = Next()) < 0 || (result = DescentOr()) < 0)
            return result;
        if (TokenKind != 41)
            return Fail(56, u")");
        EmitByte(Code, 41);
        // The ")" is consumed, so the caller finds the token after it, as after every other
        // operand.
        return Next();
    }
    return DescentComparison();
}

int16_t TVlxCoreCoder::DescentComparison()
{
    // Remembered for the error below, which quotes the source from the start of the comparison on.
    const int32_t start = TokenStart;
    int16_t result = DescentSimple();
    if (result < 0)
        return result;
    const uint8_t op = TokenKind;
    // The range test needs the comparison operators to be numbered without gaps from opLess to
    // opSimilar. One comparison is read per call: in "a < b < c" the second "<" is left as the
    // current token.
    if (op >= opLess && op <= opSimilar) {
        EmitByte(Code, op);
        if ((result = Next()) < 0)
            return result;
        return DescentSimple();
    }
    // "upto" arrives as the token opLessEqual. DescentSimple stops in front of it, because it goes
    // on for "+" and "-" alone.
    if (op == opRange) {
        EmitByte(Code, opRange);
        if ((result = Next()) < 0 || (result = DescentSimple()) < 0)
            return result;
        if (TokenKind != opLessEqual)
            return Fail(25, Source.substr(static_cast<size_t>(start - 1)));
        EmitByte(Code, opLessEqual);
        if ((result = Next()) < 0)
            return result;
        return DescentSimple();
    }
    if (op == opIn) {
        EmitByte(Code, opIn);
        if ((result = Next()) < 0)
            return result;
        if (TokenKind != 91)
            return Fail(56, u"[");
        // The list is written without its brackets; the 4-byte length says where it ends. Elements
        // of 3 and 2 bytes with the separator between them give 6, stored as 6, 0, 0, 0.
        EmitByte(Code, bcList);
        EmitRawInt32(Code, 0);
        const size_t field = Code.size() - 4;
        if ((result = Next()) < 0)
            return result;
        for (;;) {
            // Runs at least once, so an empty list fails with error 45 when the operand is
            // missing.
            if ((result = DescentSimple()) < 0)
                return result;
            // The comma has the same token as "and". Elements are therefore read as simple
            // expressions: a condition would swallow the separator as its own operator.
            if (TokenKind == opAnd) {
                EmitByte(Code, opAnd);
                if ((result = Next()) < 0)
                    return result;
                continue;
            }
            if (TokenKind != 93)
                return Fail(56, u"]");
            break;
        }
        const int32_t length = static_cast<int32_t>(Code.size() - field - 4);
        for (int i = 0; i < 4; ++i)
            Code[field + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
        return Next();
    }
    // No operator followed, so the simple expression alone is the condition.
    return 0;
}

// Operators are written between their operands in the order of the source. The split into
// DescentSimple and DescentTerm checks the form but leaves no trace of precedence in the code.
int16_t TVlxCoreCoder::DescentSimple()
{
    int16_t result = DescentTerm();
    while (result == 0 && (TokenKind == 43 || TokenKind == 45)) {
        EmitByte(Code, TokenKind);
        if ((result = Next()) < 0)
            return result;
        result = DescentTerm();
    }
    return result;
}

int16_t TVlxCoreCoder::DescentTerm()
{
    int16_t result = DescentFactor();
    while (result == 0 && (TokenKind == 42 || TokenKind == 47 || TokenKind == opMod || TokenKind == opDiv)) {
        EmitByte(Code, TokenKind);
        if ((result = Next()) < 0)
            return result;
        result = DescentFactor();
    }
    return result;
}

// Reads an operand with its optional sign and then either a chain of members or one substring. On
// success the token after all of that is current.
int16_t TVlxCoreCoder::DescentFactor()
{
    TNesting nesting(g_descentDepth);
    if (nesting.TooDeep())
        return Fail(60, u"");
    int16_t result = 0;
    // Set back for each operand, so that in "a + b" the type of a does not decide where b is
    // looked up.
    currentType_ = resultClass_ != 0 ? static_cast<uint16_t>(Vlx02::ClassIdToEasyType(resultClass_)) : 0;
    // One sign is accepted; a second one directly behind it ends in error 45 below.
    if (TokenKind == 43 || TokenKind == 45) {
        EmitByte(Code, TokenKind);
        if ((result = Next()) < 0)
            return result;
    }
    switch (TokenKind) {
    case tkWord:
        result = DescentWord();
        break;
    case tkName: {
        const std::u16string name = TokenText;
        result = ResolveName(name, true);
        if (result == 0)
            return Fail(50, name);
        if (result > 0)
            result = Next();
        break;
    }
    case tkNumber: {
        // Built in a string of its own, so a number that cannot be converted leaves nothing in
        // Code.
        std::string literal;
        const int32_t parsed = EmitNumber(literal, TokenText);
        if (parsed < 0)
            return Fail(-parsed, TokenText);
        Code += literal;
        result = Next();
        break;
    }
    case tkString:
        EmitByte(Code, bcString);
        if (!EmitText(Code, TokenText))
            return Fail(60, u"");
        currentType_ = ltString;
        result = Next();
        break;
    case 40:
        EmitByte(Code, 40);
        if ((result = Next()) < 0 || (result = DescentSimple()) < 0)
            return result;
        if (TokenKind != 41)
            return Fail(56, u")");
        EmitByte(Code, 41);
        result = Next();
        break;
    // The text ended where an operand was due, as after a trailing operator.
    case tkEnd:
        return Fail(41, u"");
    default:
        return Fail(45, Source.substr(static_cast<size_t>(TokenStart - 1), 1));
    }
    if (result < 0)
        return result;
    if (TokenKind == 46)
        return DescentMembers();
    if (TokenKind == 91) {
        // A substring: "[" start ["," length] "]".
        EmitByte(Code, 91);
        // The indexes of an array variable were already read by DescentWord, so in "v[2][1,3]" the
        // first pair of brackets is the index and the second one the substring.
        if ((result = Next()) < 0 || (result = DescentSimple()) < 0)
            return result;
        if (TokenKind == opAnd) {
            EmitByte(Code, opAnd);
            if ((result = Next()) < 0 || (result = DescentSimple()) < 0)
                return result;
        }
        if (TokenKind != 93)
            return Fail(56, u"]");
        EmitByte(Code, 93);
        currentType_ = ltString;
        return Next();
    }
    return 0;
}

// Tries the meanings of a word in a fixed order, and the first match wins: constants, members of
// the current class, global members, built-in words, variables, procedures, columns, tables. A
// member therefore hides a variable of the same name, and changing the order changes what existing
// texts mean.
int16_t TVlxCoreCoder::DescentWord()
{
    const std::u16string word = TokenText;
    const std::string narrow = WideToAnsi(word);
    // The position is after the word; resolvers that read more of the
    // source move it, and the scanner goes on from there.
    int16_t result = 0;
    if (AnsiSameText(narrow, "NULL") || AnsiSameText(narrow, "Ja") || AnsiSameText(narrow, "True")
        || AnsiSameText(narrow, "Nein") || AnsiSameText(narrow, "False")) {
        result = ResolveWord(word, true);
        return result < 0 ? result : Next();
    }
    // The brackets are optional: without a "(" the call is complete and the token stays for the
    // caller.
    auto withArguments = [this]() -> int16_t {
        const int16_t next = Next();
        if (next < 0)
            return next;
        return TokenKind == 40 ? DescentArguments() : 0;
    };
    const int32_t classId = Vlx02::EasyTypeToClassId(currentType_);
    if (classId != 0 && (result = ResolveMember(word, classId, true)) != 0)
        return result < 0 ? result : withArguments();
    if ((result = ResolveGlobalMember(word, true)) != 0)
        return result < 0 ? result : withArguments();
    uint8_t group = 0;
    uint8_t number = 0;
    if (VlxParse::FindResWordByName(narrow, group, number)) {
        // The groups between rwgDates and rwgTextStyles must be numbered without gaps. Such a word
        // becomes its group and number, and where no attributes are known its type is late bound.
        if (group >= rwgDates && group <= rwgTextStyles) {
            EmitByte(Code, group);
            EmitByte(Code, number);
            TMemberAttributes attributes;
            currentType_ = GetBuiltinAttributes(group, number, attributes)
                ? static_cast<uint16_t>(attributes.ResultType())
                : uint16_t(ltLateBound);
            return withArguments();
        }
        // These words go on with Next and not with withArguments, because their argument is no
        // ordinary list; the resolver reads it from the source and moves the position past it. A
        // reserved word that fits neither test is still tried as a variable and so on below.
        if (group == rwgAggregates || number == bcChoice || IsRecordLoop(number) || number == bcProcedure) {
            result = ResolveReservedWord(word, true);
            return result < 0 ? result : Next();
        }
    }
    if ((result = ResolveVariable(word, true)) != 0) {
        if (result < 0 || (result = Next()) < 0)
            return result;
        if (TokenKind == 91) {
            // Array indexes.
            EmitByte(Code, 91);
            // The first pass starts on the "[", so no separator is written; later passes start on
            // a comma. "v[1,2]" becomes 91, the first index, opAnd, the second index, 93.
            do {
                if (TokenKind == opAnd)
                    EmitByte(Code, opAnd);
                if ((result = Next()) < 0 || (result = DescentSimple()) < 0)
                    return result;
            } while (TokenKind == opAnd);
            if (TokenKind != 93)
                return Fail(56, u"]");
            EmitByte(Code, 93);
            if ((result = Next()) < 0)
                return result;
        }
        // The right side is a whole simple expression, so in "v := a + 1" the sum belongs to the
        // value assigned and not to the operand.
        if (TokenKind == opAssign) {
            EmitByte(Code, opAssign);
            if ((result = Next()) < 0)
                return result;
            return DescentSimple();
        }
        return 0;
    }
    if ((result = ResolveProcedure(word, true)) != 0)
        return result < 0 ? result : withArguments();
    // The table is tried when no column was found; an error from the column lookup stops the
    // search at once.
    if ((result = ResolveColumn(word)) != 0 || (result = ResolveTable(word, true)) != 0)
        return result < 0 ? result : Next();
    return Fail(50, word);
}

// Entered with the "(" as current token, left with the token after the ")". An empty list is
// allowed and gives 40, 41.
int16_t TVlxCoreCoder::DescentArguments()
{
    EmitByte(Code, 40);
    int16_t result = Next();
    if (result < 0)
        return result;
    if (TokenKind == 41) {
        EmitByte(Code, 41);
        return Next();
    }
    for (;;) {
        if ((result = DescentSimple()) < 0)
            return result;
        if (TokenKind == opAnd) {
            EmitByte(Code, opAnd);
            // After a comma another argument must follow, so "f(a,)" fails in DescentSimple.
            if ((result = Next()) < 0)
                return result;
            continue;
        }
        if (TokenKind == 41) {
            EmitByte(Code, 41);
            return Next();
        }
        // At the end of the text the ")" is what is missing; before another token it is the comma.
        return Fail(56, TokenKind == tkEnd ? u")" : u",");
    }
}

// Follows a chain such as "a.b(1).c" from left to right. Each round looks up its member by the
// type the step before left in currentType_.
int16_t TVlxCoreCoder::DescentMembers()
{
    int16_t result = 0;
    while (TokenKind == 46) {
        const int32_t classId = Vlx02::EasyTypeToClassId(currentType_);
        // Late-bound values may have members that cannot be checked here. A type that is neither
        // late bound nor tied to a class has none, and the "." is refused.
        const bool late = currentType_ == ltOleObject || currentType_ == ltLateBound;
        if (classId == 0 && !late)
            return Fail(56, u".");
        EmitByte(Code, 46);
        if ((result = Next()) < 0)
            return result;
        if (TokenKind != tkWord)
            return Fail(50, TokenText);
        const std::u16string name = TokenText;
        result = classId != 0 ? ResolveMember(name, classId, true) : 0;
        if (result < 0)
            return result;
        if (result == 0) {
            // With a known class an unknown member is an error. For a late-bound value the name
            // itself is written, and the result is late bound again, so the chain can go on.
            if (!late)
                return Fail(50, name);
            EmitByte(Code, bcOleMember);
            if (!EmitText(Code, name))
                return Fail(60, name);
            currentType_ = ltLateBound;
        }
        if ((result = Next()) < 0)
            return result;
        if (TokenKind == 40 && (result = DescentArguments()) < 0)
            return result;
        // An assignment ends the chain: the value takes the rest of the simple expression, and no
        // further member is read after it.
        if (TokenKind == opAssign) {
            EmitByte(Code, opAssign);
            if ((result = Next()) < 0)
                return result;
            return DescentSimple();
        }
    }
    return 0;
}
