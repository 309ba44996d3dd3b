// The relation base's external forms: a field copied to or from a caller's
// buffer as the flat interface asks for it (the native bytes, a 32-bit
// integer, a double, a zero-terminated or a length-prefixed 8-bit text, a
// UTF-16 text).
//
// Nothing is written beyond the caller's buffer: fixed-size forms need the
// whole value to fit (else -14), texts are cut to what the buffer holds.
#include "VlxRelation.h"

#include "SysUnicode.h"
#include "VlxFieldConvert.h"
#include "VlxFields.h"
#include "VlxGuid.h"
#include "VlxNumText.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"
#include "kxUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Callers pass these numbers as the form argument, so the values are fixed. Their order counts
// too: SetFieldAsType tests form <= efWideText for relation columns, which lets the text forms
// through and keeps efInt64 out.
enum : int32_t {
    efNative = 0,
    efInt32 = 1,
    efDouble = 2,
    efText = 3,
    efShortText = 4,
    efWideText = 5,
    efInt64 = 6,
};

// The 100-ns units of a day.
constexpr double kTimeUnitsPerDay = 864000000000.0;

// Wraps the caller's buffer without owning it. Each Put method checks pointer and length before it
// writes, so false means that not a byte has changed. There is no write position: every call
// starts at the first byte, so one field read makes one successful Put.
class TOutput {
public:
    TOutput(void* buffer, int32_t length) : buffer_(static_cast<uint8_t*>(buffer)), length_(length) {}

    template <typename T> bool Put(T value)
    {
        if (buffer_ == nullptr || length_ < static_cast<int32_t>(sizeof(T)))
            return false;
        // Copied rather than assigned through a cast pointer, because the caller's buffer may sit
        // at any address.
        std::memcpy(buffer_, &value, sizeof(T));
        return true;
    }

    bool PutBytes(const uint8_t* bytes, int32_t count)
    {
        // A negative count must be stopped here, since the cast to size_t below would turn it into
        // a huge length. Unlike the texts, raw bytes are not cut: a short buffer gets nothing.
        if (buffer_ == nullptr || count < 0 || length_ < count)
            return false;
        std::memcpy(buffer_, bytes, static_cast<size_t>(count));
        return true;
    }

    // Zero-terminated, cut to the buffer.
    bool PutText(const std::string& text)
    {
        if (buffer_ == nullptr || length_ < 1)
            return false;
        // One byte is held back for the terminator: with a length of 5, "Monday" becomes "Mond"
        // and a zero. A length of 1 still succeeds and yields the empty text.
        const size_t n = std::min(text.size(), static_cast<size_t>(length_ - 1));
        std::memcpy(buffer_, text.data(), n);
        buffer_[n] = 0;
        return true;
    }

    // A length byte and at most 255 characters, cut to the buffer.
    bool PutShortText(const std::string& text)
    {
        if (buffer_ == nullptr || length_ < 1)
            return false;
        // The count must fit the one length byte, and that byte takes room itself. A 300-character
        // text is cut to 9 in a buffer of 10 bytes and to 255 in a buffer of 300.
        const size_t n = std::min({text.size(), size_t {255}, static_cast<size_t>(length_ - 1)});
        buffer_[0] = static_cast<uint8_t>(n);
        std::memcpy(buffer_ + 1, text.data(), n);
        return true;
    }

    // UTF-16, zero-terminated: at most (length / 2 - 2) characters.
    bool PutWideText(const std::u16string& text, bool roomForTwo = true)
    {
        if (buffer_ == nullptr || length_ < 2)
            return false;
        // With roomForTwo one more unit stays free besides the terminator: 20 bytes are 10 units,
        // so 8 characters, the zero in unit 8 and unit 9 untouched. Without it 9 characters fit.
        // Lengths 2 and 3 would give a negative room, hence the floor of 0, which leaves just the
        // terminator.
        const int32_t room = std::max(length_ / 2 - (roomForTwo ? 2 : 1), 0);
        const size_t n = std::min(text.size(), static_cast<size_t>(room));
        for (size_t i = 0; i < n; ++i)
            kxLE::PutU16(buffer_ + 2 * i, text[i]);
        kxLE::PutU16(buffer_ + 2 * n, 0);
        return true;
    }

