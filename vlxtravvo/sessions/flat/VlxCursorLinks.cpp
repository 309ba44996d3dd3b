// The cursor's links: master-detail views computed through a query plan
// along the session's link model, new records that take their link values
// from a master cursor, the tables behind Link and Relation columns, and
// cursors on the relation table of a Relation column.
//
// Uses the session's link model (links are added for the time of one
// operation and removed again, the model's root restored), the query plan
// over accessors of the cursor's own, and the cursor table for the master.
#include "VlxCursor.h"

#include "SysExceptions.h"
#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxAdlModel.h"
#include "VlxBookmarkList.h"
#include "VlxColumnDefs.h"
#include "VlxCursorTable.h"
#include "VlxDbContext.h"
#include "VlxIndexFile.h"
#include "VlxLocalSession.h"
#include "VlxParse.h"
#include "VlxQueryExecPlan.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"

#include <set>
#include <vector>

using namespace VlxServices;

namespace {

// Record number put into the upper key in RangeOverOwner; as the largest int32_t value it can't
// sort below a real record of the same owner.
constexpr int32_t kHighestRecordNo = 2147483647;

// The model's root and user links as they were, given back at the end of
// an operation that borrowed the model.
class TBorrowedModel {
public:
    // The root is captured here, so an instance has to exist before SetRoot or AddUserLink is
    // called for the operation.
    explicit TBorrowedModel(TVlxAdlModel& model) : model_(model), root_(model.GetRoot()) {}
    // Runs on each way out of the scope, early returns and exceptions included. RemoveUserLinks
    // takes no argument, so links added by ApplyRelationLink go together with those added
    // directly.
    ~TBorrowedModel()
    {
        model_.RemoveUserLinks();
        model_.SetRoot(root_);
    }
    // A copy would remove the links and reset the root a second time, possibly in the middle of
    // another operation.
    TBorrowedModel(const TBorrowedModel&) = delete;
    TBorrowedModel& operator=(const TBorrowedModel&) = delete;

private:
    TVlxAdlModel& model_;
    int32_t root_;
};

// Whether the relation hangs below the master in the model (through any
// number of relations).
bool LeadsTo(const TVlxAdlModel& model, int32_t relationNo, int32_t masterNo)
{
    // The walk goes upward from the detail and tests the master before moving on. With 3 below 5
    // and 5 below 2, LeadsTo(3, 2) sees 5, then 2, and answers true.
    int32_t current = relationNo;
    // The step limit ends the walk even if the masters form a circle. It equals the highest
    // relation number BuildMasterView binds.
    for (int32_t steps = 0; steps < 254 && current != 0; ++steps) {
        current = model.GetMaster(current);
        if (current == masterNo)
            return true;
    }
    return false;
}

// The first column of a relation of that type, 0 when none.
int32_t FirstColumnOfType(TVlxRelation& relation, int32_t type)
{
    // Columns count from 1, which leaves 0 free to mean none.
    for (int32_t column = 1; column <= relation.GetColumnCount(); ++column)
        if (relation.GetColumnType(column) == type)
            return column;
    return 0;
}

// Strips spaces but no other white space. For "  ab " the first kept position is 2 and the last is
// 3, so two characters are taken.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// ---------------------------------------------------------------- linked records

int16_t TVlxCursor::NewLinkedRecord(int16_t masterHandle)
{
    // The new record is made before the master is looked at, so a missing or unusable master still
    // leaves a new record and a result of 0. Only a failing NewRecord gives -25.
    TVlxCursor* master = VlxCursorTable::GetCursor(masterHandle);
    TVlxRelation* relation = GetRelation();
    if (accessor_->NewRecord() < 0)
        return -25;
    if (master == nullptr || master->GetSession() != session_ || relation == nullptr)
        return 0;
    TVlxRelation* masterRelation = master->GetRelation();
    TVlxAccessor* masterAccessor = master->GetAccessor();
    // The link values are read straight from the master's record buffer, so the master must stand
    // on a record.
    if (masterRelation == nullptr || masterAccessor == nullptr || !masterAccessor->IsOnRecord())
        return 0;
    TVlxAdlModel& model = session_->GetLinkModel();
    {
        TBorrowedModel borrowed(model);
        // The link stored by SetMasterLink has to be added again, because BuildMasterView's borrow
        // removed it when it ended. A spec with "[]" names no column on one side and is not added
        // as a user link; the model's own links then decide.
        if (!Trimmed(masterLink_).empty() && masterLink_.find("[]") == std::string::npos)
            model.AddUserLink(AnsiToWide(masterLink_));
        model.SetRoot(master->GetRelationNo());
        // Values are copied only from a direct master. If 3 hangs below 5 and 5 below 2, a cursor
        // on 2 has no key pair with 3 and nothing is copied.
        if (model.GetMaster(relationNo_) == master->GetRelationNo()) {
            TVlxHeaderKeyDescription detailKey {};
            TVlxHeaderKeyDescription masterKey {};
            // The two descriptions run in parallel: entry n of the detail key takes its value from
            // entry n of the master key. The copy loop stops at the first entry without a column
            // on either side.
            model.GetDetailSideKey(relationNo_, detailKey);
            model.GetMasterSideKey(relationNo_, masterKey);
            const uint8_t* source = masterAccessor->GetRecordBuffer();
            uint8_t* record = accessor_->GetRecordBuffer();
            for (int32_t n = 1; n <= VlxIndexFile::ShortDescriptionEntries; ++n) {
                // The mask keeps the low 15 bits as the column number, so 0x8003 and 0x0003 both
                // mean column 3.
                const int32_t column = VlxIndexFile::KeyFieldColumn(detailKey.data(), n) & 0x7FFF;
                const int32_t sourceColumn = VlxIndexFile::KeyFieldColumn(masterKey.data(), n) & 0x7FFF;
                if (column == 0 || sourceColumn == 0)
                    break;
                // A new record keeps an id of its own.
                if (relation->GetColumnType(column) == ftRecordId)
                    continue;
                // The source bytes are laid out by the master's table, so its column definition
                // and level go along with them.
                const TVlxColumnDef* definition = masterRelation->GetColumnDef(sourceColumn);
                if (definition != nullptr)
                    relation->CopyFieldFrom(source, *definition, column, record, masterRelation->GetLevel());
            }
        }
    }
    // Runs after the copy, so calculated columns can see the link values, and after the borrow has
    // ended, so the session's model has its own root again.
    VlxAccessor::CalculateInSession(*relation, accessor_->GetRecordBuffer(), 6);
    return 0;
}

// ---------------------------------------------------------------- master links

int16_t TVlxCursor::SetMasterLink(int16_t masterHandle, int32_t masterRecordNo, const std::string& linkSpec,
                                  const std::string& keyFields)
{
    // The link is remembered only once it has been applied; NewLinkedRecord later reads
    // masterLink_ from here.
    const int16_t result = ApplyMasterLink(masterHandle, masterRecordNo, linkSpec, keyFields);
    if (result >= 0) {
        masterCursor_ = masterHandle;
        masterRecordNo_ = masterRecordNo;
        masterLink_ = linkSpec;
        masterKeyFields_ = keyFields;
    }
    return result;
}

// Replaces one Relation column by two user links through its relation table, one to the owner and
// one to the partner. The links stay in the model on return, so the caller must hold a
// TBorrowedModel.
int16_t TVlxCursor::ApplyRelationLink(const std::string& linkSpec)
{
    // "Owner[Column]=Partner[]" or "Partner[]=Owner[Column]": the side with
    // a column names the Relation column of its table.
    std::string table;
    std::string column;
    // Side 1 is tried first; if it names no column, side 2 overwrites both table and column.
    VlxParse::ParseLinkSpec(1, linkSpec, table, column);
    if (column.empty())
        VlxParse::ParseLinkSpec(2, linkSpec, table, column);
    const int32_t ownerNo = session_->FindRelation(table);
    TVlxRelation* owner = session_->GetRelation(ownerNo);
    // The column lookup is done with the bare name, without the leading "$".
    if (!column.empty() && column[0] == '$')
        column.erase(0, 1);
    // A missing owner, column or definition turns into 0 or null from here on, so the single test
    // on pairs and partner below catches these cases. Past that test owner is not null.
    const int32_t relationColumn = owner != nullptr ? owner->FindColumnByName(column) : 0;
    const auto* definition = relationColumn > 0
        ? dynamic_cast<const TVlxAdlColumnDef*>(owner->GetColumnDef(relationColumn))
        : nullptr;
    TVlxRelation* pairs = definition != nullptr && definition->GetType() == ftRelation
        ? session_->GetRelation(definition->FirstRelationNo)
        : nullptr;
    TVlxRelation* partner = pairs != nullptr ? session_->GetRelation(definition->SecondRelationNo) : nullptr;
    // The joins below use columns 1 and 2 of the relation table, so it needs at least two.
    if (pairs == nullptr || partner == nullptr || pairs->GetColumnCount() < 2) {
        session_->GetServices()->SetError(154, column);
        return -154;
    }
    // The relation table's first column holds the owner's id, its second
    // the partner's.
    const auto join = [&](int32_t pairColumn, TVlxRelation& other) -> int32_t {
        const int32_t id = FirstColumnOfType(other, ftRecordId);
        if (id == 0)
            return -154;
        // For a relation table Pairs with first column A and an owner Emp with id column Id, this
        // gives "$Pairs[$A]=$Emp[$Id]".
        const std::string text = "$" + pairs->GetTableName() + "[$" + pairs->GetColumnName(pairColumn) + "]=$"
            + other.GetTableName() + "[$" + other.GetColumnName(id) + "]";
        return session_->GetLinkModel().AddUserLink(AnsiToWide(text));
    };
    // If the second join fails, the first link is still in the model until the caller's borrow
    // ends.
    if (join(1, *owner) < 0 || join(2, *partner) < 0) {
        session_->GetServices()->SetError(154, column);
        return -154;
    }
    return 0;
}

int16_t TVlxCursor::ApplyMasterLink(int16_t masterHandle, int32_t masterRecordNo, const std::string& linkSpec,
                                    const std::string& keyFields)
{
    TVlxCursor* master = VlxCursorTable::GetCursor(masterHandle);
    TVlxRelation* relation = GetRelation();
    if (master == nullptr || relation == nullptr || master->GetRelation() == nullptr)
        return -101;
    // Relation numbers and the link model belong to one session, so cursors of different sessions
    // can't be linked.
    if (master->GetSession() != session_) {
        session_->GetServices()->SetError(
            16, relation->GetTableName() + "<->" + master->GetRelation()->GetTableName());
        return -16;
    }
    // An active filter is switched off while the linked records are found,
    // then computed again over them and switched on again.
    const bool filtered = filterActive_;
    if (filtered)
        ActivateFilter(false);
    const int16_t result = BuildMasterView(*master, masterRecordNo, linkSpec, keyFields);
    if (filtered) {
        // The old list was computed over the former records. It is emptied even when there is no
        // filter expression to fill it again.
        filterList_->Clear();
        if (!filter_.empty()) {
            constexpr int32_t kModeMask = 15;
            constexpr int32_t kMarkAdd = 1;
            // A copy is handed over, so filter_ keeps its text whatever the call does with its
            // argument.
            std::string code = filter_;
            // The low four bits of the flags are replaced by the add mode and the others kept:
            // 0x12 becomes 0x11. The cursor's marks, just filled by BuildMasterView, are passed
            // along as the records to work on.
            MarkRecords(code, {}, *filterList_, &accessor_->GetMarks(),
                        (filterFlags_ & ~kModeMask) | kMarkAdd);
        }
        ActivateFilter(true);
        // The position was chosen while the filter was off, so that record may not pass it.
        MakePositionValid();
    }
    return result;
}

// Works in two stages: inside the borrowed model it collects record numbers, then it sets the
// cursor's access path. The outcome is an empty marked view on error, the whole table when no link
// leads to the master, or the marked detail records.
int16_t TVlxCursor::BuildMasterView(TVlxCursor& masterCursor, int32_t masterRecordNo,
                                    const std::string& linkSpec, const std::string& keyFields)
{
    TVlxCursor* master = &masterCursor;
    const auto masterHandle = master->GetHandle();
    TVlxRelation* relation = GetRelation();
    TVlxAdlModel& model = session_->GetLinkModel();
    int32_t masterNo = master->GetRelationNo();
    int32_t aliasNo = 0;
    std::string spec = Trimmed(linkSpec);
    int16_t result = 0;
    std::vector<int32_t> found;
    bool linked = false;
    {
        // The block ends before the alias is closed further down, so the model's root no longer
        // points at the alias by then.
        TBorrowedModel borrowed(model);
        // A relation linked to itself: the master side reads an alias.
        if (masterNo == relationNo_) {
            std::string name = relation->GetTableName() + "_Master";
            aliasNo = session_->OpenVirtualRelation(name, relation);
            if (aliasNo <= 0)
                return -50;
            masterNo = aliasNo;
            std::string table;
            std::string columns;
            // Only the master side is renamed: for table Emp, "Emp[Boss]=Emp[Id]" becomes
            // "Emp[Boss]=$Emp_Master[Id]".
            if (VlxParse::ParseLinkSpec(2, spec, table, columns) == 0)
                spec = spec.substr(0, spec.find('=') + 1) + "$" + name + "[" + columns + "]";
        }
        // Set after masterNo may have changed, so a self-link is rooted at the alias and not at
        // the detail itself.
        model.SetRoot(masterNo);
        std::string detailColumns;
        std::string masterColumns;
        std::string table;
        VlxParse::ParseLinkSpec(1, spec, table, detailColumns);
        VlxParse::ParseLinkSpec(2, spec, table, masterColumns);
        // The sides that name columns pick the kind of link: "A[X]=B[Y]" becomes a user link,
        // "A[X]=B[]" goes to ApplyRelationLink, and no columns at all adds nothing.
        if (spec.empty() || (detailColumns.empty() && masterColumns.empty())) {
            // The model's own links (Link and Relation columns).
        } else if (detailColumns.empty() || masterColumns.empty()) {
            result = ApplyRelationLink(spec);
        } else if (model.AddUserLink(AnsiToWide(spec)) < 0) {
            result = -50;
        }
        // False with result 0 means that no link reaches the master, which later shows the whole
        // table. A failed link also gives false, but its negative result is handled first.
        linked = result == 0 && LeadsTo(model, relationNo_, masterNo);
        if (linked) {
            if (model.GetMaster(relationNo_) == masterNo)
                relationTableMaster_ = masterHandle;
            TVlxRelationSet involved {};
            model.AddLinkedRelations(RelSetOf(relationNo_), involved);
            // The chain's top (the master) is read too.
            RelSetInclude(involved, masterNo);
            // Relations that cannot be read now give an empty view.
            if (session_->BeginReadRelations(involved) >= 0) {
                // Both handlers turn the exception into -50 instead of passing it on, so
                // EndReadRelations below still matches the successful BeginReadRelations.
                try {
                    // The plan reads through accessors of its own, so neither
                    // the cursors nor the session's accessors move.
                    TVlxDbContext context(session_);
                    std::vector<std::unique_ptr<TVlxAccessor>> accessors;
                    for (int32_t n = 1; n <= 254; ++n) {
                        if (!RelSetContains(involved, n) || session_->GetRelation(n) == nullptr)
                            continue;
                        accessors.push_back(
                            std::make_unique<TVlxAccessor>(session_->GetRelation(n), "MasterLink"));
                        context.Bind(n, accessors.back().get());
                    }
                    TVlxQueryExecutionPlan plan(session_->GetServices());
                    plan.Build(model, &context, RelSetOf(relationNo_));
                    // Pins the master to one record before the plan runs, so the rows delivered
                    // belong to that record.
                    plan.FixRecord(masterNo, masterRecordNo);
                    // Without a master record the plan is not run. The list stays empty while
                    // linked is true, so the view is empty and not the whole table.
                    if (masterRecordNo > 0) {
                        // One detail can be reached by several paths, such as two relation table
                        // rows leading to record 4. It is kept once, at its first place in the
                        // plan's order.
                        std::set<int32_t> seen;
                        plan.First();
                        while (plan.Next() == 1) {
                            IVlxAccessor* detail = plan.GetAccessor(relationNo_);
                            const int32_t recordNo = detail != nullptr ? detail->GetRecordNo() : 0;
                            if (recordNo > 0 && seen.insert(recordNo).second)
                                found.push_back(recordNo);
                        }
                        plan.Finish();
                    }
                    // The context was given raw pointers while the vector owns the accessors, so
                    // it is cleared while they still exist.
                    context.Clear();
                } catch (const Exception& error) {
                    session_->GetServices()->SetError(123, error.Message());
                    result = -50;
                } catch (const std::exception& error) {
                    session_->GetServices()->SetError(123, std::string(error.what()));
                    result = -50;
                }
                session_->EndReadRelations(involved);
            }
        }
    }
    if (aliasNo > 0)
        session_->CloseRelation(aliasNo, false, true);
    // An error switches to an empty set of marks, so the records of an earlier master don't stay
    // visible.
    if (result < 0) {
        accessor_->GetMarks().Clear();
        accessor_->SetAccessPath(apMarked, VlxAccessor::kMarkedSlot);
        accessor_->SetUnpositioned();
        return result;
    }
    if (!linked) {
        // No link leads to the master: every record, in the order of the
        // key fields when an index has them.
        const int32_t slot = keyFields.empty() ? -1 : relation->FindIndexByDefinition(keyFields);
        // Without a fitting index the slot is -1 and the table is read in physical order; order_
        // is then left as it was.
        accessor_->SetAccessPath(slot >= 0 ? apIndex : apPhysical, slot >= 0 ? slot : 0);
        if (slot >= 0)
            order_ = keyFields;
        if (accessor_->First() < 0)
            accessor_->SetUnpositioned();
        return 0;
    }
    TVlxBookmarkList& marks = accessor_->GetMarks();
    marks.Clear();
    for (int32_t recordNo : found)
        marks.Add(recordNo);
    // Sorting works on the marks themselves, so it has to follow the filling; without key fields
    // they stay as they were added.
    if (!keyFields.empty())
        relation->SortBookmarks(keyFields, marks);
    accessor_->SetUnpositioned();
    accessor_->SetAccessPath(apMarked, VlxAccessor::kMarkedSlot);
    if (accessor_->First() < 0)
        accessor_->SetUnpositioned();
    return 0;
}

// ---------------------------------------------------------------- Link and Relation columns

int32_t TVlxCursor::ResolveLink(int32_t column, const std::u16string& text, int16_t& match)
{
    // Set first, so the failure returns leave a match count of 0. Negative results mean a column
    // of another type (-10), a linked table that isn't open (-1) or a failed search (-11).
    match = 0;
    TVlxRelation* relation = GetRelation();
    const auto* link = relation != nullptr
        ? dynamic_cast<const TVlxAdlColumnDef*>(relation->GetColumnDef(column))
        : nullptr;
    if (link == nullptr || (link->GetType() != ftLink && link->GetType() != ftRelation)) {
        session_->GetServices()->SetError(49, "#" + std::to_string(column));
        return -10;
    }
    // In a Relation column the first relation is the table of pairs, so the records the text
    // refers to are in the second. A Link column has its target in the first.
    const int32_t linkedNo = link->GetType() == ftRelation ? link->SecondRelationNo : link->FirstRelationNo;
    TVlxRelation* linked = linkedNo > 0 ? session_->GetRelation(linkedNo) : nullptr;
    if (linked == nullptr || !linked->IsOpen()) {
        session_->GetServices()->SetError(88, link->GetReferencedTable());
        return -1;
    }
    int32_t found = 0;
    const int32_t id = linked->FindRecordByIndication(text, found);
    if (id < 0)
        return -11;
    match = static_cast<int16_t>(found);
    // A search without a match is no error: the result is 0, whatever id came back.
    return found == 0 ? 0 : id;
}

int16_t TVlxCursor::GetLinkedRecordText(int32_t column, int32_t recordId, std::u16string& text)
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr || column < 1 || column > relation->GetColumnCount())
        return -10;
    return relation->GetLinkedRecordText(column, recordId, text) < 0 ? -10 : 0;
}

