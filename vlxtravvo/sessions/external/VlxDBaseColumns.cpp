/*
 * Translates between table columns and dBase fields in both directions. For writing,
 * DefineDbfFromColumns turns columns into descriptors and a header inside a TVlxDBaseFile; once
 * CreateDbf has allocated the record buffer, FillField puts one text at a time into it. For
 * reading, DefineColumnsFromDbf derives column specifications from the descriptors of an opened
 * file, and DbfRecordToBuffer converts the record last read into the engine's binary record. Both
 * directions meet in the Fields and Record of the file object. Failures come back as negative
 * codes, except that an unknown field type met while deriving columns throws ETable.
 */
#include "VlxDBaseColumns.h"

#include "VlxCharTables.h"
#include "VlxDBaseNumber.h"
#include "VlxDate.h"
#include "VlxExtTable.h"
#include "VlxExtText.h"
#include "kxByteOrder.h"
#include "VlxFields.h"
#include "VlxLatin1.h"
#include "VlxTableColumns.h"

#include <algorithm>
#include <cmath>

namespace VlxDBase {

namespace {

// Held as positive numbers and returned negated, like the kErr codes in the header.
constexpr int32_t kErrNotANumber = 46;
constexpr int32_t kErrBadParameter = 49;
constexpr int32_t kErrOutOfRange = 81;
// The date written into every header: 1990-06-26.
constexpr uint8_t kWrittenDate[3] = {90, 6, 26};

// Has no bounds check of its own, and substr throws if the offset lies behind the record;
// DbfRecordToBuffer tests the field first.
std::string RawField(const TVlxDBaseFile& file, const TVlxDBaseField& field)
{
    return file.Record.substr(static_cast<size_t>(field.Offset), static_cast<size_t>(field.Length()));
}

// Sizes are compared first, because std::equal is given no end for the second text. The casts to
// unsigned char are needed since tolower is undefined for negative values.
bool SameTextAscii(const std::string& a, const char* b)
{
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x))
                   == std::tolower(static_cast<unsigned char>(y));
           });
}

// The rounded integer of a numeric field within [low, high].
int32_t IntegerField(const std::string& raw, int64_t low, int64_t high, int64_t& value)
{
    double number = 0;
    if (!ParseNumberField(raw, number))
        return -kErrNotANumber;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // The range applies to the rounded number, so 255.4 still fits a byte and 255.6 does not. It
    // is tested before the cast, which would be undefined for a double too large for 64 bits.
    const double rounded = std::nearbyint(number);
    if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high))
        return -kErrOutOfRange;
    value = static_cast<int64_t>(rounded);
    return 0;
}

// A packed date from yyyymmdd; 0 for a blank field.
int32_t DateField(const std::string& raw, int32_t& packed)
{
    const std::string digits = VlxExtText::Trim(raw);
    packed = 0;
    if (digits.empty())
        return 0;
    // With exactly eight digits the stoi calls below cannot throw.
    if (digits.size() != 8 || !VlxExtText::AllDigits(digits))
        return -kErrNotANumber;
    const int32_t year = std::stoi(digits.substr(0, 4));
    const int32_t month = std::stoi(digits.substr(4, 2));
    const int32_t day = std::stoi(digits.substr(6, 2));
    // The month is tested first, so DaysInMonth is only asked about months 1 to 12.
    if (month < 1 || month > 12 || day < 1 || day > VlxDate::DaysInMonth(year, month))
        return -kErrOutOfRange;
    // The day takes the low five bits and the month the four above, so packed values sort by date:
    // 1990-06-26 gives 1018880 + 192 + 26 = 1019098. A real date has a day of at least 1 and so
    // cannot collide with the 0 for blank.
    packed = year * 512 + month * 32 + day;
    return 0;
}

} // namespace

