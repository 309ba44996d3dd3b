/*
 * Keeps a table's records in a paged file whose header has five format levels, and answers for its
 * columns, record count, auto-increment counter and index names. The base class holds the counter
 * rules, and TVlxDataFile1 works on a TVlxClientStorage through one page site, turning file
 * positions into pages in ReadBytes and WriteBytes. A new table is built by adding columns and
 * then calling CreateFile; an existing one is read by Open, which fills the same fields from the
 * header. Appending and deleting records changes recordCount_ at once but only marks the header's
 * count as pending, so Flush, Close, Reopen and ReadPrefix write it first through SetFileLength.
 * Record and column numbers start at 1, and failures come back either as negative codes or as
 * engine exceptions.
 */
#include "VlxDataFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "SysNumbers.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "VlxCharTables.h"
#include "VlxCollate.h"
#include "VlxCommon.h"
#include "VlxLatin1.h"
#include "VlxTableHeader14.h"
#include "WinPaths.h"
#include "kxByteOrder.h"

namespace {

// The answer of the record navigation methods when there is no such record; being negative, it
// cannot be mistaken for a record number.
constexpr int32_t kRecordNotFound = -19;
constexpr size_t kNameChars = 40;
// The side file continues the five index names of a level 1 header, so ten entries make fifteen
// names at most.
constexpr int32_t kSideFileEntries = 10;
// One length byte and up to 12 characters; the ten entries together take 130 bytes.
constexpr int32_t kSideEntrySize = 13;
// Headers are read in growing steps from this size.
constexpr int64_t kFirstHeaderRead = 64 * 1024;

// Strips the directory and the last extension and cuts the rest to 40 bytes:
// "C:\data\orders.old.tab" becomes "orders.old". A dot in a directory name does no harm, because
// the path is removed first.
std::string FileNamePart(const std::string& name)
{
    const size_t slash = name.find_last_of("\\/");
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos)
        file.resize(dot);
    return file.substr(0, kNameChars);
}

// The counter's value after an auto-increment value; the highest value
// stays, so that nothing follows it.
int32_t NextAfter(int32_t value)
{
    return value < std::numeric_limits<int32_t>::max() ? value + 1 : value;
}

} // namespace

namespace VlxDataFile {

// Gives the bytes of a value without its flag byte; types not listed, such as ftRelation, take
// none. AddColumn works out strings and some other types itself and comes here only for the
// remaining ones, so a string's 512 is not its width in a record.
int32_t ColumnValueSize(uint8_t type, int32_t level)
{
    switch (type) {
    case ftChar:
    case ftByte:
    case ftBoolean:
    case ftEnum:
        return 1;
    case ftString:
    case ftWideString:
        return 512;
    case ftInt16:
        return 2;
    case ftFloat:
        return level < 2 ? 6 : 8;
    case ftDateTime:
    case ftInt64:
        return 8;
    case ftDate:
    case ftMemo:
    case ftRecordId:
    case ftLink:
    case ftBlob:
    case ftTime:
    case ftLongInt:
    case ftWideMemo:
        return 4;
    case ftGuid:
        return 16;
    default:
        return 0;
    }
}

// Reverses the width arithmetic of AddColumn to get the declared length back. A String of 20
// without flag byte has Width 20, so 21 value bytes less a 1-byte prefix give 20; a String of 300
// has 302 value bytes, and the 2-byte prefix leaves 300. A WideString of 10 has 22 bytes, and (22
// - 2) / 2 is 10.
int32_t ColumnMaxLength(const TColumnDefinition& definition)
{
    int32_t valueBytes = definition.Width + 1;
    if (definition.Flags & cfFlagByte)
        --valueBytes;
    const bool wide = definition.Type == ftWideString;
    const int32_t prefix = (wide || valueBytes > 256) ? 2 : 1;
    const int32_t bytes = std::max(0, valueBytes - prefix);
    return wide ? bytes / 2 : bytes;
}

// Picks one of the 128 buckets of nameHash_. Below level 4 a space counts as an underscore, so "A
// B" and "A_B" both sum to 65 + 95 + 66 = 226 and land in bucket 98. FindColumn treats the two
// characters alike in its comparison and needs this to agree.
int32_t NameHash(const std::string& name, int32_t level)
{
    uint32_t sum = 0;
    for (char c : name)
        sum += static_cast<uint8_t>(level < 4 && c == ' ' ? '_' : c);
    return static_cast<int32_t>(sum % 128);
}

} // namespace VlxDataFile

// ---------------------------------------------------------------------------
// TVlxDataFile

TVlxDataFile::TVlxDataFile(TVlxMessageProc messageProc, void* services)
    : MessageProc(messageProc), Services(services)
{
}

TVlxDataFile::~TVlxDataFile() = default;

bool TVlxDataFile::Reserved0()
{
    return false;
}

int32_t TVlxDataFile::Reserved12()
{
    return 0;
}

// Without a callback the message is dropped, so callers must still look at the returned code.
void TVlxDataFile::Report(int32_t code, const std::u16string& text)
{
    if (MessageProc)
        MessageProc(Services, code, text);
}

// Lifts the counter above a value that a record already carries. With the counter at 10, a record
// with 15 moves it to 16 and a record with 7 leaves it alone. A table without an auto-increment
// column counts as success.
int32_t TVlxDataFile::UpdateAutoIncCounter(const void* record)
{
    int32_t value = 0;
    if (GetAutoIncField(record, value) < 0)
        return 0;
    if (value >= GetNextAutoInc())
        SetNextAutoInc(NextAfter(value));
    return 0;
}

// Gives the record a number unless it already has one at or above the counter, which is then kept.
// With the counter at 10, a record holding 0 gets 10 and one holding 15 stays; the counter goes on
// to 11 or 16. False means that the counter has run out; a table without such a column answers
// true.
bool TVlxDataFile::AssignAutoIncValue(void* record)
{
    int32_t value = 0;
    if (GetAutoIncField(record, value) < 0)
        return true;
    const int32_t next = GetNextAutoInc();
    if (value < next) {
        // The highest value is never handed out: no value would follow it.
        if (next == std::numeric_limits<int32_t>::max())
            return false;
        value = next;
        SetAutoIncField(record, value);
    }
    SetNextAutoInc(NextAfter(value));
    return true;
}

