// Field readers and writers of record buffers.
#include "VlxFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "VlxCharTables.h"
#include "kxByteOrder.h"

namespace {

// Moves typed values between variables and the fields of a record buffer, each field given by its
// offset and total width. Most accessors check the room with Fits, convert the bytes with Load or
// Store, and handle the value-present byte with Present or SetPresent; strings are cut to the room
// instead. Table levels below 2 switch characters to the OEM set and floats to the 6-byte real.
// Nothing is kept between calls, so a field must be read with the same width, level and option it
// was written with.
uint8_t* At(void* record, int32_t offset)
{
    return static_cast<uint8_t*>(record) + offset;
}
const uint8_t* At(const void* record, int32_t offset)
{
    return static_cast<const uint8_t*>(record) + offset;
}

// Values are stored little-endian, as the files hold them.
template <class T> T Load(const uint8_t* p)
{
    // Tested before the sizes: a double also has 8 bytes and would otherwise be read as an integer
    // and converted by value.
    if constexpr (std::is_same_v<T, double>)
        return kxLE::GetDouble(p);
    else if constexpr (sizeof(T) == 1)
        return T(p[0]);
    else if constexpr (sizeof(T) == 2)
        return T(kxLE::GetU16(p));
    else if constexpr (sizeof(T) == 4)
        return T(kxLE::GetU32(p));
    else
        return T(kxLE::GetI64(p));
}

template <class T> void Store(uint8_t* p, T value)
{
    // As in Load, double must come first, or its fraction would be lost in a conversion to
    // int64_t.
    if constexpr (std::is_same_v<T, double>)
        kxLE::PutDouble(p, value);
    else if constexpr (sizeof(T) == 1)
        p[0] = uint8_t(value);
    else if constexpr (sizeof(T) == 2)
        kxLE::PutU16(p, uint16_t(value));
    else if constexpr (sizeof(T) == 4)
        kxLE::PutU32(p, uint32_t(value));
    else
        kxLE::PutI64(p, int64_t(value));
}

// The value-present byte is the last byte of the field.
bool Present(const void* record, int32_t offset, int32_t width)
{
    // The width includes this byte: a 4-byte integer with the option has width 5 and its flag at
    // index 4. Any non-zero byte counts as present.
    return width > 0 && At(record, offset)[width - 1] != 0;
}

void SetPresent(void* record, int32_t offset, int32_t width, bool isNull, bool option)
{
    // Without the option nothing records the null, and the value bytes are all a reader has.
    if (option && width > 0)
        At(record, offset)[width - 1] = isNull ? 0 : 1;
}

int32_t ValueSize(int32_t width, bool option)
{
    return width - (option ? 1 : 0);
}

// Whether the field has room for a value of `bytes` bytes. A field too
// narrow for its value (the header said otherwise) reads as null and is
// never written beyond: no reader or writer leaves the field it is given.
bool Fits(int32_t width, bool option, int32_t bytes)
{
    // With the option, width 4 leaves 3 value bytes, so an int32_t does not fit.
    return ValueSize(width, option) >= bytes;
}

bool Result(const void* record, int32_t offset, int32_t width, bool option)
{
    // A field without the flag is reported as holding a value, whatever its bytes.
    return option ? Present(record, offset, width) : true;
}

// Reads a fixed-size value; zero when the field says null.
template <class T> bool GetPlain(const void* record, int32_t offset, int32_t width, T& value, bool option)
{
    // The flag is tested before loading because writers store value bytes for nulls too; the
    // caller gets zero, not those bytes.
    if ((option && !Present(record, offset, width)) || !Fits(width, option, int32_t(sizeof(T)))) {
        value = T {};
        return false;
    }
    value = Load<T>(At(record, offset));
    return true;
}

template <class T>
void SetPlain(void* record, int32_t offset, int32_t width, bool isNull, T value, bool option)
{
    const bool fits = Fits(width, option, int32_t(sizeof(T)));
    if (fits)
        Store<T>(At(record, offset), value);
    // A value that did not fit is flagged null, so that stale bytes are not taken for it.
    SetPresent(record, offset, width, isNull || !fits, option);
}

constexpr double Real48MantissaScale = 549755813888.0; // 2^39

} // namespace

