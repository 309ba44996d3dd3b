// The interpreter's code readers and typed argument readers.  Every read is
// checked against the end of the code: code that ends inside an item gives
// error 41 ("Expression not complete"), never a read past the code.
#include "VlxCoreSolver.h"

#include <cmath>
#include <cstring>

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxNumText.h"
#include "VlxRelation.h"
#include "VlxVariables.h"

using namespace VlxCode;

namespace {

constexpr int16_t kIncomplete = 41;

} // namespace

uint8_t TVlxCoreSolver::PeekByte() const
{
    // Positions count from 1, hence the - 1 on access. The 0 returned at the end cannot be told
    // from a real zero byte, so callers for whom that matters test AtEnd() first.
    return AtEnd() ? 0 : static_cast<uint8_t>(code_[position_ - 1]);
}

// Moves past the byte only on a match; on a mismatch it sets no error, which lets callers probe
// for optional items.
bool TVlxCoreSolver::Accept(uint8_t byte)
{
    if (!Peek(byte))
        return false;
    ++position_;
    return true;
}

uint8_t TVlxCoreSolver::ReadByte()
{
    if (AtEnd()) {
        SetError(kIncomplete);
        return 0;
    }
    return static_cast<uint8_t>(code_[position_++ - 1]);
}

namespace {

// Copies a fixed-size value out of the code and moves the position behind it; on failure neither
// is changed. With 10 bytes of code, a 4-byte value fits at position 7 (6 + 4 = 10) but not at 8.
template <typename T> bool Take(const std::string& code, int32_t& position, T& value)
{
    // The sum is made in 64 bits so that a large position cannot overflow the check.
    if (position < 1
        || static_cast<int64_t>(position) - 1 + static_cast<int64_t>(sizeof(T))
            > static_cast<int64_t>(code.size()))
        return false;
    // Values lie unaligned in the code, so they are copied bytewise instead of being read through
    // a cast pointer.
    std::memcpy(&value, code.data() + position - 1, sizeof(T));
    position += static_cast<int32_t>(sizeof(T));
    return true;
}

} // namespace

uint16_t TVlxCoreSolver::ReadWord()
{
    uint16_t value = 0;
    if (!Take(code_, position_, value)) {
        // Moving behind the last byte makes the reads that follow fail as well, instead of taking
        // the leftover bytes for another item.
        position_ = static_cast<int32_t>(code_.size()) + 1;
        SetError(kIncomplete);
    }
    return value;
}

int32_t TVlxCoreSolver::ReadInt32()
{
    int32_t value = 0;
    if (!Take(code_, position_, value)) {
        position_ = static_cast<int32_t>(code_.size()) + 1;
        SetError(kIncomplete);
    }
    return value;
}

int64_t TVlxCoreSolver::ReadInt64()
{
    int64_t value = 0;
    if (!Take(code_, position_, value)) {
        position_ = static_cast<int32_t>(code_.size()) + 1;
        SetError(kIncomplete);
    }
    return value;
}

double TVlxCoreSolver::ReadReal()
{
    double value = 0;
    if (!Take(code_, position_, value)) {
        position_ = static_cast<int32_t>(code_.size()) + 1;
        SetError(kIncomplete);
    }
    return value;
}

// Reads a 16-bit count of UTF-16 units and then the units, two bytes each: a count of 3 takes 2 +
// 6 bytes. The whole length is checked before anything is copied.
std::u16string TVlxCoreSolver::ReadText()
{
    const uint16_t count = ReadWord();
    if (!Ok())
        return {};
    if (static_cast<int64_t>(position_) - 1 + 2 * int64_t(count) > static_cast<int64_t>(code_.size())) {
        position_ = static_cast<int32_t>(code_.size()) + 1;
        SetError(kIncomplete);
        return {};
    }
    std::u16string text = Units(code_, position_, count);
    position_ += 2 * count;
    return text;
}

// The single-byte counterpart of ReadText: one length byte, so at most 255 characters.
std::string TVlxCoreSolver::ReadShortText()
{
    const uint8_t count = ReadByte();
    if (!Ok())
        return {};
    if (static_cast<int64_t>(position_) - 1 + count > static_cast<int64_t>(code_.size())) {
        position_ = static_cast<int32_t>(code_.size()) + 1;
        SetError(kIncomplete);
        return {};
    }
    std::string text = code_.substr(static_cast<size_t>(position_ - 1), count);
    position_ += count;
    return text;
}

void TVlxCoreSolver::Expect(uint8_t byte)
{
    if (Accept(byte))
        return;
    // The expected byte itself is the error's text, so the message can name the missing character.
    SetError(56, std::u16string(1, static_cast<char16_t>(byte)));
}

void TVlxCoreSolver::ExpectArgument(uint8_t byte)
{
    if (!Accept(byte))
        SetError(177);
}