// Umlauts are expanded before the cut, so the limit applies to the expanded name. Ten characters
// leave the last of the descriptor's 11 name bytes zero.
std::string FieldNameForColumn(const std::string& columnName)
{
    std::string name = columnName;
    ExpandUmlauts(name);
    if (name.size() > 10)
        name.resize(10);
    UpperCaseLatin1Str(name);
    return name;
}

// The first column with a given field name keeps it; later ones get a number at the end. The
// answer has the order and size of the input.
std::vector<std::string> FieldNamesForColumns(const std::vector<std::string>& columnNames)
{
    std::vector<std::string> names;
    for (const std::string& column : columnNames)
        names.push_back(FieldNameForColumn(column));
    // The loop below changes names, while candidates and the look ahead need the names as first
    // derived.
    const std::vector<std::string> natural = names;
    // A candidate is refused if an earlier column already has it or a later column would get it by
    // itself. NAME, NAME, NAME1 therefore becomes NAME, NAME2, NAME1, and the third column keeps
    // its own name.
    auto taken = [&](const std::string& name, size_t upTo) {
        return std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(upTo), name)
                != names.begin() + static_cast<std::ptrdiff_t>(upTo)
            || std::find(natural.begin() + static_cast<std::ptrdiff_t>(upTo) + 1, natural.end(), name)
                   != natural.end();
    };
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i])
            == names.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        for (int32_t n = 1;; ++n) {
            const std::string number = std::to_string(n);
            // The stem gives way to the number so that the whole stays within 10 characters:
            // CUSTOMERNR becomes CUSTOMERN1, and with 10 it becomes CUSTOMER10.
            const std::string candidate = natural[i].substr(0, 10 - number.size()) + number;
            if (!taken(candidate, i)) {
                names[i] = candidate;
                break;
            }
        }
    }
    return names;
}

// False means no dBase field fits the type; DefineDbfFromColumns turns that into -144. Lengths
// must stay within 255, because the descriptor holds them in one byte.
bool FieldForColumnType(const TVlxDBaseColumnSource& column, char& type, int32_t& length, int32_t& decimals)
{
    decimals = 0;
    switch (column.Type) {
    case ftChar:
        type = 'C', length = 1;
        return true;
    case ftString:
    case ftWideString:
        type = 'C', length = std::clamp(column.MaxLength, 1, kMaxCharLength);
        return true;
    case ftInt16:
        // The integer widths hold the longest value with its sign: "-32768" has 6 characters, a
        // 32-bit minimum 11 and a 64-bit minimum 20.
        type = 'N', length = 6;
        return true;
    case ftFloat:
        // Two characters are added to the precision, and ColumnForField takes them off again:
        // precision 10 gives length 12 and comes back as 10. From precision 13 on, the length
        // stays at 15.
        type = 'N', length = std::clamp(column.Precision + 2, 1, 15);
        decimals = std::clamp(column.Decimals, 0, 15);
        return true;
    case ftByte:
        type = 'N', length = 3;
        return true;
    case ftBoolean:
        type = 'L', length = 1;
        return true;
    case ftDate:
    case ftDateTime:
        type = 'D', length = 8;
        return true;
    case ftMemo:
    case ftWideMemo:
        type = 'M', length = 10;
        return true;
    case ftEnum:
        type = 'C', length = 40;
        return true;
    case ftRecordId:
    case ftLink:
        type = 'N', length = 10;
        return true;
    case ftBlob:
        type = 'C', length = 9;
        return true;
    case ftRelation:
        type = 'C', length = kMaxCharLength;
        return true;
    case ftTime:
        type = 'C', length = 5;
        return true;
    case ftLongInt:
        type = 'N', length = 11;
        return true;
    case ftInt64:
        type = 'N', length = 20;
        return true;
    case ftGuid:
        type = 'C', length = 38;
        return true;
    default:
        return false;
    }
}

