// The link model: explicit links compiled from link texts, and the tree of
// the session's open relations below the root, built from the links, the
// Link columns and the relation tables of Relation columns.
#include "VlxAdlModel.h"

#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxIndexFile.h"
#include "VlxKeyCompiler.h"
#include "VlxLanguageHost.h"
#include "VlxParse.h"
#include "VlxRelation.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"
#include "VlxVirtualRelation.h"

#include <algorithm>
#include <cstring>

using namespace VlxAdl;
using namespace VlxServices;

namespace {

// Keeps a numbered list of compiled links and a table, indexed by relation number, of how each
// relation hangs below its master. Rebuild throws the table away and grows it again from the root:
// the attach steps move relations from the pending set to the attached set, so the step that
// reaches a relation first decides its place. The index, key and text queries work out each join
// on demand from a table entry and, for explicit links, the link number stored in it. Since those
// numbers are list positions, a change to the list has to be followed by Rebuild before the tree
// is queried again.
constexpr int32_t kMaxRelationNo = 254;
// A Link column with this flag is not followed back to the relation it names.
constexpr int32_t kNoBackLink = 0x40;
// Index slots of a Link column from here on mean "no index".
constexpr int32_t kNoIndexSlot = 128;

const TVlxAdlColumnDef* LinkColumn(TVlxRelation& relation, int32_t column, int32_t type)
{
    // The cast gives null for a missing definition and for one of another class, so callers can
    // read the relation numbers and the index slot of a non-null result.
    const auto* definition = dynamic_cast<const TVlxAdlColumnDef*>(relation.GetColumnDef(column));
    return definition != nullptr && definition->GetType() == type ? definition : nullptr;
}

} // namespace

namespace VlxAdl {

// Compatibility is asked in both directions, so the answer does not depend on which side of the
// link text a relation stands.
bool JoinableTypes(int32_t a, int32_t b)
{
    return TVlxRelation::AreTypesCompatible(a, b) && TVlxRelation::AreTypesCompatible(b, a);
}

} // namespace VlxAdl

TVlxAdlModel::~TVlxAdlModel() = default;

// ---------------------------------------------------------------- helpers

TVlxRelation* TVlxAdlModel::OpenRelation(int32_t relationNo) const
{
    // The single gate to the host: no host, a number outside 1 to 254 and a relation that is not
    // open all come back as nullptr, so callers need just one test.
    if (host_ == nullptr || relationNo < 1 || relationNo > kMaxRelationNo)
        return nullptr;
    TVlxRelation* relation = host_->GetRelation(relationNo);
    return relation != nullptr && relation->IsOpen() ? relation : nullptr;
}

bool TVlxAdlModel::IsVirtual(int32_t relationNo) const
{
    // A cast of nullptr stays nullptr, so a relation that is not open counts as not virtual;
    // Rebuild therefore tests for open first.
    return dynamic_cast<TVlxVirtualRelation*>(OpenRelation(relationNo)) != nullptr;
}

bool TVlxAdlModel::IsRelationTable(int32_t relationNo) const
{
    const auto* table = dynamic_cast<TVlxTable*>(OpenRelation(relationNo));
    return table != nullptr && table->IsRelationTable();
}

bool TVlxAdlModel::HasLinks(int32_t relationNo) const
{
    // As the session resolves them: any Link column, or a Relation column
    // whose relation table is open.
    TVlxRelation* relation = OpenRelation(relationNo);
    if (relation == nullptr)
        return false;
    for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
        if (LinkColumn(*relation, column, ftLink) != nullptr)
            return true;
        const TVlxAdlColumnDef* related = LinkColumn(*relation, column, ftRelation);
        if (related != nullptr && related->FirstRelationNo > 0)
            return true;
    }
    return false;
}

int32_t TVlxAdlModel::Fail(int32_t code, const std::string& text)
{
    if (ReportError)
        ReportError(code, text);
    // Codes are passed in positive and returned negated: Fail(58, table) reports 58 and returns
    // -58. The return value is the same when no ReportError is set.
    return -code;
}

