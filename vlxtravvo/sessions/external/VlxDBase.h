// dBase files: the state of one open data file (".dbf") with its memo file,
// and the access routines that read and write them.  Both roads to dBase use
// these routines: the external table of the export and import loops
// (TDBaseTable) and the whole-table conversions of the engine language.
//
// The data file (integers little-endian):
//   0      version: 0x03, or 0x83 with memo fields (written); 0x03, 0x83,
//          0x8B and 0xF5 accepted when reading
//   1..3   date of the last update (written as 90, 6, 26)
//   4      record count (uint32)          8   header size (uint16)
//   10     record size (uint16)           12  20 reserved bytes, of which
//          29 is the code page mark (written: 0x03 Windows-1252, 0x02 for
//          code page 850)
//   32     one 32-byte descriptor per field: name (11 bytes, zero-padded),
//          type letter, offset in the record (4 bytes), length, decimals,
//          14 zero bytes
//   header size - 1: 0x0D; then the records (a deletion flag, blank or
//   "*", and the fields without separators); 0x1A after the last record.
// The memo formats are described in VlxDBaseMemo.cpp.
//
// Every number, length and offset read from a file is checked against the
// header, the record and the file before it is used: a malformed header is
// refused, a memo that points past its file ends at the file's end.
//
// Routines answer 0 or a negative engine error code unless stated.  Calls
// the storage's file systems and streams (files go through the session's
// operating-system file system) and its text tools.
#pragma once

#include "VlxStream.h"
#include "kxFileSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VlxDBase {

constexpr int32_t kHeaderBytes = 32;
constexpr int32_t kDescriptorBytes = 32;
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr uint8_t kFileEnd = 0x1A;
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionWithMemo = 0x83;
constexpr uint8_t kVersionDBase4Memo = 0x8B;
constexpr uint8_t kVersionFoxProMemo = 0xF5;
// Byte 29 of the header: the mark of the code page the texts are written in.
constexpr int32_t kCodePageByte = 29;
constexpr uint8_t kCodePageOem = 0x02;  // code page 850
constexpr uint8_t kCodePageAnsi = 0x03; // Windows-1252
constexpr int32_t kDbtBlockSize = 512;
constexpr int32_t kFptDefaultBlockSize = 64;
// A C field holds at most this many characters (the length byte would
// allow 255; 254 is the cap of every reader).
constexpr int32_t kMaxCharLength = 254;
// Engine error numbers of these routines.
constexpr int32_t kErrOpen = 1;
constexpr int32_t kErrRead = 2;
constexpr int32_t kErrWrite = 3;
constexpr int32_t kErrUnknownType = 144;
constexpr int32_t kErrStructure = 152;
constexpr int32_t kErrVersion = 200;

// What kind of file a version byte marks, for a refusal ("a Visual FoxPro
// table", "a file of an unknown kind").
std::string VersionKind(uint8_t version);

} // namespace VlxDBase

// One field descriptor: the 32 bytes of the file, and the field's position
// in the record (the first field at 1, after the deletion flag).
struct TVlxDBaseField {
    uint8_t Bytes[VlxDBase::kDescriptorBytes] = {};
    int32_t Offset = 0;

    // Up to the first zero byte, at most 11 characters.
    std::string Name() const;
    char Type() const { return static_cast<char>(Bytes[11]); }
    int32_t Length() const { return Bytes[16]; }
    int32_t Decimals() const { return Bytes[17]; }
};

// The state of one open dBase file.
struct TVlxDBaseFile {
    TVlxDBaseFile() = default;
    ~TVlxDBaseFile();
    TVlxDBaseFile(const TVlxDBaseFile&) = delete;
    TVlxDBaseFile& operator=(const TVlxDBaseFile&) = delete;

