// The relation base: construction, the base implementations of the virtual
// operations that are not about indexes, the column services, listeners and
// notifications, access sections and the lifecycle.
#include "VlxRelation.h"

#include "SysUnicode.h"
#include "VlxFieldSpec.h"
#include "VlxRelationList.h"
#include "VlxRelationServices.h"
#include "VlxTableColumns.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Copies a text into a zero-terminated character array, cut to fit.
template <size_t N> void CopyText(char (&target)[N], const std::string& text)
{
    // The last element is kept for the terminator: an array of 4 takes "abcdef" as "abc".
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

// The values red and green give "red,green"; an empty list gives an empty text.
std::string JoinValues(const std::vector<std::string>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += values[i];
    }
    return text;
}

} // namespace

TVlxRelation::TVlxRelation(TVlxServices* services) : services_(services) {}

TVlxRelation::~TVlxRelation() = default;

// ---------------------------------------------------------------- base slots

void TVlxRelation::ClearColumns()
{
    columns_.Clear();
    // A number that grows with each clearing lets work kept from the old columns be told from work
    // on the new ones, even when their count is the same.
    ++columnsGeneration_;
}

std::string TVlxRelation::GetDirectory(uint8_t)
{
    return std::string();
}

TVlxEncryption* TVlxRelation::GetEncryption()
{
    return nullptr;
}

void TVlxRelation::IndexDropped(int32_t) {}

// Derives what the relation keeps about its columns: the calculation kinds that occur, as one
// mask, and the number of the record id column. Columns count from 1, so 0 stands for no such
// column; of several the last one counts.
void TVlxRelation::InitColumns()
{
    calculatedKinds_ = 0;
    recordIdColumn_ = 0;
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        TVlxColumnDef* definition = GetColumnDef(column);
        calculatedKinds_ |= static_cast<uint8_t>(definition->GetCalculationKind());
        if (definition->GetType() == ftRecordId)
            recordIdColumn_ = static_cast<int16_t>(column);
    }
    if (recordIdColumn_ == 0)
        return;
    auto* idColumn = dynamic_cast<TVlxRecordIdColumnDef*>(GetColumnDef(recordIdColumn_));
    if (idColumn == nullptr)
        return;
    TVlxKeyDescription description {};
    // A negative result means there is no key to describe, and the column's indication stays as it
    // is.
    if (GetIndicationDef(description) < 0)
        return;
    const int32_t keySize = VlxIndexFile::KeySize(description.data());
    // The description is formatted only once it has passed the check against its own size.
    if (IsValidKeyDesc(description.data(), keySize))
        idColumn->SetIndication(FormatKeyFields(description.data(), true, 1, false));
}

int32_t TVlxRelation::InternalClose()
{
    return 0;
}

void TVlxRelation::IndexesChanged() {}

TkxFileSystem* TVlxRelation::GetFileSystem()
{
    return VlxRelationServices::OSFileSystem(services_);
}

// Takes the name from the file name, as OpenRelation does for a relation that is opened.
int32_t TVlxRelation::AfterCreate()
{
    relationName_ = TableNameFromFileName(GetFileName());
    return 0;
}

// InternalClose comes first, and when it fails the columns and the record buffer stay, so that the
// relation can still be used to describe its records. Only after success is this state dropped.
int32_t TVlxRelation::Close()
{
    const int32_t result = InternalClose();
    if (result != 0)
        return result;
    ClearColumns();
    FreeRecordBuffer();
    return 0;
}

int32_t TVlxRelation::AfterRestructure()
{
    return 0;
}

std::string TVlxRelation::GetColumnOriginName(int32_t column)
{
    return GetColumnName(column);
}

// The base changes nothing and answers 0; the record and blob arguments are not looked at.
int16_t TVlxRelation::ModifyRecord(uint8_t*, const uint8_t*, int32_t, TVlxBlobDataList&)
{
    return 0;
}

// ---------------------------------------------------------------- columns

int32_t TVlxRelation::GetColumnType(int32_t column) const
{
    // Without a definition for the number the answer is -1, as for size and offset below; the name
    // is then empty and a flag test false.
    const TVlxColumnDef* definition = GetColumnDef(column);
    return definition ? definition->GetType() : -1;
}

std::string TVlxRelation::GetColumnName(int32_t column) const
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    return definition ? definition->GetName() : std::string();
}

int32_t TVlxRelation::GetColumnSize(int32_t column) const
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    return definition ? definition->GetSize() : -1;
}

int32_t TVlxRelation::GetColumnOffset(int32_t column) const
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    return definition ? definition->GetOffset() : -1;
}

bool TVlxRelation::TestColumnFlag(int32_t column, int32_t mask) const
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    return definition && (definition->GetFlags() & mask) != 0;
}