// Takes a number back only if it was the last one given: with the counter at 8, releasing 7 sets
// it to 7, while releasing 5 does nothing, since 6 and 7 may be in use. The first test keeps value
// + 1 from overflowing.
void TVlxDataFile::ReleaseAutoIncValue(int32_t value)
{
    if (value < std::numeric_limits<int32_t>::max() && GetNextAutoInc() == value + 1)
        SetNextAutoInc(value);
}

// ---------------------------------------------------------------------------
// TVlxDataFile1: state and small answers

TVlxDataFile1::TVlxDataFile1(std::unique_ptr<TVlxClientStorage> storage, TVlxMessageProc messageProc,
                             void* services)
    : TVlxDataFile(messageProc, services), storage_(std::move(storage))
{
}

TVlxDataFile1::~TVlxDataFile1()
{
    // An exception leaving a destructor would end the program, so whatever Close throws stops
    // here.
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; Close's caller can.
    }
}

TkxFileSystem* TVlxDataFile1::GetFileSystem()
{
    return storage_ ? storage_->FileSystem() : nullptr;
}

bool TVlxDataFile1::IsOpen()
{
    return storage_ && storage_->IsOpen();
}

int64_t TVlxDataFile1::GetFileSize()
{
    // The length worked out from header and records, not the length on disk, which is counted in
    // pages. The cast makes the product 64 bits wide before it can overflow.
    return headerSize_ + int64_t(RecordSize) * recordCount_;
}

int32_t TVlxDataFile1::GetColumnCount()
{
    return columnCount_;
}

int32_t TVlxDataFile1::GetRecordCount()
{
    return recordCount_;
}

bool TVlxDataFile1::CanAppend()
{
    // Record numbers are signed 32-bit values, so one more record would overflow recordCount_.
    return recordCount_ < 2147483647;
}

// Hands out a copy, so changing it does not touch the table. For a number out of range the
// caller's definition is left as it was.
bool TVlxDataFile1::GetColumnDefinition(int32_t n, TColumnDefinition& definition) const
{
    if (n < 1 || n > static_cast<int32_t>(columns_.size()))
        return false;
    definition = columns_[static_cast<size_t>(n - 1)];
    return true;
}

// A negative result means that the table has no auto-increment column; otherwise the result is the
// 4 bytes of the value. The offset comes from BuildColumnMaps, so the record must have the layout
// of the present columns.
int32_t TVlxDataFile1::GetAutoIncField(const void* record, int32_t& value)
{
    if (autoIncColumn_ == 0) {
        value = static_cast<int32_t>(0x80000000u);
        return -1;
    }
    value = kxLE::GetI32(static_cast<const uint8_t*>(record) + ColumnOffset(autoIncColumn_));
    return 4;
}

int32_t TVlxDataFile1::SetAutoIncField(void* record, int32_t value)
{
    if (autoIncColumn_ == 0)
        return -1;
    kxLE::PutI32(static_cast<uint8_t*>(record) + ColumnOffset(autoIncColumn_), value);
    return 0;
}

// The buffer must hold 1280 bytes, because that many are cleared before the description is copied
// to its start.
void TVlxDataFile1::GetHeaderKeyDescription(void* buffer)
{
    std::memset(buffer, 0, 1280);
    std::memcpy(buffer, keyDescription_.data(), keyDescription_.size());
}

// Reads as many bytes as keyDescription_ holds, so the source must be at least that long. Only
// memory changes; CreateFile carries the description into the header.
void TVlxDataFile1::SetHeaderKeyDescription(const void* description)
{
    std::memcpy(keyDescription_.data(), description, keyDescription_.size());
}

int32_t TVlxDataFile1::AddConstraint(const std::string& name, const std::u16string& expression)
{
    Constraints.push_back(TConstraint {name, expression, std::u16string()});
    return 0;
}

int32_t TVlxDataFile1::FirstRecordNo()
{
    return recordCount_ > 0 ? 1 : kRecordNotFound;
}

// Passing 0 gives the first record, or the not-found code in an empty table.
int32_t TVlxDataFile1::NextRecordNo(int32_t recordNo)
{
    return recordNo < recordCount_ ? recordNo + 1 : kRecordNotFound;
}

int32_t TVlxDataFile1::PriorRecordNo(int32_t recordNo)
{
    return recordNo >= 2 ? recordNo - 1 : kRecordNotFound;
}

int32_t TVlxDataFile1::LastRecordNo()
{
    return recordCount_ > 0 ? recordCount_ : kRecordNotFound;
}

// Sets the counter in memory only, from where CreateFile takes it into the header. Once a file
// with a counter field is open, GetNextAutoInc replaces this value by the file's, and
// SetNextAutoInc is the way to change both.
int32_t TVlxDataFile1::SetAutoIncStart(int32_t value)
{
    nextAutoInc_ = value;
    return 0;
}

// n counts from 1 while the list counts from 0; numbers outside the list are ignored. The file
// keeps the name until WriteIndexNames is called.
void TVlxDataFile1::DeleteIndexName(int32_t n)
{
    if (n >= 1 && n <= IndexNames.Count())
        IndexNames.Delete(n - 1);
}

// ---------------------------------------------------------------------------
// Columns

std::string TVlxDataFile1::GetKeyColumnNames() const
{
    return VlxDataFile::KeyColumnNames(columns_, keyDescription_);
}

void TVlxDataFile1::SetKeyColumnNames(const std::string& names)
{
    VlxDataFile::SetKeyColumnNames(columns_, names, keyDescription_);
}

// From level 4 on, a name may contain any byte above 31, so "2nd" is accepted. Below that it must
// begin with a letter, where the numeric codes are the Latin-1 umlauts and sharp s, and go on with
// identifier characters.
bool TVlxDataFile1::IsValidIdentifier(const std::string& name)
{
    if (name.empty())
        return false;
    if (Level >= 4)
        return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) > 31; });
    const auto first = static_cast<uint8_t>(UpCaseLatin1(name[0]));
    const bool letter = (first >= 'A' && first <= 'Z') || first == 196 || first == 214 || first == 220
        || first == 223 || first == 228 || first == 246 || first == 252;
    return letter && std::all_of(name.begin() + 1, name.end(), IsIdentChar);
}

