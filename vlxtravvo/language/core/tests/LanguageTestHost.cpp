// The session host, accessor and fixture of the language's tests.
#include "LanguageTestHost.h"

#include <cmath>
#include <utility>

#include "SysText.h"
#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxDate.h"
#include "VlxFields.h"
#include "VlxLanguageSetup.h"
#include "VlxLanguageTypes.h"
#include "VlxTableColumns.h"

// ---------------------------------------------------------------- accessor

TTestAccessor::TTestAccessor(TVlxRelation& relation, uint16_t relationNo)
    : relation_(relation), relationNo_(relationNo),
      buffer_(static_cast<size_t>(std::max(relation.GetRecordSize(), 1)), 0)
{
}

// Moves for First, Next, Prior and Last, and for PopState when the number changes. The record
// number, the edit state and Reads change only after the read succeeds. On an empty relation First
// asks for record 1 of 0 and answers -19; Next from -1 asks for record 0 and answers -19 as well.
int32_t TTestAccessor::SetRecordNo(int32_t recordNo)
{
    // The exchange clears the planned failure as it is returned, so only one move fails and the
    // following one works normally.
    if (MoveFailure != 0)
        return std::exchange(MoveFailure, 0);
    if (recordNo < 1 || recordNo > relation_.GetRecordCount())
        return -19;
    if (relation_.ReadRecord(recordNo, buffer_.data()) != 0)
        return -19;
    ++Reads;
    recordNo_ = recordNo;
    // A successful move ends a running edit or insert without writing it; a later Post then
    // answers -181.
    editState_ = esNone;
    return 0;
}

void TTestAccessor::SetAccessPath(uint8_t mode, int32_t slot)
{
    // Only slots 0 to 253 count as index slots. Index mode with slot 254 falls through to the
    // marked path, and with slot 255 or -1 to the physical path; both store slot -1.
    if (mode == apIndex && slot >= 0 && slot <= 253) {
        path_ = apIndex;
        slot_ = static_cast<int16_t>(slot);
    } else {
        path_ = slot == 254 || mode == apMarked ? apMarked : apPhysical;
        slot_ = -1;
    }
    // Every change of path drops the range, so SetRange must come after SetAccessPath.
    ClearRange();
}

void TTestAccessor::SetRange(int32_t slot, const uint8_t* lower, const uint8_t* upper)
{
    // The slot serves only to find the key length and is not stored. A bound that is not null must
    // point to at least KeyBufferSize bytes; with no index at the slot the length is 0 and both
    // copies stay empty.
    TVlxIndexFile* index = relation_.GetIndex(slot);
    const size_t size = index != nullptr ? static_cast<size_t>(index->KeyBufferSize()) : 0;
    RangeLower.assign(lower != nullptr ? lower : nullptr, lower != nullptr ? lower + size : nullptr);
    RangeUpper.assign(upper != nullptr ? upper : nullptr, upper != nullptr ? upper + size : nullptr);
    // Set even when both bounds are open, so HasRange and not the key vectors tells whether a
    // range is active.
    ranged_ = true;
}

void TTestAccessor::ClearRange()
{
    RangeLower.clear();
    RangeUpper.clear();
    ranged_ = false;
}

void TTestAccessor::PopState()
{
    // A pop without a matching push leaves the position as it is.
    if (saved_.empty())
        return;
    const int32_t recordNo = saved_.back();
    saved_.pop_back();
    // Popping back to the current number skips the read, so changes in the buffer that are not yet
    // posted survive a push and pop on the same record.
    if (recordNo >= 1 && recordNo != recordNo_)
        SetRecordNo(recordNo);
    // Also restores a saved 0 or -1, for which no record is read and the buffer keeps its
    // contents.
    recordNo_ = recordNo;
}

void TTestAccessor::CopyRecordTo(uint8_t* buffer)
{
    std::copy(buffer_.begin(), buffer_.end(), buffer);
}

void TTestAccessor::SetRecordBuffer(const uint8_t* buffer)
{
    // The length comes from the accessor's own buffer, so the caller's block must hold at least a
    // full record.
    std::copy(buffer, buffer + buffer_.size(), buffer_.begin());
}