namespace VlxFields {

bool UsesLongStringForm(int32_t width, bool option)
{
    // One length byte counts to 255, which fills a value part of 256. From 257 on, two bytes are
    // needed: width 257 without the option, 258 with it.
    return ValueSize(width, option) >= LongStringValueSize;
}

void DoubleToReal48(double value, uint8_t bytes[6])
{
    // Clearing first makes each early return below yield six zero bytes, which Real48ToDouble
    // reads as 0.
    std::memset(bytes, 0, 6);
    // NaN has no counterpart in this format and becomes 0; negative zero loses its sign.
    if (value == 0 || std::isnan(value))
        return;
    bool negative = std::signbit(value);
    double magnitude = std::fabs(value);
    int exponent = 0;
    // For 2.5 this gives 0.625 and exponent 2, so biased is 130 and the mantissa is 0.25 * 2^39,
    // or 2^37.
    double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent
    uint64_t mantissa = 0;
    int biased = exponent + 128; // 1.m * 2^(biased - 129)
    // frexp leaves the exponent of an infinity unspecified, so it is set by hand to reach the
    // overflow branch below.
    if (std::isinf(magnitude)) {
        biased = 256;
    } else {
        mantissa = static_cast<uint64_t>(std::llround((fraction * 2 - 1) * Real48MantissaScale));
        // Rounding can carry up to 2^39, one bit too many. The value is then the next power of
        // two: mantissa 0, exponent one higher.
        if (mantissa >> 39) {
            mantissa = 0;
            ++biased;
        }
    }
    // Both range checks must follow the carry, which can lift biased from 0 to 1 or from 255 to
    // 256.
    if (biased <= 0)
        return;         // too small for the format: zero
    if (biased > 255) { // too large: the largest value of the sign
        biased = 255;
        mantissa = (uint64_t {1} << 39) - 1;
    }
    // Here biased is 1 to 255, so a first byte of 0 is left to mean zero alone.
    bytes[0] = static_cast<uint8_t>(biased);
    for (int i = 0; i < 5; ++i)
        bytes[1 + i] = static_cast<uint8_t>(mantissa >> (8 * i));
    // The mantissa fills 39 of the 40 bits, leaving the top bit of the last byte for the sign. For
    // -2.5 that byte is 0x20 | 0x80 = 0xA0.
    if (negative)
        bytes[5] |= 0x80;
}

double Real48ToDouble(const uint8_t bytes[6])
{
    if (bytes[0] == 0)
        return 0;
    uint64_t mantissa = 0;
    for (int i = 0; i < 5; ++i)
        mantissa |= static_cast<uint64_t>(bytes[1 + i]) << (8 * i);
    // Removes the sign bit, which was loaded along with the mantissa.
    mantissa &= (uint64_t {1} << 39) - 1;
    // Adds back the leading 1 that is not stored. A first byte of 129 with mantissa 0 gives 1.0.
    double value = std::ldexp(1 + static_cast<double>(mantissa) / Real48MantissaScale, bytes[0] - 129);
    return (bytes[5] & 0x80) ? -value : value;
}

} // namespace VlxFields

