/*
 * Reads and writes the leading part of a table data file: level, counts, index names and column
 * records, with separate index-name and block-length helpers for level 5. DetectLevel comes first,
 * since the level decides which fields exist and how large the index area is. ReadFixedHeader then
 * leaves the reader where ReadColumnRecords has to start. The write functions append in the same
 * order and pad with zeros, so that the offsets match those the readers use.
 */
#include "VlxTableHeader.h"

#include <algorithm>

#include "SysUnicode.h"
#include "VlxCharTables.h"
#include "VlxCommon.h"

namespace VlxDataFile {

namespace {

[[noreturn]] void Corrupt(const std::string& fileName)
{
    RaiseEngineError(134, Utf8ToWide(fileName));
}

size_t IndexEntrySize(int32_t level)
{
    // A length byte and 12 or 44 name characters.
    return level == 1 ? 13 : 45;
}

} // namespace

int32_t DetectLevel(const std::string& bytes, const std::string& fileName)
{
    TVlxHeaderReader reader(bytes, fileName);
    // Level 1 has no magic and starts with its record count. The magic read as a signed count is
    // negative, which ReadFixedHeader refuses, so no acceptable level 1 header is taken for a
    // later level.
    if (reader.ReadCardinal() != VlxTableMagic)
        return 1;
    const int32_t level = reader.ReadWord();
    if (level < 2 || level > 5)
        Corrupt(fileName);
    return level;
}

size_t IndexAreaOffset(int32_t level)
{
    // The sizes of the fields in front add up: 4 + 2 + 2 = 8 at level 1, 6 more for magic and
    // level, 4 for the language driver from level 3, and 4 for the capacity from level 4.
    switch (level) {
    case 1:
        return 8;
    case 2:
        return 14;
    case 3:
        return 18;
    default:
        return 22;
    }
}

size_t IndexAreaSize(int32_t level)
{
    // A two-byte count and the entries: 2 + 5 * 13 = 67 at level 1, 2 + 15 * 45 = 677 at levels 2
    // and 3, 2 + 50 * 45 = 2252 at level 4.
    return 2 + static_cast<size_t>(IndexAreaEntries(level)) * IndexEntrySize(level);
}

int32_t IndexAreaEntries(int32_t level)
{
    if (level == 1)
        return 5;
    return level >= 4 ? 50 : 15;
}

TVlxTableHeaderFixed ReadFixedHeader(TVlxHeaderReader& reader, int32_t level)
{
    TVlxTableHeaderFixed header;
    header.Level = level;
    reader.Seek(0);
    if (level >= 2)
        reader.Skip(6);
    if (level >= 3)
        header.LanguageDriver = reader.ReadShort(3);
    header.RecordCount = reader.ReadInteger();
    header.RecordSize = reader.ReadWord();
    // The top bit is not part of the count: 0x8003 means 3 columns.
    header.ColumnCount = reader.ReadWord() & 0x7FFF;
    header.Capacity = level >= 4 ? reader.ReadInteger() : 10000000;
    if (header.ColumnCount == 0 || header.ColumnCount > 1000 || header.RecordSize <= 0 || header.Capacity < 1
        || header.RecordCount < 0)
        reader.Damaged();

    const size_t area = reader.Position();
    int32_t count = reader.ReadWord();
    if (level == 1)
        count &= 0x0F;
    if (level == 1 ? count > 15 : count > IndexAreaEntries(level))
        reader.Damaged();
    header.IndexNameCount = count;
    // Level 1 can count more names than its area holds: a count of 7 reads 5 names here and leaves
    // 7 in IndexNameCount.
    const int32_t here = std::min(count, IndexAreaEntries(level));
    for (int32_t i = 0; i < here; ++i) {
        std::string name = reader.ReadShort(IndexEntrySize(level) - 1);
        if (level == 1)
            OemToAnsiStr(name);
        header.IndexNames.push_back(name);
    }
    // Goes to the end of the whole area, since unused entries take up space too.
    reader.Seek(area + IndexAreaSize(level));
    return header;
}

void WriteFixedHeader(TVlxHeaderWriter& writer, const TVlxTableHeaderFixed& header)
{
    const int32_t level = header.Level;
    if (level >= 2) {
        writer.WriteInteger(static_cast<int32_t>(VlxTableMagic));
        writer.WriteWord(static_cast<uint16_t>(level));
    }
    if (level >= 3)
        writer.WriteShort(header.LanguageDriver, 3);
    writer.WriteInteger(header.RecordCount);
    writer.WriteWord(static_cast<uint16_t>(header.RecordSize));
    writer.WriteWord(static_cast<uint16_t>(header.ColumnCount));
    if (level >= 4)
        writer.WriteInteger(header.Capacity);
    const size_t area = writer.Bytes.size();
    const int32_t count = static_cast<int32_t>(header.IndexNames.size());
    // The count covers the whole list even when the area is too small for it: 7 names at level 1
    // store the count 7 and write 5 entries.
    writer.WriteWord(static_cast<uint16_t>(count));
    for (int32_t i = 0; i < std::min(count, IndexAreaEntries(level)); ++i) {
        std::string name = header.IndexNames[i];
        if (level == 1)
            AnsiToOemStr(name);
        writer.WriteShort(name, IndexEntrySize(level) - 1);
    }
    writer.Bytes.resize(area + IndexAreaSize(level), '\0');
}

TTableDefinition ReadColumnRecords(TVlxHeaderReader& reader, int32_t level, int32_t count)
{
    // A column of the unused types 14 and 15 stays with its width: its bytes
    // are in the record, and the table decides what to make of it. A
    // definition without any known column is damaged.
    TTableDefinition columns;
    bool anyKnown = false;
    for (int32_t i = 0; i < count; ++i) {
        TColumnDefinition column
            = level >= 4 ? ReadColumnRecord4(reader) : ReadOldColumnRecord(reader, level);
        anyKnown = anyKnown || IsKnownType(column.Type);
        // Width is the width minus one, so a Memo field must be exactly 4 bytes wide.
        if (column.Type == ftMemo && column.Width != 3)
            RaiseEngineError(124, Utf8ToWide(reader.FileName()));
        column.ColumnNo = static_cast<uint8_t>(columns.size() + 1);
        columns.push_back(std::move(column));
    }
    // A count of 0 ends here as well.
    if (!anyKnown)
        reader.Damaged();
    MakeColumnNamesUnique(columns);
    return columns;
}

void WriteColumnRecords(TVlxHeaderWriter& writer, const TTableDefinition& columns, int32_t level)
{
    for (const auto& column : columns) {
        if (level >= 4)
            WriteColumnRecord4(writer, column);
        else
            WriteOldColumnRecord(writer, column, level);
    }
}

std::vector<std::u16string> ReadIndexNames5(TVlxHeaderReader& reader)
{
    reader.Seek(Level5IndexOffset);
    const int32_t count = reader.ReadWord();
    if (count > 50)
        reader.Damaged();
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < count; ++i) {
        const size_t entry = reader.Position();
        names.push_back(reader.ReadWide16(44));
        // An entry takes 90 bytes, a two-byte count and 44 characters of two bytes, however short
        // its name is. All 50 end at 23 + 2 + 50 * 90 = 4525, the block length's offset.
        reader.Seek(entry + 90);
    }
    reader.Seek(Level5BlockLengthOffset);
    return names;
}

