// The interpreter's walk: expression, term and factor by recursive descent
// over the code, with literals, conversions, rounding and substrings.
// Right operands live on the C++ stack, so every path drops them.
#include "VlxCoreSolver.h"

#include <cmath>
#include <limits>

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxDate.h"
#include "VlxLanguageTypes.h"
#include "VlxNumText.h"

using namespace VlxCode;

namespace {

// Deeper nesting than this stops the walk with error 60 instead of
// exhausting the stack on hostile code.
constexpr int32_t kMaxNesting = 256;

// The count goes up on construction and down on destruction, so every early return in Factor
// restores it. Copying is barred because a copy would lower the count a second time.
class TDepth {
public:
    explicit TDepth(int32_t& depth) : depth_(depth) { ++depth_; }
    ~TDepth() { --depth_; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;
    // The constructor has already counted the current level, so 256 levels pass and the 257th is
    // refused.
    bool TooDeep() const { return depth_ > kMaxNesting; }

private:
    int32_t& depth_;
};

std::string TypeName(const TVlxVariant& value)
{
    return Vlx02::EasyTypeToName(value.Tag);
}

} // namespace

// Reads terms joined by plus and minus, gathering the result in value from left to right: 10 - 4 -
// 3 gives 6, then 3. An optional conversion and then an optional rounding follow, and both apply
// to the whole sum, not to its last term.
void TVlxCoreSolver::Expression(TVlxVariant& value)
{
    Term(value);
    // With the flag set, Term stops after one factor and this returns at once, so operators,
    // conversion and rounding are left unread for the caller.
    if (ConditionFlag)
        return;
    while (Ok() && (Peek(43) || Peek(45))) {
        // An empty value is an error only when an operator follows it; on its own it passes
        // through.
        if (value.Tag == vtEmpty) {
            SetError(161);
            return;
        }
        const uint8_t op = ReadByte();
        TVlxVariant right;
        Term(right);
        if (!Ok())
            return;
        if (right.Tag == vtEmpty) {
            SetError(161);
            return;
        }
        const int16_t code = op == 43 ? Add(value, right) : Subtract(value, right);
        if (code < 0) {
            SetError(-code, code == -44 ? ErrorText : std::u16string());
            return;
        }
    }
    if (Ok() && Accept(bcConvert)) {
        const int32_t type = static_cast<int16_t>(ReadWord());
        if (!Ok())
            return;
        // Outside a run the value need not be real data, so it is not converted. It becomes the
        // default of the target type, and the code after it still sees the right type.
        if (mode_ == emRun) {
            const int16_t code = Convert(value, value, StrictTypes != 0, type);
            if (code < 0)
                SetError(-code, ErrorText);
        } else {
            VlxVariant::SetDefault(value, static_cast<uint16_t>(type));
        }
    }
    if (Ok() && (value.Tag == vtInteger || value.Tag == vtFloat) && Peek(59)) {
        // A semicolon means rounding only when an integer literal follows directly. Otherwise the
        // position is put back, so the caller finds the semicolon unread.
        const int32_t semicolon = position_;
        ++position_;
        const uint8_t tag = PeekByte();
        if (tag != bcInt8 && tag != bcInt16 && tag != bcInt64) {
            position_ = semicolon;
            return;
        }
        int64_t decimals = ReadIntegerLiteral();
        if (!Ok())
            return;
        // For an integer, an infinity or a NaN the literal is consumed but the value stays as it
        // is.
        if (value.Tag == vtFloat && std::isfinite(value.Float)) {
            // The limits -15 to 10 also make the narrowing to 32 bits lossless: a literal of
            // 5000000000 becomes 10 before the cast.
            if (decimals > 10)
                decimals = 10;
            if (decimals < -15)
                decimals = -15;
            RoundToDecimals(value.Float, static_cast<int32_t>(decimals));
        }
    }
}

// Works from left to right, so 20 / 2 * 5 is 50. A byte that is not one of its four operators is
// only peeked at and left for Expression, which gives these operators their higher precedence.
void TVlxCoreSolver::Term(TVlxVariant& value)
{
    Factor(value);
    if (ConditionFlag)
        return;
    while (Ok() && !AtEnd()) {
        const uint8_t op = PeekByte();
        if (op != 42 && op != 47 && op != opMod && op != opDiv)
            return;
        ++position_;
        TVlxVariant right;
        Factor(right);
        if (!Ok())
            return;
        // The result has its own variable so that a failed operation leaves the left value intact;
        // the case below that continues after an error depends on this.
        TVlxVariant result;
        ErrorText.clear();
        int16_t code = 0;
        switch (op) {
        case 42:
            code = Multiply(value, right, result);
            break;
        case 47:
            code = Divide(value, right, result);
            break;
        case opMod:
            code = Modulo(value, right, result);
            break;
        default:
            code = IntDivide(value, right, result);
            break;
        }
        if (code == 0) {
            value = std::move(result);
            continue;
        }
        if (code == -44) {
            SetError(44, TypeName(right) + " -> " + TypeName(value));
            return;
        }
        // While trying, operands can be mere defaults, such as those Expression sets for a
        // conversion, so these two failures say nothing about a real run. Going on lets the rest
        // of the term be read.
        if ((code == -43 || code == -178) && mode_ != emRun)
            continue; // not an error while trying: the left value stays
        SetError(-code);
        return;
    }
}

// Reads one operand with its member chain and substring. Parentheses and signs both come back
// through here, so this single depth check bounds their nesting: each open parenthesis or sign
// adds one level.
void TVlxCoreSolver::Factor(TVlxVariant& value)
{
    TDepth depth(nesting_);
    if (depth.TooDeep()) {
        SetError(60);
        return;
    }
    if (AtEnd()) {
        SetError(41);
        return;
    }
    // A member operation at the start of a factor applies to the current
    // object.
    if (currentObject_ > 0)
        VlxVariant::SetObject(value,
                              static_cast<uint16_t>(Vlx02::ClassIdToEasyType(ObjectClassId(currentObject_))),
                              static_cast<uintptr_t>(currentObject_), false);
    else
        VlxVariant::SetObject(value, ltObject, 0, false);
    // By now value holds the current object, or an object with reference 0 if there is none.
    // Primary needs it for a leading member operation; a literal simply overwrites it.
    const uint8_t byte = ReadByte();
    Primary(byte, value);
    // Members of an object value.
    while (Ok() && (value.Tag == vtOleObject || Vlx02::IsObjectType(value.Tag) || value.Tag == ltLateBound)
           && Peek(46)) {
        ++position_;
        const uint8_t member = ReadByte();
        if (!Ok())
            return;
        if (member == bcMember || member == bcProperty) {
            const uint16_t code = ReadWord();
            if (!Ok())
                return;
            // The call kind is 235 for a property, 234 for a member with an assignment behind it
            // and 233 for any other member. Peek leaves the assignment byte unread. The result
            // lands in value, so if it is an object again the loop takes the next member from it.
            const uint8_t kind = member == bcProperty ? 235 : Peek(opAssign) ? 234 : 233;
            CallThroughStack(kind, code, value);
        } else if (member == bcOleMember) {
            OleMember(value);
        } else {
            SetError(45, std::u16string(1, static_cast<char16_t>(member)));
        }
    }
    // Only a text takes the bracket as a substring; after any other value it stays unread.
    if (Ok() && value.Tag == vtString && Peek(91))
        Substring(value);
}

// The caller has already consumed the byte, and value comes in holding the current object. Single
// codes are handled in the switch, while built-in groups and record loops are recognised by the
// tests after it. A byte that fits none of them raises error 45 with the byte as its text.
void TVlxCoreSolver::Primary(uint8_t byte, TVlxVariant& value)
{
    switch (byte) {
    case 40: {
        // Inside parentheses a full expression is allowed even where the outside takes only one
        // factor. There is no return before the flag is restored, so it also comes back after an
        // error.
        const uint8_t saved = ConditionFlag;
        ConditionFlag = 0;
        Expression(value);
        ConditionFlag = saved;
        ExpectCloseParen();
        return;
    }
    case 43:
    case 45: {
        // The sign applies to a whole factor, including its members and substring, but binds
        // tighter than multiplication: -a * b is (-a) * b. A plus accepts any type and changes
        // nothing.
        Factor(value);
        if (!Ok() || byte == 43)
            return;
        if (value.Tag == vtInteger) {
            // The smallest 64-bit integer, -9223372036854775808, has no positive counterpart, and
            // negating it would be undefined behaviour in C++.
            if (value.Int == std::numeric_limits<int64_t>::min()) {
                SetError(43);
                return;
            }
            value.Int = -value.Int;
        } else if (value.Tag == vtFloat) {
            value.Float = -value.Float;
        } else if (value.Tag != vtNull) {
            SetError(42, "- & " + TypeName(value));
        }
        return;
    }
    case bcNull:
        VlxVariant::SetNull(value);
        return;
    case bcReal:
        VlxVariant::SetFloat(value, false, vtFloat, ReadReal());
        return;
    case bcString:
        VlxVariant::SetString(value, ReadText(), false);
        return;
    case bcInt64:
        VlxVariant::SetInteger(value, false, ReadInt64());
        return;
    case bcInt16:
        VlxVariant::SetInteger(value, false, ReadWord());
        return;
    case bcInt8:
        VlxVariant::SetInteger(value, false, ReadByte());
        return;
    case bcTime: {
        const int64_t time = ReadInt64();
        VlxVariant::SetTime(value, time);
        return;
    }
    case bcDate: {
        const int32_t packed = ReadInt32();
        VlxVariant::SetDate(value, packed > 0 ? VlxDate::DateToDayNumber(packed) : 0);
        return;
    }
    case bcTimeStamp: {
        const int32_t packed = ReadInt32();
        const int32_t ms = ReadInt32();
        VlxVariant::SetTimeStamp(value, VlxDate::MakeTimeStamp(packed, ms));
        return;
    }
    case bcTable: {
        const uint8_t table = ReadByte();
        VlxVariant::SetInteger(value, false, table);
        RaiseLevel(table);
        return;
    }
    case bcHostName:
        // The stored text is read only to move past it; the value is an empty text.
        ReadShortText();
        VlxVariant::SetString(value, u"", false);
        return;
    case bcVariable:
    case bcVariableAlt:
        Variable(value);
        return;
    case bcMember:
    case bcProperty: {
        const uint16_t code = ReadWord();
        if (!Ok())
            return;
        // The object is the one Factor put in value, so a member without a current object ends
        // here with reference 0 and error 126.
        if (VlxVariant::IsNull(value) || value.Ref == 0) {
            SetError(126);
            return;
        }
        const uint8_t kind = byte == bcProperty ? 235 : Peek(opAssign) ? 234 : 233;
        CallThroughStack(kind, code, value);
        return;
    }
    case bcOleMember:
        OleMember(value);
        return;
    case bcExternal:
    case bcClassMember: {
        const uint16_t code = ReadWord();
        if (Ok())
            CallThroughStack(byte, code, value);
        return;
    }
    case bcColumn:
        ReadColumn(value);
        return;
    case bcLinkPath:
        LinkPath(value);
        return;
    case bcArrayElement:
        ArrayElement(value);
        return;
    case bcProcedure:
        ProcedureCall(value);
        return;
    case bcPrint:
    case bcFields:
        Output(byte, value);
        return;
    case bcAlles:
        VlxVariant::SetString(value, std::u16string(1, static_cast<char16_t>(bcAlles)), false);
        level_ = std::max<uint16_t>(level_, 1);
        SetNotNow();
        return;
    case bcChoice:
        Choice(value);
        return;
    case bcNLoop:
        NLoop(value);
        return;
    case bcExecMacro:
        ModuleCall(value);
        return;
    case bcList: {
        const int32_t length = ReadInt32();
        if (!Ok())
            return;
        // The sum is formed in 64 bits so that a huge length cannot wrap round and pass. With 20
        // bytes of code and position 11, a length of up to 10 is accepted. On failure the position
        // is set just past the end, so nothing more is read.
        if (length < 0 || static_cast<int64_t>(position_) - 1 + length > static_cast<int64_t>(code_.size())) {
            position_ = static_cast<int32_t>(code_.size()) + 1;
            SetError(41);
            return;
        }
        std::u16string text;
        // Each byte becomes one character of the same number, without any code page: byte 0xE4
        // becomes U+00E4. The inner cast prevents sign extension of bytes above 127.
        for (int32_t i = 0; i < length; ++i)
            text += static_cast<char16_t>(static_cast<uint8_t>(code_[position_ - 1 + i]));
        position_ += length;
        VlxVariant::SetString(value, text, false);
        SetNotNow();
        return;
    }
    default:
        break;
    }
    if (IsBuiltinGroup(byte)) {
        const uint8_t number = ReadByte();
        if (Ok())
            CallBuiltin(byte, number, value);
        return;
    }
    if (IsRecordLoop(byte)) {
        SkipRecordLoop(byte, value);
        return;
    }
    SetError(45, std::u16string(1, static_cast<char16_t>(byte)));
}

// Start counts from 1 and the length is 1 if left out. For "HELLO", [2] gives "E", [2,3] gives
// "ELL" and [4,10] is cut to "LO".
void TVlxCoreSolver::Substring(TVlxVariant& value)
{
    ++position_;
    TVlxVariant start;
    EvaluateTyped(ltInteger, start);
    int64_t length = 1;
    if (Ok() && Accept(44)) {
        TVlxVariant count;
        EvaluateTyped(ltInteger, count);
        // A count that does not evaluate to an integer becomes 0 and so gives an empty text; a
        // start of that sort does the same below.
        if (Ok())
            length = count.Tag == vtInteger ? count.Int : 0;
    }
    if (!Ok())
        return;
    Expect(93);
    if (!Ok())
        return;
    const int64_t from = start.Tag == vtInteger ? start.Int : 0;
    const int64_t size = static_cast<int64_t>(value.Text.size());
    // A start outside the text or a length below 1 is no error but yields an empty text. This
    // check also keeps both casts below from seeing a negative number.
    if (from < 1 || from > size || length <= 0) {
        value.Text.clear();
        return;
    }
    value.Text = value.Text.substr(static_cast<size_t>(from - 1),
                                   static_cast<size_t>(std::min(length, size - from + 1)));
}