// Answers 0 with a value or null, -14 for an unknown column and -162 for a type without a case
// here. The reader of each type reports through present whether the field has a value.
int32_t TTestAccessor::GetFieldValue(uint8_t mode, int32_t column, TVlxVariant& value)
{
    const TVlxColumnDef* definition = relation_.GetColumnDef(column);
    if (definition == nullptr)
        return -14;
    const int32_t type = definition->GetType();
    // Only mode 3 looks at the record buffer; any other mode gets a substitute value for the
    // column's type and the result -1.
    if (mode != 3) {
        TVlxCoreSolver::ColumnZeroValue(type, value);
        return -1;
    }
    const uint8_t* record = buffer_.data();
    const int32_t offset = definition->GetOffset();
    const int32_t width = definition->GetSize();
    const int level = relation_.GetLevel();
    const bool option = definition->HasNullIndicator();
    bool present = true;
    switch (type) {
    case ftChar:
    case ftString: {
        std::string text;
        present = GetFieldString(record, offset, width, text, level, option);
        VlxVariant::SetString(value, AnsiToWide(text), false);
        break;
    }
    case ftWideString: {
        std::u16string text;
        present = GetFieldWideString(record, offset, width, text, level, option);
        VlxVariant::SetString(value, text, false);
        break;
    }
    case ftInt16: {
        int16_t v = 0;
        present = GetFieldSmallInt(record, offset, width, v, level, option);
        VlxVariant::SetInteger(value, false, v);
        break;
    }
    case ftByte:
    case ftBoolean:
    case ftEnum: {
        uint8_t v = 0;
        // The three types share a one-byte variable and all end as integers; only the reader
        // differs for an enum.
        present = type == ftEnum ? GetFieldEnum(record, offset, width, v, level, option)
                                 : GetFieldByte(record, offset, width, v, level, option);
        VlxVariant::SetInteger(value, false, v);
        break;
    }
    case ftLongInt:
    case ftRecordId: {
        int32_t v = 0;
        present = GetFieldInteger(record, offset, width, v, level, option);
        VlxVariant::SetInteger(value, false, v);
        break;
    }
    case ftLink: {
        int32_t v = 0;
        present = GetFieldLink(record, offset, width, v, level, option);
        VlxVariant::SetInteger(value, false, v);
        break;
    }
    case ftInt64: {
        int64_t v = 0;
        present = GetFieldInt64(record, offset, width, v, level, option);
        VlxVariant::SetInteger(value, false, v);
        break;
    }
    case ftFloat: {
        double v = 0;
        present = GetFieldFloat(record, offset, width, v, level, option);
        VlxVariant::SetFloat(value, false, vtFloat, v);
        break;
    }
    case ftDate: {
        int32_t packed = 0;
        // The null option is passed as false because for a date the packed value 0 itself stands
        // for null.
        GetFieldInteger(record, offset, width, packed, level, false);
        present = packed != 0;
        VlxVariant::SetDate(value, VlxDate::DateToDayNumber(packed));
        break;
    }
    case ftTime: {
        int64_t v = 0;
        present = GetFieldTime(record, offset, width, v, level, option);
        VlxVariant::SetTime(value, v);
        break;
    }
    case ftDateTime: {
        TVlxTimeStamp v;
        present = GetFieldTimeStamp(record, offset, width, v, level, option);
        VlxVariant::SetTimeStamp(value, v);
        break;
    }
    default:
        // Leaves before the null step, so value stays as the caller passed it.
        return -162;
    }
    // Runs after the conversion, so whatever an absent field put into value is replaced by null.
    if (!present)
        VlxVariant::SetNull(value);
    return 0;
}