// Checks the definition, works out its width and appends it to columns_. The table's fields are
// changed only after the last check that can refuse the column, so a refused column leaves the
// table as it was. Errors are negative codes.
int32_t TVlxDataFile1::AddColumn(const std::string& name, uint8_t type, int32_t size, uint32_t flags,
                                 const std::string& linkTable, const std::u16string& defaultText)
{
    const std::u16string nameText = AnsiToWide(name);
    auto fail = [&](int32_t code) {
        Report(code, nameText);
        return -code;
    };
    if (columns_.size() >= 1000) {
        Report(59, std::u16string());
        return -59;
    }
    if (!VlxDataFile::IsKnownType(type))
        return fail(144);
    // The declared length is limited by level; it decides below whether the value gets a one-byte
    // or a two-byte length prefix.
    if (type == ftString && (size > (Level < 4 ? 255 : 32765)))
        return fail(117);
    if (type == ftWideString && (size > (Level < 4 ? 255 : 16382)))
        return fail(117);
    if ((type == ftString || type == ftWideString) && size <= 0)
        return fail(143);
    // Relies on the numeric order of the type codes: ftLongInt and the types numbered after it
    // need level 3.
    if (type >= ftLongInt && Level < 3)
        return fail(117);
    // Links that carry cfIdFlag are not counted. With nine others present, a tenth is refused.
    if (type == ftLink) {
        const auto links = std::count_if(columns_.begin(), columns_.end(), [](const TColumnDefinition& c) {
            return c.Type == ftLink && !(c.Flags & cfIdFlag);
        });
        if (links >= 9)
            return fail(73);
    }
    if (!defaultText.empty()) {
        // A range is not a default: its text needs bit 1, not bit 0.
        if (!(flags & (cfHasDefault | cfHasRange)) && Level < 4)
            return fail(117);
        if (!(flags & cfHasRange)
            && (type == ftMemo || type == ftBlob || type == ftRelation || type == ftWideMemo))
            return fail(117);
    }
    if (type == ftTime && (size < 0 || size > 4))
        return fail(117);
    if (!IsValidIdentifier(name))
        return fail(173);
    // Validity was checked on the full name, but only its first 40 bytes are kept. The comparison
    // uses the cut name, so two names that differ only from the 41st byte on count as duplicates.
    const std::string shortName = name.substr(0, kNameChars);
    for (const auto& column : columns_)
        if (CollateCompareStr(column.Name, shortName) == 0)
            return fail(71);

    TColumnDefinition column;
    column.Kind = 1;
    column.ColumnNo = static_cast<uint8_t>(columns_.size() + 1);
    column.Name = shortName;
    if (type == ftLink || type == ftRelation)
        column.LinkTable = FileNamePart(linkTable);
    column.Type = type;
    // The null flag has to be settled before the flag byte: a column that stays nullable gets a
    // flag byte wherever its type can have one, even if the caller did not ask for it.
    if (!VlxDataFile::CanBeNull(type, Level))
        flags &= ~static_cast<uint32_t>(cfNullAllowed);
    if (!VlxDataFile::CanHaveFlagByte(type, Level))
        flags &= ~static_cast<uint32_t>(cfFlagByte);
    else if (flags & cfNullAllowed)
        flags |= cfFlagByte;
    column.Flags = flags;

    int32_t valueSize = 0;
    int32_t detail = 2;
    bool autoInc = false;
    switch (type) {
    case ftString:
        // A length up to 255 fits into one prefix byte, a longer one needs two: a size of 20 takes
        // 21 bytes and 300 takes 302.
        valueSize = size + 1 + (size > 255 ? 1 : 0);
        detail = std::min(size, 40);
        break;
    case ftWideString:
        // Two bytes for each character and a two-byte prefix, so a size of 10 takes 22 bytes.
        valueSize = 2 * size + 2;
        detail = std::min(size, 40);
        break;
    case ftFloat:
        valueSize = Level >= 2 ? 8 : 6;
        detail = size & 15;
        break;
    // The default text holds the permitted values, separated by commas, and is stored with line
    // feeds instead: "a,b,c" becomes three lines and a detail of 3. An empty piece between two
    // commas counts as a value, an empty text gives none, and a 16th value refuses the column.
    case ftEnum: {
        valueSize = 1;
        std::u16string values;
        int32_t count = 0;
        if (!defaultText.empty()) {
            size_t start = 0;
            while (true) {
                const size_t comma = defaultText.find(u',', start);
                if (++count > 15)
                    return -117;
                if (count > 1)
                    values += u'\n';
                values += defaultText.substr(
                    start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
                if (comma == std::u16string::npos)
                    break;
                start = comma + 1;
            }
        }
        column.EnumValues = values;
        detail = count;
        break;
    }
    // Here size is no length: zero or more makes the column auto-incrementing with that first
    // number, and a negative size makes it a plain record number.
    case ftRecordId:
        valueSize = 4;
        autoInc = size >= 0;
        detail = autoInc ? 10 : 0;
        break;
    case ftLink:
        valueSize = 4;
        detail = 1;
        break;
    case ftRelation:
        valueSize = 0;
        detail = 0;
        break;
    case ftTime: {
        // Size 0 asks for the level's usual precision, 3 from level 4 on and 2 before. Precisions
        // up to 2 fit into two bytes, higher ones take four.
        int32_t precision = size == 0 ? (Level >= 4 ? 3 : 2) : size;
        valueSize = precision <= 2 ? 2 : 4;
        detail = precision;
        break;
    }
    default:
        valueSize = VlxDataFile::ColumnValueSize(type, Level);
        break;
    }
    // Width is stored as the total less one, and each use adds the one back. A String of 20 with a
    // flag byte takes 22 bytes and stores 21; a Relation without one takes none and stores -1, so
    // it does not move the columns after it.
    const int32_t width = valueSize + ((column.Flags & cfFlagByte) ? 1 : 0);
    column.Width = static_cast<int16_t>(width - 1);
    column.TypeDetail = static_cast<int16_t>(detail);
    if (int32_t(RecordSize) + width >= 32768)
        return fail(59);

    TVlxRangeConstraint range;
    bool hasRange = false;
    // The text has the form "minimum;maximum", as in "0;100"; both numbers must be present. It
    // goes into ranges_ under the column's position and is not kept as a default.
    if (flags & cfHasRange) {
        const std::string text = WideToAnsi(defaultText);
        const size_t semicolon = text.find(';');
        double minimum = 0, maximum = 0;
        if (semicolon == std::string::npos || !TryStrToFloat(Trim(text.substr(0, semicolon)), minimum)
            || !TryStrToFloat(Trim(text.substr(semicolon + 1)), maximum))
            return fail(70);
        range.ColumnNo = static_cast<int16_t>(columns_.size() + 1);
        range.Minimum = minimum;
        range.Maximum = maximum;
        hasRange = true;
    } else if (!defaultText.empty() && type != ftEnum) {
        // An Enum column's text is its list of values, not a default.
        column.DefaultText = defaultText;
        // Below level 5 one leading @ is dropped, so "@x" is stored as "x".
        if (Level < 5 && column.DefaultText[0] == u'@')
            column.DefaultText.erase(0, 1);
    }

    if (type == ftMemo)
        HasMemo = true;
    if (type == ftRecordId)
        HasRecordId = true;
    if (type == ftBlob || type == ftWideMemo)
        HasBlob = true;
    // Columns are named by their position: the one-byte column number of a
    // definition wraps beyond the 255th column.
    const auto position = static_cast<uint16_t>(columns_.size() + 1);
    if (type == ftRecordId) {
        if (autoInc) {
            autoIncColumn_ = position;
            nextAutoInc_ = size;
        } else {
            autoIncColumn_ = 0;
            nextAutoInc_ = 1;
        }
    }
    RecordSize = static_cast<uint16_t>(RecordSize + width);
    columns_.push_back(std::move(column));
    if (hasRange)
        ranges_.push_back(range);
    columnCount_ = static_cast<int16_t>(columns_.size());
    BuildColumnMaps();
    return 0;
}

// Derives the name buckets, the position map and the record offsets from columns_. Total widths of
// 4, 22 and 8 give the offsets 0, 4 and 26. It must run again after each change to columns_, and
// the buckets fit only the Level they were built with, because NameHash depends on it.
void TVlxDataFile1::BuildColumnMaps()
{
    nameHash_.assign(128, {});
    columnMap_.clear();
    columnOffsets_.clear();
    uint16_t offset = 0;
    uint16_t position = 0;
    for (const auto& column : columns_) {
        ++position;
        nameHash_[static_cast<size_t>(VlxDataFile::NameHash(column.Name, Level))].push_back(position);
        columnMap_.push_back(position);
        columnOffsets_.push_back(offset);
        offset = static_cast<uint16_t>(offset + column.Width + 1);
    }
}

// Returns the column's position, or 0 if there is none or no maps have been built. Only names in
// the same bucket are compared. Below level 4 spaces are turned into underscores on both sides, so
// "Net Price" finds "Net_Price".
int32_t TVlxDataFile1::FindColumn(const std::string& name) const
{
    if (nameHash_.empty())
        return 0;
    auto plain = [&](std::string text) {
        if (Level < 4)
            std::replace(text.begin(), text.end(), ' ', '_');
        return text;
    };
    const std::string wanted = plain(name);
    for (uint16_t columnNo : nameHash_[static_cast<size_t>(VlxDataFile::NameHash(name, Level))]) {
        if (CollateCompareStr(plain(columns_[columnNo - 1].Name), wanted) == 0)
            return columnNo;
    }
    return 0;
}

// BuildColumnMaps enters each position under itself, so a valid position answers its own number;
// others give -1.
int32_t TVlxDataFile1::MappedColumn(int32_t position) const
{
    if (position < 1 || position > static_cast<int32_t>(columnMap_.size()))
        return -1;
    return columnMap_[static_cast<size_t>(position - 1)];
}

// The offset of the column's first byte in a record, or -1 for a number out of range. Since 0 is
// the first column's offset, callers must test for a negative result.
int32_t TVlxDataFile1::ColumnOffset(int32_t columnNo) const
{
    if (columnNo < 1 || columnNo > static_cast<int32_t>(columnOffsets_.size()))
        return -1;
    return columnOffsets_[static_cast<size_t>(columnNo - 1)];
}

// Empties what comes from AddColumn or a header. Level, Password, PageSize, Capacity and the
// encryption mode stay, so the object can be used for another table with the same settings.
void TVlxDataFile1::ClearDefinitions()
{
    columns_.clear();
    ranges_.clear();
    Constraints.clear();
    IndexNames.Clear();
    indexNames5_.clear();
    keyDescription_.fill(0);
    nameHash_.clear();
    columnMap_.clear();
    columnOffsets_.clear();
    columnCount_ = 0;
    recordCount_ = 0;
    RecordSize = 0;
    headerSize_ = 0;
    autoIncColumn_ = 0;
    nextAutoInc_ = 0;
    autoIncOffset_ = 0;
    widthsLessOne_ = false;
    HasRecordId = HasMemo = HasBlob = false;
}

// ---------------------------------------------------------------------------
// Bytes of the file through the page sites

int64_t TVlxDataFile1::StorageBytes()
{
    // Counts whole pages, so the result can exceed the real length of a file whose last page is
    // partly filled; FileBytes gives the bounded figure.
    return int64_t(storage_->GetPageCount()) * storage_->GetPageSize();
}

// Copies page by page. With pages of 4096 bytes, 200 bytes from position 4000 come as 96 bytes
// from page 0 and 104 from the start of page 1. An open site_ is required, and errors of the page
// layer pass through to the caller.
void TVlxDataFile1::ReadBytes(int64_t position, void* buffer, int64_t count)
{
    const int32_t pageSize = storage_->GetPageSize();
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const auto offset = static_cast<int32_t>(position % pageSize);
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, pageSize - offset));
        // Records read one after another mostly lie on the page of the one
        // before.
        const auto page = static_cast<int32_t>(position / pageSize);
        if (!site_->HoldsCurrent(page))
            site_->GoToPage(page);
        site_->ReadBytes(offset, out, n);
        out += n;
        position += n;
        count -= n;
    }
}

