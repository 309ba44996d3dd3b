// Header, descriptors, records and fields of dBase data files.
#include "VlxDBase.h"

#include "VlxDBaseNumber.h"
#include "VlxExtText.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxByteOrder.h"

#include <algorithm>

namespace {

using VlxExtText::Copy;
using VlxExtText::Trim;

// Cuts before it pads, so the count passed to append cannot go below zero: "abcd" becomes "abcd  "
// at length 6 and "abc" at length 3.
std::string PadRight(const std::string& text, size_t length)
{
    std::string field = text.substr(0, length);
    field.append(length - field.size(), ' ');
    return field;
}

// Only a to z change. Umlauts and other bytes above 127 pass through, whatever the locale.
char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Null both for a number outside 1..FieldCount and for a field that reaches past the record
// buffer, as when descriptors are defined but CreateDbf has not yet allocated Record. The text
// routines then leave the buffer alone.
const TVlxDBaseField* FieldAt(const TVlxDBaseFile& file, int32_t i)
{
    if (i < 1 || i > file.FieldCount())
        return nullptr;
    const TVlxDBaseField& field = file.Fields[static_cast<size_t>(i - 1)];
    if (field.Offset + field.Length() > static_cast<int32_t>(file.Record.size()))
        return nullptr;
    return &field;
}

// A closed data file gives the same -3 as a failed write, so callers need no test of their own.
int32_t WriteData(TVlxDBaseFile& file, const void* bytes, int32_t count, int64_t position)
{
    if (!file.Data || file.Data->WriteAt(count, bytes, position, false) != 0)
        return -VlxDBase::kErrWrite;
    return 0;
}

// The record count at offset 4 and the end marker after the last record.
int32_t WriteCountAndEnd(TVlxDBaseFile& file)
{
    // The four bytes come from the header in memory, so the count must be set there before this
    // runs.
    if (WriteData(file, file.Header + 4, 4, 4) != 0)
        return -VlxDBase::kErrWrite;
    const uint8_t end = VlxDBase::kFileEnd;
    // With a header of 97 bytes and three records of 20, the marker goes to offset 157.
    // RecordCount is 64 bits wide, which keeps the product from overflowing.
    const int64_t after = file.HeaderSize() + file.RecordCount() * file.RecordSize();
    return WriteData(file, &end, 1, after);
}

} // namespace