void TVlxAdlModel::IndexKeyOf(int32_t relationNo, int32_t slot, TVlxHeaderKeyDescription& key)
{
    // The key is zeroed first, so each early return leaves an empty key, which is how callers see
    // that there is no usable index.
    key.fill(0);
    TVlxRelation* relation = OpenRelation(relationNo);
    if (relation == nullptr || slot < 0 || !relation->EnsureIndexOpen(slot))
        return;
    const TVlxIndexFile* index = relation->GetIndex(slot);
    // Only the leading key.size() bytes are taken, so the index's description must be at least
    // that long and begin with the same layout.
    if (index != nullptr)
        std::memcpy(key.data(), index->KeyDescription().data(), key.size());
}

// ---------------------------------------------------------------- links

int32_t TVlxAdlModel::CompileLinkSide(int32_t side, const std::string& text, TVlxHeaderKeyDescription& key,
                                      int32_t& relationNo)
{
    key.fill(0);
    relationNo = 0;
    std::string table;
    std::string columns;
    // Only -1 is turned into error 54 and reported here; other negative results go back to the
    // caller unchanged.
    const int32_t parsed = VlxParse::ParseLinkSpec(side, text, table, columns);
    if (parsed == -1)
        return Fail(54, text);
    if (parsed < 0)
        return parsed;
    relationNo = host_ != nullptr ? host_->FindRelation(table) : 0;
    TVlxRelation* relation = OpenRelation(relationNo);
    if (relation == nullptr) {
        // Cleared again so that a failed call does not hand out the number of a relation that is
        // not open.
        relationNo = 0;
        return Fail(58, table);
    }
    return VlxKeyCompiler::CompileKeyFields10(*relation, columns, key);
}

int32_t TVlxAdlModel::AddLink(const std::u16string& text, bool checkOnly)
{
    // Tested before the text is parsed, so with 254 links present even a checkOnly call fails with
    // -99.
    if (static_cast<int32_t>(links_.size()) >= kMaxLinks)
        return Fail(99, "");
    const std::string linkText = WideToAnsi(text);
    auto link = std::make_unique<TLink>();
    int32_t relation1 = 0;
    int32_t relation2 = 0;
    // Side 2 is compiled only when side 1 succeeded, so the caller gets the code of the first side
    // that failed.
    int32_t result = CompileLinkSide(1, linkText, link->Key1, relation1);
    if (result >= 0)
        result = CompileLinkSide(2, linkText, link->Key2, relation2);
    if (result < 0)
        return result;
    link->Relation1 = static_cast<int16_t>(relation1);
    link->Relation2 = static_cast<int16_t>(relation2);
    // Walks both keys in step; column 0 marks the end of a key. With columns 3 on side 1 and 1, 4
    // on side 2, field 1 is compared by type, then field 2 has 0 against 4 and the link fails with
    // -146. Both sides ending at the same field is the normal way out.
    for (int32_t n = 1; n <= VlxIndexFile::ShortDescriptionEntries; ++n) {
        const uint16_t column1 = VlxIndexFile::KeyFieldColumn(link->Key1.data(), n);
        const uint16_t column2 = VlxIndexFile::KeyFieldColumn(link->Key2.data(), n);
        if (column1 == 0 && column2 == 0)
            break;
        if (column1 == 0 || column2 == 0
            || !JoinableTypes(VlxIndexFile::KeyFieldType(link->Key1.data(), n),
                              VlxIndexFile::KeyFieldType(link->Key2.data(), n)))
            return Fail(146, linkText);
    }
    // Everything above works on a local link, so a check reports the same errors as a real call
    // without touching the list or the tree.
    if (checkOnly)
        return 0;
    // The new link's number is the list size after this line, because numbers start at 1. Rebuild
    // must come after it so that the link can take part in the tree.
    links_.push_back(std::move(link));
    Rebuild();
    return 0;
}

