// The result set: rows of a plan read and written as a relation.
#include "VlxResultSet.h"

#include "VlxAccessor.h"
#include "VlxColumnDefs.h"
#include "VlxCommon.h"
#include "VlxDbContext.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"
#include "VlxTemplates.h"
#include "VlxVariant.h"

#include <algorithm>
#include <cstring>

using namespace VlxServices;

namespace {

// Stores the combinations a plan produces as blocks of record numbers, one slot per relation in
// the context's order, and presents them as rows numbered from 1. Fill runs the plan and keeps the
// numbers; ReadRecord later puts the accessors back on them and BuildRow assembles the row from
// each column's origin. Changes go to one relation, the target, which is the context's current
// one: CopyToSource fills its accessor from the row before a write. Callbacks on the accessors
// carry deletions over into the stored rows.
constexpr int32_t kNotFound = -19;
constexpr int32_t kNoColumn = -10;
constexpr int32_t kNotSupported = 117;

bool SameTextNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, so a char is widened as
               // unsigned.
               return std::tolower(static_cast<unsigned char>(x))
                   == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the text reads as an integer; -999999 counts as a name.
bool ReadsAsInteger(const std::string& text, int64_t& value)
{
    // Eighteen characters fit in an int64_t whatever the digits, so stoll below cannot overflow;
    // longer digit strings are taken as names.
    if (text.empty() || text.size() > 18)
        return false;
    size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (start == text.size())
        return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    value = std::stoll(text);
    return value != -999999;
}

} // namespace

TVlxColumnOrigin::TVlxColumnOrigin(uint8_t kind, std::unique_ptr<TVlxContextCalculation> calculation)
    : Kind(kind), Calculation(std::move(calculation))
{
}

TVlxColumnOrigin::~TVlxColumnOrigin() = default;

TVlxResultSet::TVlxResultSet(TVlxLocalSession* session, const std::string& name,
                             std::unique_ptr<TVlxQueryExecutionPlan> plan)
    : TVlxRelation(session->GetServices()), session_(session), name_(name), plan_(std::move(plan))
{
}

// The installed callbacks capture this object, so they must be gone before it is; the accessors in
// deleteContext_ therefore have to be alive at this point.
TVlxResultSet::~TVlxResultSet()
{
    if (active_)
        Close();
    InstallDeletionCallbacks(false);
}

// ---- setting up

void TVlxResultSet::AddColumn(std::unique_ptr<TVlxColumnDef> definition,
                              std::unique_ptr<TVlxColumnOrigin> origin)
{
    // Both lists grow together, so the origin of column n is origins_[n - 1]. A column added to
    // only one of them would shift the origins of the later ones.
    GetColumns().Add(std::move(definition));
    origins_.push_back(std::move(origin));
}

TVlxDbContext& TVlxResultSet::Context() const
{
    return *plan_->Context;
}

// Replaces the rows with a fresh run of the plan. Only record numbers are kept, so field values
// are fetched anew by each ReadRecord.
void TVlxResultSet::Fill()
{
    TVlxDbContext& context = Context();
    const int32_t count = context.GetRelationCount();
    // A row block holds the records of at most 16 relations.
    if (count > kMaxRelations)
        RaiseEngineError(kNotSupported, u"The feature is not supported by tables of this level");
    context.GetRelationSet(readSet_);
    // The callbacks come off the old accessors before the list is replaced; afterwards there would
    // be no way to find them, and they would still call into this object.
    InstallDeletionCallbacks(false);
    deleteContext_.clear();
    for (int32_t i = 0; i < count; ++i)
        deleteContext_.push_back(context.GetAccessorAt(i));
    rows_.clear();
    plan_->First();
    while (plan_->Next() == 1) {
        TRowBlock row {};
        for (int32_t i = 0; i < count; ++i) {
            IVlxAccessor* accessor = context.GetAccessorAt(i);
            // 0 marks a relation without a record in this combination, such as the empty side of
            // an outer join; ReadRecord turns it back into an unpositioned accessor.
            row[static_cast<size_t>(i)] = accessor->IsOnRecord() ? accessor->GetRecordNo() : 0;
        }
        rows_.push_back(row);
    }
    // The rows are read by record number, in no index range.
    plan_->Finish();
    InstallDeletionCallbacks(true);
}