// Changes the record buffer only; the relation sees the new value when Post, WriteRecord or
// WriteNewRecord runs.
int32_t TTestAccessor::SetVariant(int32_t column, const TVlxVariant& value)
{
    const TVlxColumnDef* definition = relation_.GetColumnDef(column);
    if (definition == nullptr)
        return -14;
    uint8_t* record = buffer_.data();
    const int32_t offset = definition->GetOffset();
    const int32_t width = definition->GetSize();
    const int level = relation_.GetLevel();
    const bool option = definition->HasNullIndicator();
    const bool isNull = VlxVariant::IsNull(value);
    // Delivers a whole number from an integer or a finite float, rounding halves away from zero:
    // 2.5 gives 3 and -2.5 gives -3. Null succeeds too and leaves n at 0, so the setter receives
    // the null flag with a harmless number. Strings, NaN and infinities are refused.
    auto integer = [&](int64_t& n) {
        if (value.Tag == vtInteger) {
            n = value.Int;
            return true;
        }
        if (value.Tag == vtFloat && std::isfinite(value.Float)) {
            n = std::llround(value.Float);
            return true;
        }
        return isNull;
    };
    int64_t n = 0;
    switch (definition->GetType()) {
    case ftString:
        if (value.Tag != vtString && !isNull)
            return -50;
        SetFieldString(record, offset, width, isNull, WideToAnsi(value.Text), level, option);
        return 0;
    case ftInt16:
        if (!integer(n))
            return -50;
        // The range is tested after rounding and before the narrowing cast: 32767.4 becomes 32767
        // and passes, 32767.5 becomes 32768 and answers -43.
        if (n < -32768 || n > 32767)
            return -43;
        SetFieldSmallInt(record, offset, width, isNull, static_cast<int16_t>(n), level, option);
        return 0;
    case ftLongInt:
    case ftLink:
        if (!integer(n))
            return -50;
        if (n < INT32_MIN || n > INT32_MAX)
            return -43;
        SetFieldInteger(record, offset, width, isNull, static_cast<int32_t>(n), level, option);
        return 0;
    case ftFloat:
        if (value.Tag != vtFloat && value.Tag != vtInteger && !isNull)
            return -50;
        SetFieldFloat(record, offset, width, isNull, VlxVariant::AsFloat(value), level, option);
        return 0;
    // Several types that GetFieldValue can read, such as dates and 64-bit integers, are refused
    // here with -50.
    default:
        return -50;
    }
}

int32_t TTestAccessor::Edit()
{
    if (!IsOnRecord())
        return -19;
    // The buffer is not read again, so the edit starts from what it holds now.
    editState_ = esEditing;
    return 0;
}

int32_t TTestAccessor::NewRecord()
{
    if ((relation_.GetOpenMode() & 2) == 0)
        return -34;
    std::fill(buffer_.begin(), buffer_.end(), 0);
    editState_ = esInserting;
    // With number 0 IsOnRecord is false, so Edit and Delete answer -19 until the insert is posted
    // or a move succeeds.
    recordNo_ = 0;
    return 0;
}

int32_t TTestAccessor::Post()
{
    if (editState_ == esInserting) {
        // The state is reset before the write, so a failed write ends the insert as well and a
        // second Post answers -181.
        editState_ = esNone;
        return WriteNewRecord();
    }
    if (editState_ != esEditing)
        return -181;
    editState_ = esNone;
    return WriteRecord(recordNo_);
}

int32_t TTestAccessor::WriteNewRecord()
{
    TVlxBlobDataList pending;
    const int32_t result = relation_.InsertRecord(buffer_.data(), pending);
    if (result < 0)
        return result;
    // The new record is taken to be the last one: after an insert into three records the count is
    // 4, and so is the current number.
    recordNo_ = relation_.GetRecordCount();
    return 0;
}

int32_t TTestAccessor::WriteRecord(int32_t recordNo)
{
    // Number 0 or a number past the end turns the write into an insert.
    if (recordNo == 0 || recordNo > relation_.GetRecordCount())
        return WriteNewRecord();
    // ModifyRecord takes the new and the old image. The buffer already holds the changed fields,
    // so the old image is read from the relation into a block of its own.
    std::vector<uint8_t> old(buffer_.size());
    relation_.ReadRecord(recordNo, old.data());
    TVlxBlobDataList pending;
    const int16_t result = relation_.ModifyRecord(buffer_.data(), old.data(), recordNo, pending);
    if (result == 0)
        recordNo_ = recordNo;
    return result;
}

int32_t TTestAccessor::Delete()
{
    if (!IsOnRecord())
        return -19;
    const int32_t result = relation_.DeleteRecord(buffer_.data(), recordNo_);
    if (result < 0)
        return result;
    // The position keeps its number unless that now lies past the end. Deleting record 3 moves to
    // 2 when the count falls to 2; deleting the only record gives 0, which becomes -1 below.
    if (recordNo_ > relation_.GetRecordCount())
        recordNo_ = relation_.GetRecordCount();
    // Reads directly and not through SetRecordNo, so Reads is not counted and a planned
    // MoveFailure stays for the next real move.
    if (recordNo_ >= 1)
        relation_.ReadRecord(recordNo_, buffer_.data());
    else
        recordNo_ = -1;
    return 0;
}