int32_t TVlxAdlModel::AddUserLink(const std::u16string& text)
{
    const size_t before = links_.size();
    const int32_t result = AddLink(text, false);
    // User links are kept as a count and not marked one by one, so RemoveUserLinks relies on them
    // standing at the end of the list.
    if (result >= 0 && links_.size() > before)
        ++userLinkCount_;
    return result;
}

void TVlxAdlModel::RemoveUserLinks()
{
    // Takes links off the end, which keeps the numbers of the remaining links unchanged. Tree
    // entries made from a removed link still hold its number until the next Rebuild.
    while (keptUserLinks_ < userLinkCount_ && !links_.empty()) {
        links_.pop_back();
        --userLinkCount_;
    }
}

void TVlxAdlModel::RemoveLinksOf(int32_t relationNo)
{
    links_.erase(std::remove_if(links_.begin(), links_.end(),
                                [&](const std::unique_ptr<TLink>& link) {
                                    return link->Relation1 == relationNo || link->Relation2 == relationNo;
                                }),
                 links_.end());
    // Keeps the count from exceeding the links left: with 5 links, 2 of them user links, and 4
    // erased, it becomes 1.
    userLinkCount_ = std::min<int32_t>(userLinkCount_, static_cast<int32_t>(links_.size()));
    // Erasing moves later links to lower numbers, so the numbers stored in the tree would name the
    // wrong links without this.
    Rebuild();
}

void TVlxAdlModel::PurgeClosedLinks()
{
    // Runs from the last link to the first, so an erase shifts only links already visited. The
    // test comes before the decrement, which lets the unsigned index stop cleanly: 3 links give 2,
    // 1, 0.
    for (size_t i = links_.size(); i-- > 0;) {
        const TLink& link = *links_[i];
        if (OpenRelation(link.Relation1) != nullptr && OpenRelation(link.Relation2) != nullptr)
            continue;
        // The reference taken above dies with this erase, so nothing after it in the loop may use
        // it.
        links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
        if (userLinkCount_ > 0)
            --userLinkCount_;
    }
}

const TVlxAdlModel::TLink* TVlxAdlModel::GetLink(int32_t number) const
{
    // Link n is stored at position n - 1. Number 0, which an entry outside the tree carries, gives
    // nullptr.
    return number >= 1 && number <= GetLinkCount() ? links_[static_cast<size_t>(number - 1)].get() : nullptr;
}

bool TVlxAdlModel::HasLink(int32_t relationA, int32_t relationB) const
{
    // Looks at the list and not at the tree, so a link that Rebuild could not use still counts.
    return std::any_of(links_.begin(), links_.end(), [&](const std::unique_ptr<TLink>& link) {
        return (link->Relation1 == relationA && link->Relation2 == relationB)
            || (link->Relation1 == relationB && link->Relation2 == relationA);
    });
}

void TVlxAdlModel::Clear()
{
    links_.clear();
    userLinkCount_ = 0;
    keptUserLinks_ = 0;
    root_ = 0;
    masters_.clear();
    RelSetClear(OuterSet);
    RelSetClear(attached_);
}

// ---------------------------------------------------------------- the tree

int32_t TVlxAdlModel::SetRoot(int32_t relationNo)
{
    // The number is stored unchecked; Rebuild decides whether the relation can serve as root.
    root_ = relationNo;
    return Rebuild();
}

void TVlxAdlModel::Attach(int32_t relationNo, int32_t masterNo, uint8_t kind, uint16_t linkOrColumn)
{
    // The table is sized by the highest relation number at the last Rebuild, so a number beyond it
    // is ignored instead of written out of bounds.
    if (relationNo < 1 || static_cast<size_t>(relationNo) >= masters_.size())
        return;
    masters_[static_cast<size_t>(relationNo)] = {static_cast<uint16_t>(masterNo), kind, linkOrColumn};
    // Callers test the pending set before attaching, so leaving it here is what keeps later steps
    // from giving the relation another master. Entering the attached set lets further relations
    // hang below it.
    RelSetExclude(pending_, relationNo);
    RelSetInclude(attached_, relationNo);
}