// Accessors that are not a TVlxAccessor are passed over. OnRecordDeleted holds one handler, so
// installing replaces any earlier one and removing clears the slot whoever filled it.
void TVlxResultSet::InstallDeletionCallbacks(bool install)
{
    for (IVlxAccessor* accessor : deleteContext_) {
        auto* engineAccessor = dynamic_cast<TVlxAccessor*>(accessor);
        if (engineAccessor == nullptr)
            continue;
        if (install)
            engineAccessor->OnRecordDeleted = [this](TVlxAccessor* sender, int32_t deleted, int32_t moved) {
                RecordDeleted(sender, deleted, moved);
            };
        else
            engineAccessor->OnRecordDeleted = nullptr;
    }
}

// ---- non-virtual operations

TVlxColumnOrigin* TVlxResultSet::GetOrigin(int32_t column) const
{
    if (column < 1 || column > static_cast<int32_t>(origins_.size()))
        return nullptr;
    return origins_[static_cast<size_t>(column - 1)].get();
}

IVlxAccessor* TVlxResultSet::GetContextAccessor(int32_t relationNo) const
{
    return Context().GetAccessor(relationNo);
}

TVlxRelation* TVlxResultSet::GetSourceRelation(int32_t column) const
{
    IVlxAccessor* accessor = GetContextAccessor(GetColumnDef(column)->GetOriginRelationNo());
    return accessor != nullptr ? accessor->GetRelation() : nullptr;
}

// Returns 1 with the source's numbers, 0 for a column that is not read from a relation, which then
// gets relation 0 and its own number, or kNoColumn with both outputs untouched.
int32_t TVlxResultSet::GetSourceColumn(int32_t column, int32_t& relationNo, int32_t& columnNo) const
{
    if (column < 1 || column > GetColumnCount())
        return kNoColumn;
    const TVlxColumnOrigin* origin = GetOrigin(column);
    if (origin == nullptr || origin->Kind != TVlxColumnOrigin::okColumn) {
        relationNo = 0;
        columnNo = column;
        return 0;
    }
    relationNo = GetColumnDef(column)->GetOriginRelationNo();
    columnNo = GetColumnDef(column)->GetOriginColumnNo();
    return 1;
}

size_t TVlxResultSet::TargetIndex() const
{
    // The target's place in the context's order; the first relation when
    // the target is not among them.
    if (plan_->Context == nullptr)
        return 0;
    const int32_t index = plan_->Context->IndexOfRelation(plan_->Context->GetCurrentRelation());
    return index < plan_->Context->GetRelationCount() && index < kMaxRelations ? static_cast<size_t>(index)
                                                                               : 0;
}

// Translates a row number into the target's record number. The result is -1 for a row that does
// not exist and 0 for a row in which the target has no record.
int32_t TVlxResultSet::GetRowRecordNo(int32_t row) const
{
    if (row < 1 || row > static_cast<int32_t>(rows_.size()))
        return -1;
    return rows_[static_cast<size_t>(row - 1)][TargetIndex()];
}

TVlxRelation* TVlxResultSet::Target() const
{
    IVlxAccessor* accessor = TargetAccessor();
    return accessor != nullptr ? accessor->GetRelation() : nullptr;
}

IVlxAccessor* TVlxResultSet::TargetAccessor() const
{
    return plan_->Context != nullptr ? plan_->Context->GetCurrentAccessor() : nullptr;
}

