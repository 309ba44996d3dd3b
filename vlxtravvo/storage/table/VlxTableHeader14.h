// Whole headers of table data files at levels 1 to 4: the fixed part, the
// column records and the variable part (password check field, level-4
// verification block, enum lists, defaults, ranges, level-4 keys and
// constraints, key description and next auto-increment value), and the
// password rules of these levels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "VlxTableHeaderData.h"
#include "VlxTablePassword.h"

namespace VlxDataFile {

// Character positions of the level-4 verification block that carry the
// record size and the column count.
constexpr int32_t VerifyRecordSizePos = 11;
constexpr int32_t VerifyColumnCountPos = 27;
constexpr int32_t VerifyBlockChars = 40;

// The largest header of levels 1 to 3, and the bound for level 4 (whose
// texts have no fixed size): longer headers are refused as damaged.
constexpr int64_t MaxHeaderSizeOld = 1 << 20;
constexpr int64_t MaxHeaderSize4 = 16 << 20;

// The whole header of levels 1 to 4 for data (Fixed.Level, counts, columns,
// lists): sets data.HeaderSize, data.AutoIncOffset and data.EncryptionMode
// (mode 3 at level 4 becomes the fast mode its field names) and answers the
// cipher for the records. A password that does not fit its mode is 186.
std::string WriteHeader(TVlxTableHeaderData& data, const std::u16string& password,
                        std::unique_ptr<TVlxEncryption>& encryption, const std::string& fileName);

// Reads a header of levels 1 to 4 from the file's first bytes; every length
// is bounded by the bytes (error 134 when it runs past them), a wrong
// password is 38, an old Memo 124. Fills data (candidate and foreign keys
// only into the lists data points to), sets HeaderSize and AutoIncOffset
// and answers the cipher. The record count is taken as stored.
void ReadHeader(const std::string& bytes, int32_t level, const std::u16string& password,
                TVlxTableHeaderData& data, std::unique_ptr<TVlxEncryption>& encryption,
                const std::string& fileName);

// Whether record 1 (deciphered) is plausible for the columns.
bool CheckFirstRecord(const TTableDefinition& columns, const void* record, int32_t recordSize);

} // namespace VlxDataFile