bool GetFieldString(const void* record, int32_t offset, int32_t width, std::string& value, int level,
                    bool option)
{
    // The size of the value part picks the layout: 1 is a bare character, 2 to 256 has a length
    // byte, and larger sizes have a 16-bit length. The text is extracted even when the flag says
    // null, so callers must look at the result.
    const int32_t size = ValueSize(width, option);
    const uint8_t* p = At(record, offset);
    value.clear();
    if (size == 1) {
        if (p[0] != 0)
            value.assign(1, static_cast<char>(p[0]));
    } else if (size > 1 && !VlxFields::UsesLongStringForm(width, option)) {
        // A damaged length never reads past the field.
        int32_t length = std::min<int32_t>(p[0], size - 1);
        value.assign(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(length));
    } else if (size > 2) {
        // A stored length of 400 in a value part of 300 is cut to 298.
        int32_t length = std::min<int32_t>(Load<uint16_t>(p), size - 2);
        value.assign(reinterpret_cast<const char*>(p + 2), static_cast<size_t>(length));
    }
    if (level < 2)
        OemToAnsiStr(value);
    return Result(record, offset, width, option);
}

void SetFieldString(void* record, int32_t offset, int32_t width, bool isNull, const std::string& value,
                    int level, bool option)
{
    // Levels below 2 store OEM text: only they need a converted copy.
    std::string converted;
    // Converted before the length is taken, so that the stored length is that of the stored OEM
    // text.
    if (level < 2) {
        converted = value;
        AnsiToOemStr(converted);
    }
    const std::string& text = level < 2 ? converted : value;
    const int32_t size = ValueSize(width, option);
    uint8_t* p = At(record, offset);
    if (size == 1) {
        // Empty text is stored as 0, which the reader turns back into an empty string.
        p[0] = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
    } else if (size > 1 && !VlxFields::UsesLongStringForm(width, option)) {
        // Longer text is cut without notice, and bytes behind shorter text keep their old content.
        size_t length = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
        p[0] = static_cast<uint8_t>(length);
        std::memcpy(p + 1, text.data(), length);
    } else if (size > 2) {
        // The third limit keeps the length within its 16 bits in very wide fields.
        size_t length = std::min<size_t>({text.size(), static_cast<size_t>(size - 2), size_t {65535}});
        Store<uint16_t>(p, static_cast<uint16_t>(length));
        std::memcpy(p + 2, text.data(), length);
    }
    SetPresent(record, offset, width, isNull, option);
}

bool GetFieldChar(const void* record, int32_t offset, int32_t width, char& value, int level, bool option)
{
    if (!Fits(width, option, 1)) {
        value = 0;
        return false;
    }
    // The character is handed out even for a null; only the result tells them apart.
    value = static_cast<char>(At(record, offset)[0]);
    if (level < 2)
        value = OemToAnsiChar(value);
    return Result(record, offset, width, option);
}

void SetFieldChar(void* record, int32_t offset, int32_t width, bool isNull, char value, int level,
                  bool option)
{
    if (level < 2)
        value = AnsiToOemChar(value);
    const bool fits = Fits(width, option, 1);
    if (fits)
        At(record, offset)[0] = static_cast<uint8_t>(value);
    SetPresent(record, offset, width, isNull || !fits, option);
}

bool GetFieldFloat(const void* record, int32_t offset, int32_t width, double& value, int level, bool option)
{
    // The needed room depends on the level: 6 bytes below level 2, otherwise 8, plus the flag byte
    // with the option.
    if ((option && !Present(record, offset, width)) || !Fits(width, option, level < 2 ? 6 : 8)) {
        value = 0;
        return false;
    }
    value = level < 2 ? VlxFields::Real48ToDouble(At(record, offset)) : Load<double>(At(record, offset));
    return true;
}

void SetFieldFloat(void* record, int32_t offset, int32_t width, bool isNull, double value, int level,
                   bool option)
{
    const bool fits = Fits(width, option, level < 2 ? 6 : 8);
    // Below level 2 precision drops to the 6-byte form, and a NaN is stored as 0 yet still flagged
    // present.
    if (fits && level < 2)
        VlxFields::DoubleToReal48(value, At(record, offset));
    else if (fits)
        Store<double>(At(record, offset), value);
    SetPresent(record, offset, width, isNull || !fits, option);
}

