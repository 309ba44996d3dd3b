// Item lengths of the engine language's byte code.
#include "VlxCodeFormat.h"

#include <cstring>

namespace VlxCode {

namespace {

// Counts the bytes from the position to the end, the one at the position included: in a code of 10
// bytes, position 8 leaves 3.
int32_t Available(const std::string& code, int32_t position)
{
    return static_cast<int32_t>(code.size()) - position + 1;
}

// n bytes when they lie in the code, else 0.
int32_t Fits(const std::string& code, int32_t position, int64_t n)
{
    // The length arrives as 64 bits, so sums built from 32-bit counts cannot wrap before they are
    // compared; once it is known to fit, narrowing loses nothing.
    return n >= 1 && n <= Available(code, position) ? static_cast<int32_t>(n) : 0;
}

} // namespace

int32_t HeadLength(const std::string& code, int32_t position)
{
    if (position < 1 || position > static_cast<int32_t>(code.size()))
        return 0;
    const uint8_t tag = static_cast<uint8_t>(code[position - 1]);
    const int32_t left = Available(code, position);
    switch (tag) {
    case bcReal:
    case bcInt64:
    case bcTime:
    case bcTimeStamp:
        return Fits(code, position, 9);
    case bcString:
    case bcOleMember:
        if (left < 3)
            return 0;
        // The count sits in the two bytes after the tag, so the check for 3 bytes has to come
        // first. Four units give 3 + 2 * 4 = 11 bytes.
        return Fits(code, position, 3 + 2 * int64_t(Word(code, position + 1)));
    case bcInt16:
    case bcVariableAlt:
    case bcVariable:
    case bcMember:
    case bcProperty:
    case bcConvert:
    case bcProcedure:
    case bcExternal:
    case bcClassMember:
    case bcUserAggregate:
    case bcSkip:
        return Fits(code, position, 3);
    case bcInt8:
    case bcTable:
    case bcAggregate:
        return Fits(code, position, 2);
    case bcDate:
        return Fits(code, position, 5);
    case bcHostName:
    case bcPrint:
    case bcFields:
        if (left < 2)
            return 0;
        return Fits(code, position, 2 + int64_t(static_cast<uint8_t>(code[position])));
    case bcColumn:
    case bcArrayElement:
        return Fits(code, position, 4);
    case bcLinkPath:
        if (left < 2)
            return 0;
        // The stored byte is one less than the number of 3-byte steps: 2 stands for three steps, 2
        // + 3 * 3 = 11 bytes.
        return Fits(code, position, 2 + 3 * (int64_t(static_cast<uint8_t>(code[position])) + 1));
    case bcChoice:
        if (left < 3)
            return 0;
        return Fits(code, position, 3 + 2 * int64_t(Word(code, position + 1)));
    case bcNLoop:
        return Fits(code, position, 3);
    case bcList:
        return Fits(code, position, 5);
    case bcIntegerSet: {
        if (left < 5)
            return 0;
        const int32_t n = Int32(code, position + 1);
        return n < 0 ? 0 : Fits(code, position, 5 + 8 * int64_t(n));
    }
    case bcConstantSet: {
        if (left < 11)
            return 0;
        const int32_t n = Int32(code, position + 3);
        const int32_t length = Int32(code, position + 7);
        // The data must hold at least 4 bytes per counted entry. With n = 2, a length of 12 gives
        // 23 bytes, while a length of 7 is refused with 0.
        return n < 0 || length < 4 * int64_t(n) ? 0 : Fits(code, position, 11 + int64_t(length));
    }
    default:
        break;
    }
    if (IsBuiltinGroup(tag))
        return Fits(code, position, 2);
    if (IsRecordLoop(tag))
        return Fits(code, position, 1 + kTableSetSize);
    // Every other byte counts as an item of one byte, unknown values included, so 0 here always
    // means a bad position or a code that ends too early.
    return 1;
}

int32_t ItemLength(const std::string& code, int32_t position)
{
    const int32_t head = HeadLength(code, position);
    if (head == 0)
        return 0;
    const uint8_t tag = static_cast<uint8_t>(code[position - 1]);
    // Index position + 1 is the third byte of the head, the argument's length. An argument of 5
    // bytes gives 3 + 5 + 1 = 9; the closing byte is counted but its value is not checked.
    if (tag == bcNLoop)
        return Fits(code, position, int64_t(head) + static_cast<uint8_t>(code[position + 1]) + 1);
    if (tag == bcList) {
        const int32_t n = Int32(code, position + 1);
        return n < 0 ? 0 : Fits(code, position, int64_t(head) + n);
    }
    if (IsRecordLoop(tag))
        return Fits(code, position, int64_t(head) + static_cast<uint8_t>(code[position + kLoopLengthByte]));
    return head;
}

int32_t WholeItemLength(const std::string& code, int32_t position)
{
    const int32_t head = ItemLength(code, position);
    if (head == 0 || static_cast<uint8_t>(code[position - 1]) != bcChoice)
        return head;
    // A head shorter than 5 bytes has an empty entry table, so there is no last entry to take the
    // end from.
    if (head < 5)
        return 0;
    // The last entry fills the final two bytes of the head and counts from the head's end. With
    // three entries at position 1 the head is 9 bytes, the entry is read at 8, and a value of 20
    // makes the item 29 bytes long.
    return Fits(code, position, int64_t(head) + Word(code, position + head - 2));
}

int32_t GroupEnd(const std::string& code, int32_t position)
{
    int32_t depth = 0;
    while (position >= 1 && position <= static_cast<int32_t>(code.size())) {
        const uint8_t byte = static_cast<uint8_t>(code[position - 1]);
        // Measuring whole items keeps a 40 or 41 inside an operand or nested argument from being
        // taken for a bracket. A length of 0 must end the walk, as the position would no longer
        // advance.
        const int32_t length = WholeItemLength(code, position);
        if (length == 0)
            return 0;
        position += length;
        if (byte == 40)
            ++depth;
        else if (byte == 41)
            --depth;
        // For "((x))" with a one-byte x the depth runs 1, 2, 2, 1, 0 and the answer is position 6.
        // A first item that is no "(" leaves the depth at 0 or below and ends the walk at once.
        if (depth <= 0)
            return position;
    }
    return 0;
}

int32_t Int32(const std::string& code, int32_t position)
{
    int32_t value;
    // Operands lie at any offset, so the bytes are copied rather than read through a possibly
    // misaligned pointer. Nothing is checked here: four bytes must lie at the position.
    std::memcpy(&value, code.data() + position - 1, sizeof(value));
    return value;
}

int64_t Int64(const std::string& code, int32_t position)
{
    int64_t value;
    std::memcpy(&value, code.data() + position - 1, sizeof(value));
    return value;
}

double Real(const std::string& code, int32_t position)
{
    double value;
    std::memcpy(&value, code.data() + position - 1, sizeof(value));
    return value;
}

std::u16string Units(const std::string& code, int32_t position, int32_t n)
{
    // n counts units, not bytes, and must not be negative, because the cast would turn it into a
    // huge size.
    std::u16string text(static_cast<size_t>(n), u'\0');
    std::memcpy(text.data(), code.data() + position - 1, static_cast<size_t>(n) * 2);
    return text;
}

} // namespace VlxCode