// Works from where the accessors stand, so ReadRecord or InitRecord must have set them first. A
// failed calculation does not stop the row: the error is registered, the field gets an empty value
// and the negated code of the last failure is returned.
int32_t TVlxResultSet::BuildRow(uint8_t* record)
{
    // Zeroing matters for columns skipped below: where a column has a null indicator, a zero last
    // byte means null.
    std::memset(record, 0, static_cast<size_t>(std::max(GetRecordSize(), 0)));
    int32_t result = 0;
    TVlxVariant work;
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        TVlxColumnDef* definition = GetColumnDef(column);
        const TVlxColumnOrigin* origin = GetOrigin(column);
        const uint8_t kind = origin != nullptr ? origin->Kind : uint8_t(TVlxColumnOrigin::okNone);
        if (kind == TVlxColumnOrigin::okColumn) {
            IVlxAccessor* accessor = GetContextAccessor(definition->GetOriginRelationNo());
            if (accessor == nullptr || !accessor->IsOnRecord())
                continue;
            TVlxRelation* source = accessor->GetRelation();
            const TVlxColumnDef* sourceColumn = source->GetColumnDef(definition->GetOriginColumnNo());
            if (sourceColumn != nullptr)
                CopyFieldFrom(accessor->GetRecordBuffer(), *sourceColumn, column, record, source->GetLevel());
        } else if (kind == TVlxColumnOrigin::okCalculation && origin->Calculation) {
            try {
                origin->Calculation->Calculate(Context(), work);
            } catch (const EVlxEngine& error) {
                GetServices()->SetError(error.ErrorCode(), error.Description());
                work = TVlxVariant();
                result = -error.ErrorCode();
            }
            SetFieldValue(record, column, work);
        }
    }
    return result;
}

// Puts the row's values into the target accessor's current record; writing it is left to the
// caller. It stops at the first failure, and fields set up to then stay set in the accessor.
int32_t TVlxResultSet::CopyToSource(const uint8_t* record, const TVlxBlobDataList& pending)
{
    IVlxAccessor* target = TargetAccessor();
    auto* accessor = dynamic_cast<TVlxAccessor*>(target);
    if (accessor == nullptr)
        return -kNotSupported;
    const int32_t targetNo = target->GetRelationNo();
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        const TVlxColumnDef* definition = GetColumnDef(column);
        const TVlxColumnOrigin* origin = GetOrigin(column);
        // Only the target's own columns go to the target.
        if (definition->GetSize() <= 0 || origin == nullptr || origin->Kind != TVlxColumnOrigin::okColumn
            || definition->GetOriginRelationNo() != targetNo)
            continue;
        const uint8_t* bytes = record + definition->GetOffset();
        // The indicator is the last byte of the field: with a size of 5, bytes[4] equal to 0 means
        // null.
        const bool isNull = definition->HasNullIndicator() && bytes[definition->GetSize() - 1] == 0;
        const int32_t result = accessor->SetFieldBytes(
            definition->GetOriginColumnNo(),
            std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(definition->GetSize())),
            isNull);
        if (result < 0)
            return result;
    }
    // Large values arrive beside the record, as Data for memos and blobs and as WideData for wide
    // memos; entries for other relations or types are ignored.
    for (const TVlxBlobData& entry : pending) {
        if (entry.Column <= 0 || entry.Column > GetColumnCount())
            continue;
        const TVlxColumnDef* definition = GetColumnDef(entry.Column);
        if (definition->GetOriginRelationNo() != targetNo)
            continue;
        const int32_t sourceColumn = definition->GetOriginColumnNo();
        int32_t result = 0;
        switch (definition->GetType()) {
        case ftMemo:
            result = accessor->SetMemoString(sourceColumn, entry.Data);
            break;
        case ftBlob:
            result = accessor->SetBlobString(sourceColumn, entry.Data);
            break;
        case ftWideMemo:
            result = accessor->SetWideMemoString(sourceColumn, entry.WideData);
            break;
        default:
            break;
        }
        if (result < 0)
            return result;
    }
    return 0;
}