bool GetFieldEnum(const void* record, int32_t offset, int32_t width, uint8_t& value, int, bool option)
{
    value = Fits(width, option, 1) ? At(record, offset)[0] : 0;
    // An enum value of 0 means null even without the option, unlike in GetFieldByte, where 0 is an
    // ordinary value.
    if ((option && !Present(record, offset, width)) || value == 0) {
        value = 0;
        return false;
    }
    return true;
}

bool GetFieldGuid(const void* record, int32_t offset, int32_t width, TGUID& value, int, bool option)
{
    if ((option && !Present(record, offset, width)) || !Fits(width, option, 16)) {
        value = TGUID {};
        return false;
    }
    const uint8_t* p = At(record, offset);
    // The first three parts are little-endian integers at offsets 0, 4 and 6; the last eight bytes
    // are copied in order.
    value.D1 = Load<uint32_t>(p);
    value.D2 = Load<uint16_t>(p + 4);
    value.D3 = Load<uint16_t>(p + 6);
    std::memcpy(value.D4, p + 8, 8);
    return true;
}

void SetFieldGuid(void* record, int32_t offset, int32_t width, bool isNull, const TGUID& value, int,
                  bool option)
{
    const bool fits = Fits(width, option, 16);
    if (fits) {
        uint8_t* p = At(record, offset);
        Store<uint32_t>(p, value.D1);
        Store<uint16_t>(p + 4, value.D2);
        Store<uint16_t>(p + 6, value.D3);
        std::memcpy(p + 8, value.D4, 8);
    }
    SetPresent(record, offset, width, isNull || !fits, option);
}

bool GetFieldSmallInt(const void* record, int32_t offset, int32_t width, int16_t& value, int, bool option)
{
    // The type of value selects the template instance and so the bytes read: 2 here, 4 for
    // Integer, 8 for Int64.
    return GetPlain(record, offset, width, value, option);
}

void SetFieldSmallInt(void* record, int32_t offset, int32_t width, bool isNull, int16_t value, int,
                      bool option)
{
    SetPlain(record, offset, width, isNull, value, option);
}

bool GetFieldInteger(const void* record, int32_t offset, int32_t width, int32_t& value, int, bool option)
{
    return GetPlain(record, offset, width, value, option);
}

void SetFieldInteger(void* record, int32_t offset, int32_t width, bool isNull, int32_t value, int,
                     bool option)
{
    SetPlain(record, offset, width, isNull, value, option);
}

bool GetFieldInt64(const void* record, int32_t offset, int32_t width, int64_t& value, int, bool option)
{
    return GetPlain(record, offset, width, value, option);
}

void SetFieldInt64(void* record, int32_t offset, int32_t width, bool isNull, int64_t value, int, bool option)
{
    SetPlain(record, offset, width, isNull, value, option);
}

// A Link field has no value-present byte: the option says that 0 is null.
bool GetFieldLink(const void* record, int32_t offset, int32_t width, int32_t& value, int, bool option)
{
    // Passes false because the whole width belongs to the link; counting a flag byte would make a
    // 4-byte link seem too narrow.
    if (!Fits(width, false, 4)) {
        value = 0;
        return false;
    }
    value = Load<int32_t>(At(record, offset));
    // Without the option 0 is a valid link value.
    return option ? value != 0 : true;
}

void SetFieldLink(void* record, int32_t offset, int32_t width, bool isNull, int32_t value, int, bool)
{
    // The option is not consulted: a null is stored as 0 either way, and the reader's option
    // decides what 0 means.
    if (Fits(width, false, 4))
        Store<int32_t>(At(record, offset), isNull ? 0 : value);
}

bool GetFieldTime(const void* record, int32_t offset, int32_t width, int64_t& value, int, bool option)
{
    const uint8_t* p = At(record, offset);
    // The full width selects the unit, the odd widths being those with a flag byte. The value is
    // filled in even when the flag says null.
    switch (width) {
    case 2:
    case 3:
        value = Load<int16_t>(p) * VlxDate::TimeUnitsPerMinute;
        break;
    case 4:
    case 5:
        value = Load<int32_t>(p) * VlxDate::TimeUnitsPerMSec;
        break;
    case 8:
    case 9:
        value = Load<int64_t>(p);
        break;
    default:
        value = 0;
        break;
    }
    return Result(record, offset, width, option);
}