void TVlxCoreSolver::ExpectCloseParen()
{
    // 41 is the character ")" here, not the error number. After an earlier error nothing is
    // checked, so a missing parenthesis does not hide the real cause.
    if (Ok())
        Expect(41);
}

// Takes a literal with its tag. The 8 and 16-bit forms are unsigned, 0 to 255 and 0 to 65535, so a
// negative number needs the 64-bit form. An unknown tag gives error 55 and is not consumed.
int64_t TVlxCoreSolver::ReadIntegerLiteral()
{
    if (AtEnd()) {
        SetError(kIncomplete);
        return 0;
    }
    switch (PeekByte()) {
    case bcInt8:
        ++position_;
        return ReadByte();
    case bcInt16:
        ++position_;
        return ReadWord();
    case bcInt64:
        ++position_;
        return ReadInt64();
    default:
        SetError(55);
        return 0;
    }
}

// Returns the operator that was consumed, or 0 for none. Callers with fewer than four candidates
// can pass 0 for the rest, because a zero byte in the code is refused as a match.
uint8_t TVlxCoreSolver::MatchOperator(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    if (!Ok() || AtEnd())
        return 0;
    const uint8_t byte = PeekByte();
    if (byte != 0 && (byte == a || byte == b || byte == c || byte == d)) {
        ++position_;
        return byte;
    }
    return 0;
}

bool TVlxCoreSolver::EvaluateExpressionOnly(TVlxVariant& value)
{
    // ConditionFlag is off while the expression is evaluated and is put back on failure too, so an
    // argument inside a condition does not change how the rest of that condition is treated.
    const uint8_t saved = ConditionFlag;
    ConditionFlag = 0;
    Expression(value);
    ConditionFlag = saved;
    return error_ <= 0;
}

// Evaluates an expression and brings it to the wanted type in place. ltLateBound accepts whatever
// type results. A pair of types that cannot be converted gives error 44 before a conversion is
// tried.
void TVlxCoreSolver::EvaluateTyped(int32_t type, TVlxVariant& value)
{
    if (!EvaluateExpressionOnly(value))
        return;
    if (type == ltLateBound || value.Tag == type)
        return;
    if (!CanConvert(type, value.Tag, StrictTypes != 0)) {
        SetError(44, Vlx02::EasyTypeToName(value.Tag) + "->" + Vlx02::EasyTypeToName(type));
        return;
    }
    const int16_t code = Convert(value, value, true, type);
    if (code < 0)
        SetError(-code, ErrorText);
}

// Reads one argument introduced by its separator, "(" for the first and "," for later ones. A
// missing optional argument gives the fallback without an error. A null also gives the fallback
// but sets nullArgument_, so the caller can tell the two apart.
int64_t TVlxCoreSolver::ReadIntegerArgument(uint8_t separator, int64_t fallback, bool optional)
{
    if (!Accept(separator)) {
        if (!optional)
            SetError(177);
        return fallback;
    }
    TVlxVariant value;
    EvaluateTyped(ltInteger, value);
    if (Ok() && value.Tag == vtNull)
        nullArgument_ = true;
    if (!Ok() || value.Tag != vtInteger)
        return fallback;
    return value.Int;
}

double TVlxCoreSolver::ReadRealArgument(uint8_t separator, double fallback, bool optional)
{
    if (!Accept(separator)) {
        SetError(177);
        // The error is set first and withdrawn only if ")" follows, so an optional argument may be
        // left out at the end of the list but not before something else. The test for 177 leaves
        // an error of another number standing.
        if (optional && Peek(41) && error_ == 177)
            error_ = 0;
        return fallback;
    }
    TVlxVariant value;
    EvaluateTyped(ltReal, value);
    if (Ok() && value.Tag == vtNull)
        nullArgument_ = true;
    if (!Ok() || value.Tag != vtFloat)
        return fallback;
    return value.Float;
}

// Follows the same rule for left-out arguments as ReadRealArgument, but a null gives the fallback
// without setting nullArgument_.
std::u16string TVlxCoreSolver::ReadStringArgument(uint8_t separator, const std::u16string& fallback,
                                                  bool optional)
{
    if (!Accept(separator)) {
        SetError(177);
        if (optional && Peek(41) && error_ == 177)
            error_ = 0;
        return fallback;
    }
    TVlxVariant value;
    EvaluateTyped(ltString, value);
    if (!Ok() || value.Tag != vtString)
        return fallback;
    return value.Text;
}

char16_t TVlxCoreSolver::ReadCharArgument(uint8_t separator, char16_t fallback, bool optional)
{
    const std::u16string text = ReadStringArgument(separator, std::u16string(1, fallback), optional);
    // An empty text gives the zero character, not the fallback; of a longer text only the first
    // UTF-16 unit counts.
    return text.empty() ? u'\0' : text[0];
}