// Called when a record was deleted and another may have taken over its number. With deleted 3 and
// moved 9, rows on record 3 go and rows on 9 now point to 3. Deletions in relations other than the
// target are ignored.
void TVlxResultSet::RecordDeleted(TVlxAccessor* accessor, int32_t deleted, int32_t moved)
{
    TVlxDbContext& context = Context();
    const size_t target = TargetIndex();
    if (context.GetRelationCount() == 0 || accessor == nullptr
        || accessor->GetRelationNo() != context.GetRelationOrder()[target])
        return;
    std::vector<TRowBlock> kept;
    for (TRowBlock& row : rows_) {
        if (row[target] == deleted)
            continue;
        if (row[target] == moved)
            row[target] = deleted;
        kept.push_back(row);
    }
    rows_.swap(kept);
}

// ---- columns and lifecycle

void TVlxResultSet::ClearColumns()
{
    TVlxRelation::ClearColumns();
    origins_.clear();
}

// Relies on the gapless offsets from InitColumns: sizes 4, 10 and 2 give offsets 0, 4 and 14,
// hence a record of 16 bytes.
int32_t TVlxResultSet::GetRecordSize()
{
    const int32_t count = GetColumnCount();
    if (count == 0)
        return 0;
    const TVlxColumnDef* last = GetColumnDef(count);
    return last->GetOffset() + last->GetSize();
}

void TVlxResultSet::InitColumns()
{
    TVlxRelation::InitColumns();
    int32_t offset = 0;
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        GetColumnDef(column)->SetOffset(offset);
        offset += GetColumnDef(column)->GetSize();
    }
}

// Does not run the plan; rows come from Fill. InitColumns goes first because the record size is
// computed from the offsets it sets.
int32_t TVlxResultSet::Open(int16_t openMode)
{
    openMode_ = openMode;
    InitColumns();
    AllocateRecordBuffer();
    active_ = true;
    return 0;
}

int32_t TVlxResultSet::InternalClose()
{
    if (active_)
        DropUnusableIndexes();
    ClearRows();
    active_ = false;
    return TVlxRelation::InternalClose();
}

// The attribute tells the compiler that control does not come back, which is why the overrides
// below need no return statement.
[[noreturn]] void TVlxResultSet::NotSupported() const
{
    RaiseEngineError(kNotSupported, u"The feature is not supported by tables of this level");
}

int32_t TVlxResultSet::OpenIndex(int32_t, const std::string&)
{
    NotSupported();
}
int32_t TVlxResultSet::CloseIndex(int32_t)
{
    NotSupported();
}
int32_t TVlxResultSet::DiscardChanges()
{
    NotSupported();
}
int32_t TVlxResultSet::AssignAutoInc(uint8_t*)
{
    NotSupported();
}
int32_t TVlxResultSet::RegisterAutoInc(uint8_t*)
{
    NotSupported();
}
int32_t TVlxResultSet::GetRecordIndication(int32_t, std::u16string&)
{
    NotSupported();
}
int32_t TVlxResultSet::SearchFulltextIndex(const std::u16string&, const std::u16string&, int32_t, int16_t,
                                           TVlxFulltextResult*)
{
    NotSupported();
}
int16_t TVlxResultSet::GetUserCount()
{
    NotSupported();
}
int16_t TVlxResultSet::TryBeginRead()
{
    NotSupported();
}
int32_t TVlxResultSet::Resync(int32_t, int32_t, int32_t, int32_t)
{
    NotSupported();
}

// ---- forwarded to the target relation

int32_t TVlxResultSet::GetCheckCount()
{
    // Without a target these forwarding methods do nothing and return 0 or nullptr.
    return Target() ? Target()->GetCheckCount() : 0;
}
TVlxCheckDef* TVlxResultSet::GetCheck(int32_t index)
{
    return Target() ? Target()->GetCheck(index) : nullptr;
}
int32_t TVlxResultSet::Flush()
{
    return Target() ? Target()->Flush() : 0;
}
int32_t TVlxResultSet::CalculateColumns(uint8_t* record, int32_t kindsMask)
{
    return Target() ? Target()->CalculateColumns(record, kindsMask) : 0;
}
void TVlxResultSet::ReleaseAutoInc(int32_t value)
{
    if (Target())
        Target()->ReleaseAutoInc(value);
}
int32_t TVlxResultSet::LockTable()
{
    return Target() ? Target()->LockTable() : 0;
}
int32_t TVlxResultSet::TryBeginWrite()
{
    return Target() ? Target()->TryBeginWrite() : 0;
}
int16_t TVlxResultSet::BeginWrite()
{
    return Target() ? Target()->BeginWrite() : 0;
}
int32_t TVlxResultSet::EndWrite()
{
    return Target() ? Target()->EndWrite() : 0;
}
int32_t TVlxResultSet::UnlockTable()
{
    return Target() ? Target()->UnlockTable() : 0;
}