// Must run before CreateDbf, which writes the header and descriptors made here. An n below 1 or
// above the number of columns means all of them.
int32_t DefineDbfFromColumns(TVlxDBaseFile& file, const std::vector<TVlxDBaseColumnSource>& columns,
                             int32_t n)
{
    const size_t count
        = (n < 1 || static_cast<size_t>(n) > columns.size()) ? columns.size() : static_cast<size_t>(n);
    // Collected locally, so a refused type or an oversized structure leaves the file object
    // unchanged.
    std::vector<TVlxDBaseField> fields;
    int64_t offset = 1;
    bool memo = false;
    std::vector<std::string> columnNames;
    for (size_t c = 0; c < count; ++c)
        columnNames.push_back(columns[c].Name);
    // Only the columns to be written take part, so a column left out cannot force a number onto a
    // name.
    const std::vector<std::string> fieldNames = FieldNamesForColumns(columnNames);
    for (size_t c = 0; c < count; ++c) {
        char type = 0;
        int32_t length = 0;
        int32_t decimals = 0;
        if (!FieldForColumnType(columns[c], type, length, decimals))
            return -kErrUnknownType;
        TVlxDBaseField field;
        const std::string& name = fieldNames[c];
        // The name has at most 10 characters and the descriptor starts out zeroed, which provides
        // the zero padding.
        std::copy(name.begin(), name.end(), field.Bytes);
        field.Bytes[11] = static_cast<uint8_t>(type);
        kxLE::PutU32(field.Bytes + 12, static_cast<uint32_t>(offset));
        field.Bytes[16] = static_cast<uint8_t>(length);
        field.Bytes[17] = static_cast<uint8_t>(decimals);
        field.Offset = static_cast<int32_t>(offset);
        offset += length;
        memo = memo || type == 'M';
        fields.push_back(field);
    }
    // Three columns give 32 * 4 + 1 = 129 bytes. After the loop, offset is the record size, since
    // it began at 1 for the deletion flag: fields of 10 and 6 characters make 17. Both numbers
    // must fit the header's 16-bit places.
    const int64_t headerSize = kDescriptorBytes * static_cast<int64_t>(count + 1) + 1;
    if (headerSize > 0xFFFF || offset > 0xFFFF)
        return -kErrStructure;

    file.Fields = std::move(fields);
    std::fill(std::begin(file.Header), std::end(file.Header), 0);
    file.Header[0] = memo ? kVersionWithMemo : kVersionPlain;
    // Texts are Windows-1252 unless the writer converts them to OEM.
    file.Header[kCodePageByte] = kCodePageAnsi;
    std::copy(std::begin(kWrittenDate), std::end(kWrittenDate), file.Header + 1);
    file.SetRecordCount(0);
    kxLE::PutU16(file.Header + 8, static_cast<uint16_t>(headerSize));
    kxLE::PutU16(file.Header + 10, static_cast<uint16_t>(offset));
    file.ColumnCount = static_cast<uint16_t>(count);
    return 0;
}

