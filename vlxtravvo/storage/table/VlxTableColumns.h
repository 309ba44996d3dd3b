// Column types, flags and definitions of a table data file, with the column
// records of header levels 1 to 4 and a bounded reader over header bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Column type codes (one byte in every header level).
enum : uint8_t {
    ftChar = 0,
    ftString = 1,
    ftInt16 = 2,
    ftFloat = 3,
    ftByte = 4,
    ftBoolean = 5,
    ftDate = 6,
    ftMemo = 7,
    ftEnum = 8,
    ftRecordId = 9,
    ftLink = 10,
    ftBlob = 11,
    ftRelation = 12,
    ftTime = 13,
    ftLongInt = 16,
    ftDateTime = 17,
    ftWideString = 18,
    ftWideMemo = 19,
    ftInt64 = 20,
    ftGuid = 21
};

// Column flags.
enum : uint32_t {
    cfHasDefault = 1,
    cfHasRange = 2,
    cfFlagByte = 8,
    cfNullAllowed = 32,
    cfIdFlag = 64,
    cfConverted = 128
};

struct TColumnDefinition {
    uint8_t Kind = 1;
    uint8_t ColumnNo = 0;
    std::string Name;
    std::string LinkTable;
    int16_t Width = 0;      // the field's width minus one
    int16_t TypeDetail = 0; // by type: display length, decimal digits, value count, precision
    uint8_t Type = 0;
    uint32_t Flags = 0;
    std::u16string DefaultText;
    std::string TextAttribute;
    int16_t LinkAttr1 = 0;
    int16_t LinkAttr2 = 0;
    uint8_t LinkAttr3 = 0;
    int16_t LinkAttr4 = 0;
    std::u16string EnumValues;
};

using TTableDefinition = std::vector<TColumnDefinition>;

namespace VlxDataFile {

bool CanBeNull(uint8_t type, int32_t level);
bool CanHaveFlagByte(uint8_t type, int32_t level);
// Types 14 and 15 are not used; types 16 to 21 need level 3.
bool IsKnownType(uint8_t type);
// Link and Relation columns name a table.
bool IsLinkType(uint8_t type);
bool HasRecordId(const TTableDefinition& columns);

// The value bytes of a type whose size is fixed (a Float is a 6-byte real
// below level 2); 0 for String, WideString, Time and Relation.
int32_t FixedValueSize(uint8_t type, int32_t level);
// Whether a field of this width (value-present byte included) holds its
// type's value and at most one byte more, so that no field reader or writer
// reaches beyond the field. Every header form refuses a column that fails
// this (error 134).
bool WidthFits(uint8_t type, int32_t width, int32_t level);

// The table's own name for a link table "@": the file name without its
// directory (ended by the engine's separators "\", "/" or a drive colon)
// and without ".dat".
std::string OwnTableName(const std::string& fileName);

// Old flags (a nibble, or a level-4 flags byte without bit 7) to current flags.
uint32_t ConvertOldFlags(uint32_t old, uint8_t type, int32_t level);
// Current flags to the nibble of levels 1 to 3.
uint8_t OldFlagsNibble(uint32_t flags);

// Duplicate names become "%s_%d" (2, 3, ...), at most 40 characters; empty
// names become "Column" and the column number.
void MakeColumnNamesUnique(TTableDefinition& columns);

} // namespace VlxDataFile

// Reads header bytes from a buffer; any read beyond the buffer raises engine
// error 134 with the file name, so a damaged header never reads out of bounds.
class TVlxHeaderReader {
public:
    TVlxHeaderReader(const std::string& bytes, std::string fileName, size_t position = 0);

    const std::string& FileName() const { return fileName_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return bytes_.size() - pos_; }
    void Seek(size_t position);
    void Skip(size_t count);

    uint8_t ReadByte();
    uint16_t ReadWord();
    int16_t ReadSmallInt() { return static_cast<int16_t>(ReadWord()); }
    int32_t ReadInteger();
    uint32_t ReadCardinal() { return static_cast<uint32_t>(ReadInteger()); }
    double ReadDouble();
    // Short[n]: a length byte and n bytes; a length above n is error 134.
    std::string ReadShort(size_t n);
    // String8: a 16-bit length and the bytes; a length above maxLength is 134.
    std::string ReadString8(size_t maxLength);
    // Wide16: a 16-bit count and UTF-16 characters; above maxLength is 134.
    std::u16string ReadWide16(size_t maxLength);

    [[noreturn]] void Damaged() const;

private:
    void Need(size_t count) const;
    const std::string& bytes_;
    std::string fileName_;
    size_t pos_;
};

// Writes little-endian header bytes.
class TVlxHeaderWriter {
public:
    std::string Bytes;
    void WriteByte(uint8_t value) { Bytes.push_back(static_cast<char>(value)); }
    void WriteWord(uint16_t value);
    void WriteInteger(int32_t value);
    void WriteDouble(double value);
    void WriteZeros(size_t count) { Bytes.append(count, '\0'); }
    // Short[n]; a longer text is cut to n.
    void WriteShort(const std::string& text, size_t n);
    void WriteString8(const std::string& text);
    void WriteWide16(const std::u16string& text);
};

namespace VlxDataFile {

// Column records. Level 1 text is OEM on disk and ANSI in memory.
TColumnDefinition ReadOldColumnRecord(TVlxHeaderReader& reader, int32_t level);
TColumnDefinition ReadColumnRecord4(TVlxHeaderReader& reader);
void WriteOldColumnRecord(TVlxHeaderWriter& writer, const TColumnDefinition& column, int32_t level);
void WriteColumnRecord4(TVlxHeaderWriter& writer, const TColumnDefinition& column);

// Size of one column record at levels 1 to 3.
int32_t OldColumnRecordSize(int32_t level);

} // namespace VlxDataFile
