/*
 * Adapts one table of a local session to the row-by-row interface of an external table. Open
 * creates the table first when Writing is set, then keeps the relation's number, relation and
 * accessor; record and column calls go through these borrowed pointers, and Close drops them.
 * Callers count columns and rows from 0, the engine from 1, and the shift happens here. Negative
 * engine results become ETable exceptions, except the one that marks the end of the records while
 * moving.
 */
#include "VlxExtVlx.h"

#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxTableColumns.h"

#include <cstring>

namespace {

// The result of First and Next when there is no record to move to; it ends a read loop instead of
// raising.
constexpr int32_t kNoRecord = -19;
// A mask of bits 0 and 1: flags of 5 become 4 once it is cleared.
constexpr uint8_t kCalculationFlags = 3; // calculated, transient

} // namespace

TExtVlxTable::TExtVlxTable(int16_t sessionNo) : sessionNo_(sessionNo) {}

TExtVlxTable::~TExtVlxTable()
{
    // An exception leaving a destructor would end the program. Close resets its fields before it
    // raises, so a swallowed failure leaves no relation held here.
    try {
        Close();
    } catch (const Exception&) {
        // The failure was the caller's to see by calling Close itself.
    }
}

void TExtVlxTable::Fail(const char* pattern, int32_t result) const
{
    throw ETable::CreateFmt(pattern, {fileName_}, static_cast<int16_t>(result));
}

// ---------------------------------------------------------------- structure

void TExtVlxTable::AddColumnSpec(const TVlxFieldSpec& spec)
{
    columns_.push_back(spec);
}

// Descriptions are appended to those already in columns_, so start from an empty list. A capacity
// of 500 is taken over, while 0 or less gives kDefaultCapacity.
void TExtVlxTable::CopyStructure(TVlxRelation& relation)
{
    Level = static_cast<uint16_t>(relation.GetLevel());
    const int32_t capacity = relation.GetCapacity();
    Capacity = capacity > 0 ? capacity : kDefaultCapacity;
    for (int32_t column = 1; column <= relation.GetColumnCount(); ++column) {
        TVlxFieldSpec spec;
        relation.GetColumnDescription(column, spec);
        std::memset(spec.Calculation, 0, sizeof(spec.Calculation));
        spec.Flags = static_cast<uint8_t>(spec.Flags & ~kCalculationFlags);
        AddColumnSpec(spec);
    }
}

TVlxRelation& TExtVlxTable::Relation() const
{
    if (relation_ == nullptr)
        throw ETable(Format("Vellox table \"%s\" is not open.", {fileName_}), 0);
    return *relation_;
}

TVlxAccessor& TExtVlxTable::Accessor() const
{
    // Called for its check alone: it raises when the table is closed, before accessor_ is
    // dereferenced.
    Relation();
    return *accessor_;
}

// With three columns, 0 to 2 become 1 to 3, and 3 or -1 raises.
int32_t TExtVlxTable::EngineColumn(int32_t column) const
{
    VlxExtTable::CheckColumnIndex(column, static_cast<size_t>(Relation().GetColumnCount()));
    return column + 1;
}

int32_t TExtVlxTable::GetColumnCount()
{
    return Relation().GetColumnCount();
}

std::string TExtVlxTable::GetColumnName(int32_t column)
{
    return Relation().GetColumnName(EngineColumn(column));
}

int32_t TExtVlxTable::GetColumnType(int32_t column)
{
    return Relation().GetColumnType(EngineColumn(column));
}

int32_t TExtVlxTable::GetColumnSize(int32_t column)
{
    return Relation().GetColumnSize(EngineColumn(column));
}

// ---------------------------------------------------------------- open and close

void TExtVlxTable::Open()
{
    // Close also empties columns_, so an open table must be closed before the columns of the next
    // one are described.
    if (relation_ != nullptr)
        Close();
    // The completed name is stored back, so messages show "Items.dat" and a second Open adds
    // nothing.
    if (!VlxExtTable::HasFileExtension(fileName_))
        SetFileName(fileName_ + VlxRelation::kDataExt);
    TVlxLocalSession* session = VlxLocSess::GetLocalSession(sessionNo_);
    const std::u16string name = Utf8ToWide(fileName_);
    if (Writing != 0) {
        if (session == nullptr)
            Fail(kCreateFailed, 0);
        const int32_t created
            = session->CreateTable(name, std::u16string(), true, nullptr, nullptr, nullptr, columns_,
                                   Capacity, static_cast<int16_t>(Level), password_, 0);
        if (created < 0)
            Fail(kCreateFailed, created);
    }
    if (session == nullptr)
        Fail(kOpenFailed, 0);
    // A table of that name that is open already answers -35: it is not ours
    // to read, write or close.
    const int32_t opened = session->OpenTable(name, password_, false, false, true, kOpenMode);
    // 0 counts as a failure too, because relationNo_ uses 0 for "not open".
    if (opened < 1)
        Fail(kOpenFailed, opened);
    // The open's answer is the relation's number under that name.
    relationNo_ = static_cast<uint16_t>(opened);
    relation_ = session->GetRelation(opened);
    accessor_ = session->GetAccessor(opened);
}