    // A 16-bit character count, then the characters, cut to the buffer.
    bool PutCountedWide(const std::u16string& text)
    {
        if (buffer_ == nullptr || length_ < 2)
            return false;
        // The count word is taken off first and no terminator is written: 78 bytes hold (78 - 2) /
        // 2 = 38 characters. An odd last byte stays unused.
        const size_t n = std::min(text.size(), static_cast<size_t>((length_ - 2) / 2));
        kxLE::PutU16(buffer_, static_cast<uint16_t>(n));
        for (size_t i = 0; i < n; ++i)
            kxLE::PutU16(buffer_ + 2 + 2 * i, text[i]);
        return true;
    }

private:
    uint8_t* buffer_;
    int32_t length_;
};

// A zero-terminated UTF-16 text.
std::u16string ReadWideText(const void* buffer)
{
    // Reads unit by unit until a zero unit, with no other limit, so the caller must hand over a
    // terminated text. Going through bytes keeps it independent of the buffer's alignment.
    std::u16string text;
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (char16_t c; (c = static_cast<char16_t>(kxLE::GetU16(p))) != 0; p += 2)
        text += c;
    return text;
}

} // namespace

// The return value and present are separate answers. A null Int16 field asked for as text gives 0,
// present false and an empty text, while a form the type does not offer, or a buffer too small for
// a fixed-size value, gives -14 even when the field holds a value. Each case reads through the
// typed getter, then picks the form and sets done.
int32_t TVlxRelation::GetFieldAsType(const uint8_t* record, int32_t column, bool& present,
                                     int32_t bufferLength, void* buffer, int32_t form)
{
    present = false;
    const TVlxColumnDef* definition = GetColumnDef(column);
    if (definition == nullptr) {
        ReportError(14, std::to_string(column));
        return -14;
    }
    const int32_t type = definition->GetType();
    const int32_t offset = definition->GetOffset();
    // The null indicator counts in the column's size but is not part of the value, so native
    // copies leave it out: a size of 5 with an indicator gives 4 value bytes.
    const int32_t valueBytes = definition->GetSize() - (definition->HasNullIndicator() ? 1 : 0);
    TOutput out(buffer, bufferLength);
    bool done = false;

    // The texts of forms 3 and 4 where the field's own text serves.
    auto plainText = [&]() {
        std::string text;
        GetFieldAsText(record, column, text);
        return text;
    };
    // Any form other than the two 8-bit texts gives false. The cases below use this as their last
    // branch, so an unsupported form ends in the -14 at the bottom without a test of its own.
    auto textForms = [&](const std::string& text) {
        if (form == efText)
            return out.PutText(text);
        if (form == efShortText)
            return out.PutShortText(text);
        return false;
    };

    switch (type) {
    case ftChar: {
        std::string text;
        present = GetString(record, column, text);
        // The cast to an unsigned byte keeps characters above 127 positive, so code 200 is
        // returned as 200 and not as -56. An empty text counts as code 0.
        const uint8_t code = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
        if (form == efNative)
            done = out.Put<uint8_t>(record[offset]);
        else if (form == efInt32)
            done = out.Put<int32_t>(code);
        else if (form == efDouble)
            done = out.Put<double>(code);
        else if (form == efText)
            done = bufferLength >= 2 && out.PutText(text);
        else if (form == efShortText)
            done = out.PutShortText(text);
        else if (form == efWideText)
            done = bufferLength >= 4 && out.PutWideText(AnsiToWide(text), false);
        break;
    }
    case ftString: {
        std::string text;
        present = GetString(record, column, text);
        // The native form is the column's whole stored value, so the buffer must hold valueBytes
        // however short the text in it is. The text forms are cut instead.
        if (form == efNative)
            done = out.PutBytes(record + offset, valueBytes);
        else
            done = textForms(text);
        break;
    }
    case ftInt16:
    case ftByte: {
        int32_t n = 0;
        if (type == ftInt16) {
            int16_t value;
            present = GetInt16(record, column, value);
            n = value;
        } else {
            uint8_t value;
            present = GetByte(record, column, value);
            n = value;
        }
        if (form == efNative)
            done = type == ftInt16 ? out.Put<int16_t>(static_cast<int16_t>(n)) : out.Put<uint8_t>(uint8_t(n));
        else if (form == efInt32)
            done = out.Put<int32_t>(n);
        else if (form == efDouble)
            done = out.Put<double>(n);
        else
            done = textForms(present ? std::to_string(n) : std::string());
        break;
    }
    case ftFloat: {
        double x;
        present = GetFloat(record, column, x);
        if (form == efNative || form == efDouble) {
            done = out.Put<double>(x);
        } else if (form == efText) {
            // FloatToPChar writes straight into the caller's buffer, past the checks of TOutput,
            // so pointer and length are tested here. It is given one byte less than the buffer,
            // and a null field becomes the empty text.
            if (bufferLength >= 1 && buffer != nullptr) {
                if (present)
                    FloatToPChar(x, static_cast<char*>(buffer), bufferLength - 1);
                else
                    static_cast<char*>(buffer)[0] = 0;
                done = true;
            }
        } else if (form == efShortText) {
            done = out.PutShortText(plainText());
        }
        break;
    }
    case ftBoolean: {
        uint8_t value;
        present = GetByte(record, column, value);
        if (form == efNative)
            done = out.Put<uint8_t>(value);
        else if (form == efInt32)
            done = out.Put<int32_t>(value);
        else if (form == efDouble)
            done = out.Put<double>(value);
        else
            done = textForms(plainText());
        break;
    }
    case ftDate: {
        int32_t packed;
        // A packed date of 0 counts as no date, even where the null indicator does not mark the
        // field as null. The native and integer forms still hand the number out.
        present = GetInt32(record, column, packed) && packed != 0;
        if (form == efNative || form == efInt32) {
            done = out.Put<int32_t>(packed);
        } else if (form == efDouble) {
            int32_t year, month, day;
            VlxDate::DecodeDate(packed, year, month, day);
            // Three outcomes: no date gives 0.0 with success, a valid date its day number, and a
            // packed value that is no calendar date leaves done false and so returns -14.
            if (!present)
                done = out.Put<double>(0.0);
            else if (VlxDate::EncodeDateChecked(year, month, day) > 0)
                done = out.Put<double>(VlxDate::TimeStampToDateTime(VlxDate::MakeTimeStamp(packed, 0)));
        } else {
            done = textForms(plainText());
        }
        break;
    }
    case ftMemo:
    case ftWideMemo:
    case ftBlob: {
        // The record holds just a reference to the content. The native and integer forms return
        // that number, and a reference of 0 or less means there is no content.
        const int32_t ref = GetBlobRef(record, column);
        present = ref > 0;
        if (form == efNative || form == efInt32)
            done = out.Put<int32_t>(ref);
        else if (type != ftBlob)
            done = textForms(plainText());
        else
            done = textForms(present ? "(BLOB)" : "(Blob)");
        break;
    }
    case ftEnum: {
        uint8_t ordinal;
        present = GetByte(record, column, ordinal);
        if (form == efNative)
            done = out.Put<uint8_t>(ordinal);
        else if (form == efInt32)
            done = out.Put<int32_t>(ordinal);
        else
            done = textForms(plainText());
        break;
    }
    case ftRecordId:
    case ftLink:
    case ftLongInt: {
        int32_t n;
        // The three types share the 32-bit value but not all forms: a double is offered for record
        // ids alone, the zero-terminated text for links and long integers alone, and the
        // length-prefixed text for all three.
        present = type == ftLink ? GetLink(record, column, n) : GetInt32(record, column, n);
        if (form == efNative || form == efInt32)
            done = out.Put<int32_t>(n);
        else if (form == efDouble && type == ftRecordId)
            done = out.Put<double>(n);
        else if (form == efText && type != ftRecordId)
            done = out.PutText(present ? std::to_string(n) : std::string());
        else if (form == efShortText)
            done = out.PutShortText(present ? std::to_string(n) : std::string());
        break;
    }
    case ftRelation:
        // A relation column has no value in the record. The native form succeeds and leaves the
        // buffer alone, the text forms give an empty text, and the numeric forms are refused.
        present = false;
        if (form == efNative)
            done = true;
        else if (form == efText || form == efShortText)
            done = textForms(std::string());
        else if (form == efWideText)
            done = out.PutWideText(std::u16string());
        break;
    case ftTime: {
        int64_t time;
        present = GetTime(record, column, time);
        // Three units are in play: the native form copies the column's stored bytes, the integer
        // form gives milliseconds, and the double a fraction of a day, so 216000000000 units of
        // 100 ns become 0.25.
        if (form == efNative)
            done = out.PutBytes(record + offset, valueBytes);
        else if (form == efInt32)
            done = out.Put<int32_t>(VlxDate::TimeToMilliSeconds(time));
        else if (form == efDouble)
            done = out.Put<double>(static_cast<double>(time) / kTimeUnitsPerDay);
        else
            done = textForms(plainText());
        break;
    }
    case ftDateTime: {
        TVlxTimeStamp stamp;
        // A stamp counts as absent only when both halves are zero, so one with a time but no date
        // is present in the native and text forms.
        present = GetDateTime(record, column, stamp) && !(stamp.Date == 0 && stamp.Time == 0);
        if (form == efNative) {
            done = out.PutBytes(record + offset, std::min(valueBytes, 8));
        } else if (form == efDouble) {
            const double dateTime = VlxDate::TimeStampToDateTime(stamp);
            // A double needs a day to count from. A stamp with Date 0 is therefore reported as not
            // present here and written as 0.0, still with success.
            if (!std::isfinite(dateTime) || stamp.Date == 0)
                present = false;
            done = out.Put<double>(present ? dateTime : 0.0);
        } else {
            done = textForms(present ? VlxDate::TimeStampToFixedStr(stamp, 2) : std::string());
        }
        break;
    }
    case ftWideString: {
        std::u16string text;
        present = GetWideString(record, column, text);
        // Native here does not mean the stored bytes: the caller gets the same zero-terminated
        // text as with the wide form, cut to the buffer.
        if (form == efNative || form == efWideText)
            done = out.PutWideText(text);
        else
            done = textForms(WideToAnsi(text));
        break;
    }
    case ftInt64: {
        int64_t n;
        present = GetInt64(record, column, n);
        if (form == efNative || form == efInt64)
            done = out.Put<int64_t>(n);
        else if (form == efInt32)
            done = out.Put<int32_t>(static_cast<int32_t>(static_cast<uint32_t>(n)));
        else
            done = textForms(present ? std::to_string(n) : std::string());
        break;
    }
    case ftGuid: {
        TGUID guid;
        present = GetGuid(record, column, guid);
        const std::string text = present ? GuidToText(guid) : std::string();
        if (form == efNative)
            done = out.PutBytes(record + offset, std::min(valueBytes, 16));
        else if (form == efWideText)
            done = out.PutCountedWide(AnsiToWide(text));
        else
            done = textForms(text);
        break;
    }
    default:
        break;
    }
    // The one exit for every refused form and every buffer that was too small. The error names the
    // column, whereas an unknown column above can be reported by number only.
    if (!done) {
        ReportError(14, definition->GetName());
        return -14;
    }
    return 0;
}