// Reports the target's count only when the context has a single relation, and 0 for a join.
int32_t TVlxResultSet::GetReadLockCount()
{
    return Context().GetRelationCount() == 1 && Target() ? Target()->GetReadLockCount() : 0;
}

int16_t TVlxResultSet::GetWriteLockCount()
{
    return Context().GetRelationCount() == 1 && Target() ? Target()->GetWriteLockCount() : 0;
}

// Callers pass row numbers, while the target locks by its own record numbers. If row 2 holds
// target record 40, record 40 is locked; a row out of range is passed on as -1.
int32_t TVlxResultSet::LockRecord(int32_t recordNo, IRelationListener* accessor)
{
    return Target() ? Target()->LockRecord(GetRowRecordNo(recordNo), accessor) : 0;
}

int32_t TVlxResultSet::UnlockRecord(int32_t recordNo)
{
    return Target() ? Target()->UnlockRecord(GetRowRecordNo(recordNo)) : 0;
}

int32_t TVlxResultSet::MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo)
{
    return Target() ? Target()->MoveRecordLock(GetRowRecordNo(fromRecordNo), GetRowRecordNo(toRecordNo)) : 0;
}

// ---- large values: read from the source relation, written to the target

#define VLX_SOURCE_OR(column, fallback)                                                                      \
    TVlxRelation* source = GetSourceRelation(column);                                                        \
    if (source == nullptr)                                                                                   \
        return fallback;                                                                                     \
    const int32_t sourceColumn = GetColumnDef(column)->GetOriginColumnNo();

// VLX_SOURCE_OR declares source and sourceColumn in the method that uses it and returns the
// fallback when the column has no source relation. The reference is passed on unchanged, so it has
// to be one that belongs to the source relation.
int32_t TVlxResultSet::GetBlobSize(int32_t column, int32_t blobRef)
{
    VLX_SOURCE_OR(column, 0)
    return source->GetBlobSize(sourceColumn, blobRef);
}

int32_t TVlxResultSet::GetMemoLength(int32_t column, int32_t memoRef)
{
    VLX_SOURCE_OR(column, 0)
    return source->GetMemoLength(sourceColumn, memoRef);
}

int32_t TVlxResultSet::ReadMemo(int32_t column, int32_t memoRef, std::string& text, int32_t start,
                                int32_t count)
{
    VLX_SOURCE_OR(column, 0)
    return source->ReadMemo(sourceColumn, memoRef, text, start, count);
}

int32_t TVlxResultSet::GetBlobTypeWord(int32_t column, int32_t blobRef)
{
    VLX_SOURCE_OR(column, 0)
    return source->GetBlobTypeWord(sourceColumn, blobRef);
}

int32_t TVlxResultSet::ReadBlob(int32_t column, int32_t blobRef, std::string& data)
{
    VLX_SOURCE_OR(column, 0)
    return source->ReadBlob(sourceColumn, blobRef, data);
}

int32_t TVlxResultSet::ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text)
{
    VLX_SOURCE_OR(column, 0)
    return source->ReadWideMemo(sourceColumn, memoRef, text);
}

std::string TVlxResultSet::GetColumnDirectory(int32_t column)
{
    VLX_SOURCE_OR(column, std::string())
    return source->GetColumnDirectory(sourceColumn);
}

#undef VLX_SOURCE_OR