// Chooses the conversion by the table's column type, where SetFieldText goes by the field's type.
// Returns 0 without a change if the field does not exist or lies outside the buffer.
int32_t FillField(TVlxDBaseFile& file, int32_t i, int32_t columnType, const std::string& text, bool oem)
{
    if (i < 1 || i > file.FieldCount())
        return 0;
    const TVlxDBaseField& field = file.Fields[static_cast<size_t>(i - 1)];
    const size_t length = static_cast<size_t>(field.Length());
    if (static_cast<size_t>(field.Offset) + length > file.Record.size())
        return 0;
    // Converted ahead of the switch, so memo texts handed on to SetFieldText are in the OEM code
    // page too.
    std::string value = text;
    if (oem && columnType != ftFloat)
        AnsiToOemStr(value);
    int32_t result = dfOk;
    std::string bytes;
    switch (columnType) {
    case ftFloat:
        result = FormatNumberField(value, field.Length(), field.Decimals(), bytes);
        break;
    case ftMemo:
    case ftWideMemo:
        // Returns at once because SetFieldText itself places the block number in the record.
        return SetFieldText(file, i, value);
    case ftInt16:
    case ftByte:
    case ftRecordId:
    case ftLink:
    case ftLongInt:
    case ftInt64: {
        const std::string number = VlxExtText::Trim(value);
        // A number is never cut, as that would leave a different value: "1234" in a field of 3
        // becomes "***" with dfTooLong.
        if (number.size() > length) {
            bytes.assign(length, '*');
            result = dfTooLong;
        } else {
            bytes = std::string(length - number.size(), ' ') + number;
        }
        break;
    }
    case ftBoolean:
        // Anything but an empty text, "Nein" or "False" counts as true, so even "0" is stored as
        // T.
        bytes = (value.empty() || SameTextAscii(value, "Nein") || SameTextAscii(value, "False")) ? "F" : "T";
        break;
    case ftDate:
    case ftDateTime:
        // An empty date leaves bytes empty, and the resize below makes it blanks.
        if (!value.empty())
            bytes = VlxExtText::DateToYmd(value);
        break;
    default:
        bytes = value;
    }
    // Cuts or pads to the exact field length, so the replace cannot move the fields behind. A text
    // cut here still returns dfOk.
    bytes.resize(length, ' ');
    file.Record.replace(static_cast<size_t>(field.Offset), length, bytes);
    return result;
}

// Not an exact inverse of FieldForColumnType: a 16-bit column written with length 6 comes back as
// ftLongInt, and a byte column of length 3 as ftInt16.
TVlxDbfColumnSpec ColumnForField(const TVlxDBaseField& field)
{
    TVlxDbfColumnSpec spec;
    spec.Name = field.Name();
    const int32_t length = field.Length();
    const int32_t decimals = field.Decimals();
    switch (field.Type()) {
    case 'C':
        if (length == 1) {
            spec.Type = ftChar;
        } else {
            spec.Type = ftString;
            spec.SizeWord = length;
        }
        break;
    case 'D':
        spec.Type = ftDate;
        break;
    case 'L':
        spec.Type = ftBoolean;
        break;
    case 'M':
        spec.Type = ftMemo;
        break;
    case 'N':
    case 'F':
        // Whole numbers of up to 8 characters stay integers: two characters reach 99, four 9999
        // and eight 99999999, each below its type's upper limit. Longer ones become floating
        // point.
        if (decimals > 0 || length > 8) {
            spec.Type = ftFloat;
            // The decimals take the low four bits, hence the cap of 15. Length 12 with 2 decimals
            // gives 10 * 16 + 2 = 162.
            spec.SizeWord = std::max(length - 2, 1) * 16 + std::min(decimals, 15);
        } else if (length <= 2) {
            spec.Type = ftByte;
        } else if (length <= 4) {
            spec.Type = ftInt16;
        } else {
            spec.Type = ftLongInt;
        }
        break;
    default:
        throw ETable(Format("Unknown field type in table: %s", {std::string(1, field.Type())}),
                     kErrUnknownType);
    }
    return spec;
}

// Keeps the order of the fields, on which DbfRecordToBuffer relies when it pairs columns and
// fields by position. The exception for an unknown type passes through.
std::vector<TVlxDbfColumnSpec> DefineColumnsFromDbf(const TVlxDBaseFile& file)
{
    std::vector<TVlxDbfColumnSpec> columns;
    for (const TVlxDBaseField& field : file.Fields)
        columns.push_back(ColumnForField(field));
    return columns;
}

