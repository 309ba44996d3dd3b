// Everything a table data file's header holds beyond the column records, and
// the routines that read and write a whole header (levels 1 to 5) over it.
//
// The data file class keeps one TVlxTableHeaderData while the file is open;
// the header routines fill it when a file is opened and write it when a file
// is created. Later changes (record count, next auto-increment value, index
// names) are written in place by the data file class.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VlxCrypt.h"
#include "VlxKeyDefs.h"
#include "VlxTableHeader.h"

// A check constraint of the table.
struct TConstraint {
    std::string Name;
    std::u16string Expression;
    std::u16string Text2; // stored at level 5 only
};

// A column's range constraint (levels 1 to 4).
struct TVlxRangeConstraint {
    int16_t ColumnNo = 0;
    double Minimum = 0;
    double Maximum = 0;
};

// Ten entries of {column number: 16-bit; field width: 16-bit; type: byte}.
using TVlxHeaderKeyDescription = std::array<uint8_t, 50>;

struct TVlxTableHeaderData {
    // Counts, sizes, capacity, language driver and index names. At level 5
    // the index names are kept as UTF-16 in IndexNames5.
    TVlxTableHeaderFixed Fixed;
    std::vector<std::u16string> IndexNames5;
    uint8_t EncryptionMode = temNone;
    TTableDefinition Columns;
    std::vector<TVlxRangeConstraint> Ranges;
    std::vector<TConstraint> Constraints;
    // Owned by the caller (the table passes its lists in); may be null, then
    // keys read from the file are skipped and none are written.
    TVlxNamedDefs* CandidateKeys = nullptr;
    TVlxNamedDefs* ForeignKeys = nullptr;
    TVlxHeaderKeyDescription KeyDescription {};
    int32_t NextAutoInc = 0;
    // The offset of record 1, set by reading or writing a header.
    int64_t HeaderSize = 0;
    // Offset of the next auto-increment value (levels 1 to 4: HeaderSize - 4
    // when the table has a RecordId column; level 5: 15); 0 when none.
    int64_t AutoIncOffset = 0;
    // Level 5, as read: the column records held width - 1 (as level 4 does)
    // instead of the field width that this engine writes.
    bool WidthsLessOne = false;
};

namespace VlxDataFile {

// Level 5 (unit VlxTableHeader5). WriteHeader5 answers the whole header: the
// fixed part, the index names, L and the enciphered definition block, padded
// so that record 1 starts at data.HeaderSize; it creates the cipher of
// data.EncryptionMode and the password (a password that does not fit its mode
// is error 186 with the file name) and hands it to the caller for the records.
std::string WriteHeader5(TVlxTableHeaderData& data, const std::u16string& password,
                         std::unique_ptr<TVlxEncryption>& encryption, const std::string& fileName);
// Reads a level-5 header from bytes that hold at least its first 4529 bytes;
// answers the header size 4529 + L that the bytes must hold, and when they do,
// reads and checks the definition block too (a wrong password is error 38, an
// implausible block 134). fileSize bounds L. The caller reads again with the
// answered size when its bytes were too short, then calls once more.
int64_t ReadHeader5(const std::string& bytes, int64_t fileSize, const std::u16string& password,
                    TVlxTableHeaderData& data, std::unique_ptr<TVlxEncryption>& encryption,
                    const std::string& fileName);

// The key description's column names joined by "," (a name holding a comma
// in double quotes), and the reverse: at most ten names that match columns
// (engine collation), each entry with the column number, width and type.
std::string KeyColumnNames(const TTableDefinition& columns, const TVlxHeaderKeyDescription& key);
void SetKeyColumnNames(const TTableDefinition& columns, const std::string& names,
                       TVlxHeaderKeyDescription& key);

} // namespace VlxDataFile