// Turns the caller's bytes into a text for SetFieldText, a variant for SetFieldValueByType, or a
// direct call of the wide-string or GUID setter. No buffer length is passed, so the caller must
// supply as many bytes as the form and column type call for. With isNull the buffer is not read
// and may be null.
int32_t TVlxRelation::SetFieldAsType(uint8_t* record, int32_t column, bool isNull, const void* buffer,
                                     int32_t form)
{
    TVlxColumnDef* definition = GetColumnDef(column);
    if (definition == nullptr) {
        ReportError(14, std::to_string(column));
        return -14;
    }
    const int32_t type = definition->GetType();
    auto refuse = [&]() {
        ReportError(14, definition->GetName());
        return -14;
    };
    if (type == ftMemo || type == ftWideMemo || type == ftBlob)
        return refuse(); // references come only from the memo and blob files
    // There is nothing to store for a relation column, so the call succeeds without touching the
    // record.
    if (type == ftRelation)
        return form <= efWideText ? 0 : refuse();
    if (buffer == nullptr && !isNull)
        return refuse();

    // Texts of every form go the way of SetFieldText, strings cut to the
    // column; a text the type cannot read is refused as a form would be.
    auto storeText = [&](const std::string& text) {
        std::string value = text;
        // The cut comes before SetFieldText sees the text: with a maximum length of 10, a
        // 14-character text keeps its first 10. Other column types pass their text on uncut.
        if (const auto* strings = dynamic_cast<const TVlxStringColumnDef*>(definition))
            if (static_cast<int32_t>(value.size()) > strings->GetMaxLength())
                value.resize(static_cast<size_t>(std::max(strings->GetMaxLength(), 0)));
        // An enum text that resolves to ordinal 0 is refused, so "A" (code 65) fails if the column
        // does not know it. A single character with code 0 to 15 or 255 is let through to
        // SetFieldText, and so is the empty text.
        if (type == ftEnum && !value.empty() && GetEnumOrdinal(column, value) == 0
            && !(value.size() == 1 && (uint8_t(value[0]) < 16 || uint8_t(value[0]) == 255)))
            return refuse();
        const int32_t result = SetFieldText(record, column, isNull, value);
        return result == -55 ? refuse() : result;
    };
    auto storeValue = [&](const TVlxVariant& value) {
        const int32_t result = SetFieldValueByType(record, type, definition->GetOffset(), value, GetLevel(),
                                                   definition->HasNullIndicator(), definition->GetSize());
        // Code 43 keeps its own number on the way to the caller. Every other negative result
        // becomes -14, and anything else is reported as plain 0.
        if (result == -43) {
            ReportError(43, definition->GetName());
            return -43;
        }
        return result < 0 ? refuse() : 0;
    };
    TVlxVariant value;
    if (isNull) {
        VlxVariant::SetNull(value);
        // The character and string types are set to null by way of the text setter, all others by
        // a null variant. The form plays no part in either.
        if (type == ftChar || type == ftString || type == ftWideString) {
            SetFieldText(record, column, true, std::string());
            return 0;
        }
        return storeValue(value);
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    switch (form) {
    case efText:
        return storeText(reinterpret_cast<const char*>(bytes));
    case efShortText:
        // The length byte decides, not a terminator, so the text may contain zero bytes and needs
        // none at its end.
        return storeText(std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]));
    case efWideText: {
        if (type == ftGuid) {
            const uint16_t count = kxLE::GetU16(bytes);
            std::u16string text;
            // Reads the counted layout that GetFieldAsType writes. The limit of 38 is the length
            // of a GUID in braces: 32 digits, 4 hyphens and 2 braces. Larger counts are ignored
            // beyond it.
            for (uint16_t i = 0; i < count && i < 38; ++i)
                text += static_cast<char16_t>(kxLE::GetU16(bytes + 2 + 2 * i));
            return storeText(WideToAnsi(text));
        }
        const std::u16string text = ReadWideText(buffer);
        if (type == ftWideString) {
            SetWideString(record, column, text); // cut to the column by the field writer
            return 0;
        }
        return storeText(WideToAnsi(text));
    }
    case efInt32: {
        const int32_t n = kxLE::GetI32(bytes);
        if (type == ftTime) {
            VlxVariant::SetTime(value, VlxDate::MilliSecondsToTime(n));
        } else if (type == ftChar) {
            // Only the low byte survives the cast: 65 and 321 both store "A".
            return storeText(std::string(1, static_cast<char>(n)));
        } else {
            int64_t lowest, highest;
            // Just the answer whether the type has an integer range matters here. The limits are
            // not compared, and n goes on to storeValue as it is. Booleans are let in by name.
            if (!VlxFieldConvert::IntegerRange(type, lowest, highest) && type != ftBoolean)
                return refuse();
            VlxVariant::SetInteger(value, false, n);
        }
        return storeValue(value);
    }
    case efDouble: {
        double x;
        std::memcpy(&x, bytes, 8);
        // Days beyond the calendar's years are no date.
        if (!std::isfinite(x) || ((type == ftDate || type == ftDateTime) && std::fabs(x) > 3.0e6))
            return refuse();
        switch (type) {
        case ftDate:
        case ftDateTime: {
            const TVlxTimeStamp stamp = VlxDate::DateTimeToTimeStamp(x);
            // A date column takes the day alone, so the time of day in the double's fraction is
            // dropped.
            if (type == ftDate)
                VlxVariant::SetInteger(value, false, stamp.Date);
            else
                VlxVariant::SetTimeStamp(value, stamp);
            break;
        }
        case ftTime:
            // A time is a fraction of one day, so 1.0 is already outside. 0.5 becomes 432000000000
            // units, and the cast drops what is left below one unit.
            if (x < 0 || x >= 1)
                return refuse();
            VlxVariant::SetTime(value, static_cast<int64_t>(x * kTimeUnitsPerDay));
            break;
        case ftChar:
            return storeText(std::string(1, static_cast<char>(VlxFieldConvert::RoundToInteger(x))));
        case ftInt16:
        case ftByte:
        case ftBoolean:
        case ftFloat:
        case ftRecordId:
            // Even the integer columns get a float variant, so turning it into the column's type
            // is left to SetFieldValueByType.
            VlxVariant::SetFloat(value, false, vtFloat, x);
            break;
        default:
            return refuse();
        }
        return storeValue(value);
    }
    case efNative:
    case efInt64:
        switch (type) {
        case ftChar:
            return storeText(std::string(1, static_cast<char>(bytes[0])));
        case ftString: {
            const auto* strings = dynamic_cast<const TVlxStringColumnDef*>(definition);
            const int32_t length
                = strings != nullptr && strings->GetSize() - (strings->HasNullIndicator() ? 1 : 0) > 256
                ? kxLE::GetU16(bytes)
                : bytes[0];
            const int32_t skip = length == bytes[0] ? 1 : 2;
            return storeText(
                std::string(reinterpret_cast<const char*>(bytes + skip), static_cast<size_t>(length)));
        }
        case ftInt16:
            VlxVariant::SetInteger(value, false, kxLE::GetI16(bytes));
            break;
        case ftByte:
        case ftBoolean:
        case ftEnum:
            VlxVariant::SetInteger(value, false, bytes[0]);
            break;
        case ftFloat: {
            double x;
            std::memcpy(&x, bytes, 8);
            VlxVariant::SetFloat(value, false, vtFloat, x);
            break;
        }
        case ftDate:
        case ftRecordId:
        case ftLink:
        case ftLongInt:
            VlxVariant::SetInteger(value, false, kxLE::GetI32(bytes));
            break;
        case ftTime: {
            // The stored form of the column: minutes in 2 bytes, milliseconds in 4.
            const int32_t valueBytes = definition->GetSize() - (definition->HasNullIndicator() ? 1 : 0);
            const int64_t time = valueBytes < 4 ? VlxDate::MinutesToTime(kxLE::GetI16(bytes))
                                                : VlxDate::MilliSecondsToTime(kxLE::GetI32(bytes));
            VlxVariant::SetTime(value, time);
            break;
        }
        case ftDateTime:
            // Two 32-bit halves, the date first and the time four bytes on, so the caller must
            // supply 8 bytes.
            VlxVariant::SetTimeStamp(value,
                                     VlxDate::MakeTimeStamp(kxLE::GetI32(bytes), kxLE::GetI32(bytes + 4)));
            break;
        case ftWideString:
            SetWideString(record, column, ReadWideText(buffer));
            return 0;
        case ftInt64:
            VlxVariant::SetInteger(value, false, kxLE::GetI64(bytes));
            break;
        case ftGuid: {
            TGUID guid;
            std::memcpy(&guid, bytes, 16);
            SetGuid(record, column, guid);
            return 0;
        }
        default:
            return refuse();
        }
        // For the types that leave the switch by break, the 64-bit form goes with ftInt64 alone.
        // The test stands before storeValue, so a refusal leaves the record unchanged.
        if (form == efInt64 && type != ftInt64)
            return refuse();
        return storeValue(value);
    default:
        return refuse();
    }
}
