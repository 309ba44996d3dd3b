// Referential integrity of a local session: the three handlers that every
// relation the session opens gets (the parent-row check of a foreign key,
// the rules run when a parent row changes its key and when it goes), and
// the one place that installs them.
//
// A rule finds its child rows in the key range of the child index that the
// child table settled for the foreign key when it opened; the parent row's
// values are put into the child's key through the columns' own types, so a
// foreign key whose columns differ in size from the parent's still finds
// its rows. Reject rules run before the parent changes (phase 1), the other
// rules after it (phase 0) under the child table's write lock: cascade
// deletes or rewrites the child rows, set null and set default give their
// foreign-key columns NULL or their default values. A rule's own rewrite of
// a child skips that child's parent-row check of the same foreign key (a
// NULL key would otherwise need a parent with a NULL key).
//
// Calls the tables' foreign-key links, the relation base's keys, records and
// index searches.
#include "VlxLocalSession.h"

#include "VlxServices.h"
#include "VlxTable.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The foreign keys that a rule is rewriting the children of, on this thread:
// their parent-row checks are skipped meanwhile.
thread_local std::vector<const TVlxForeignKeyDef*> rewriting;

class TRewriteScope {
public:
    explicit TRewriteScope(const TVlxForeignKeyDef& key) : key_(key) { rewriting.push_back(&key); }
    ~TRewriteScope()
    {
        auto at = std::find(rewriting.rbegin(), rewriting.rend(), &key_);
        if (at != rewriting.rend())
            rewriting.erase(std::next(at).base());
    }
    TRewriteScope(const TRewriteScope&) = delete;
    TRewriteScope& operator=(const TRewriteScope&) = delete;

private:
    const TVlxForeignKeyDef& key_;
};

// The name in a column list entry ("a", "$a", "${a}").
std::string PlainName(const std::string& entry)
{
    std::string name = entry;
    if (!name.empty() && name[0] == '$')
        name.erase(0, 1);
    if (name.size() >= 2 && name.front() == '{' && name.back() == '}')
        name = name.substr(1, name.size() - 2);
    return name;
}

// The column numbers of a list; empty when one is not a column.
std::vector<int32_t> ColumnsOf(TVlxRelation& relation, const TStringList& names)
{
    std::vector<int32_t> columns;
    for (int32_t i = 0; i < names.Count(); ++i) {
        const int32_t column = relation.FindColumnByName(PlainName(names[i]));
        if (column <= 0)
            return {};
        columns.push_back(column);
    }
    return columns;
}

// Whether the open index of a slot has exactly these key columns.
bool IndexOnColumns(TVlxRelation& relation, int32_t slot, const std::vector<int32_t>& columns)
{
    if (slot < 0 || columns.empty() || !relation.EnsureIndexOpen(slot))
        return false;
    const uint8_t* description = relation.GetIndex(slot)->KeyDescription().data();
    if (VlxIndexFile::IsExpressionKey(description)
        || VlxIndexFile::KeyFieldCount(description) != static_cast<int32_t>(columns.size()))
        return false;
    for (size_t n = 0; n < columns.size(); ++n)
        if ((VlxIndexFile::KeyFieldColumn(description, static_cast<int32_t>(n + 1)) & 0x7FFF) != columns[n])
            return false;
    return true;
}

// The settled slot while it still holds the index over the columns (an index
// dropped below it moves it), else the first slot that does; -1 when none.
int32_t KeySlot(TVlxRelation& relation, int32_t settled, const std::vector<int32_t>& columns)
{
    if (IndexOnColumns(relation, settled, columns))
        return settled;
    for (int32_t slot = relation.GetFirstIndexSlot(); slot <= relation.GetLastIndexSlot(); ++slot)
        if (IndexOnColumns(relation, slot, columns))
            return slot;
    return -1;
}