// The target stores the value under its own column number and in its own
// record layout: the row's reference goes over in an image of a target
// record, and the new reference comes back into the row.  A column of
// another relation than the target is not written.
int32_t TVlxResultSet::WriteThroughTarget(uint8_t* record, int32_t column, const TLargeWrite& write)
{
    TVlxRelation* target = Target();
    const TVlxColumnDef* definition = GetColumnDef(column);
    if (target == nullptr || definition == nullptr)
        return 0;
    const TVlxColumnOrigin* origin = GetOrigin(column);
    if (origin == nullptr || origin->Kind != TVlxColumnOrigin::okColumn
        || definition->GetOriginRelationNo() != target->GetRelationNo())
        NotSupported();
    const int32_t targetColumn = definition->GetOriginColumnNo();
    std::vector<uint8_t> image(static_cast<size_t>(std::max(target->GetRecordSize(), 1)), 0);
    // The old reference goes in first so that the target's write finds the value being replaced.
    target->SetBlobRef(image.data(), targetColumn, GetBlobRef(record, column));
    const int32_t result = write(*target, image.data(), targetColumn);
    SetBlobRef(record, column, target->GetBlobRef(image.data(), targetColumn));
    return result;
}

int32_t TVlxResultSet::WriteMemo(uint8_t* record, int32_t column, const std::string& text)
{
    return WriteThroughTarget(record, column,
                              [&](TVlxRelation& target, uint8_t* image, int32_t targetColumn) {
                                  return target.WriteMemo(image, targetColumn, text);
                              });
}

int32_t TVlxResultSet::WriteBlob(uint8_t* record, int32_t column, const std::string& data)
{
    return WriteThroughTarget(record, column,
                              [&](TVlxRelation& target, uint8_t* image, int32_t targetColumn) {
                                  return target.WriteBlob(image, targetColumn, data);
                              });
}

int32_t TVlxResultSet::WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text)
{
    return WriteThroughTarget(record, column,
                              [&](TVlxRelation& target, uint8_t* image, int32_t targetColumn) {
                                  return target.WriteWideMemo(image, targetColumn, text);
                              });
}

// ---- read sections

int16_t TVlxResultSet::BeginRead()
{
    // Opens a read section on the relations Fill collected in readSet_. EndRead uses the same set,
    // so Fill must not change it between the two.
    return static_cast<int16_t>(session_->BeginReadRelations(readSet_));
}

void TVlxResultSet::EndRead()
{
    session_->EndReadRelations(readSet_);
}

// ---- record numbers and records

int32_t TVlxResultSet::FirstRecordNo()
{
    return rows_.empty() ? kNotFound : 1;
}

int32_t TVlxResultSet::LastRecordNo()
{
    return rows_.empty() ? kNotFound : GetRecordCount();
}

// Rows have no gaps, so the next number is a plain increment: with 5 rows, 0 gives 1, 4 gives 5
// and 5 gives kNotFound.
int32_t TVlxResultSet::NextRecordNo(int32_t recordNo)
{
    return recordNo < GetRecordCount() ? recordNo + 1 : kNotFound;
}

int32_t TVlxResultSet::PriorRecordNo(int32_t recordNo)
{
    return recordNo >= 2 ? recordNo - 1 : kNotFound;
}

// Moves the context's accessors as a side effect, so whatever reads them afterwards sees this
// row's records. A negative result can also come from a calculation that failed in BuildRow, with
// the rest of the row filled in.
int16_t TVlxResultSet::ReadRecord(int32_t recordNo, uint8_t* record)
{
    if (recordNo < 1 || recordNo > GetRecordCount())
        return kNotFound;
    const TRowBlock& row = rows_[static_cast<size_t>(recordNo - 1)];
    TVlxDbContext& context = Context();
    for (int32_t i = 0; i < context.GetRelationCount() && i < kMaxRelations; ++i) {
        IVlxAccessor* accessor = context.GetAccessorAt(i);
        if (row[static_cast<size_t>(i)] > 0)
            accessor->SetRecordNo(row[static_cast<size_t>(i)]);
        else
            accessor->SetUnpositioned();
    }
    return static_cast<int16_t>(BuildRow(record));
}

