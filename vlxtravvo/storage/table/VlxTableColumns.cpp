/*
 * Converts column definitions between memory and the table header's column records, which have
 * three layouts: below level 3, level 3, and level 4 with its variable-length strings. The record
 * routines run on a header reader and writer, which move through a byte string with little-endian
 * numbers; the reader checks bounds before it takes bytes and raises an engine error for a damaged
 * file. In memory a column holds its width less one and its flags in the level 4 form, so older
 * flags are converted on reading and packed into four bits on writing. The type rules here decide
 * which columns may be null, carry a flag byte or have a given width.
 */
#include "VlxTableColumns.h"

#include <algorithm>
#include <cstring>

#include "SysFormat.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "VlxCharTables.h"
#include "VlxCollate.h"
#include "VlxCommon.h"
#include "VlxFileNames.h"
#include "VlxLatin1.h"
#include "kxByteOrder.h"

namespace {

constexpr size_t kNameChars = 40;

bool IsOldNameChar(char c)
{
    return c == '.' || IsIdentChar(c);
}

// Splits a stored old name "name(table)" into its name and link table.
void SplitOldName(const std::string& stored, TColumnDefinition& column)
{
    // The name ends at the first character an old name cannot hold, and trailing underscores are
    // dropped: "CUST_(ORDERS)" gives the name CUST and the link table ORDERS. Without a closing
    // parenthesis the rest of the text is the link table.
    size_t end = 0;
    while (end < stored.size() && IsOldNameChar(stored[end]))
        ++end;
    std::string name = stored.substr(0, end);
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    column.Name = name;
    size_t open = stored.find('(');
    if (open != std::string::npos) {
        size_t close = stored.find(')', open + 1);
        column.LinkTable
            = stored.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
}

} // namespace

namespace VlxDataFile {

// From level 4 on, each type but the record id can be null; below that the text types cannot be
// either.
bool CanBeNull(uint8_t type, int32_t level)
{
    if (type == ftRecordId)
        return false;
    if (level >= 4)
        return true;
    return type != ftChar && type != ftString && type != ftWideString;
}

// The types listed can be null without an extra byte in the record. ConvertOldFlags relies on this
// to mark them as nullable.
bool CanHaveFlagByte(uint8_t type, int32_t level)
{
    if (!CanBeNull(type, level))
        return false;
    switch (type) {
    case ftDate:
    case ftMemo:
    case ftEnum:
    case ftLink:
    case ftBlob:
    case ftRelation:
    case ftWideMemo:
        return false;
    default:
        return true;
    }
}

bool IsKnownType(uint8_t type)
{
    return type <= ftTime || (type >= ftLongInt && type <= ftGuid);
}

bool IsLinkType(uint8_t type)
{
    return type == ftLink || type == ftRelation;
}

bool HasRecordId(const TTableDefinition& columns)
{
    return std::any_of(columns.begin(), columns.end(),
                       [](const TColumnDefinition& c) { return c.Type == ftRecordId; });
}

// Returns 0 for types whose size depends on the definition and for unknown types; WidthFits takes
// that as no match.
int32_t FixedValueSize(uint8_t type, int32_t level)
{
    switch (type) {
    case ftChar:
    case ftByte:
    case ftBoolean:
    case ftEnum:
        return 1;
    case ftInt16:
        return 2;
    case ftDate:
    case ftMemo:
    case ftRecordId:
    case ftLink:
    case ftBlob:
    case ftLongInt:
    case ftWideMemo:
        return 4;
    case ftFloat:
        return level < 2 ? 6 : 8;
    case ftDateTime:
    case ftInt64:
        return 8;
    case ftGuid:
        return 16;
    default:
        return 0;
    }
}

// Width here is the full field width, not the width less one of a definition. A fixed-size type
// may have one byte more for its flag byte, so ftInt64 accepts 8 or 9.
bool WidthFits(uint8_t type, int32_t width, int32_t level)
{
    switch (type) {
    case ftString:
        return width >= 1;
    case ftWideString:
        return width >= 2;
    case ftRelation:
        return width == 0;
    case ftTime:
        return width == 2 || width == 3 || width == 4 || width == 5 || width == 8 || width == 9;
    default: {
        const int32_t size = FixedValueSize(type, level);
        return size > 0 && (width == size || width == size + 1);
    }
    }
}

std::string OwnTableName(const std::string& fileName)
{
    // The extension is matched without regard to case, so "Orders.DAT" gives "Orders". The size
    // check keeps the subtraction from wrapping on short names.
    std::string name = FileNameOfPath(fileName);
    if (name.size() >= 4 && SameText(name.substr(name.size() - 4), ".dat"))
        name.resize(name.size() - 4);
    return name;
}

uint32_t ConvertOldFlags(uint32_t old, uint8_t type, int32_t level)
{
    // Bits above the seventh are dropped, and below level 4 only the low four count.
    uint32_t flags = old & 0x7F;
    if (level < 4)
        flags &= 0x0F;
    // A flag byte implies that null is allowed. So does a type that can be null without one: a
    // level 3 ftDate with old flags 0 comes out with cfNullAllowed.
    if ((flags & cfFlagByte) || (CanBeNull(type, level) && !CanHaveFlagByte(type, level)))
        flags |= cfNullAllowed;
    // For these two types the flag-byte bit is replaced by cfIdFlag. This must follow the test
    // above, which still needs the old bit to set cfNullAllowed.
    if ((flags & cfFlagByte) && (type == ftRecordId || type == ftLink)) {
        flags |= cfIdFlag;
        flags &= ~static_cast<uint32_t>(cfFlagByte);
    }
    return flags;
}

// Packs the flags into the four bits of an old record. With cfIdFlag set, bit 3 stands for it: low
// bits 5 give 13.
uint8_t OldFlagsNibble(uint32_t flags)
{
    if (flags & cfIdFlag)
        return static_cast<uint8_t>((flags & 7) + 8);
    return static_cast<uint8_t>(flags & 15);
}

void MakeColumnNamesUnique(TTableDefinition& columns)
{
    // Unnamed columns are named first, because a made-up name such as "Column3" may itself clash
    // and is then settled by the loop below.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].Name.empty())
            columns[i].Name = "Column" + std::to_string(i + 1);
    }
    // Looks at later columns too, so a new name cannot take one that is still to come.
    auto taken = [&](const std::string& name, size_t except) {
        for (size_t j = 0; j < columns.size(); ++j)
            if (j != except && CollateCompareStr(columns[j].Name, name) == 0)
                return true;
        return false;
    };
    // The first holder of a name keeps it. With A, A, A_2 the second column finds A_2 taken by the
    // third and becomes A_3.
    for (size_t i = 1; i < columns.size(); ++i) {
        bool duplicate = false;
        for (size_t j = 0; j < i && !duplicate; ++j)
            duplicate = CollateCompareStr(columns[j].Name, columns[i].Name) == 0;
        if (!duplicate)
            continue;
        const std::string base = columns[i].Name;
        for (int32_t n = 2;; ++n) {
            std::string suffix = "_" + std::to_string(n);
            // The base is cut so that the name with its suffix stays within 40 characters: "_2"
            // leaves 38 for the base.
            std::string name = base.substr(0, kNameChars - suffix.size()) + suffix;
            if (!taken(name, i)) {
                columns[i].Name = name;
                break;
            }
        }
    }
}

int32_t OldColumnRecordSize(int32_t level)
{
    // These sizes match what ReadOldColumnRecord consumes and WriteOldColumnRecord produces; a
    // change to one layout must be made in the three places.
    return level >= 3 ? 54 : 46;
}

TColumnDefinition ReadOldColumnRecord(TVlxHeaderReader& reader, int32_t level)
{
    TColumnDefinition column;
    const size_t start = reader.Position();
    column.Kind = reader.ReadByte();
    column.ColumnNo = reader.ReadByte();
    int32_t widthMinusOne = 0;
    int32_t detail = 0;
    uint8_t type = 0;
    uint8_t oldFlags = 0;
    std::string stored;
    if (level >= 3) {
        // From level 3 on the layout is the same for each type, so the fields are read in order.
        stored = reader.ReadShort(kNameChars);
        widthMinusOne = reader.ReadSmallInt();
        detail = reader.ReadSmallInt();
        type = reader.ReadByte();
        oldFlags = reader.ReadByte() & 0x0F;
        reader.Skip(5);
    } else {
        // Below level 3 the type sits in the last byte, at offset 45, and must be known first: a
        // link type has a shorter name followed by link attributes. The low four bits are the
        // type, the high four the flags.
        reader.Seek(start + 45);
        const uint8_t typeAndFlags = reader.ReadByte();
        type = typeAndFlags & 0x0F;
        oldFlags = typeAndFlags >> 4;
        reader.Seek(start + 2);
        stored = reader.ReadShort(IsLinkType(type) ? 35 : kNameChars);
        // Both branches arrive at offset 43, where the width byte stands. A link name ends at 38
        // (2 + 1 + 35) with 5 attribute bytes after it; any other name runs up to 43, so those 5
        // bytes belong to it.
        reader.Seek(start + 38);
        if (IsLinkType(type)) {
            column.LinkAttr1 = reader.ReadByte();
            column.LinkAttr2 = reader.ReadByte();
            column.LinkAttr3 = reader.ReadByte();
            column.LinkAttr4 = reader.ReadSmallInt();
        } else {
            reader.Skip(5);
        }
        widthMinusOne = reader.ReadByte();
        detail = reader.ReadByte();
        reader.Skip(1);
    }
    // The character set is converted before the name is split, since SplitOldName tests the
    // characters.
    if (level < 2)
        OemToAnsiStr(stored);
    SplitOldName(stored, column);
    if (!IsLinkType(type))
        column.LinkTable.clear();
    column.Type = type;
    column.Width = static_cast<int16_t>(widthMinusOne);
    column.TypeDetail = static_cast<int16_t>(detail);
    // A relation has no bytes in the record; -1 makes Width + 1 come out as 0.
    if (type == ftRelation)
        column.Width = -1;
    // The stored detail of a time is not used; it follows from the width instead, a full width
    // above 3 giving 3.
    if (type == ftTime)
        column.TypeDetail = widthMinusOne > 2 ? 3 : 2;
    // The high four bits are filler that WriteOldColumnRecord sets to F.
    if (type == ftFloat)
        column.TypeDetail = static_cast<int16_t>(detail & 0x0F);
    column.Flags = ConvertOldFlags(oldFlags, type, level);
    return column;
}

TColumnDefinition ReadColumnRecord4(TVlxHeaderReader& reader)
{
    TColumnDefinition column;
    column.Name = reader.ReadString8(kNameChars);
    column.Width = reader.ReadSmallInt();
    column.Type = reader.ReadByte();
    uint32_t flags = reader.ReadCardinal();
    // cfConverted marks flags already in the present form. Others are still old ones and are
    // converted here.
    column.Flags = (flags & cfConverted) ? flags : ConvertOldFlags(flags, column.Type, 4);
    if (IsLinkType(column.Type))
        column.LinkTable = reader.ReadString8(kNameChars);
    switch (column.Type) {
    case ftFloat:
    case ftEnum:
    case ftTime:
        column.TypeDetail = reader.ReadSmallInt();
        break;
    case ftString:
    case ftWideString: {
        // The display length is not stored at this level: it is the length
        // the field holds (without its flag byte and length prefix), at most 40.
        const int32_t valueBytes = column.Width + 1 - ((column.Flags & cfFlagByte) ? 1 : 0);
        // The length prefix is 2 bytes for wide strings and for strings over 256 value bytes,
        // otherwise 1. A String with Width 21 and a flag byte has 21 value bytes and so 20
        // characters.
        const int32_t chars
            = column.Type == ftWideString ? (valueBytes - 2) / 2 : valueBytes - (valueBytes > 256 ? 2 : 1);
        column.TypeDetail = static_cast<int16_t>(std::clamp<int32_t>(chars, 0, 40));
        break;
    }
    case ftLink:
        column.TypeDetail = 1;
        break;
    case ftRecordId:
        column.TypeDetail = 0;
        break;
    default:
        column.TypeDetail = 2;
    }
    return column;
}

void WriteOldColumnRecord(TVlxHeaderWriter& writer, const TColumnDefinition& column, int32_t level)
{
    std::string stored = column.Name;
    // Puts the link table back in parentheses, the form SplitOldName takes apart.
    if (IsLinkType(column.Type))
        stored += "(" + column.LinkTable + ")";
    if (level < 2)
        AnsiToOemStr(stored);
    // A relation's Width of -1 must not reach the file as 255.
    const uint8_t width = column.Type == ftRelation ? 0 : static_cast<uint8_t>(column.Width);
    int32_t detail = column.TypeDetail;
    // The detail goes in the low four bits, so 2 is written as F2 hex and read back as 2.
    if (column.Type == ftFloat)
        detail = 0xF0 + (detail & 0x0F);
    if (column.Type == ftTime)
        detail = 5;
    const uint8_t nibble = OldFlagsNibble(column.Flags);
    writer.WriteByte(column.Kind);
    writer.WriteByte(column.ColumnNo);
    if (level >= 3) {
        writer.WriteShort(stored, kNameChars);
        writer.WriteWord(column.Type == ftRelation ? 0 : static_cast<uint16_t>(column.Width));
        writer.WriteWord(static_cast<uint16_t>(detail));
        writer.WriteByte(column.Type);
        writer.WriteByte(nibble);
        writer.WriteZeros(5);
        return;
    }
    // Kind and ColumnNo are already written, so the record began two bytes back.
    const size_t start = writer.Bytes.size() - 2;
    if (IsLinkType(column.Type)) {
        writer.WriteShort(stored, 35);
        writer.WriteByte(static_cast<uint8_t>(column.LinkAttr1));
        writer.WriteByte(static_cast<uint8_t>(column.LinkAttr2));
        writer.WriteByte(column.LinkAttr3);
        writer.WriteWord(static_cast<uint16_t>(column.LinkAttr4));
    } else {
        writer.WriteShort(stored, kNameChars);
    }
    // Pins the width byte to offset 43, where ReadOldColumnRecord expects it, whichever name form
    // was written.
    writer.Bytes.resize(start + 43, '\0');
    writer.WriteByte(width);
    writer.WriteByte(static_cast<uint8_t>(detail));
    writer.WriteByte(static_cast<uint8_t>((column.Type & 0x0F) | (nibble << 4)));
}

// The order and the conditions must mirror ReadColumnRecord4, as the record has no length of its
// own to resynchronise on. cfConverted is set so that the flags are not converted again on
// reading.
void WriteColumnRecord4(TVlxHeaderWriter& writer, const TColumnDefinition& column)
{
    writer.WriteString8(column.Name);
    writer.WriteWord(static_cast<uint16_t>(column.Width));
    writer.WriteByte(column.Type);
    writer.WriteInteger(static_cast<int32_t>(column.Flags | cfConverted));
    if (IsLinkType(column.Type))
        writer.WriteString8(column.LinkTable);
    // For other types the detail is not stored; the reader derives it from the type or the width.
    if (column.Type == ftFloat || column.Type == ftEnum || column.Type == ftTime)
        writer.WriteWord(static_cast<uint16_t>(column.TypeDetail));
}

} // namespace VlxDataFile