int32_t TVlxAdlModel::Rebuild()
{
    RelSetClear(attached_);
    const int32_t highest
        = host_ != nullptr ? std::min(host_->GetHighestRelationNumber(), kMaxRelationNo) : 0;
    // One entry more than the highest number lets a relation number serve directly as index:
    // highest 5 gives 6 entries, with entry 0 unused. The reset also wipes each master from the
    // previous build.
    masters_.assign(static_cast<size_t>(std::max(highest, 0)) + 1, TMaster {});
    RelSetClear(pending_);
    RelSetClear(virtuals_);
    for (int32_t n = 1; n <= highest; ++n) {
        if (n == root_ || OpenRelation(n) == nullptr)
            continue;
        // Virtual relations are held back, so the first round of links and the columns followed
        // from the root place the other relations before them.
        RelSetInclude(IsVirtual(n) ? virtuals_ : pending_, n);
    }
    RelSetInclude(attached_, root_);
    // A build uses links up, so each must be made available again.
    for (auto& link : links_)
        link->Pending = true;

    // Explicit links go before the column steps and so win when both could place the same
    // relation.
    AttachByLinks();
    const bool rootUsable = root_ > 0 && OpenRelation(root_) != nullptr && !IsVirtual(root_);
    if (rootUsable && !RelSetIsEmpty(pending_)) {
        // The order matters because the first step to reach a relation keeps it: a relation table
        // follows its Link columns first, other roots their Relation columns.
        if (IsRelationTable(root_)) {
            AttachViaLinkColumns(root_);
            AttachViaRelationColumns(root_);
        } else {
            AttachViaRelationColumns(root_);
            AttachViaLinkColumns(root_);
        }
    }
    if (rootUsable) {
        // From here virtual relations may be placed too. Links naming them were skipped earlier
        // without being used up, so the next round of links still finds them available.
        RelSetAdd(pending_, virtuals_);
        RelSetClear(virtuals_);
        AttachByLinks();
        // Mode 0 accepts only relations whose Link column names the root, so these hang directly
        // below it before mode 1 allows any attached master. Each loop ends when a pass places
        // nothing.
        while (!RelSetIsEmpty(pending_) && AttachByBackLinks(0)) {
        }
        while (!RelSetIsEmpty(pending_) && AttachByBackLinks(1)) {
        }
        // Relations placed by the back links may be the masters that remaining links were waiting
        // for.
        AttachByLinks();
    }

    // The masters of optional relations are optional too.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t r = 1; r <= kMaxRelationNo; ++r) {
            const int32_t master = RelSetContains(OuterSet, r) ? GetMaster(r) : 0;
            if (master != 0 && !RelSetContains(OuterSet, master)) {
                RelSetInclude(OuterSet, master);
                changed = true;
            }
        }
    }
    return 0;
}

bool TVlxAdlModel::TryAttachByLink(int32_t number, bool side1BelowSide2)
{
    TLink& link = *links_[static_cast<size_t>(number - 1)];
    const int32_t detail = side1BelowSide2 ? link.Relation1 : link.Relation2;
    const int32_t master = side1BelowSide2 ? link.Relation2 : link.Relation1;
    // The link stays available here, so a later pass can try it again once its master has been
    // attached.
    if (!IsPending(detail) || !RelSetContains(attached_, master))
        return false;
    TVlxRelation* relation = OpenRelation(detail);
    const TVlxHeaderKeyDescription& key = side1BelowSide2 ? link.Key1 : link.Key2;
    // The join looks the master's values up in the detail, so without a matching index on the
    // detail's side the relation is not attached.
    if (relation != nullptr && relation->FindIndexForKey(key, false, true) >= 0)
        Attach(detail, master, mkLink, static_cast<uint16_t>(number));
    // The link is used up even when no index was found, and the result is still true. Each success
    // therefore consumes a link, which keeps the passes finite.
    link.Pending = false;
    return true;
}