// The session may have closed the relation or given its number to another one. The stored pointers
// may then dangle, so they are compared here without being dereferenced.
TVlxLocalSession* TExtVlxTable::OwningSession() const
{
    if (relationNo_ == 0)
        return nullptr;
    TVlxLocalSession* session = VlxLocSess::GetLocalSession(sessionNo_);
    if (session == nullptr || session->GetRelation(relationNo_) != relation_
        || session->GetAccessor(relationNo_) != accessor_)
        return nullptr;
    return session;
}

void TExtVlxTable::Close()
{
    // The flush result is held back until the relation is closed and the fields are reset. A
    // failed flush therefore still leaves this object closed, and a second Close does nothing.
    int32_t flushed = 0;
    if (TVlxLocalSession* session = OwningSession()) {
        // A record begun and never posted is dropped.
        accessor_->Cancel();
        if (Writing != 0)
            flushed = relation_->Flush();
        session->CloseRelation(relationNo_, true, true);
    }
    relationNo_ = 0;
    relation_ = nullptr;
    accessor_ = nullptr;
    columns_.clear();
    if (flushed < 0)
        Fail(kWriteFailed, flushed);
}

// ---------------------------------------------------------------- records

int64_t TExtVlxTable::GetRowCount()
{
    const int32_t count = Accessor().GetRecordCount();
    if (count < 0)
        Fail(kReadFailed, count);
    return count;
}

int64_t TExtVlxTable::GetRowNo()
{
    // Record 1 is row 0; a record number of 0 gives -1.
    return static_cast<int64_t>(Accessor().GetRecordNo()) - 1;
}

std::u16string TExtVlxTable::GetFieldText(int32_t column)
{
    const int32_t engineColumn = EngineColumn(column);
    std::u16string text;
    const int32_t result = Accessor().GetWideText(engineColumn, text);
    if (result < 0)
        Fail(kReadFailed, result);
    return text;
}

void TExtVlxTable::SetFieldText(int32_t column, const std::u16string& text)
{
    const int32_t engineColumn = EngineColumn(column);
    if (Relation().GetColumnType(engineColumn) == ftRecordId)
        return;
    const int32_t result = Accessor().SetWideText(engineColumn, text, text.empty());
    if (result < 0)
        Fail(kWriteFailed, result);
}

void TExtVlxTable::First()
{
    TVlxAccessor& accessor = Accessor();
    const int32_t result = accessor.First();
    if (result < 0) {
        // Done before any raise, so that Eof answers true after a failed read as well as on an
        // empty table.
        accessor.SetUnpositioned();
        // Anything but the end of the records must not pass for it.
        if (result != kNoRecord)
            Fail(kReadFailed, result);
    }
}

void TExtVlxTable::Next()
{
    TVlxAccessor& accessor = Accessor();
    const int32_t result = accessor.Next();
    if (result < 0) {
        accessor.SetUnpositioned();
        if (result != kNoRecord)
            Fail(kReadFailed, result);
    }
}

bool TExtVlxTable::Eof()
{
    // Tests accessor_ directly rather than through Accessor(), so a closed table answers true
    // instead of raising.
    return accessor_ == nullptr || accessor_->GetRecordNo() < 1;
}

void TExtVlxTable::Append()
{
    const int32_t result = Accessor().NewRecord();
    if (result < 0)
        Fail(kAppendFailed, result);
}

void TExtVlxTable::Post()
{
    TVlxAccessor& accessor = Accessor();
    const int32_t result = accessor.Post();
    if (result < 0) {
        // Drops the refused record so that the next Append can start a new one; the result was
        // saved beforehand for the message.
        accessor.Cancel();
        Fail(kPostFailed, result);
    }
}

void TExtVlxTable::Flush()
{
    const int32_t result = Relation().Flush();
    if (result < 0)
        Fail(kWriteFailed, result);
}