std::string TVlxDBaseField::Name() const
{
    // A name that fills all 11 bytes has no zero behind it; the bound on n ends the loop then.
    size_t n = 0;
    while (n < 11 && Bytes[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(Bytes), n);
}

TVlxDBaseFile::~TVlxDBaseFile()
{
    VlxDBase::CloseDbf(*this);
}

int64_t TVlxDBaseFile::RecordCount() const
{
    return kxLE::GetU32(Header + 4);
}

void TVlxDBaseFile::SetRecordCount(int64_t count)
{
    // Keeps the low 32 bits only; AppendRecord refuses larger record numbers before it comes here.
    kxLE::PutU32(Header + 4, static_cast<uint32_t>(count));
}

int32_t TVlxDBaseFile::HeaderSize() const
{
    return kxLE::GetU16(Header + 8);
}

int32_t TVlxDBaseFile::RecordSize() const
{
    return kxLE::GetU16(Header + 10);
}

bool TVlxDBaseFile::HasMemoFields() const
{
    return std::any_of(Fields.begin(), Fields.end(), [](const TVlxDBaseField& f) { return f.Type() == 'M'; });
}

namespace VlxDBase {

// Header and Fields must be filled beforehand, as DefineDbfFromColumns does, because they are
// written out as they stand. After a memo failure the data file stays open until CloseDbf or the
// destructor.
int32_t CreateDbf(TkxFileSystem* fileSystem, const std::string& name, TVlxDBaseFile& file)
{
    file.FileName = name;
    file.FileSystem = fileSystem;
    file.Data = std::make_unique<TkxFileSystemStream>(fileSystem);
    if (file.Data->Create(name, fmOpenReadWrite | fmShareExclusive) != 0) {
        file.Data.reset();
        return -kErrWrite;
    }
    std::string bytes(reinterpret_cast<const char*>(file.Header), kHeaderBytes);
    for (const TVlxDBaseField& field : file.Fields)
        bytes.append(reinterpret_cast<const char*>(field.Bytes), kDescriptorBytes);
    bytes += static_cast<char>(kHeaderEnd);
    bytes += static_cast<char>(kFileEnd);
    if (WriteData(file, bytes.data(), static_cast<int32_t>(bytes.size()), 0) != 0)
        return -kErrWrite;
    file.Record.assign(static_cast<size_t>(file.RecordSize()), ' ');

    if (file.HasMemoFields()) {
        file.MemoHandle = fileSystem->CreateFile(ChangeFileExt(name, ".dbt"));
        if (file.MemoHandle < 0) {
            // CloseDbf closes any handle from 0 up, so every failure value is brought back to -1.
            file.MemoHandle = -1;
            return -kErrWrite;
        }
        file.MemoOpen = true;
        file.MemoKind = 1;
        file.MemoBlockSize = kDbtBlockSize;
        // Block 0 is the memo file's own header, so memos start at block 1. This has to be set
        // before WriteMemoHeader, which stores the number in the file.
        file.NextFreeBlock = 1;
        if (WriteMemoHeader(file) != 0)
            return -kErrWrite;
    }
    return 0;
}

int32_t OpenDbf(TkxFileSystem* fileSystem, const std::string& name, TVlxDBaseFile& file)
{
    // Releases the files of an earlier use and empties Fields; otherwise the new descriptors would
    // be added behind the old ones.
    CloseDbf(file);
    file.FileName = name;
    file.FileSystem = fileSystem;
    file.Data = std::make_unique<TkxFileSystemStream>(fileSystem);
    if (file.Data->Open(name, fmOpenRead | fmShareDenyWrite) != 0) {
        file.Data.reset();
        return -kErrOpen;
    }
    // CloseDbf leaves Header untouched, so a caller can still pass the version byte to VersionKind
    // after a refusal.
    auto refuse = [&file](int32_t code) {
        CloseDbf(file);
        return -code;
    };
    const int64_t size = file.Data->GetSize();
    if (size < 1)
        return refuse(kErrRead);
    // A file shorter than 32 bytes is read as far as it goes, so that its version is judged first:
    // ten bytes starting with 0x30 give -200, ten starting with 0x03 give -2.
    const int32_t headerBytes = static_cast<int32_t>(std::min<int64_t>(size, kHeaderBytes));
    if (file.Data->ReadAt(headerBytes, file.Header, 0, false) != 0)
        return refuse(kErrRead);
    const uint8_t version = file.Header[0];
    if (version != kVersionPlain && version != kVersionWithMemo && version != kVersionDBase4Memo
        && version != kVersionFoxProMemo)
        return refuse(kErrVersion);
    const int32_t headerSize = file.HeaderSize();
    const int32_t recordSize = file.RecordSize();
    // The smallest header accepted is 33 bytes, the fixed part and the end byte. This test also
    // keeps the descriptor size below from going negative.
    if (headerBytes < kHeaderBytes || headerSize < kHeaderBytes + 1 || headerSize > size || recordSize < 1)
        return refuse(kErrRead);

    std::string descriptors(static_cast<size_t>(headerSize - kHeaderBytes), '\0');
    if (file.Data->ReadAt(static_cast<int32_t>(descriptors.size()), descriptors.data(), kHeaderBytes, false)
        != 0)
        return refuse(kErrRead);
    // The division drops the end byte: a header of 97 bytes leaves 65, which makes two
    // descriptors.
    const size_t n = descriptors.size() / kDescriptorBytes;
    int64_t offset = 1;
    for (size_t i = 0; i < n; ++i) {
        const char* bytes = descriptors.data() + i * kDescriptorBytes;
        if (static_cast<uint8_t>(bytes[0]) == kHeaderEnd)
            break;
        TVlxDBaseField field;
        std::copy(bytes, bytes + kDescriptorBytes, field.Bytes);
        // Offsets are summed from the lengths, starting behind the deletion flag; the offset
        // stored in the descriptor is not consulted.
        field.Offset = static_cast<int32_t>(offset);
        offset += field.Length();
        file.Fields.push_back(field);
    }
    // The fields must fill the record exactly, and the records the header
    // counts must lie within the file.
    if (offset != recordSize || headerSize + file.RecordCount() * recordSize > size)
        return refuse(kErrRead);
    file.Record.assign(static_cast<size_t>(recordSize), ' ');
    file.DataSize = size;
    return 0;
}

// Goes by the file size OpenDbf noted, not by the header's record count. CreateDbf does not set
// that size.
bool RecordExists(const TVlxDBaseFile& file, int64_t k)
{
    if (k < 1 || file.RecordSize() < 1)
        return false;
    const int64_t end = file.HeaderSize() + k * file.RecordSize();
    return end <= file.DataSize;
}

int32_t ReadRecord(TVlxDBaseFile& file, int64_t k)
{
    const int32_t size = file.RecordSize();
    // ReadAt fills the buffer in place, so the buffer must already have exactly the record size.
    if (!file.Data || k < 1 || size < 1 || static_cast<int32_t>(file.Record.size()) != size)
        return -kErrRead;
    // Record 1 starts right behind the header: with a header of 97 and records of 20 bytes, record
    // 3 is at 137.
    const int64_t position = file.HeaderSize() + (k - 1) * size;
    if (file.Data->ReadAt(size, file.Record.data(), position, false) != 0)
        return -kErrRead;
    return 0;
}

bool IsDeleted(const TVlxDBaseFile& file)
{
    return !file.Record.empty() && file.Record[0] == '*';
}

void ClearRecord(TVlxDBaseFile& file)
{
    if (!file.Record.empty())
        file.Record[0] = ' ';
}

void BlankRecord(TVlxDBaseFile& file)
{
    std::fill(file.Record.begin(), file.Record.end(), ' ');
    for (const TVlxDBaseField& field : file.Fields)
        if (field.Type() == 'L' && field.Length() > 0
            && field.Offset < static_cast<int32_t>(file.Record.size()))
            file.Record[static_cast<size_t>(field.Offset)] = 'F';
}

std::string GetFieldName(const TVlxDBaseFile& file, int32_t i)
{
    if (i < 1 || i > file.FieldCount())
        return std::string();
    return file.Fields[static_cast<size_t>(i - 1)].Name();
}

std::string GetFieldText(TVlxDBaseFile& file, int32_t i)
{
    const TVlxDBaseField* field = FieldAt(file, i);
    if (!field)
        return std::string();
    const std::string raw
        = file.Record.substr(static_cast<size_t>(field->Offset), static_cast<size_t>(field->Length()));
    switch (field->Type()) {
    case 'C': {
        // The padding behind the text goes; blanks in front are the text's.
        const size_t end = raw.find_last_not_of(std::string(" \0", 2));
        // The search set is built with an explicit length of 2, since its zero byte would
        // otherwise end the literal. No match means the field is all padding.
        return end == std::string::npos ? std::string() : raw.substr(0, end + 1);
    }
    case 'N':
    case 'F':
        return Trim(raw);
    case 'D':
        if (Trim(raw).empty())
            return std::string();
        // Copy counts from 1: "19900626" becomes "26.06.1990".
        return Copy(raw, 7, 2) + "." + Copy(raw, 5, 2) + "." + Copy(raw, 1, 4);
    case 'L': {
        // A blank or "?" is a value never set.
        const char c = raw.empty() ? ' ' : UpperAscii(raw[0]);
        if (c == ' ' || c == '?')
            return std::string();
        return (c == 'T' || c == 'J') ? "True" : "False";
    }
    case 'M': {
        const std::string digits = Trim(raw);
        // Eighteen digits fit into 64 bits, so stoll cannot throw. A blank or starred block number
        // reads as an empty memo.
        if (digits.empty() || digits.size() > 18
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::string();
        return ReadMemo(file, std::stoll(digits));
    }
    default:
        return std::string();
    }
}

int32_t SetFieldText(TVlxDBaseFile& file, int32_t i, const std::string& text)
{
    const TVlxDBaseField* field = FieldAt(file, i);
    if (!field)
        return 0;
    const size_t length = static_cast<size_t>(field->Length());
    std::string value;
    int32_t result = dfOk;
    switch (field->Type()) {
    case 'C':
        value = PadRight(text, length);
        break;
    case 'D':
        value = PadRight(text.empty() ? std::string() : VlxExtText::DateToYmd(text), length);
        break;
    case 'L': {
        const char c = text.empty() ? ' ' : UpperAscii(text[0]);
        value = PadRight((c == 'T' || c == 'J') ? "T" : "F", length);
        break;
    }
    case 'M': {
        // The memo is written before the buffer changes, so a failure leaves the record as it was.
        // Each call takes new blocks, even for a field that already refers to a memo.
        const int32_t block = WriteMemo(file, text);
        if (block < 0)
            return -kErrWrite;
        const std::string digits = std::to_string(block);
        // Block 123 in a field of 10 becomes seven blanks and "123".
        value = digits.size() > length ? std::string(length, '*')
                                       : std::string(length - digits.size(), ' ') + digits;
        break;
    }
    case 'N':
    case 'F':
        result = FormatNumberField(text, field->Length(), field->Decimals(), value);
        break;
    default:
        value.assign(length, ' ');
    }
    // The value must have exactly the field's length; any other size would shift the fields behind
    // it and change the size of the record.
    file.Record.replace(static_cast<size_t>(field->Offset), length, value);
    return result;
}

int32_t AppendRecord(TVlxDBaseFile& file, int64_t k)
{
    const int64_t before = file.RecordCount();
    if (k == -1)
        k = before + 1;
    // The header holds the count in 32 bits, which sets the upper limit for k.
    if (k < 1 || k > 0xFFFFFFFFLL || static_cast<int32_t>(file.Record.size()) != file.RecordSize())
        return -kErrWrite;
    // Rewriting an existing record leaves the count alone.
    if (k > before)
        file.SetRecordCount(k);
    const int64_t position = file.HeaderSize() + (k - 1) * file.RecordSize();
    if (WriteData(file, file.Record.data(), file.RecordSize(), position) != 0) {
        // The record did not reach the file, so the count in memory goes back too.
        file.SetRecordCount(before);
        return -kErrWrite;
    }
    // Count and end marker follow every record, so the file is complete on disk after each
    // successful append.
    return WriteCountAndEnd(file);
}

// The count and marker need the open stream, so they come first; the clean-up runs even if that
// write failed. The memo file stays open for CloseMemoFile.
int32_t FinishWrite(TVlxDBaseFile& file)
{
    const int32_t result = WriteCountAndEnd(file);
    file.Fields.clear();
    file.Record.clear();
    file.Data.reset();
    return result;
}

std::string VersionKind(uint8_t version)
{
    switch (version) {
    case 0x02:
    case 0xFB:
        return "a FoxBASE table";
    case 0x30:
    case 0x31:
    case 0x32:
        return "a Visual FoxPro table";
    case 0x04:
    case 0x7B:
        return "a dBase IV table of a later form";
    case 0x05:
        return "a dBase V table";
    case 0x43:
    case 0x63:
    case 0xCB:
    case 0xE5:
        return "a dBase IV SQL table";
    default:
        return "a file of an unknown kind";
    }
}

// Only releases: the record count, end marker and memo block 0 are not written here. It may run
// again on a closed file. The file system is not owned and must outlive the object, since the
// destructor closes the memo file through it.
void CloseDbf(TVlxDBaseFile& file)
{
    file.Fields.clear();
    file.Record.clear();
    file.Data.reset();
    if (file.MemoHandle >= 0 && file.FileSystem)
        file.FileSystem->CloseFile(file.MemoHandle);
    file.MemoHandle = -1;
    file.MemoOpen = false;
    // Makes ReadMemo look for the memo file anew when the object is used for another table.
    file.MemoLookedFor = false;
    file.MemoSize = 0;
    file.DataSize = 0;
}

} // namespace VlxDBase