// A foreign key of a child table with its link, its columns on both sides
// and the slots of its child and parent indexes.
struct TRule {
    TVlxTable* Child = nullptr;
    const TVlxForeignKeyDef* Key = nullptr;
    TVlxRelation* Parent = nullptr;
    std::vector<int32_t> ChildColumns;
    std::vector<int32_t> ParentColumns;
    int32_t ChildSlot = -1;
    int32_t ParentSlot = -1;
};

// The rule of the table's foreign key number `index`; false when the table
// did not settle it (a tolerant open) or its columns are gone.
bool MakeRule(TVlxTable& child, int32_t index, IVlxTableSession& session, TRule& rule)
{
    const TVlxForeignKeyLink* link = child.GetForeignKeyLink(index);
    const TVlxForeignKeyDef* key = child.GetForeignKey(index);
    if (link == nullptr || key == nullptr || link->ParentRelationNo <= 0)
        return false;
    rule.Child = &child;
    rule.Key = key;
    rule.Parent = session.GetRelation(link->ParentRelationNo);
    if (rule.Parent == nullptr)
        return false;
    rule.ChildColumns = ColumnsOf(child, key->ChildColumns);
    rule.ParentColumns = ColumnsOf(*rule.Parent, key->ParentColumns);
    if (rule.ChildColumns.empty() || rule.ChildColumns.size() != rule.ParentColumns.size())
        return false;
    rule.ChildSlot = KeySlot(child, link->ChildSlot, rule.ChildColumns);
    rule.ParentSlot = KeySlot(*rule.Parent, link->ParentSlot, rule.ParentColumns);
    return true;
}

// Copies the key columns of one side's record into the other side's record.
void CopyKeyColumns(TVlxRelation& from, const std::vector<int32_t>& fromColumns, const uint8_t* fromRecord,
                    TVlxRelation& to, const std::vector<int32_t>& toColumns, uint8_t* toRecord)
{
    for (size_t n = 0; n < fromColumns.size(); ++n)
        to.CopyFieldFrom(fromRecord, *from.GetColumnDef(fromColumns[n]), toColumns[n], toRecord,
                         from.GetLevel());
}

// The number of the first record whose key in the slot equals the key that
// the record image makes; 0 when none, negative on failure.
int32_t FirstWithKey(TVlxRelation& relation, int32_t slot, const uint8_t* image)
{
    if (!relation.EnsureIndexOpen(slot))
        return -6;
    TVlxIndexFile* index = relation.GetIndex(slot);
    const uint8_t* description = index->KeyDescription().data();
    const size_t size = static_cast<size_t>(index->KeyBufferSize());
    std::vector<uint8_t> wanted(size, 0), found(size, 0);
    relation.MakeKey(image, description, wanted.data(), 1);
    found = wanted;
    const int16_t granted = relation.BeginRead();
    if (granted < 0)
        return granted;
    const int32_t at = index->FindNearest(found.data());
    relation.EndRead();
    if (at != 0 || !relation.SameKey(wanted.data(), found.data(), description))
        return 0;
    return kxLE::GetI32(found.data());
}

// A child record image holding the parent record's key values.
std::vector<uint8_t> ChildImage(const TRule& rule, const uint8_t* parentRecord)
{
    std::vector<uint8_t> image(static_cast<size_t>(rule.Child->GetRecordSize()) + 1, 0);
    CopyKeyColumns(*rule.Parent, rule.ParentColumns, parentRecord, *rule.Child, rule.ChildColumns,
                   image.data());
    return image;
}

// The numbers of the child records whose foreign key is the parent record's
// key, in key order.
int32_t ChildrenOf(const TRule& rule, const uint8_t* parentRecord, std::vector<int32_t>& records)
{
    TVlxTable& child = *rule.Child;
    if (!child.EnsureIndexOpen(rule.ChildSlot))
        return -6;
    TVlxIndexFile* index = child.GetIndex(rule.ChildSlot);
    const uint8_t* description = index->KeyDescription().data();
    const size_t size = static_cast<size_t>(index->KeyBufferSize());
    const std::vector<uint8_t> image = ChildImage(rule, parentRecord);
    std::vector<uint8_t> wanted(size, 0), key(size, 0);
    child.MakeKey(image.data(), description, wanted.data(), 1);
    key = wanted;
    const int16_t granted = child.BeginRead();
    if (granted < 0)
        return granted;
    for (int32_t at = index->FindNearest(key.data());
         at == 0 && child.SameKeyFields(wanted.data(), key.data(), description);
         at = index->FindNext(key.data()))
        records.push_back(kxLE::GetI32(key.data()));
    child.EndRead();
    return 0;
}

} // namespace