// Gives the number of the first column whose name matches, 0 for none. The session decides whether
// names must be the same byte for byte or only equal by its own comparison.
int32_t TVlxRelation::FindColumnByName(const std::string& text) const
{
    const bool exact = VlxRelationServices::ExactColumnNames(services_);
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        const std::string& name = GetColumnDef(column)->GetName();
        if (exact ? name == text : VlxRelationServices::CompareShortStr(services_, name, text, 0) == 0)
            return column;
    }
    return 0;
}

// Tries three readings in turn: a column number, a full name and, if the session allows it, the
// beginning of a name. The result is 0 when none fits.
int32_t TVlxRelation::FindColumn(const std::string& text) const
{
    if (text.empty())
        return 0;
    // A text of digits alone is a number and is not looked up as a name. It is not checked against
    // the column count, so the caller must do that: "007" gives 7 even in a table of three
    // columns.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int64_t number = 0;
        // The bound is applied at each digit, so that a long row of digits ends at 2147483647 and
        // does not overflow.
        for (char c : text)
            number = std::min<int64_t>(number * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
        return static_cast<int32_t>(number);
    }
    const int32_t found = FindColumnByName(text);
    if (found != 0 || !VlxRelationServices::ColumnResolution(services_))
        return found;
    // The first column that begins with the text wins, compared byte for byte: "Cust" finds CustNo
    // when that stands before CustName. A name shorter than the text cannot match.
    for (int32_t column = 1; column <= GetColumnCount(); ++column)
        if (GetColumnDef(column)->GetName().compare(0, text.size(), text) == 0)
            return column;
    return 0;
}

// A column that is missing or not an enumeration gives 0, since the cast then yields null.
int32_t TVlxRelation::GetEnumOrdinal(int32_t column, const std::string& text) const
{
    const auto* definition = dynamic_cast<const TVlxEnumColumnDef*>(GetColumnDef(column));
    return definition ? definition->GetOrdinal(text) : 0;
}

// Fills the description in two steps: first the values common to every type, then those whose
// meaning depends on the type. It also changes the column itself, by clearing a flag at the end.
bool TVlxRelation::GetColumnDescription(int32_t column, TVlxFieldSpec& spec)
{
    TVlxColumnDef* definition = GetColumnDef(column);
    if (definition == nullptr)
        return false;
    // Starts from an empty description, so that details of a column described before in the same
    // structure do not remain.
    spec = TVlxFieldSpec();
    spec.Number = static_cast<int16_t>(column);
    CopyText(spec.Name, definition->GetName().substr(0, 40));
    spec.Type = definition->GetType();
    spec.Flags = static_cast<uint8_t>(definition->GetFlags());
    spec.Size = definition->GetSize();
    spec.Offset = static_cast<int16_t>(definition->GetOffset());
    // ByteSize keeps the stored size, while the cases below may give Size another meaning, such as
    // a text's length or a number's decimals.
    spec.ByteSize = definition->GetSize();
    switch (definition->GetType()) {
    case ftChar:
        spec.Type = ftString;
        spec.Size = 1;
        break;
    case ftString:
    case ftWideString:
        // This cast is unchecked: a column of either text type must be a TVlxStringColumnDef. The
        // other cases check the class and leave their values alone when it differs.
        spec.Size = static_cast<TVlxStringColumnDef*>(definition)->GetMaxLength();
        break;
    case ftFloat:
        if (auto* number = dynamic_cast<TVlxNumberColumnDef*>(definition))
            spec.Size = number->GetDecimals();
        break;
    case ftTime:
        if (auto* time = dynamic_cast<TVlxTimeColumnDef*>(definition))
            spec.Size = time->GetPrecision();
        break;
    case ftEnum:
        if (auto* enumeration = dynamic_cast<TVlxEnumColumnDef*>(definition))
            CopyText(spec.TypeDetails, JoinValues(enumeration->GetValues()));
        break;
    case ftRecordId:
        spec.Size = 1;
        if (auto* id = dynamic_cast<TVlxRecordIdColumnDef*>(definition))
            CopyText(spec.TypeDetails, id->GetIndication());
        break;
    case ftLink:
    case ftRelation:
        if (auto* link = dynamic_cast<TVlxAdlColumnDef*>(definition))
            CopyText(spec.TypeDetails, link->GetReferencedTable());
        break;
    default:
        break;
    }
    if (const TVlxCalculation* calculation = definition->GetCalculation()) {
        std::string text = WideToAnsi(calculation->GetText());
        // From level 5 on a formula that is not SQL is marked by a leading @, so "a+b" becomes
        // "@a+b". The mark goes in before the text is cut to fit and so takes one of its places.
        if (GetLevel() >= 5 && !calculation->IsSql())
            text.insert(text.begin(), '@');
        CopyText(spec.Calculation, text);
    }
    // Cleared after Flags was copied above, so a second call describes the column without it.
    definition->SetFlags(definition->GetFlags() & ~cdfTransient);
    return true;
}

// ---------------------------------------------------------------- listeners