TVlxHeaderReader::TVlxHeaderReader(const std::string& bytes, std::string fileName, size_t position)
    : bytes_(bytes), fileName_(std::move(fileName)), pos_(position)
{
    // From here on the position is never beyond the end, which Need depends on.
    if (pos_ > bytes_.size())
        Damaged();
}

void TVlxHeaderReader::Damaged() const
{
    RaiseEngineError(134, Utf8ToWide(fileName_));
}

void TVlxHeaderReader::Need(size_t count) const
{
    // Compares with the bytes left instead of adding to the position, so a huge count cannot
    // overflow the sum.
    if (count > bytes_.size() - pos_)
        Damaged();
}

void TVlxHeaderReader::Seek(size_t position)
{
    // The end itself is a valid position; a read from there then fails in Need.
    if (position > bytes_.size())
        Damaged();
    pos_ = position;
}

void TVlxHeaderReader::Skip(size_t count)
{
    Need(count);
    pos_ += count;
}

uint8_t TVlxHeaderReader::ReadByte()
{
    Need(1);
    return static_cast<uint8_t>(bytes_[pos_++]);
}

uint16_t TVlxHeaderReader::ReadWord()
{
    Need(2);
    const uint16_t value = kxLE::GetU16(bytes_.data() + pos_);
    pos_ += 2;
    return value;
}