// BuildRow runs on the cleared records, so calculated columns already have values in a new row.
// Its result is dropped, and a failed calculation does not keep the row from being started.
int32_t TVlxResultSet::InitRecord(uint8_t* record)
{
    TVlxDbContext& context = Context();
    for (int32_t i = 0; i < context.GetRelationCount(); ++i)
        context.GetAccessorAt(i)->ClearRecord(true);
    BuildRow(record);
    return 0;
}

// Adds a record to the target only. Fields of the target without a column here keep what its
// accessor holds, which InitRecord clears.
int32_t TVlxResultSet::InsertRecord(uint8_t* record, TVlxBlobDataList& pending)
{
    int32_t result = CopyToSource(record, pending);
    if (result < 0)
        return result;
    IVlxAccessor* target = TargetAccessor();
    result = target->WriteNewRecord();
    // Only the low 16 bits tell success: 65536 passes, while 65517 comes back as -19.
    if ((result & 0xFFFF) != 0)
        return static_cast<int16_t>(result);
    // The new row goes to the end without being tested against the plan's condition. Its other
    // slots stay 0, so columns from other relations read as empty until the next Fill.
    if (active_) {
        TRowBlock row {};
        row[TargetIndex()] = target->GetRecordNo();
        rows_.push_back(row);
    }
    return GetRecordCount();
}

// Positioning comes before copying: it loads the stored record, whose fields without a column here
// must survive the write. The row keeps its place even if the new values no longer meet the plan's
// condition.
int16_t TVlxResultSet::ModifyRecord(uint8_t* newRecord, const uint8_t*, int32_t recordNo,
                                    TVlxBlobDataList& pending)
{
    IVlxAccessor* target = TargetAccessor();
    const int32_t targetRecord = GetRowRecordNo(recordNo);
    int32_t result = target->SetRecordNo(targetRecord);
    if (result < 0)
        return static_cast<int16_t>(result);
    result = CopyToSource(newRecord, pending);
    if (result < 0)
        return static_cast<int16_t>(result);
    return static_cast<int16_t>(target->WriteRecord(targetRecord));
}

int32_t TVlxResultSet::DeleteRecord(uint8_t*, int32_t recordNo)
{
    IVlxAccessor* target = TargetAccessor();
    int32_t result = target->SetRecordNo(GetRowRecordNo(recordNo));
    if (result < 0)
        return result;
    result = target->Delete();
    if (result < 0)
        return result;
    // The row no longer has its record: it goes (nothing else would tell
    // the result set that the record moved or went).
    if (recordNo >= 1 && recordNo <= GetRecordCount())
        rows_.erase(rows_.begin() + (recordNo - 1));
    NotifyRecordDeleted(recordNo, 0);
    return result;
}

// Deletes the records behind the rows, not every record of the target. The callbacks are off
// meanwhile, so DeleteRecord alone keeps rows_ in step.
int32_t TVlxResultSet::EmptyTable()
{
    InstallDeletionCallbacks(false);
    // Sorted by the first relation's record number so that the loop below takes the highest first:
    // 2, 5, 7 are handled as 7, 5, 2.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const TRowBlock& a, const TRowBlock& b) { return a[0] < b[0]; });
    int32_t result = 0;
    uint8_t* buffer = GetRecordBuffer() != nullptr ? GetRecordBuffer() : AllocateRecordBuffer();
    // Going down means that erasing row n leaves the numbers of the rows still to come unchanged.
    for (int32_t n = GetRecordCount(); n >= 1; --n) {
        const int16_t read = ReadRecord(n, buffer);
        if (read < 0) {
            result = read;
            break;
        }
        result = DeleteRecord(buffer, n);
        if (result < 0)
            break;
    }
    ClearRows();
    InstallDeletionCallbacks(true);
    return result;
}