bool TVlxAdlModel::AttachByLinks()
{
    bool any = false;
    // A pass can open the way for links further from the root, so there may be as many passes as
    // relation numbers, and at least one.
    const int32_t passes = std::max(host_ != nullptr ? host_->GetHighestRelationNumber() : 0, 1);
    for (int32_t pass = 0; pass < passes && !RelSetIsEmpty(pending_); ++pass) {
        bool progress = false;
        // Highest number first: when two links could place the same relation in a pass, the one
        // added later wins.
        for (int32_t number = GetLinkCount(); number >= 1; --number) {
            const TLink& link = *links_[static_cast<size_t>(number - 1)];
            if (!link.Pending || RelSetContains(virtuals_, link.Relation1)
                || RelSetContains(virtuals_, link.Relation2))
                continue;
            // At most one direction fits, as the detail must be pending and the master attached.
            if (TryAttachByLink(number, true) || TryAttachByLink(number, false))
                progress = true;
        }
        if (!progress)
            break;
        any = true;
    }
    return any;
}

void TVlxAdlModel::AttachViaLinkColumns(int32_t relationNo)
{
    TVlxRelation* relation = OpenRelation(relationNo);
    if (relation == nullptr || !HasLinks(relationNo) || RelSetIsEmpty(pending_))
        return;
    std::vector<int32_t> reached;
    for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
        const TVlxAdlColumnDef* link = LinkColumn(*relation, column, ftLink);
        if (link == nullptr || !IsPending(link->FirstRelationNo))
            continue;
        Attach(link->FirstRelationNo, relationNo, mkMasterColumn, static_cast<uint16_t>(column));
        reached.push_back(link->FirstRelationNo);
    }
    // All relations named by this relation's columns are attached before any is followed further,
    // so they hang directly here and not deeper down. The last one found is followed first, which
    // decides who claims relations that several could reach.
    for (auto at = reached.rbegin(); at != reached.rend(); ++at) {
        AttachViaRelationColumns(*at);
        AttachViaLinkColumns(*at);
    }
}

void TVlxAdlModel::AttachViaRelationColumns(int32_t relationNo)
{
    TVlxRelation* relation = OpenRelation(relationNo);
    if (relation == nullptr || !HasLinks(relationNo) || RelSetIsEmpty(pending_))
        return;
    std::vector<int32_t> reached;
    for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
        const TVlxAdlColumnDef* related = LinkColumn(*relation, column, ftRelation);
        if (related == nullptr)
            continue;
        const int32_t pairs = related->FirstRelationNo;
        const int32_t partner = related->SecondRelationNo;
        // Both must still be free; if either the relation table or the partner already has a
        // place, the column adds nothing.
        if (pairs == 0 || partner == 0 || !IsPending(pairs) || !IsPending(partner))
            continue;
        // The relation table's "O-" column names the owner, its "R-" column
        // the partner.
        Attach(pairs, relationNo, mkOwnColumn, 1);
        // The partner hangs below the relation table, not below the owner. For owner 2, relation
        // table 7 and partner 4, the master of 7 is 2 and the master of 4 is 7.
        Attach(partner, pairs, mkMasterColumn, 2);
        // Only the partner is followed further; the relation table's own columns are not searched
        // from here.
        reached.push_back(partner);
    }
    for (auto at = reached.rbegin(); at != reached.rend(); ++at) {
        AttachViaRelationColumns(*at);
        AttachViaLinkColumns(*at);
    }
}