int16_t TVlxCursor::BindToRelationOwner(int16_t masterHandle, int32_t ownerId)
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr || relation->GetColumnCount() < 1)
        return -17;
    // Both fields are set before the range is tried and keep their values if it fails.
    relationTable_ = true;
    relationTableMaster_ = masterHandle;
    const int32_t slot = VlxCursorLinks::RangeOverOwner(*accessor_, *relation, ownerId);
    if (slot < 0)
        return static_cast<int16_t>(slot);
    // The order text is taken from the index that was actually found or made, since RangeOverOwner
    // chooses the slot.
    order_ = relation->GetIndexDefText(slot, false, 0, false);
    // An owner without pairs has no first record; the cursor is then unpositioned and the result
    // is still 0.
    if (accessor_->First() < 0)
        accessor_->SetUnpositioned();
    return 0;
}

namespace VlxCursorLinks {

// Limits the accessor to the pairs of one owner by building a lower and an upper key from a
// scratch record that holds just the owner's id. Returns the index slot, or -16 if no index can be
// used.
int32_t RangeOverOwner(TVlxAccessor& accessor, TVlxRelation& pairs, int32_t ownerId)
{
    // The index over the owner column (made when the table has none).
    TVlxHeaderKeyDescription key {};
    // The wanted key has a single field, column 1, described by its own size and type.
    VlxIndexFile::SetKeyField(key.data(), 1, 1, static_cast<uint16_t>(pairs.GetColumnSize(1)),
                              static_cast<uint8_t>(pairs.GetColumnType(1)));
    const int32_t slot = pairs.FindIndexForKey(key, false, true);
    TVlxIndexFile* index = slot >= 0 ? pairs.GetIndex(slot) : nullptr;
    if (index == nullptr || !pairs.EnsureIndexOpen(slot))
        return -16;
    // A scratch record, zeroed and one byte longer than the table's records; a negative record
    // size counts as 0.
    std::vector<uint8_t> record(static_cast<size_t>(std::max(pairs.GetRecordSize(), 0)) + 1, 0);
    TVlxVariant value;
    VlxVariant::SetInteger(value, false, ownerId);
    pairs.SetFieldValue(record.data(), 1, value);
    const uint8_t* description = index->KeyDescription().data();
    std::vector<uint8_t> lower(static_cast<size_t>(index->KeyBufferSize()), 0);
    std::vector<uint8_t> upper(lower.size(), 0);
    // Both keys hold the same owner and differ in the record number. For owner 42 they start from
    // (42, 1) and (42, 2147483647), so the pairs of owner 42 lie between them.
    pairs.MakeKey(record.data(), description, lower.data(), 1);
    pairs.MakeBoundKey(lower.data(), slot, false, 1);
    pairs.MakeKey(record.data(), description, upper.data(), kHighestRecordNo);
    pairs.MakeBoundKey(upper.data(), slot, true, 1);
    // The path is switched to the index first, then the range is set on that same slot.
    accessor.SetAccessPath(apIndex, slot);
    accessor.SetRange(slot, lower.data(), upper.data());
    return slot;
}

} // namespace VlxCursorLinks
