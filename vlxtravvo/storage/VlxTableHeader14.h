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

namespace VlxDataFile {

// The mode tags of the password check field.
extern const char* const FastModeTag;      // "_en:vx_"
extern const char* const BlowfishModeTag;  // "_en:bf_"
extern const char* const RijndaelModeTag;  // "_en:rj_"

// Character positions of the level-4 verification block that carry the
// record size and the column count.
constexpr int32_t VerifyRecordSizePos = 11;
constexpr int32_t VerifyColumnCountPos = 27;
constexpr int32_t VerifyBlockChars = 40;

// The largest header of levels 1 to 3, and the bound for level 4 (whose
// texts have no fixed size): longer headers are refused as damaged.
constexpr int64_t MaxHeaderSizeOld = 1 << 20;
constexpr int64_t MaxHeaderSize4 = 16 << 20;

// The check field of a password (plain; ScrambleText is applied on disk).
// Mode 1 empty; mode 2 the password; mode 3 the part before the last ";"
// (error 186 without one) or at level 4 the fast mode's tag; modes 4 to 6
// their tags. Upper-cased below level 4 and cut to 10 characters.
std::string PasswordCheckText(uint8_t mode, int32_t level, const std::u16string& password,
                              const std::string& fileName);

// Checks a plain check field against the password and answers the mode the
// field stands for and its cipher; false when the password does not open it.
bool CheckPassword(const std::string& checkText, int32_t level, const std::u16string& password,
                   uint8_t& mode, std::unique_ptr<TVlxEncryption>& encryption);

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

// The table's own name for a link table "@": the file name without its
// directory, and without ".dat".
std::string OwnTableName(const std::string& fileName);

}  // namespace VlxDataFile