// ---------------------------------------------------------------- installing

void TVlxLocalSession::InstallIntegrityHandlers(TVlxRelation& relation)
{
    relation.ParentRowCheck = [this](TVlxRelation& child, const TVlxForeignKeyDef& key,
                                     const uint8_t* record) { return CheckParentRow(child, key, record); };
    relation.ModifyHook
        = [this](TVlxRelation& parent, const uint8_t* newRecord, int32_t phase, const uint8_t* oldRecord) {
              return UpdateIntegrity(parent, newRecord, phase, oldRecord);
          };
    relation.DeleteHook = [this](TVlxRelation& parent, const uint8_t*, int32_t phase, const uint8_t* record) {
        return DeleteIntegrity(parent, phase, record);
    };
}

// ---------------------------------------------------------------- the parent-row check

int16_t TVlxLocalSession::CheckParentRow(TVlxRelation& relation, const TVlxForeignKeyDef& key,
                                         const uint8_t* record)
{
    if (std::find(rewriting.begin(), rewriting.end(), &key) != rewriting.end())
        return 0;
    auto* child = dynamic_cast<TVlxTable*>(&relation);
    if (child == nullptr)
        return 0;
    int32_t index = 0;
    while (index < child->GetForeignKeyCount() && child->GetForeignKey(index) != &key)
        ++index;
    TRule rule;
    if (!MakeRule(*child, index, *this, rule) || rule.ChildSlot < 0) {
        relation.ReportError(6, key.ChildColumns.CommaText());
        return -6;
    }
    if (rule.ParentSlot < 0) {
        relation.ReportError(6, key.ParentTable + "." + key.ParentColumns.CommaText());
        return -6;
    }
    // The child's key values in a parent record, looked up in the parent's
    // index.
    std::vector<uint8_t> image(static_cast<size_t>(rule.Parent->GetRecordSize()) + 1, 0);
    CopyKeyColumns(*child, rule.ChildColumns, record, *rule.Parent, rule.ParentColumns, image.data());
    const int32_t found = FirstWithKey(*rule.Parent, rule.ParentSlot, image.data());
    if (found < 0)
        return static_cast<int16_t>(found);
    if (found > 0)
        return 0;
    relation.ReportError(179, key.Name());
    return -179;
}

// ---------------------------------------------------------------- rules of a changing parent

