// The fixed part of a table data file's header at levels 1 to 4: level
// detection, counts, index names and the column records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VlxTableColumns.h"

constexpr uint32_t VlxTableMagic = 0xFF57AA64u;

struct TVlxTableHeaderFixed {
    int32_t Level = 4;
    std::string LanguageDriver; // level 3 and up, at most 3 characters
    int32_t RecordCount = 0;
    int32_t RecordSize = 0;
    int32_t ColumnCount = 0;
    int32_t Capacity = 10000000; // stored from level 4
    // Level 1 keeps names 6 to 15 in the side file; IndexNameCount counts them all.
    int32_t IndexNameCount = 0;
    std::vector<std::string> IndexNames;
};

namespace VlxDataFile {

// The level of a header: 1 without the magic, else the stored level; above 5
// (or below 2 with the magic) is error 134.
int32_t DetectLevel(const std::string& bytes, const std::string& fileName);

// Offset of the index-name area and its size, and the entries it holds.
size_t IndexAreaOffset(int32_t level);
size_t IndexAreaSize(int32_t level);
int32_t IndexAreaEntries(int32_t level);

// Reads the fixed part and the index-name area (levels 1 to 4); leaves the
// reader on the first column record. Implausible values are error 134.
TVlxTableHeaderFixed ReadFixedHeader(TVlxHeaderReader& reader, int32_t level);
void WriteFixedHeader(TVlxHeaderWriter& writer, const TVlxTableHeaderFixed& header);

// Reads the column records; types 14 and 15 are dropped, a Memo of another
// width is error 124, no column left is 134; names are made unique.
TTableDefinition ReadColumnRecords(TVlxHeaderReader& reader, int32_t level, int32_t count);
void WriteColumnRecords(TVlxHeaderWriter& writer, const TTableDefinition& columns, int32_t level);

// Level 5: index names at 23 (count and 50 entries of 90 bytes), the length
// of the definition block at 4525 and the block from 4529.
constexpr size_t Level5IndexOffset = 23;
constexpr size_t Level5BlockLengthOffset = 4525;
constexpr size_t Level5BlockOffset = 4529;
std::vector<std::u16string> ReadIndexNames5(TVlxHeaderReader& reader);
void WriteIndexNames5(TVlxHeaderWriter& writer, const std::vector<std::u16string>& names);
// L for definitions of the given size: record 1 starts on a multiple of 8192
// after more than 8192 and at most 16384 zero bytes.
int32_t Level5BlockLength(int32_t definitionSize);
// A stored L is plausible when the block fits the file and ends on a multiple of 8192.
bool Level5BlockLengthFits(int64_t length, int64_t fileSize);

// The record count the file's length holds when it is below the stored one.
int32_t RecordCountInFile(int32_t stored, int64_t fileSize, int64_t headerSize, int32_t recordSize);

} // namespace VlxDataFile