void TVlxRelation::AddListener(IRelationListener* listener)
{
    // A listener added twice is told twice and must be removed twice. The list holds plain
    // pointers and does not own them, so a listener must remove itself before it goes away.
    if (listener)
        listeners_.push_back(listener);
}

void TVlxRelation::RemoveListener(IRelationListener* listener)
{
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found != listeners_.end())
        listeners_.erase(found);
}

IRelationListener* TVlxRelation::GetListener(int32_t index) const
{
    if (index < 0 || index >= GetListenerCount())
        return nullptr;
    return listeners_[index];
}

// Holds are counted, so notifications resume when the last one is released; a release too many is
// ignored and does not upset later holds.
void TVlxRelation::ResumeNotifications()
{
    if (holdCount_ > 0)
        --holdCount_;
}

// Tells the listeners in the order they were added. While notifications are held the event is
// dropped, not kept for later.
void TVlxRelation::NotifyListeners(const std::function<void(IRelationListener&)>& tell)
{
    if (holdCount_ > 0 || listeners_.empty())
        return;
    // With one listener no copy is needed: the list is not touched after the call, so the listener
    // may remove itself.
    if (listeners_.size() == 1) {
        tell(*listeners_.front());
        return;
    }
    // Listeners may remove themselves while they are told: the walk runs over
    // a copy (on the stack for the usual few) and skips those that have gone.
    constexpr size_t kFew = 8;
    IRelationListener* few[kFew];
    std::vector<IRelationListener*> many;
    IRelationListener* const* copy = few;
    const size_t count = listeners_.size();
    if (count <= kFew)
        std::copy(listeners_.begin(), listeners_.end(), few);
    else
        copy = (many = listeners_).data();
    // Each entry is looked up in the live list just before it is told. If the first of three
    // removes the second, the second is skipped and the third still told. Listeners added
    // meanwhile hear only of the next event.
    for (size_t i = 0; i < count; ++i)
        if (std::find(listeners_.begin(), listeners_.end(), copy[i]) != listeners_.end())
            tell(*copy[i]);
}

void TVlxRelation::NotifyRecordDeleted(int32_t recordNo, int32_t movedRecordNo)
{
    NotifyListeners([&](IRelationListener& listener) { listener.RecordDeleted(recordNo, movedRecordNo); });
}

void TVlxRelation::NotifyRecordModified(int32_t recordNo)
{
    NotifyListeners([&](IRelationListener& listener) { listener.RecordModified(recordNo); });
}

void TVlxRelation::NotifyRecordsAdded()
{
    NotifyListeners([](IRelationListener& listener) { listener.RecordsAdded(); });
}

void TVlxRelation::NotifyTableEmptied()
{
    NotifyListeners([](IRelationListener& listener) { listener.TableEmptied(); });
}

// ---------------------------------------------------------------- sections

int16_t TVlxRelation::BeginAccess(bool write)
{
    return write ? BeginWrite() : BeginRead();
}

// Must be given the same value as the BeginAccess it ends, or the wrong kind of section is
// released.
void TVlxRelation::EndAccess(bool write)
{
    if (write)
        EndWrite();
    else
        EndRead();
}

// ---------------------------------------------------------------- lifecycle

int32_t TVlxRelation::OpenRelation(int16_t openMode)
{
    const int32_t result = Open(openMode);
    // A failed opening may have left columns or a buffer behind, so Close clears up. Its own
    // result is ignored, and the caller gets the error of the opening.
    if (result < 0) {
        Close();
        return result;
    }
    relationName_ = TableNameFromFileName(GetFileName());
    // Link columns may name their table by its file; from here on they hold the bare table name,
    // formed in the same way as the relation's own.
    for (int32_t column = 1; column <= GetColumnCount(); ++column)
        if (auto* link = dynamic_cast<TVlxAdlColumnDef*>(GetColumnDef(column)))
            link->SetReferencedTable(TableNameFromFileName(link->GetReferencedTable()));
    return result;
}

void TVlxRelation::ReportError(int32_t code, const std::string& text)
{
    VlxRelationServices::SetError(services_, code, text);
}

uint8_t* TVlxRelation::AllocateRecordBuffer()
{
    const int32_t size = std::max(GetRecordSize(), 0);
    // The extra byte keeps the buffer from being empty when the record size is 0 or negative. The
    // bytes start as zeros, and an earlier buffer is freed, so pointers into it end here.
    recordBuffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(size) + 1);
    return recordBuffer_.get();
}

void TVlxRelation::FreeRecordBuffer()
{
    recordBuffer_.reset();
}

void TVlxRelation::SetSystemIndexSlots(int8_t recordNoSlot, int8_t recordIdSlot, int8_t primarySlot)
{
    systemSlots_ = {recordNoSlot, recordIdSlot, primarySlot};
}

int32_t TVlxRelation::GetHandle() const
{
    return TRelationList::MakeHandle(VlxRelationServices::SessionNo(services_), relationNo_);
}