namespace {

// Gives the foreign-key columns of a child record NULL (set null) or their
// default values (set default).
int32_t ClearForeignKey(const TRule& rule, uint8_t* record, bool toDefault)
{
    TVlxTable& child = *rule.Child;
    TVlxVariant null;
    VlxVariant::SetNull(null);
    std::vector<uint8_t> defaults(record, record + child.GetRecordSize() + 1);
    for (const int32_t column : rule.ChildColumns)
        if (const int32_t result = child.SetFieldValue(defaults.data(), column, null);
            result < 0 && !toDefault)
            return result;
    if (toDefault) {
        if (const int32_t result = child.CalculateColumns(defaults.data(), 1); result < 0)
            return result;
    }
    for (const int32_t column : rule.ChildColumns)
        child.CopyFieldFrom(defaults.data(), *child.GetColumnDef(column), column, record, child.GetLevel());
    return 0;
}

// Rewrites the foreign key of the listed child records: to the new parent
// key (cascade), NULL or the defaults. 0 or the first failure.
int32_t RewriteChildren(const TRule& rule, const std::vector<int32_t>& records, const uint8_t* newParent,
                        uint8_t action)
{
    TVlxTable& child = *rule.Child;
    const size_t size = static_cast<size_t>(child.GetRecordSize()) + 1;
    TRewriteScope scope(*rule.Key);
    for (const int32_t recordNo : records) {
        if (child.LockRecord(recordNo, nullptr) < 0) {
            child.ReportError(105, std::string());
            return -105;
        }
        std::vector<uint8_t> old(size, 0);
        int32_t result = child.ReadRecord(recordNo, old.data());
        std::vector<uint8_t> changed = old;
        if (result >= 0) {
            if (action == tiaCascade)
                CopyKeyColumns(*rule.Parent, rule.ParentColumns, newParent, child, rule.ChildColumns,
                               changed.data());
            else
                result = ClearForeignKey(rule, changed.data(), action == tiaSetDefault);
        }
        TVlxBlobDataList none;
        if (result >= 0)
            result = child.ModifyRecord(changed.data(), old.data(), recordNo, none);
        child.UnlockRecord(recordNo);
        if (result < 0)
            return result;
    }
    return 0;
}

// Deletes the child records whose foreign key is the parent's key, the
// first of the range each time (a deletion moves the last record into the
// gap). 0 or the first failure.
int32_t DeleteChildren(const TRule& rule, const uint8_t* parentRecord)
{
    TVlxTable& child = *rule.Child;
    const std::vector<uint8_t> image = ChildImage(rule, parentRecord);
    std::vector<uint8_t> record(static_cast<size_t>(child.GetRecordSize()) + 1, 0);
    // Never more deletions than the table had records.
    for (int32_t left = child.GetRecordCount(); left >= 0; --left) {
        const int32_t recordNo = FirstWithKey(child, rule.ChildSlot, image.data());
        if (recordNo <= 0)
            return recordNo;
        int32_t result = child.ReadRecord(recordNo, record.data());
        if (result >= 0)
            result = child.DeleteRecord(record.data(), recordNo);
        if (result < 0)
            return result;
    }
    return 0;
}

bool ActsInPhase(uint8_t action, int32_t phase)
{
    return phase == 1 ? action == tiaReject : action != tiaReject;
}

// Runs the rules of every open table's foreign keys that refer to the
// parent and whose delete (or update) action the phase takes; the first
// failure ends them.
template <typename Apply>
int16_t ForEachChildRule(TVlxLocalSession& session, TVlxRelation& parent, bool deleting, int32_t phase,
                         Apply apply)
{
    for (int32_t relationNo = 1; relationNo <= TVlxLocalSession::kMaxRelationNo; ++relationNo) {
        // Most relations have no foreign key: they are passed over before
        // the look at their kind.
        TVlxRelation* relation = session.GetRelation(relationNo);
        if (relation == nullptr || relation->GetForeignKeyCount() == 0 || !relation->IsOpen())
            continue;
        auto* child = dynamic_cast<TVlxTable*>(relation);
        if (child == nullptr)
            continue;
        for (int32_t index = 0; index < child->GetForeignKeyCount(); ++index) {
            const TVlxForeignKeyLink* link = child->GetForeignKeyLink(index);
            const TVlxForeignKeyDef* key = child->GetForeignKey(index);
            if (link == nullptr || key == nullptr || link->ParentRelationNo != parent.GetRelationNo()
                || !ActsInPhase(deleting ? key->DeleteAction : key->UpdateAction, phase))
                continue;
            TRule rule;
            if (!MakeRule(*child, index, session, rule))
                continue;
            if (rule.ChildSlot < 0 || rule.ParentSlot < 0) {
                child->ReportError(6, rule.Key->ChildColumns.CommaText());
                return -6;
            }
            if (const int32_t result = apply(rule); result < 0)
                return static_cast<int16_t>(result);
        }
    }
    return 0;
}

// A rule that acts in phase 0 (after the parent changed) runs under the
// child's write lock.
template <typename Act> int32_t UnderWriteLock(const TRule& rule, Act act)
{
    const int16_t granted = rule.Child->BeginWrite();
    if (granted < 0)
        return granted;
    const int32_t result = act();
    rule.Child->EndWrite();
    return result;
}

} // namespace