void WriteIndexNames5(TVlxHeaderWriter& writer, const std::vector<std::u16string>& names)
{
    // Pads up to the index area, but would also cut off anything already written beyond byte 23,
    // so this has to run before later parts are written.
    writer.Bytes.resize(Level5IndexOffset, '\0');
    const size_t count = std::min<size_t>(names.size(), 50);
    writer.WriteWord(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = writer.Bytes.size();
        writer.WriteWide16(names[i].substr(0, 44));
        writer.Bytes.resize(entry + 90, '\0');
    }
    writer.Bytes.resize(Level5BlockLengthOffset, '\0');
}

int32_t Level5BlockLength(int32_t definitionSize)
{
    const int64_t offset = static_cast<int64_t>(Level5BlockOffset);
    // For 1000 bytes of definitions, 4529 + 1000 + 16384 = 21913 rounds down to 16384, so the
    // length is 11855, of which 10855 bytes are zeros.
    return static_cast<int32_t>((offset + definitionSize + 16384) / 8192 * 8192 - offset);
}

bool Level5BlockLengthFits(int64_t length, int64_t fileSize)
{
    const int64_t offset = static_cast<int64_t>(Level5BlockOffset);
    return length > 0 && (offset + length) % 8192 == 0 && offset + length <= fileSize;
}

int32_t RecordCountInFile(int32_t stored, int64_t fileSize, int64_t headerSize, int32_t recordSize)
{
    if (recordSize <= 0)
        return 0;
    // A partly written last record is not counted, and a file shorter than its header holds none.
    // With 1000 bytes, a header of 200 and records of 100, 8 fit: a stored 10 becomes 8, a stored
    // 5 stays.
    const int64_t held = std::max<int64_t>(0, fileSize - headerSize) / recordSize;
    return held < stored ? static_cast<int32_t>(held) : stored;
}

} // namespace VlxDataFile