void TTestAccessor::Cancel()
{
    editState_ = esNone;
    // Reading the record again discards the changes. After NewRecord there is no current record,
    // so the buffer and the number 0 stay.
    if (IsOnRecord())
        relation_.ReadRecord(recordNo_, buffer_.data());
}

// ---------------------------------------------------------------- host

int32_t TTestHost::Add(TVlxRelation& relation)
{
    // Only the pointer is kept, so the relation must outlive its use through the host.
    relations_.push_back(&relation);
    const int32_t number = static_cast<int32_t>(relations_.size());
    relation.SetRelationNo(static_cast<uint16_t>(number));
    // Numbers start at 1. Relation n sits at index n - 1 of relations_ but its accessor at index n
    // of accessors_, whose entry 0 stays empty.
    accessors_.resize(static_cast<size_t>(number) + 1);
    accessors_[static_cast<size_t>(number)]
        = std::make_unique<TTestAccessor>(relation, static_cast<uint16_t>(number));
    // The accessor must exist before it is bound. It lives on the heap, so its address holds when
    // accessors_ grows with later tables.
    context_.Bind(number, accessors_[static_cast<size_t>(number)].get());
    VlxServices::RelSetInclude(linkTables_, number);
    return number;
}

int32_t TTestHost::FindRelation(const std::string& name)
{
    for (size_t i = 0; i < relations_.size(); ++i) {
        const std::string own = relations_[i]->GetRelationName();
        // A name matches with or without ".dat" and regardless of case; the relation added first
        // wins, and 0 means none was found.
        if (AnsiSameText(own, name) || AnsiSameText(own + ".dat", name))
            return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

TVlxRelation* TTestHost::GetRelation(int32_t relationNo)
{
    if (relationNo < 1 || relationNo > static_cast<int32_t>(relations_.size()))
        return nullptr;
    return relations_[static_cast<size_t>(relationNo - 1)];
}

IVlxAccessor* TTestHost::GetAccessor(int32_t relationNo)
{
    // Number 0 is refused here too, since entry 0 holds no accessor.
    if (relationNo < 1 || relationNo >= static_cast<int32_t>(accessors_.size()))
        return nullptr;
    return accessors_[static_cast<size_t>(relationNo)].get();
}

// ---------------------------------------------------------------- fixture

TLanguageFixture::TLanguageFixture()
{
    VlxLanguageSetup::Install(Services);
    Services.SetHost(&Host);
}

TLanguageFixture::~TLanguageFixture()
{
    // The tables are closed while the host, the services and the test folder they were created
    // with still exist.
    for (auto& table : tables_)
        table->Close();
    Services.SetHost(nullptr);
}

TVlxCoreCoder& TLanguageFixture::Coder()
{
    // The cast is unchecked: the coder in Services must really be a TVlxCoreCoder, so replacing it
    // with another kind breaks this. The same holds for Solver below.
    return static_cast<TVlxCoreCoder&>(*Services.Coder());
}

TVlxCoreSolver& TLanguageFixture::Solver()
{
    return static_cast<TVlxCoreSolver&>(*Services.Solver());
}

int32_t TLanguageFixture::AddTable(const std::string& name,
                                   std::vector<std::unique_ptr<TVlxColumnDef>> columns, int16_t level,
                                   std::vector<TVlxMemoryRelation::TIndexDef> indexes)
{
    auto table = std::make_unique<TVlxMemoryRelation>(&Services, &Folder.FileSystem(), name + ".dat", level);
    // Columns and indexes are all defined before the relation is opened.
    for (auto& column : columns)
        table->AddColumn(std::move(column));
    for (const auto& index : indexes)
        table->DefineIndex(index.Name, index.Description, index.Unique);
    // On failure the table is freed on return and never reaches the host. The caller gets 0, which
    // is no valid argument for Table.
    if (table->OpenRelation(0x0F) != 0)
        return 0;
    // Table finds number n at index n - 1 of tables_, which holds only while every relation of
    // this host is added through here.
    const int32_t number = Host.Add(*table);
    // Moving the pointer does not move the relation, so the address the host just stored stays
    // valid.
    tables_.push_back(std::move(table));
    return number;
}

int16_t TLanguageFixture::Compile(const std::u16string& text, std::string& code, int16_t currentTable)
{
    // The table set that the compiler fills is needed for the call only and is dropped.
    TVlxTableSet tables {};
    return Coder().CompileInSession(0, currentTable, text, tables, code);
}

int16_t TLanguageFixture::Evaluate(const std::u16string& text, TVlxVariant& value, uint8_t mode)
{
    std::string code;
    const int16_t compiled = Compile(text, code);
    // Compile errors are negative and are turned round here, so -12 comes back as 12 and any
    // positive result means an error.
    if (compiled < 0)
        return static_cast<int16_t>(-compiled);
    uint16_t level = 0;
    int32_t position = 1;
    return static_cast<int16_t>(Solver().Evaluate(0, code, level, value, mode, position));
}

std::string TLanguageFixture::Message()
{
    return Services.GetErrorMessage();
}

std::string TLanguageFixture::Result(const std::u16string& text, uint8_t mode, int16_t currentTable)
{
    std::string code;
    // Clears an earlier error first, so that Message belongs to this text.
    Services.ClearError();
    const int16_t compiled = Compile(text, code, currentTable);
    if (compiled < 0)
        return "error " + std::to_string(-compiled) + " " + Message();
    TVlxVariant value;
    uint16_t level = 0;
    int32_t position = 1;
    const int16_t state = static_cast<int16_t>(Solver().Evaluate(0, code, level, value, mode, position));
    // A positive state is an error. A negative one still comes with a value, which is printed with
    // the note; 0 prints the value alone.
    if (state > 0)
        return "error " + std::to_string(state) + " " + Message();
    const std::string note = state < 0 ? " (not now)" : "";
    // Null and empty are answered before the conversion, so they stay distinct from an empty
    // string, which prints as nothing.
    if (value.Tag == vtNull)
        return "NULL" + note;
    if (value.Tag == vtEmpty)
        return "(empty)" + note;
    TVlxVariant text16;
    Solver().Convert(text16, value, false, ltString);
    return WideToUtf8(text16.Text) + note;
}

// ---------------------------------------------------------------- columns

std::unique_ptr<TVlxColumnDef> IntColumn(const std::string& name)
{
    return std::make_unique<TVlxColumnDef>(name, cdfNullIndicator, ftLongInt);
}

std::unique_ptr<TVlxColumnDef> StringColumn(const std::string& name, int32_t length)
{
    return std::make_unique<TVlxStringColumnDef>(name, length, cdfNullIndicator, ftString);
}

std::unique_ptr<TVlxColumnDef> FloatColumn(const std::string& name)
{
    return std::make_unique<TVlxNumberColumnDef>(name, 2, cdfNullIndicator, ftFloat);
}

std::unique_ptr<TVlxColumnDef> DateColumn(const std::string& name)
{
    // Carries no null indicator, in line with GetFieldValue, which takes a stored 0 as null.
    return std::make_unique<TVlxColumnDef>(name, 0, ftDate);
}

std::unique_ptr<TVlxColumnDef> Int16Column(const std::string& name)
{
    return std::make_unique<TVlxColumnDef>(name, cdfNullIndicator, ftInt16);
}

std::unique_ptr<TVlxColumnDef> RecordIdColumn(const std::string& name)
{
    return std::make_unique<TVlxRecordIdColumnDef>(name, "", 0, ftRecordId);
}

std::unique_ptr<TVlxColumnDef> LinkColumn(const std::string& name, const std::string& table)
{
    return std::make_unique<TVlxAdlColumnDef>(name, table, 0, ftLink);
}

std::unique_ptr<TVlxColumnDef> EnumColumn(const std::string& name, const std::vector<std::string>& items)
{
    return std::make_unique<TVlxEnumColumnDef>(name, items, 0, ftEnum);
}

std::unique_ptr<TVlxColumnDef> MemoColumn(const std::string& name)
{
    return std::make_unique<TVlxColumnDef>(name, 0, ftMemo);
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A plain char may be signed, and a byte from 80 hex up would then give a negative index
        // into digits. The byte 2C splits into 2 and 12, which print as "2" and "C".
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (i != 0)
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string Bytes(const std::string& hex)
{
    std::string bytes;
    // Spaces are skipped one by one, so "43 2C" and "432C" give the same two bytes. The loop needs
    // two characters left, so a single one at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return bytes;
}
