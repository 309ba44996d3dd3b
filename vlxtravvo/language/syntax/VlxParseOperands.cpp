// Readers and writers of operands inside code strings.  Every reader checks
// the bytes it needs against the end of the code.
#include "VlxParse.h"

#include <cstring>

namespace VlxParse {

namespace {

constexpr int32_t kIncomplete = 41;
constexpr int32_t kNumberExpected = 55;

// True when count bytes lie at the 1-based position; else sets the error.
bool Available(const std::string& code, int32_t position, int64_t count, int32_t& error)
{
    // Adding in 64 bits keeps a large length from wrapping, and a negative length read from the
    // code is refused. In 10 bytes, position 7 has room for 4 but not for 5. A count of 0 is
    // accepted even just past the end.
    if (position >= 1 && count >= 0 && position - 1 + count <= static_cast<int64_t>(code.size()))
        return true;
    // The error is written only on failure and never reset by a reader, so a caller can run
    // several reads and test it once, provided it was cleared before the first.
    error = kIncomplete;
    return false;
}

// On failure the answer is zero and the position does not move; the readers below compare
// positions to tell a failed read from a stored zero.
template <typename T> T ReadRaw(const std::string& code, int32_t& position, int32_t& error)
{
    T value {};
    if (!Available(code, position, sizeof(T), error))
        return value;
    std::memcpy(&value, code.data() + position - 1, sizeof(T));
    position += sizeof(T);
    return value;
}

} // namespace

int64_t ReadIntOperand(const std::string& code, int32_t& position, int32_t& error)
{
    // The tag and at least one operand byte must be there, so a lone tag at the end gives 41 even
    // when the tag itself is unknown.
    if (!Available(code, position, 2, error))
        return 0;
    const char tag = code[position - 1];
    int32_t at = position + 1;
    int64_t value = 0;
    switch (tag) {
    case 'D':
        value = ReadRaw<uint8_t>(code, at, error);
        break;
    case 'C':
        value = ReadRaw<uint16_t>(code, at, error);
        break;
    case 'B':
        value = ReadRaw<int64_t>(code, at, error);
        break;
    default:
        error = kNumberExpected;
        return 0;
    }
    // The copy moves past its start only when the value was read. For "C" at position 5 it goes
    // from 6 to 8; if the value is cut short, the position stays on the tag.
    if (at > position + 1)
        position = at;
    return value;
}

double ReadFloatOperand(const std::string& code, int32_t& position, int32_t& error)
{
    return ReadRaw<double>(code, position, error);
}

int32_t ReadInt32Operand(const std::string& code, int32_t& position, int32_t& error)
{
    return ReadRaw<int32_t>(code, position, error);
}

TVlxTimeStamp ReadTimeStampOperand(const std::string& code, int32_t& position, int32_t& error)
{
    TVlxTimeStamp stamp;
    // Both halves are checked together, so a stamp cut in the middle neither moves the position
    // nor returns a date alone.
    if (!Available(code, position, 8, error))
        return stamp;
    stamp.Date = ReadRaw<int32_t>(code, position, error);
    stamp.Time = ReadRaw<int32_t>(code, position, error);
    return stamp;
}

uint16_t ReadWordOperand(const std::string& code, int32_t& position, int32_t& error)
{
    return ReadRaw<uint16_t>(code, position, error);
}

uint8_t ReadByteOperand(const std::string& code, int32_t& position, int32_t& error)
{
    return ReadRaw<uint8_t>(code, position, error);
}

void ReadRefOperand(const std::string& code, int32_t& position, uint8_t& byte, uint16_t& word, int32_t& error)
{
    byte = 0;
    word = 0;
    // Four bytes cover the skipped one, the byte and the 16-bit value. Both results are already 0
    // if the check fails.
    if (!Available(code, position, 4, error))
        return;
    int32_t at = position + 1;
    byte = ReadRaw<uint8_t>(code, at, error);
    word = ReadRaw<uint16_t>(code, at, error);
    position = at;
}

std::string ReadStrOperand(const std::string& code, int32_t& position, int32_t& error)
{
    int32_t at = position;
    const int32_t length = ReadRaw<int32_t>(code, at, error);
    // An unmoved copy means the length itself was cut off. In either failure the caller's position
    // stays before the length; with 3 bytes of text at position 1 it ends at 8.
    if (at == position || !Available(code, at, length, error))
        return {};
    position = at + length;
    return code.substr(static_cast<size_t>(at - 1), static_cast<size_t>(length));
}

std::string ReadShortStrOperand(const std::string& code, int32_t& position, int32_t& error)
{
    int32_t at = position;
    const uint8_t length = ReadRaw<uint8_t>(code, at, error);
    // A length of 0 is a valid empty text and moves the position by one. A failure also returns an
    // empty text, so only the error tells them apart.
    if (at == position || !Available(code, at, length, error))
        return {};
    position = at + length;
    return code.substr(static_cast<size_t>(at - 1), length);
}

std::u16string ReadWideZOperand(const std::string& code, int32_t& position, int32_t& error)
{
    std::u16string text;
    int32_t at = position;
    for (;;) {
        int32_t before = at;
        const char16_t c = ReadRaw<char16_t>(code, at, error);
        // The code ended before the 0 character: the characters gathered so far are dropped and
        // the position stays at the start of the text.
        if (at == before)
            return {};
        if (c == 0)
            break;
        text += c;
    }
    position = at;
    return text;
}

void AppendInt32Operand(std::string& code, int32_t value)
{
    code.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

void AppendStrOperand(std::string& code, const std::string& text)
{
    // The length counts bytes and comes first, as ReadStrOperand expects; an empty text is stored
    // as four zero bytes.
    AppendInt32Operand(code, static_cast<int32_t>(text.size()));
    code += text;
}

void PutInt32Operand(std::string& code, int32_t value, int32_t position)
{
    // The four bytes must already exist. A position outside the code changes nothing and reports
    // nothing, and the code never grows here.
    if (position >= 1 && position - 1 + 4 <= static_cast<int32_t>(code.size()))
        std::memcpy(code.data() + position - 1, &value, sizeof(value));
}

} // namespace VlxParse