bool TVlxAdlModel::AttachByBackLinks(int32_t mode)
{
    bool progress = false;
    for (int32_t detail = 1; detail <= kMaxRelationNo; ++detail) {
        if (!IsPending(detail) || IsVirtual(detail) || !HasLinks(detail))
            continue;
        // Needs no null test, because HasLinks has already answered false for a relation that is
        // not open.
        TVlxRelation* relation = OpenRelation(detail);
        for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
            const TVlxAdlColumnDef* link = LinkColumn(*relation, column, ftLink);
            if (link == nullptr || relation->TestColumnFlag(column, kNoBackLink))
                continue;
            const int32_t linked = link->FirstRelationNo;
            const bool reachable
                = (mode == 1 && RelSetContains(attached_, linked)) || (linked == root_ && linked > 0);
            // The join will search the detail through this column's index, so a column without an
            // index slot cannot carry it.
            if (!reachable || GetMaster(detail) != 0 || link->IndexSlot >= kNoIndexSlot)
                continue;
            Attach(detail, linked, mkOwnColumn, static_cast<uint16_t>(column));
            // The newly placed relation may lead to others, which are attached at once and then
            // skipped by the pending test when the scan gets to them.
            AttachViaRelationColumns(detail);
            AttachViaLinkColumns(detail);
            progress = true;
            break;
        }
    }
    return progress;
}

TVlxAdlModel::TMaster TVlxAdlModel::GetMasterEntry(int32_t relationNo) const
{
    // Numbers outside the table give an empty entry, the same as for the root and for relations
    // that were not reached. The entry is a copy, so a later Rebuild does not change it.
    if (relationNo < 1 || static_cast<size_t>(relationNo) >= masters_.size())
        return TMaster {};
    return masters_[static_cast<size_t>(relationNo)];
}

int32_t TVlxAdlModel::GetMaster(int32_t relationNo) const
{
    return GetMasterEntry(relationNo).Master;
}

// ---------------------------------------------------------------- the joins

int32_t TVlxAdlModel::GetDetailIndexSlot(int32_t relationNo)
{
    const TMaster entry = GetMasterEntry(relationNo);
    TVlxRelation* relation = OpenRelation(relationNo);
    if (relation == nullptr)
        return -1;
    switch (entry.Kind) {
    case mkLink: {
        const TLink* link = GetLink(entry.LinkOrColumn);
        if (link == nullptr)
            return -1;
        // The link may name this relation on either side; the key of its own side is the one to
        // search by.
        return relation->FindIndexForKey(link->Relation1 == relationNo ? link->Key1 : link->Key2, false,
                                         true);
    }
    case mkOwnColumn: {
        const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(relation->GetColumnDef(entry.LinkOrColumn));
        if (link == nullptr)
            return -1;
        if (link->IndexSlot < kNoIndexSlot)
            return link->IndexSlot;
        // A relation table's column without an index of its own: an index
        // that starts with it, made when there is none.
        TVlxHeaderKeyDescription key {};
        // Builds a one-field key from the column's number, size and type, as an index search needs
        // a key description and not a column number.
        VlxIndexFile::SetKeyField(key.data(), 1, entry.LinkOrColumn,
                                  static_cast<uint16_t>(relation->GetColumnSize(entry.LinkOrColumn)),
                                  static_cast<uint8_t>(relation->GetColumnType(entry.LinkOrColumn)));
        return relation->FindIndexForKey(key, false, true);
    }
    case mkMasterColumn:
        // The record-id index.
        return std::max<int32_t>(relation->GetRecordNoIndexSlot(), 0);
    default:
        return -1;
    }
}

void TVlxAdlModel::GetDetailSideKey(int32_t relationNo, TVlxHeaderKeyDescription& key)
{
    key.fill(0);
    const TMaster entry = GetMasterEntry(relationNo);
    TVlxRelation* relation = OpenRelation(relationNo);
    if (relation == nullptr)
        return;
    switch (entry.Kind) {
    case mkLink:
        if (const TLink* link = GetLink(entry.LinkOrColumn))
            key = link->Relation1 == relationNo ? link->Key1 : link->Key2;
        break;
    case mkOwnColumn:
        // Takes the fields of the index the join uses, which may hold more than the linking
        // column. The key stays zero if that index cannot be opened.
        IndexKeyOf(relationNo, GetDetailIndexSlot(relationNo), key);
        break;
    case mkMasterColumn:
        IndexKeyOf(relationNo, relation->GetRecordNoIndexSlot(), key);
        break;
    default:
        break;
    }
}