void TVlxDataFile1::WriteBytes(int64_t position, const void* buffer, int64_t count)
{
    Changed();
    const int32_t pageSize = storage_->GetPageSize();
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const auto offset = static_cast<int32_t>(position % pageSize);
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, pageSize - offset));
        // Records appended one after another mostly stay on one page.
        const auto page = static_cast<int32_t>(position / pageSize);
        // The page may lie behind the present last one, as when AppendRecord fills a page and
        // starts the next, hence GoToNewPage where ReadBytes uses GoToPage.
        if (!site_->HoldsCurrent(page))
            site_->GoToNewPage(page);
        site_->WriteBytes(in, 0, n, offset);
        in += n;
        position += n;
        count -= n;
    }
}

// Reads the start of the file for the header readers. A pending count is written first so that the
// bytes show the present number of records. The result is shorter than asked if the file has fewer
// bytes, so callers must go by its size.
std::string TVlxDataFile1::ReadPrefix(int64_t count)
{
    if (countPending_ && SetFileLength() < 0)
        RaiseFileError(3);
    std::string bytes(static_cast<size_t>(std::min(count, StorageBytes())), '\0');
    ReadBytes(0, bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

// ---------------------------------------------------------------------------
// Record count, file length, records

int64_t TVlxDataFile1::RecordCountOffset() const
{
    switch (Level) {
    case 1:
        return 0;
    case 2:
        return 6;
    case 5:
        return 7;
    default:
        return 10;
    }
}

int32_t TVlxDataFile1::ReadRecordCount()
{
    uint8_t bytes[4];
    ReadBytes(RecordCountOffset(), bytes, 4);
    return kxLE::GetI32(bytes);
}

void TVlxDataFile1::WriteRecordCount()
{
    uint8_t bytes[4];
    kxLE::PutI32(bytes, recordCount_);
    WriteBytes(RecordCountOffset(), bytes, 4);
}

// Writes the count into the header and sets the number of pages to fit the records, which also
// cuts off deleted ones. A header of 2048 bytes and 100 records of 50 make 7048 bytes, rounded up
// to 2 pages of 4096. The header size, the record size and the count must be right before the
// call.
int32_t TVlxDataFile1::SetFileLength()
{
    countPending_ = false;
    try {
        WriteRecordCount();
        const int64_t bytes = headerSize_ + int64_t(recordCount_) * RecordSize;
        const int32_t pageSize = storage_->GetPageSize();
        storage_->SetPageCount(static_cast<int32_t>((bytes + pageSize - 1) / pageSize));
        return 0;
    } catch (const Exception&) {
        return -3;
    }
}

// Drops the records by cutting the file back to its header; the auto-increment counter keeps its
// value.
int32_t TVlxDataFile1::EmptyTable()
{
    recordCount_ = 0;
    return SetFileLength();
}

int32_t TVlxDataFile1::ReadRecord(int32_t recordNo, void* buffer)
{
    return ReadRecords(recordNo, 1, buffer);
}

// The buffer must hold count times RecordSize bytes, and the caller keeps the range within the
// record count, since only a first number below 1 and a negative count are refused. A count of 0
// succeeds without reading.
int32_t TVlxDataFile1::ReadRecords(int32_t first, int32_t count, void* buffer)
{
    if (first < 1 || count < 0 || !site_)
        return -2;
    // The records lie one after the other: one copy per page.
    try {
        ReadBytes(headerSize_ + int64_t(first - 1) * RecordSize, buffer, int64_t(count) * RecordSize);
    } catch (const Exception&) {
        return -2;
    }
    // Each record was encrypted on its own by WriteRecord, so each must be decrypted on its own,
    // not the block as a whole.
    if (Encryption)
        for (int32_t n = 0; n < count; ++n)
            Encryption->Decrypt(static_cast<uint8_t*>(buffer) + int64_t(n) * RecordSize, RecordSize);
    return 0;
}

// Encrypts in the caller's buffer, so the buffer cannot be const, and decrypts it again after the
// write, even a failed one, so that the caller gets the record back readable. The record number
// may be one past the last, which is how AppendRecord adds records.
int32_t TVlxDataFile1::WriteRecord(int32_t recordNo, void* buffer)
{
    if (recordNo < 1 || !site_)
        return -3;
    if (Encryption)
        Encryption->Encrypt(buffer, RecordSize);
    int32_t result = 0;
    try {
        WriteBytes(headerSize_ + int64_t(recordNo - 1) * RecordSize, buffer, RecordSize);
    } catch (const Exception&) {
        result = -3;
    }
    if (Encryption)
        Encryption->Decrypt(buffer, RecordSize);
    return result;
}

int32_t TVlxDataFile1::AppendRecord(void* buffer)
{
    // Returns the new record's number. The count is raised only after the write succeeded, so a
    // failed append leaves the number of records unchanged.
    if (!CanAppend())
        return -3;
    const int32_t result = WriteRecord(recordCount_ + 1, buffer);
    if (result < 0)
        return result;
    ++recordCount_;
    // The header's count follows when the file is flushed, closed or its
    // header read: the record's page already makes the file long enough.
    countPending_ = true;
    return recordCount_;
}

// Succeeds on an empty table too. The record's bytes stay in their page until SetFileLength cuts
// the file or another record takes their place.
int32_t TVlxDataFile1::DeleteLastRecord()
{
    if (recordCount_ > 0)
        --recordCount_;
    // As after an append, the header's count and the file's length follow
    // when the file is flushed, closed or its header read: deletions one
    // after another write the header page and cut the cached pages once.
    Changed();
    countPending_ = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Storage operations

int32_t TVlxDataFile1::Flush()
{
    // The count goes first because writing it changes the header page, which storage_->Flush then
    // has to include.
    if (countPending_ && SetFileLength() < 0) {
        Report(3, Utf8ToWide(FileName()));
        return -3;
    }
    try {
        storage_->Flush();
        return 0;
    } catch (const EVlxPageManager&) {
        Report(3, Utf8ToWide(FileName()));
        return -3;
    }
}

void TVlxDataFile1::DiscardChanges()
{
    Changed();
    countPending_ = false; // with the pages of the records it counted
    storage_->DiscardChanges();
}

// Takes over the state of the storage: the count pending here is dropped, and the number of
// records is read again only after the storage has been refreshed, so that it fits the refreshed
// pages.
void TVlxDataFile1::Refresh()
{
    Changed();
    countPending_ = false;
    storage_->Refresh();
    recordCount_ = ReadRecordCount();
}

void TVlxDataFile1::Reopen()
{
    Changed();
    // The pending count is written through the present pages before the storage is reopened.
    if (countPending_)
        SetFileLength();
    storage_->Reopen();
}

// Once the header has a counter field, its value in the file is taken each time and the one in
// memory is only a copy. An offset of 0 means that there is no such field, and the value in memory
// counts.
int32_t TVlxDataFile1::GetNextAutoInc()
{
    if (autoIncOffset_ > 0 && site_) {
        uint8_t bytes[4];
        ReadBytes(autoIncOffset_, bytes, 4);
        nextAutoInc_ = kxLE::GetI32(bytes);
    }
    return nextAutoInc_;
}

void TVlxDataFile1::SetNextAutoInc(int32_t value)
{
    nextAutoInc_ = value;
    if (autoIncOffset_ > 0 && site_) {
        uint8_t bytes[4];
        kxLE::PutI32(bytes, value);
        WriteBytes(autoIncOffset_, bytes, 4);
    }
}

// ---------------------------------------------------------------------------
// Index names

std::string TVlxDataFile1::SideFileName() const
{
    return ChangeFileExt(FileName(), ".cin");
}

// Replaces the list with the names in the file. Level 5 keeps them in a block of its own; the
// older levels have them in the fixed header, where level 1 has room for five and leaves the rest
// to the side file.
void TVlxDataFile1::ReadIndexNames()
{
    IndexNames.Clear();
    if (Level == 5) {
        const std::string bytes = ReadPrefix(int64_t(VlxDataFile::Level5BlockOffset));
        TVlxHeaderReader reader(bytes, FileName());
        indexNames5_ = VlxDataFile::ReadIndexNames5(reader);
        for (const auto& name : indexNames5_)
            IndexNames.Add(WideToAnsi(name));
        return;
    }
    const std::string bytes
        = ReadPrefix(int64_t(VlxDataFile::IndexAreaOffset(Level) + VlxDataFile::IndexAreaSize(Level)));
    TVlxHeaderReader reader(bytes, FileName());
    const TVlxTableHeaderFixed fixed = VlxDataFile::ReadFixedHeader(reader, Level);
    for (const auto& name : fixed.IndexNames)
        IndexNames.Add(name);
    if (Level == 1 && fixed.IndexNameCount > 5)
        ReadSideIndexNames(fixed.IndexNameCount);
}

// count is the number of names in total, of which five are in the header: with 8 names, entries 0
// to 2 are read here. The side file is opened through a storage copied from the table's, so the
// table's own pages are not disturbed.
void TVlxDataFile1::ReadSideIndexNames(int32_t count)
{
    auto side = TVlxClientStorage::CreateCopy(*storage_);
    side->FileName = SideFileName();
    try {
        side->SetPageSize(PageSize);
        TVlxStoragePageSite* site = side->Open(true, true);
        std::string bytes(kSideFileEntries * kSideEntrySize, '\0');
        site->GoToPage(0);
        site->ReadBytes(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        for (int32_t i = 0; i < count - 5; ++i) {
            const auto* entry = bytes.data() + i * kSideEntrySize;
            // The length byte comes from the file and could be larger than the entry, so it is cut
            // to the 12 characters that an entry holds.
            const size_t length = std::min<size_t>(static_cast<uint8_t>(entry[0]), kSideEntrySize - 1);
            std::string name(entry + 1, length);
            OemToAnsiStr(name);
            IndexNames.Add(name);
        }
        side->Close();
    } catch (const Exception&) {
        // Without the side file only the first five names are known.
    }
}

// Writes the sixth to the fifteenth name in the layout that ReadSideIndexNames expects: length
// byte, then the OEM text, with unused entries left zero. The old side file is deleted first, and
// the new one is always a single page.
void TVlxDataFile1::WriteSideIndexNames()
{
    std::string bytes(kSideFileEntries * kSideEntrySize, '\0');
    for (int32_t i = 5; i < std::min(IndexNames.Count(), 15); ++i) {
        std::string name = IndexNames[i].substr(0, kSideEntrySize - 1);
        AnsiToOemStr(name);
        char* entry = bytes.data() + (i - 5) * kSideEntrySize;
        entry[0] = static_cast<char>(name.size());
        std::memcpy(entry + 1, name.data(), name.size());
    }
    GetFileSystem()->DeleteFile(SideFileName());
    auto side = TVlxClientStorage::CreateCopy(*storage_);
    side->FileName = SideFileName();
    side->SetPageSize(PageSize);
    side->CreateFile();
    side->OwnSite()->GoToNewPage(0);
    side->OwnSite()->WriteBytes(bytes.data(), 0, static_cast<int32_t>(bytes.size()), 0);
    side->SetPageCount(1);
    side->Flush();
    side->Close();
}

void TVlxDataFile1::WriteIndexNames()
{
    if (Level == 5) {
        indexNames5_.clear();
        for (int32_t i = 0; i < IndexNames.Count(); ++i)
            indexNames5_.push_back(AnsiToWide(IndexNames[i]));
        // The writer builds its bytes from the start of the header, but only those from the index
        // area on are copied to the file, so the fields before it keep their values there. The
        // older levels below do the same, which is why most of the fixed header can stay unset.
        TVlxHeaderWriter writer;
        VlxDataFile::WriteIndexNames5(writer, indexNames5_);
        const size_t area = VlxDataFile::Level5IndexOffset;
        WriteBytes(int64_t(area), writer.Bytes.data() + area, int64_t(writer.Bytes.size() - area));
        return;
    }
    TVlxTableHeaderFixed fixed;
    fixed.Level = Level;
    for (int32_t i = 0; i < IndexNames.Count(); ++i)
        fixed.IndexNames.push_back(IndexNames[i]);
    TVlxHeaderWriter writer;
    VlxDataFile::WriteFixedHeader(writer, fixed);
    const size_t area = VlxDataFile::IndexAreaOffset(Level);
    WriteBytes(int64_t(area), writer.Bytes.data() + area, int64_t(writer.Bytes.size() - area));
    if (Level == 1 && IndexNames.Count() > 5)
        WriteSideIndexNames();
}

// ---------------------------------------------------------------------------
// Creating and opening

TVlxTableHeaderData TVlxDataFile1::HeaderData(TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys)
{
    // Collects the fields for a header writer. The index names are given in both forms, since
    // level 5 stores wide text and the older levels bytes. The key lists are passed on as plain
    // pointers and must outlive the result.
    TVlxTableHeaderData data;
    data.Fixed.Level = Level;
    data.Fixed.LanguageDriver = LanguageDriver;
    data.Fixed.RecordCount = recordCount_;
    data.Fixed.RecordSize = RecordSize;
    data.Fixed.ColumnCount = static_cast<int32_t>(columns_.size());
    data.Fixed.Capacity = Capacity;
    for (int32_t i = 0; i < IndexNames.Count(); ++i) {
        data.Fixed.IndexNames.push_back(IndexNames[i]);
        data.IndexNames5.push_back(AnsiToWide(IndexNames[i]));
    }
    data.Fixed.IndexNameCount = IndexNames.Count();
    data.EncryptionMode = EncryptionMode;
    data.Columns = columns_;
    data.Ranges = ranges_;
    data.Constraints = Constraints;
    data.CandidateKeys = candidateKeys;
    data.ForeignKeys = foreignKeys;
    data.KeyDescription = keyDescription_;
    data.NextAutoInc = nextAutoInc_;
    return data;
}

// The counterpart of HeaderData. Level must be set beforehand, because it decides which form of
// the index names is taken. Columns, ranges and constraints are moved out of data, while
// data.Fixed stays usable, as Open needs it afterwards.
void TVlxDataFile1::TakeHeaderData(TVlxTableHeaderData& data)
{
    LanguageDriver = data.Fixed.LanguageDriver;
    recordCount_ = data.Fixed.RecordCount;
    RecordSize = static_cast<uint16_t>(data.Fixed.RecordSize);
    Capacity = data.Fixed.Capacity;
    IndexNames.Clear();
    if (Level == 5) {
        for (const auto& name : data.IndexNames5)
            IndexNames.Add(WideToAnsi(name));
    } else {
        for (const auto& name : data.Fixed.IndexNames)
            IndexNames.Add(name);
    }
    indexNames5_ = data.IndexNames5;
    EncryptionMode = data.EncryptionMode;
    columns_ = std::move(data.Columns);
    columnCount_ = static_cast<int16_t>(columns_.size());
    ranges_ = std::move(data.Ranges);
    Constraints = std::move(data.Constraints);
    keyDescription_ = data.KeyDescription;
    nextAutoInc_ = data.NextAutoInc;
    headerSize_ = data.HeaderSize;
    autoIncOffset_ = data.AutoIncOffset;
    widthsLessOne_ = data.WidthsLessOne;
    // The header data does not supply these flags here; they are worked out anew from the column
    // types.
    HasRecordId = HasMemo = HasBlob = false;
    autoIncColumn_ = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const uint8_t type = columns_[i].Type;
        if (type == ftMemo)
            HasMemo = true;
        if (type == ftBlob || type == ftWideMemo)
            HasBlob = true;
        if (type == ftRecordId) {
            HasRecordId = true;
            autoIncColumn_ = static_cast<uint16_t>(i + 1);
        }
    }
    BuildColumnMaps();
}

// Names the file if no other text is given. Callers count on it to throw and have no path for a
// return.
void TVlxDataFile1::RaiseFileError(int32_t code, const std::u16string& text)
{
    RaiseEngineError(code, text.empty() ? Utf8ToWide(FileName()) : text);
}

// Writes a new file from the definitions set so far and leaves it open. An existing file is
// refused with -72. Once the storage is created, an engine error removes the file and its side
// file again and comes back as a negative code.
int32_t TVlxDataFile1::CreateFile(TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys)
{
    Changed();
    if (Level < 4 && (EncryptionMode < temNone || EncryptionMode > temClassic))
        return -117;
    TkxFileSystem* fileSystem = GetFileSystem();
    if (fileSystem->FileExists(FileName()))
        return -72;
    try {
        storage_->SetPageSize(PageSize);
        storage_->CreateFile();
        site_ = storage_->OwnSite();
        site_->PassOverPages = true;
    } catch (const Exception&) {
        site_ = nullptr;
        return -3;
    }
    try {
        TVlxTableHeaderData data = HeaderData(candidateKeys, foreignKeys);
        // HeaderData copies recordCount_, which may stem from earlier use; a new file begins
        // without records.
        data.Fixed.RecordCount = 0;
        std::unique_ptr<TVlxEncryption> encryption;
        const std::string header = Level == 5
            ? VlxDataFile::WriteHeader5(data, Password, encryption, FileName())
            : VlxDataFile::WriteHeader(data, Password, encryption, FileName());
        // Errors of the storage are turned into engine errors here, because only those reach the
        // cleanup below.
        try {
            WriteBytes(0, header.data(), static_cast<int64_t>(header.size()));
            if (Level == 1 && IndexNames.Count() > 5)
                WriteSideIndexNames();
        } catch (const EVlxEngine&) {
            throw;
        } catch (const Exception&) {
            RaiseEngineError(3, u"Internal file creation error");
        }
        // The header writer has filled in the header size and the counter's position. They must be
        // taken over before SetFileLength, which computes the file's length from headerSize_ and
        // recordCount_.
        Encryption = std::move(encryption);
        EncryptionMode = data.EncryptionMode;
        headerSize_ = data.HeaderSize;
        autoIncOffset_ = data.AutoIncOffset;
        widthsLessOne_ = false;
        recordCount_ = 0;
        PasswordText = WideToAnsi(Password);
        if (SetFileLength() < 0)
            RaiseEngineError(3, u"Internal file creation error");
        try {
            storage_->Flush();
        } catch (const EVlxPageManager&) {
            RaiseEngineError(3, u"Internal file creation error");
        }
        return 0;
    } catch (const EVlxEngine& e) {
        site_ = nullptr;
        Encryption.reset();
        // Changed pages are dropped before closing because the file is deleted right after; a
        // failure to drop them must not stop the deletion.
        try {
            storage_->DiscardChanges();
        } catch (const Exception&) {
        }
        storage_->Close();
        fileSystem->DeleteFile(FileName());
        fileSystem->DeleteFile(SideFileName());
        return -(e.ErrorCode() & 0xFFFF);
    }
}

// The smaller of the length in whole pages and the file's own length: two pages of 4096 with a
// file of 5000 bytes give 5000. The manager's lock is held while the size is asked for.
int64_t TVlxDataFile1::FileBytes()
{
    TCriticalSectionGuard guard(storage_->Manager().Lock());
    const int64_t size = storage_->FileSize();
    return std::min(StorageBytes(), size);
}

void TVlxDataFile1::ReadWholeHeader(int32_t level, TVlxTableHeaderData& data)
{
    // Bytes past the end of the file would read as zeros: a header is bounded
    // by the file's own length.
    const int64_t available = FileBytes();
    if (level == 5) {
        // The first read answers the length of the whole header.
        std::string bytes = ReadPrefix(std::min<int64_t>(available, kFirstHeaderRead));
        // A header longer than the first 64 KB is read a second time, now at the full length that
        // the first pass returned.
        const int64_t size
            = VlxDataFile::ReadHeader5(bytes, available, Password, data, Encryption, FileName());
        if (size > static_cast<int64_t>(bytes.size())) {
            bytes = ReadPrefix(size);
            VlxDataFile::ReadHeader5(bytes, available, Password, data, Encryption, FileName());
        }
        return;
    }
    const int64_t bound
        = std::min(available, level >= 4 ? VlxDataFile::MaxHeaderSize4 : VlxDataFile::MaxHeaderSizeOld);
    // The older levels do not give their header length in advance, so the read grows fourfold, 64
    // KB, 256 KB, 1 MB and so on, up to the bound. Error 134 asks for more bytes; at the bound it
    // goes to the caller like any other.
    int64_t size = std::min(bound, kFirstHeaderRead);
    while (true) {
        const std::string bytes = ReadPrefix(size);
        try {
            VlxDataFile::ReadHeader(bytes, level, Password, data, Encryption, FileName());
            return;
        } catch (const EVlxEngine& e) {
            // A header longer than the bytes read so far is read again whole.
            if (e.ErrorCode() != 134 || size >= bound)
                throw;
        }
        size = std::min(bound, size * 4);
    }
}

void TVlxDataFile1::Open(bool readOnly, bool exclusive, TVlxNamedDefs* candidateKeys,
                         TVlxNamedDefs* foreignKeys)
{
    // Ends the use of an earlier file and clears its definitions, so nothing of it mixes with the
    // new header.
    Close();
    try {
        storage_->SetPageSize(PageSize);
        site_ = storage_->Open(readOnly, exclusive);
        if (site_ != nullptr)
            site_->PassOverPages = true;
    } catch (const EVlxPMStorageAccessDenied&) {
        RaiseFileError(115);
    } catch (const EVlxPMStorageNotFound&) {
        RaiseFileError(37);
    } catch (const EVlxPageManager&) {
        RaiseFileError(1);
    }
    headerSize_ = 0;
    try {
        try {
            const int32_t level = VlxDataFile::DetectLevel(ReadPrefix(6), FileName());
            // Must be set before the calls below, because TakeHeaderData, BuildColumnMaps and
            // RecordCountOffset choose by it.
            Level = static_cast<int16_t>(level);
            TVlxTableHeaderData data;
            data.CandidateKeys = candidateKeys;
            data.ForeignKeys = foreignKeys;
            ReadWholeHeader(level, data);
            TakeHeaderData(data);
            if (Level == 1 && data.Fixed.IndexNameCount > 5)
                ReadSideIndexNames(data.Fixed.IndexNameCount);
            // The file may hold fewer records than its header says.
            const int32_t held
                = VlxDataFile::RecordCountInFile(recordCount_, StorageBytes(), headerSize_, RecordSize);
            const bool lowered = held < recordCount_;
            recordCount_ = held;
            // Tests one record against the column types before the table is used; ReadRecord has
            // already decrypted it if the table is encrypted. An empty table has nothing to test,
            // and level 5 skips this.
            if (recordCount_ > 0 && Level < 5) {
                std::string record(RecordSize, '\0');
                if (ReadRecord(1, record.data()) < 0
                    || !VlxDataFile::CheckFirstRecord(columns_, record.data(), RecordSize))
                    RaiseFileError(38);
            }
            PasswordText = WideToAnsi(Password);
            // The lower count is put into the header at once. With a read-only storage it holds in
            // memory only.
            if (lowered && !storage_->IsReadOnly()) {
                WriteRecordCount();
                storage_->Flush();
            }
        } catch (const EVlxEngine&) {
            throw;
        } catch (const EVlxPageManager&) {
            RaiseFileError(2);
        }
    } catch (...) {
        ClearDefinitions();
        Encryption.reset();
        site_ = nullptr;
        storage_->Close();
        throw;
    }
}

// The pending count has to be written while the page site, Level and the sizes are still there, so
// ClearDefinitions comes last. Columns added for a new table are cleared as well and must be added
// again before CreateFile.
int32_t TVlxDataFile1::Close()
{
    Changed();
    if (countPending_ && site_)
        SetFileLength();
    countPending_ = false;
    Encryption.reset();
    site_ = nullptr;
    if (storage_)
        storage_->Close();
    ClearDefinitions();
    return 0;
}
