// The writers of the byte code's records.
#include "VlxCoder.h"

#include <cstring>

#include "VlxCodeFormat.h"
#include "VlxDate.h"
#include "VlxParse.h"
#include "VlxVariant.h"

namespace {

// The width of the record field is sizeof(T), so the type of the argument decides the layout and
// callers cast to the exact type first. The bytes go out in the machine's own order with no
// padding, and memcpy avoids any need for alignment.
template <typename T> void Append(std::string& code, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    code.append(bytes, sizeof(T));
}

} // namespace

void TVlxCoder::EmitByte(std::string& code, uint8_t value)
{
    code += static_cast<char>(value);
}

void TVlxCoder::EmitWord(std::string& code, uint8_t tag, uint16_t value)
{
    EmitByte(code, tag);
    Append(code, value);
}

void TVlxCoder::EmitRawWord(std::string& code, uint16_t value)
{
    Append(code, value);
}

void TVlxCoder::EmitRawInt32(std::string& code, int32_t value)
{
    Append(code, value);
}

void TVlxCoder::EmitInt64(std::string& code, int64_t value)
{
    EmitByte(code, VlxCode::bcInt64);
    Append(code, value);
}

void TVlxCoder::EmitReal(std::string& code, double value)
{
    EmitByte(code, VlxCode::bcReal);
    Append(code, value);
}

void TVlxCoder::EmitTableSet(std::string& code, const TVlxTableSet& set)
{
    code.append(reinterpret_cast<const char*>(set.data()), set.size());
}

// Writes a 16-bit count of UTF-16 units, not bytes, and then the units: a text of 3 units takes 2
// + 6 = 8 bytes. The length is tested before the first append, so a refused text leaves code as it
// was.
bool TVlxCoder::EmitText(std::string& code, const std::u16string& text)
{
    if (text.size() > static_cast<size_t>(VlxCode::kMaxWordLength))
        return false;
    Append(code, static_cast<uint16_t>(text.size()));
    for (char16_t unit : text)
        Append(code, static_cast<uint16_t>(unit));
    return true;
}

void TVlxCoder::EmitInteger(std::string& code, int64_t value)
{
    // The cast keeps only the low 16 bits, so callers must pass 0 to 65535, as EmitLiteral does.
    // 200 becomes a tag and one byte, 300 a tag and two bytes.
    const uint16_t word = static_cast<uint16_t>(value);
    if (word <= 255) {
        EmitByte(code, VlxCode::bcInt8);
        EmitByte(code, static_cast<uint8_t>(word));
    } else {
        EmitWord(code, VlxCode::bcInt16, word);
    }
}

bool TVlxCoder::EmitLiteral(std::string& code, const TVlxVariant& value)
{
    switch (value.Tag) {
    case vtInteger:
        // The short forms hold unsigned values, so negative ones need the 64-bit record: -1 would
        // be cut to 65535 in EmitInteger.
        if (value.Int < 0 || value.Int > 65535)
            EmitInt64(code, value.Int);
        else
            EmitInteger(code, value.Int);
        return true;
    case vtFloat:
        EmitReal(code, value.Float);
        return true;
    case vtString: {
        std::string text;
        // The text is built in a scratch string first, because the tag must not reach code when
        // EmitText refuses the length.
        if (!EmitText(text, value.Text))
            return false;
        EmitByte(code, VlxCode::bcString);
        code += text;
        return true;
    }
    case vtTime:
        EmitByte(code, VlxCode::bcTime);
        Append(code, value.Int);
        return true;
    case vtDate:
        EmitByte(code, VlxCode::bcDate);
        // Int holds a day number here and is converted before it is written, while a time stamp
        // has its date ready in Date.
        Append(code, VlxDate::DayNumberToDate(static_cast<int32_t>(value.Int)));
        return true;
    case vtTimeStamp:
        EmitByte(code, VlxCode::bcTimeStamp);
        Append(code, value.Date);
        Append(code, static_cast<int32_t>(value.Int));
        return true;
    case vtNull:
        EmitByte(code, VlxCode::bcNull);
        return true;
    default:
        return false;
    }
}

int32_t TVlxCoder::EmitNumber(std::string& code, const std::u16string& text)
{
    TVlxVariant value;
    const int32_t result = VlxParse::ParseLiteral(text, value);
    if (result != 0)
        return result;
    EmitLiteral(code, value);
    return 0;
}