    std::string FileName;
    // The file system of both files (not owned).
    TkxFileSystem* FileSystem = nullptr;
    std::unique_ptr<TkxFileSystemStream> Data;
    // The memo file's handle in the file system, -1 when closed.
    int32_t MemoHandle = -1;
    bool MemoOpen = false;
    // Reading: the memo file is looked for once, when the first memo is read.
    bool MemoLookedFor = false;
    // 1 dBase (".dbt"), 0 FoxPro (".fpt").
    uint8_t MemoKind = 1;
    // Writing: the block the next memo starts in.
    int32_t NextFreeBlock = 0;
    int32_t MemoBlockSize = VlxDBase::kDbtBlockSize;
    // Reading: the memo file's size.
    int64_t MemoSize = 0;
    // Writing: the number of fields defined.
    uint16_t ColumnCount = 0;
    uint8_t Header[VlxDBase::kHeaderBytes] = {};
    std::vector<TVlxDBaseField> Fields;
    // One record: the deletion flag and the fields.
    std::string Record;
    // Reading: the data file's size.
    int64_t DataSize = 0;

    uint8_t Version() const { return Header[0]; }
    int64_t RecordCount() const;
    void SetRecordCount(int64_t count);
    int32_t HeaderSize() const;
    int32_t RecordSize() const;
    int32_t FieldCount() const { return static_cast<int32_t>(Fields.size()); }
    bool HasMemoFields() const;
};

namespace VlxDBase {

// Creates the data file anew (header, descriptors, 0x0D, 0x1A) and, with
// memo fields, the memo file (the name with the extension ".dbt") with
// block 0; allocates the record buffer.  -3 when a file cannot be created
// or written.
int32_t CreateDbf(TkxFileSystem* fileSystem, const std::string& name, TVlxDBaseFile& file);
// Opens the data file for reading and reads header and descriptors: -1
// when it cannot be opened, -200 (file closed) for a version byte not
// accepted, -2 when the header cannot be read or does not agree with itself,
// the record size and the file.
int32_t OpenDbf(TkxFileSystem* fileSystem, const std::string& name, TVlxDBaseFile& file);

// Record k (from 1) into the buffer: -2 when it cannot be read.
int32_t ReadRecord(TVlxDBaseFile& file, int64_t k);
// Whether record k lies within the data file (before its end marker).
bool RecordExists(const TVlxDBaseFile& file, int64_t k);
bool IsDeleted(const TVlxDBaseFile& file);
// The deletion flag becomes a blank.
void ClearRecord(TVlxDBaseFile& file);
// The whole buffer becomes an empty, undeleted record: blanks, F in
// logical fields.
void BlankRecord(TVlxDBaseFile& file);

// Field i (from 1).
std::string GetFieldName(const TVlxDBaseFile& file, int32_t i);
// The text of field i of the buffer: C, N, F trimmed; D as "dd.mm.yyyy"
// (empty when blank); L "True" for T or J (any case), else "False"; M the
// memo text; any other type empty.
std::string GetFieldText(TVlxDBaseFile& file, int32_t i);
// Writes the text into field i of the buffer by the field's type: C cut or
// padded; D from "dd.mm.yyyy" (blanks when empty); L T for a text beginning
// with T or J (any case), else F; M a new memo and its block number; N and F
// the number right-aligned with the field's decimals.  dfOk, dfTooLong (the
// field filled with "*"), dfNotANumber, or -3 when a memo cannot be written.
int32_t SetFieldText(TVlxDBaseFile& file, int32_t i, const std::string& text);
// Writes the buffer as record k, or after the last record with k = -1
// (the count is raised first); then the record count and the end marker.
// -3 when a write fails.
int32_t AppendRecord(TVlxDBaseFile& file, int64_t k);

// Writes a memo text at the next free block: lines end with CR LF, the text
// ends with 0x1A bytes up to its last block's end, at least one block is
// taken; block 0 is rewritten.  The first block, or -3.
int32_t WriteMemo(TVlxDBaseFile& file, const std::string& text);
// Writing: block 0 of the memo file (the next free block, then zeros).
int32_t WriteMemoHeader(TVlxDBaseFile& file);
// The memo text starting in the block (0: no memo); CR becomes CR LF, LF is
// dropped.  The memo file is looked for on the first call.
std::string ReadMemo(TVlxDBaseFile& file, int64_t firstBlock);

// Writes the record count and the end marker, frees fields and buffer and
// closes the data file.
int32_t FinishWrite(TVlxDBaseFile& file);
// Rewrites block 0 and closes the memo file.
int32_t CloseMemoFile(TVlxDBaseFile& file);
// Frees fields and buffer and closes both files.
void CloseDbf(TVlxDBaseFile& file);

} // namespace VlxDBase