int32_t TVlxHeaderReader::ReadInteger()
{
    Need(4);
    const int32_t value = kxLE::GetI32(bytes_.data() + pos_);
    pos_ += 4;
    return value;
}

double TVlxHeaderReader::ReadDouble()
{
    Need(8);
    const double value = kxLE::GetDouble(bytes_.data() + pos_);
    pos_ += 8;
    return value;
}

// The field takes n + 1 bytes whatever the text's length: with n 35 and a length byte of 4, four
// characters are returned and the position moves by 36. A length above n means damage.
std::string TVlxHeaderReader::ReadShort(size_t n)
{
    Need(n + 1);
    const size_t length = static_cast<uint8_t>(bytes_[pos_]);
    if (length > n)
        Damaged();
    std::string text = bytes_.substr(pos_ + 1, length);
    pos_ += n + 1;
    return text;
}

// Unlike ReadShort, the field is as long as its text: a length word, then that many bytes. The
// limit is the caller's, 40 for names.
std::string TVlxHeaderReader::ReadString8(size_t maxLength)
{
    const size_t length = ReadWord();
    if (length > maxLength)
        Damaged();
    Need(length);
    std::string text = bytes_.substr(pos_, length);
    pos_ += length;
    return text;
}

std::u16string TVlxHeaderReader::ReadWide16(size_t maxLength)
{
    const size_t count = ReadWord();
    if (count > maxLength)
        Damaged();
    // The count is in UTF-16 units, so the text takes twice as many bytes.
    Need(count * 2);
    std::u16string text = kxLE::GetUtf16(bytes_.data() + pos_, count);
    pos_ += count * 2;
    return text;
}