int32_t TVlxResultSet::CheckForChanges()
{
    TVlxDbContext& context = Context();
    bool changed = false;
    for (int32_t i = 0; i < context.GetRelationCount(); ++i) {
        const int32_t result = context.GetAccessorAt(i)->GetRelation()->CheckForChanges();
        if (result < 0)
            return result;
        // The relation is asked before this line, so each one gets its check even after a change
        // was found; only an error ends the loop early.
        changed = changed || result > 0;
    }
    return changed ? 1 : 0;
}

// ---- names

int32_t TVlxResultSet::ResolveColumn(const std::string& text)
{
    // The order of attempts decides: after an optional $, a number is taken as a column position
    // and not tried as a name, so $3 is column 3 or, with fewer than three columns, kNoColumn.
    if (text.empty())
        return kNoColumn;
    const std::string taken = text[0] == '$' ? text.substr(1) : text;
    int64_t number = 0;
    if (ReadsAsInteger(taken, number))
        return number >= 1 && number <= GetColumnCount() ? static_cast<int32_t>(number) : kNoColumn;
    std::string table;
    std::string name = taken;
    // Split at the first dot: Orders.Total looks for Total in a relation whose file name is
    // Orders.dat.
    const size_t dot = taken.find('.');
    if (dot != std::string::npos) {
        table = taken.substr(0, dot) + ".dat";
        name = taken.substr(dot + 1);
    }
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        const TVlxColumnDef* definition = GetColumnDef(column);
        const TVlxColumnOrigin* origin = GetOrigin(column);
        // A calculated column has no table of its own, so it matches by name alone even when a
        // table was given.
        if (!table.empty() && (origin == nullptr || origin->Kind != TVlxColumnOrigin::okCalculation)) {
            TVlxAccessor* accessor = session_->GetAccessor(definition->GetOriginRelationNo());
            if (accessor == nullptr || !SameTextNoCase(accessor->GetRelation()->GetFileName(), table))
                continue;
        }
        if (SameTextNoCase(definition->GetName(), name))
            return column;
    }
    return kNoColumn;
}

// The source relation answers under its own column number, so one that draws on further relations
// can pass the question on. Otherwise both names are cleared and GetSourceColumn's result is
// returned.
int16_t TVlxResultSet::GetColumnOrigin(int32_t column, std::string& tableName, std::string& columnName)
{
    int32_t relationNo = 0;
    int32_t columnNo = 0;
    const int32_t result = GetSourceColumn(column, relationNo, columnNo);
    if (result == 1) {
        TVlxRelation* relation = session_->GetRelation(relationNo);
        if (relation != nullptr)
            return relation->GetColumnOrigin(columnNo, tableName, columnName);
    }
    tableName.clear();
    columnName.clear();
    return static_cast<int16_t>(result);
}

// Returns an empty string for a column not read from a relation, table and column joined by a dot
// when the source is found, and otherwise the column's own name.
std::string TVlxResultSet::GetColumnOriginName(int32_t column)
{
    const TVlxColumnOrigin* origin = GetOrigin(column);
    if (origin == nullptr || origin->Kind != TVlxColumnOrigin::okColumn)
        return std::string();
    const TVlxColumnDef* definition = GetColumnDef(column);
    const int16_t relationNo = static_cast<int16_t>(definition->GetOriginRelationNo());
    if (relationNo <= 0)
        return definition->GetName();
    TVlxRelation* relation = session_->GetRelation(relationNo);
    const TVlxColumnDef* source
        = relation != nullptr ? relation->GetColumnDef(definition->GetOriginColumnNo()) : nullptr;
    if (source == nullptr)
        return definition->GetName();
    return relation->GetTableName() + "." + source->GetName();
}

// The record id column decides which relation is asked. Without that column, or if the session
// does not have its relation, the description is zeroed and 0 returned.
int32_t TVlxResultSet::GetIndicationDef(TVlxKeyDescription& description)
{
    if (!HasRecordIdColumn()) {
        description.fill(0);
        return 0;
    }
    TVlxRelation* relation = session_->GetRelation(GetColumnDef(GetRecordIdColumn())->GetOriginRelationNo());
    if (relation == nullptr) {
        description.fill(0);
        return 0;
    }
    return relation->GetIndicationDef(description);
}