// The record must have been read into the file's buffer first. On failure failedField names the
// field, counted from 1, and the columns before it have already been written to the target.
int32_t DbfRecordToBuffer(TVlxDBaseFile& file, const std::vector<TVlxDbfColumnLayout>& columns,
                          uint8_t* record, size_t recordSize, int32_t level,
                          const TVlxDbfMemoWriter& writeMemo, int32_t& failedField)
{
    failedField = 0;
    // Surplus columns or fields on either side are ignored.
    const size_t count = std::min(columns.size(), file.Fields.size());
    for (size_t c = 0; c < count; ++c) {
        const TVlxDbfColumnLayout& column = columns[c];
        const TVlxDBaseField& field = file.Fields[c];
        failedField = static_cast<int32_t>(c + 1);
        // Both sides are checked before anything is copied: the column must lie within the target
        // record and the field within the dBase record.
        if (column.Offset < 0 || column.Size < 1
            || static_cast<size_t>(column.Offset + column.Size) > recordSize
            || static_cast<size_t>(field.Offset + field.Length()) > file.Record.size())
            return -kErrBadParameter;
        const std::string raw = RawField(file, field);
        const int32_t at = column.Offset;
        const int32_t size = column.Size;
        const bool flag = column.FlagByte;
        switch (column.Type) {
        case ftChar:
            SetFieldChar(record, at, size, false, raw.empty() ? ' ' : raw[0], level, flag);
            break;
        case ftString: {
            std::string text = raw;
            // Only blanks at the end go; leading blanks belong to the text. A field of nothing but
            // blanks is passed on as unset.
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            SetFieldString(record, at, size, text.empty(), text, level, flag);
            break;
        }
        case ftInt16:
        case ftByte:
        case ftLongInt: {
            int64_t value = 0;
            // For ftLongInt the range is symmetric, so -2147483648 is refused with -81.
            const int64_t low = column.Type == ftByte ? 0
                : column.Type == ftInt16              ? INT16_MIN
                                                      : -2147483647LL;
            const int64_t high = column.Type == ftByte ? 255
                : column.Type == ftInt16               ? INT16_MAX
                                                       : 2147483647LL;
            if (const int32_t result = IntegerField(raw, low, high, value); result != 0)
                return result;
            if (column.Type == ftByte)
                SetFieldByte(record, at, size, false, static_cast<uint8_t>(value), level, flag);
            else if (column.Type == ftInt16)
                SetFieldSmallInt(record, at, size, false, static_cast<int16_t>(value), level, flag);
            else
                SetFieldInteger(record, at, size, false, static_cast<int32_t>(value), level, flag);
            break;
        }
        case ftFloat: {
            double value = 0;
            if (!ParseNumberField(raw, value))
                return -kErrNotANumber;
            SetFieldFloat(record, at, size, false, value, level, flag);
            break;
        }
        case ftMemo: {
            int32_t reference = 0;
            const std::string digits = VlxExtText::Trim(raw);
            std::string text;
            if (!digits.empty() && digits.size() <= 18 && VlxExtText::AllDigits(digits))
                text = ReadMemo(file, std::stoll(digits));
            // An empty memo, or a call without a writer, leaves the reference at 0. A negative
            // answer from the writer ends the conversion and is returned as it is.
            if (!text.empty() && writeMemo) {
                if (const int32_t result = writeMemo(static_cast<int32_t>(c + 1), text, reference);
                    result < 0)
                    return result;
            }
            SetFieldInteger(record, at, size, false, reference, level, false);
            break;
        }
        case ftBoolean: {
            // N and F are false; a blank or "?" is a value never set.
            const char ch
                = raw.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(raw[0])));
            const bool unset = ch == ' ' || ch == '?';
            // Every other character counts as true, so T, J, Y and 1 all do.
            const bool value = !(ch == 'N' || ch == 'F' || unset);
            SetFieldByte(record, at, size, unset, value ? 1 : 0, level, flag);
            break;
        }
        case ftDate: {
            int32_t packed = 0;
            if (const int32_t result = DateField(raw, packed); result != 0)
                return result;
            // DateField gives 0 only for a blank field, so 0 serves as the mark for unset.
            SetFieldInteger(record, at, size, packed == 0, packed, level, flag);
            break;
        }
        // Other column types leave their bytes in the target as they were; ColumnForField produces
        // none of them.
        default:
            break;
        }
    }
    // The loop leaves the number of the last field here, which would look like a failure.
    failedField = 0;
    return 0;
}

} // namespace VlxDBase