void TVlxHeaderWriter::WriteWord(uint16_t value)
{
    char raw[2];
    kxLE::PutU16(raw, value);
    Bytes.append(raw, 2);
}

void TVlxHeaderWriter::WriteInteger(int32_t value)
{
    char raw[4];
    kxLE::PutI32(raw, value);
    Bytes.append(raw, 4);
}

void TVlxHeaderWriter::WriteDouble(double value)
{
    char raw[8];
    kxLE::PutDouble(raw, value);
    Bytes.append(raw, 8);
}

void TVlxHeaderWriter::WriteShort(const std::string& text, size_t n)
{
    // Longer text is cut to n, shorter text is padded with zeros, so the field keeps its n + 1
    // bytes and later offsets hold.
    const size_t length = std::min(text.size(), n);
    WriteByte(static_cast<uint8_t>(length));
    Bytes.append(text, 0, length);
    WriteZeros(n - length);
}

// The text is written whole, so the caller keeps it within the limit ReadString8 is given and
// within the 16-bit length.
void TVlxHeaderWriter::WriteString8(const std::string& text)
{
    WriteWord(static_cast<uint16_t>(text.size()));
    Bytes += text;
}

void TVlxHeaderWriter::WriteWide16(const std::u16string& text)
{
    WriteWord(static_cast<uint16_t>(text.size()));
    // Writing each unit as a word keeps the low byte first, as GetUtf16 in ReadWide16 expects.
    for (char16_t c : text)
        WriteWord(static_cast<uint16_t>(c));
}