bool TVlxLocalSession::MayHaveChildRules(int32_t relationNo)
{
    // A link names its parent only once its table settled it, and a table
    // joins the session only by its registration; both raise the version.
    // A set gathered at the current version so holds every parent that a
    // rule can name (and perhaps some whose children have gone since).
    const uint32_t version = relationsVersion_.load(std::memory_order_acquire);
    if (version != referredVersion_) {
        TCriticalSectionGuard guard(sessionLock_);
        VlxServices::RelSetClear(referredSet_);
        for (int32_t childNo = 1; childNo <= kMaxRelationNo; ++childNo) {
            auto* child = dynamic_cast<TVlxTable*>(relations_[static_cast<size_t>(childNo)].get());
            for (int32_t index = 0; child != nullptr && index < child->GetForeignKeyCount(); ++index)
                if (const TVlxForeignKeyLink* link = child->GetForeignKeyLink(index);
                    link != nullptr && link->ParentRelationNo > 0 && link->ParentRelationNo <= kMaxRelationNo)
                    VlxServices::RelSetInclude(referredSet_, link->ParentRelationNo);
        }
        referredVersion_ = version;
    }
    return VlxServices::RelSetContains(referredSet_, relationNo);
}

int16_t TVlxLocalSession::DeleteIntegrity(TVlxRelation& relation, int32_t phase, const uint8_t* record)
{
    if (!MayHaveChildRules(relation.GetRelationNo()))
        return 0;
    return ForEachChildRule(*this, relation, true, phase, [&](const TRule& rule) -> int32_t {
        const uint8_t action = rule.Key->DeleteAction;
        if (action == tiaReject) {
            const std::vector<uint8_t> image = ChildImage(rule, record);
            const int32_t found = FirstWithKey(*rule.Child, rule.ChildSlot, image.data());
            if (found <= 0)
                return found;
            relation.ReportError(180, rule.Key->Name());
            return -180;
        }
        return UnderWriteLock(rule, [&]() -> int32_t {
            if (action == tiaCascade)
                return DeleteChildren(rule, record);
            std::vector<int32_t> children;
            if (const int32_t found = ChildrenOf(rule, record, children); found < 0)
                return found;
            return RewriteChildren(rule, children, record, action);
        });
    });
}

int16_t TVlxLocalSession::UpdateIntegrity(TVlxRelation& relation, const uint8_t* newRecord, int32_t phase,
                                          const uint8_t* oldRecord)
{
    if (!MayHaveChildRules(relation.GetRelationNo()))
        return 0;
    return ForEachChildRule(*this, relation, false, phase, [&](const TRule& rule) -> int32_t {
        const uint8_t action = rule.Key->UpdateAction;
        // A change that keeps the parent key fires no rule.
        TVlxIndexFile* parentIndex = rule.Parent->GetIndex(rule.ParentSlot);
        const uint8_t* description = parentIndex->KeyDescription().data();
        const size_t size = static_cast<size_t>(parentIndex->KeyBufferSize());
        std::vector<uint8_t> oldKey(size, 0), newKey(size, 0);
        rule.Parent->MakeKey(oldRecord, description, oldKey.data(), 1);
        rule.Parent->MakeKey(newRecord, description, newKey.data(), 1);
        if (rule.Parent->SameKeyFields(oldKey.data(), newKey.data(), description))
            return 0;
        std::vector<int32_t> children;
        if (const int32_t found = ChildrenOf(rule, oldRecord, children); found < 0)
            return found;
        if (action == tiaReject) {
            if (children.empty())
                return 0;
            relation.ReportError(180, rule.Key->Name());
            return -180;
        }
        return UnderWriteLock(rule, [&] { return RewriteChildren(rule, children, newRecord, action); });
    });
}