void TVlxCoreSolver::ReadAnyArgument(uint8_t separator, TVlxVariant& value, int32_t fallbackType,
                                     bool optional)
{
    if (!Accept(separator)) {
        if (!optional)
            SetError(177);
        // The value gets the default of the fallback type even when the missing argument is an
        // error, so it does not keep its old content.
        VlxVariant::SetDefault(value, static_cast<uint16_t>(fallbackType));
        return;
    }
    EvaluateExpressionOnly(value);
}

// The number is checked against 1 to 254 and the existing relations only in run mode. It is
// returned even when the check fails, so callers have to test Ok() before using it.
int32_t TVlxCoreSolver::ReadTableArgument(uint8_t separator)
{
    const int64_t table = ReadIntegerArgument(separator, 0, false);
    if (Ok() && mode_ == emRun
        && (table < 1 || table > 254 || GetRelation(static_cast<int32_t>(table)) == nullptr))
        SetError(58, "#" + std::to_string(table));
    return static_cast<int32_t>(table);
}

// Looks at a column reference without evaluating it: the tag, one byte of table number and a
// signed 16-bit column number, 4 bytes in all. An unknown table or column gives -1, sets no error
// and leaves the position alone, though table and column may already be overwritten.
int32_t TVlxCoreSolver::PathColumnType(bool skip, int32_t& table, int32_t& column)
{
    if (!Peek(bcColumn) || position_ + 3 > static_cast<int32_t>(code_.size()))
        return -1;
    table = static_cast<uint8_t>(code_[position_]);
    column = static_cast<int16_t>(Word(code_, position_ + 2));
    TVlxRelation* relation = GetRelation(table);
    if (relation == nullptr || relation->GetColumnDef(column) == nullptr)
        return -1;
    if (skip)
        position_ += 4;
    return relation->GetColumnType(column);
}

// Works on the code and position passed in, not on the solver's own, and reports through the error
// parameter instead of SetError.
int32_t TVlxCoreSolver::ReadIntegerOperand(const std::string& code, int32_t& position, int16_t& error)
{
    error = 0;
    if (position < 1 || position >= static_cast<int32_t>(code.size())) {
        error = kIncomplete;
        return 0;
    }
    const uint8_t tag = static_cast<uint8_t>(code[position - 1]);
    int32_t at = position + 1;
    if (tag == bcInt8 || tag == bcInt16 || tag == bcInt64) {
        int64_t value = 0;
        bool ok = false;
        if (tag == bcInt8) {
            uint8_t v = 0;
            ok = Take(code, at, v);
            value = v;
        } else if (tag == bcInt16) {
            uint16_t v = 0;
            ok = Take(code, at, v);
            value = v;
        } else {
            ok = Take(code, at, value);
        }
        if (!ok) {
            error = kIncomplete;
            return 0;
        }
        position = at;
        // Larger values are cut to the 32-bit range: 5000000000 becomes 2147483647.
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }
    if (tag == bcVariable) {
        int16_t index = 0;
        if (!Take(code, at, index)) {
            error = kIncomplete;
            return 0;
        }
        // The position moves before the variable's type is known, so after error 44 it already
        // stands behind the operand, unlike after error 41.
        position = at;
        TVlxVariant value;
        ReadVariable(index, value);
        if (value.Tag == vtInteger)
            return static_cast<int32_t>(std::clamp<int64_t>(value.Int, INT32_MIN, INT32_MAX));
        if (value.Tag == vtFloat)
            return RoundClamped(value.Float);
        error = 44;
        ErrorText = AnsiToWide(Vlx02::EasyTypeToName(value.Tag) + "->" + Vlx02::EasyTypeToName(ltInteger));
        return 0;
    }
    error = kIncomplete;
    return 0;
}

// Reads an optional ":" with a number or variable behind it. The result is the value plus 1, so
// that a literal 0 (result 1) differs from no operand (result 0); ":5" gives 6. Failures also give
// 0 and leave the position on the colon.
int32_t TVlxCoreSolver::ReadColonOperand(int32_t& position, const std::string& code)
{
    if (position < 1 || position > static_cast<int32_t>(code.size()) || code[position - 1] != ':')
        return 0;
    int32_t at = position + 1;
    int16_t error = 0;
    if (at > static_cast<int32_t>(code.size()))
        return 0;
    const uint8_t tag = static_cast<uint8_t>(code[at - 1]);
    if (tag != bcInt16 && tag != bcInt8 && tag != bcVariable)
        return 0;
    const int32_t value = ReadIntegerOperand(code, at, error);
    if (error != 0)
        return 0;
    position = at;
    return value + 1;
}