void TVlxAdlModel::GetMasterSideKey(int32_t relationNo, TVlxHeaderKeyDescription& key)
{
    key.fill(0);
    const TMaster entry = GetMasterEntry(relationNo);
    TVlxRelation* master = OpenRelation(entry.Master);
    if (master == nullptr)
        return;
    switch (entry.Kind) {
    case mkLink:
        // The mirror of GetDetailSideKey: if this relation is side 1, the master's fields are in
        // Key2.
        if (const TLink* link = GetLink(entry.LinkOrColumn))
            key = link->Relation1 == relationNo ? link->Key2 : link->Key1;
        break;
    case mkOwnColumn:
        // The detail's column refers to a record of the master, so the master's side is the key of
        // its record-id index.
        IndexKeyOf(entry.Master, master->GetRecordNoIndexSlot(), key);
        break;
    case mkMasterColumn:
        // The value comes from the master's own Link column, so its side is that single field,
        // described by the master's size and type.
        VlxIndexFile::SetKeyField(key.data(), 1, entry.LinkOrColumn,
                                  static_cast<uint16_t>(master->GetColumnSize(entry.LinkOrColumn)),
                                  static_cast<uint8_t>(master->GetColumnType(entry.LinkOrColumn)));
        break;
    default:
        break;
    }
}

int32_t TVlxAdlModel::GetDetailSideText(int32_t relationNo, int32_t masterNo, std::string& text)
{
    text.clear();
    if (masterNo == 0 || GetMaster(relationNo) != masterNo)
        return 0;
    TVlxRelation* relation = OpenRelation(relationNo);
    const int32_t slot = GetDetailIndexSlot(relationNo);
    if (relation == nullptr || slot < 0 || !relation->EnsureIndexOpen(slot))
        return -95;
    TVlxHeaderKeyDescription key {};
    GetDetailSideKey(relationNo, key);
    // The key is held in the 10-field form and must be expanded to the full description that
    // FormatKeyDesc is given.
    TVlxKeyDescription full {};
    ExpandKeyFields10(key, full);
    text = relation->FormatKeyDesc(full.data(), false, 0, false);
    return 1;
}

int32_t TVlxAdlModel::GetMasterSideText(int32_t relationNo, int32_t masterNo, std::string& text)
{
    text.clear();
    if (masterNo == 0 || GetMaster(relationNo) != masterNo)
        return 0;
    TVlxRelation* relation = OpenRelation(relationNo);
    TVlxRelation* master = OpenRelation(masterNo);
    const int32_t slot = GetDetailIndexSlot(relationNo);
    // The detail's index is required here too, although the text describes the master, so both
    // text methods fail alike for a join that cannot be searched.
    if (relation == nullptr || master == nullptr || slot < 0 || !relation->EnsureIndexOpen(slot))
        return -95;
    TVlxHeaderKeyDescription key {};
    GetMasterSideKey(relationNo, key);
    TVlxKeyDescription full {};
    ExpandKeyFields10(key, full);
    // Formatted by the master, since the column numbers in this key are the master's.
    text = master->FormatKeyDesc(full.data(), false, 0, false);
    return 1;
}

void TVlxAdlModel::AddLinkedRelations(const TVlxRelationSet& in, TVlxRelationSet& out) const
{
    TVlxRelationSet result {};
    for (int32_t i = 1; i <= kMaxRelationNo; ++i) {
        if (!RelSetContains(in, i))
            continue;
        // A chain is never longer than there are relations.
        int32_t current = i;
        for (int32_t steps = 0; steps < kMaxRelationNo && GetMaster(current) != 0; ++steps) {
            // Adds the relation before stepping up, so the top of the chain is left out unless it
            // was in the input. With 5 below 3 below 1, an input of 5 gives 5 and 3.
            RelSetInclude(result, current);
            current = GetMaster(current);
        }
    }
    RelSetAdd(result, in);
    // Assigned only at the end, so the same set may be passed as input and output.
    out = result;
}