void SetFieldTime(void* record, int32_t offset, int32_t width, bool isNull, int64_t value, int, bool option)
{
    uint8_t* p = At(record, offset);
    switch (width) {
    case 2:
    case 3:
        // Whole minutes only, the rest is dropped: 09:05:59.999 is 32759999 ms, stored as 545 and
        // read back as 09:05:00.
        Store<int16_t>(p, static_cast<int16_t>(value / VlxDate::TimeUnitsPerMSec / 60000));
        break;
    case 4:
    case 5:
        // A full day is 86400000 ms, well within int32_t; anything finer than a millisecond is
        // dropped.
        Store<int32_t>(p, static_cast<int32_t>(value / VlxDate::TimeUnitsPerMSec));
        break;
    case 8:
    case 9:
        Store<int64_t>(p, value);
        break;
    default:
        break;
    }
    SetPresent(record, offset, width, isNull, option);
}

bool GetFieldTimeStamp(const void* record, int32_t offset, int32_t width, TVlxTimeStamp& value, int,
                       bool option)
{
    if (!Fits(width, option, 8)) {
        value = TVlxTimeStamp {};
        return false;
    }
    const uint8_t* p = At(record, offset);
    value.Date = Load<int32_t>(p);
    value.Time = Load<int32_t>(p + 4);
    // With the flag, a stamp of two zeros can be a real value. Without it, two zeros are the only
    // sign of null.
    if (option)
        return Present(record, offset, width);
    return value.Date != 0 || value.Time != 0;
}

void SetFieldTimeStamp(void* record, int32_t offset, int32_t width, bool isNull, const TVlxTimeStamp& value,
                       int, bool option)
{
    const bool fits = Fits(width, option, 8);
    if (fits) {
        uint8_t* p = At(record, offset);
        // The date takes the first four bytes and the time the next four, the order the reader
        // expects.
        Store<int32_t>(p, value.Date);
        Store<int32_t>(p + 4, value.Time);
    }
    SetPresent(record, offset, width, isNull || !fits, option);
}

bool GetFieldByte(const void* record, int32_t offset, int32_t width, uint8_t& value, int, bool option)
{
    return GetPlain(record, offset, width, value, option);
}

void SetFieldByte(void* record, int32_t offset, int32_t width, bool isNull, uint8_t value, int, bool option)
{
    SetPlain(record, offset, width, isNull, value, option);
}

bool GetFieldWideString(const void* record, int32_t offset, int32_t width, std::u16string& value, int,
                        bool option)
{
    const uint8_t* p = At(record, offset);
    value.clear();
    const int32_t size = ValueSize(width, option);
    // Guards the two count bytes; a smaller value part reads as empty text.
    if (size >= 2) {
        // A damaged count never reads past the field.
        int32_t count = std::min<int32_t>(Load<uint16_t>(p), (size - 2) / 2);
        value = kxLE::GetUtf16(p + 2, static_cast<size_t>(count));
    }
    return Result(record, offset, width, option);
}

void SetFieldWideString(void* record, int32_t offset, int32_t width, bool isNull, const std::u16string& value,
                        int, bool option)
{
    uint8_t* p = At(record, offset);
    const int32_t size = ValueSize(width, option);
    if (size >= 2) {
        // The same limit as in the reader, so the count written is one it accepts unchanged;
        // longer text is cut.
        size_t count = std::min<size_t>(value.size(), static_cast<size_t>((size - 2) / 2));
        Store<uint16_t>(p, static_cast<uint16_t>(count));
        kxLE::PutUtf16(p + 2, value.substr(0, count));
    }
    SetPresent(record, offset, width, isNull, option);
}
