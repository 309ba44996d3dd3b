// The local session's relations: opening tables, registering relations under
// their numbers, finding them by name, closing them (those still in use
// after the ones that use them), and resolving the links between them.
#include "VlxLocalSession.h"

#include "SysText.h"
#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxRelationList.h"
#include "VlxRelationSetWalk.h"
#include "VlxServices.h"
#include "VlxTable.h"
#include "VlxTableCreationMark.h"
#include "VlxVirtualRelation.h"
#include "WinPaths.h"

namespace {

// The length is tested first, so "sys" is no system name while "sys_" on its own already is one.
bool IsSystemTableName(const std::string& name)
{
    return name.size() >= 4 && CollateCompareShortStr(name.substr(0, 4), "sys_") == 0;
}

// Whether the open table `child` has a foreign key whose parent it settled
// as relation `parentNo`. Its checks and rules go on using that number, so
// the parent must stay while the child is open: a table opened later under
// the same number would be taken for it.
bool ChecksAgainst(TVlxRelation& child, int32_t parentNo)
{
    // A relation that is no table, or a table that is closed, keeps no parent open. A foreign key
    // that was not settled may have no link and is passed over.
    auto* table = dynamic_cast<TVlxTable*>(&child);
    if (table == nullptr || !table->IsOpen())
        return false;
    for (int32_t index = 0; index < table->GetForeignKeyCount(); ++index)
        if (const TVlxForeignKeyLink* link = table->GetForeignKeyLink(index);
            link != nullptr && link->ParentRelationNo == parentNo)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- lookup

TVlxRelation* TVlxLocalSession::GetRelation(int32_t relationNo)
{
    // Numbers run from 1 to kMaxRelationNo. Zero ("not found") and negative failure codes give
    // null here, so a caller may pass on the result of a lookup or an open and test only the
    // pointer.
    if (relationNo <= 0 || relationNo > kMaxRelationNo)
        return nullptr;
    return relations_[static_cast<size_t>(relationNo)].get();
}

// The session owns the accessor. It is null until BindDefaultAccessor has run for the number, and
// UnregisterRelation destroys it, so the pointer must not be kept past a close.
TVlxAccessor* TVlxLocalSession::GetAccessor(int32_t relationNo)
{
    if (relationNo <= 0 || relationNo > kMaxRelationNo)
        return nullptr;
    return accessors_[static_cast<size_t>(relationNo)].get();
}

// Null means either a free number or a relation of another kind.
TVlxTable* TVlxLocalSession::GetTable(int32_t relationNo)
{
    return dynamic_cast<TVlxTable*>(GetRelation(relationNo));
}

// Tells only that the number is taken. OpenTable registers a table before it opens it, so in
// between this is true while IsRelationActive is still false.
bool TVlxLocalSession::IsRelationOpen(int32_t relationNo)
{
    return GetRelation(relationNo) != nullptr;
}

bool TVlxLocalSession::IsRelationActive(int32_t relationNo)
{
    TVlxRelation* relation = GetRelation(relationNo);
    return relation != nullptr && relation->IsOpen();
}

// Gives the lowest free number, or 0 when all are taken. A number is free again as soon as its
// relation is unregistered, so a kept number may later stand for another relation.
int32_t TVlxLocalSession::FirstFreeRelationNo()
{
    for (int32_t n = 1; n <= kMaxRelationNo; ++n)
        if (!relations_[static_cast<size_t>(n)])
            return n;
    return 0;
}

// With all numbers taken it closes the relations that nothing uses, system tables excepted, and
// looks once more; pointers to such relations do not survive the call. The number found is not
// reserved: it counts as taken only after RegisterRelation.
int32_t TVlxLocalSession::TakeFreeRelationNo()
{
    int32_t relationNo = FirstFreeRelationNo();
    if (relationNo == 0) {
        CloseUnusedRelations(false);
        relationNo = FirstFreeRelationNo();
    }
    return relationNo == 0 ? Fail(94, std::string()) : relationNo;
}

// Numbers below the result may be free: with 1 and 3 in use it is 3.
int32_t TVlxLocalSession::GetHighestRelationNo()
{
    for (int32_t n = kMaxRelationNo; n >= 1; --n)
        if (relations_[static_cast<size_t>(n)])
            return n;
    return 0;
}

// The session number goes into the handle too, so unlike the bare relation number it also tells
// which session is meant.
int32_t TVlxLocalSession::GetRelationHandle(int32_t relationNo) const
{
    return TRelationList::MakeHandle(GetSessionNo(), relationNo);
}

int32_t TVlxLocalSession::FindRelation(const std::string& name)
{
    // Only the numbers in use are looked at (the open set holds exactly
    // those): a compile asks this for every word of its text, and most of
    // the numbers are free.
    auto find = [this](const std::string& wanted) -> int32_t {
        // The directory plays no part in comparing names; it is looked at separately below, and
        // only when the wanted name has one.
        const std::string tableName = TVlxRelation::TableNameFromFileName(wanted);
        int32_t found = 0;
        VlxServices::RelSetFindIf(openSet_, [&](int32_t n) {
            TVlxRelation* relation = n >= 1 && n <= kMaxRelationNo ? relations_[static_cast<size_t>(n)].get()
                                                                    : nullptr;
            if (relation == nullptr || CollateCompareShortStr(relation->GetRelationName(), tableName) != 0)
                return false;
            // The first of that name decides; with a directory the table
            // must lie there too.
            if (ExtractFilePath(wanted).empty()) {
                found = n;
                return true;
            }
            // The wanted name is expanded first, so a relative directory is compared in its full
            // form. A relation that is no table cannot match a name with a directory.
            auto* table = dynamic_cast<TVlxTable*>(relation);
            const std::string expanded = ExpandTableFileName(Utf8ToWide(wanted));
            if (table != nullptr
                && CollateCompareStr(ExtractFilePath(table->GetTableFileName()), ExtractFilePath(expanded)) == 0)
                found = n;
            // True ends the walk even when the directory differs; found is then still 0 and the
            // lookup fails.
            return true;
        });
        return found;
    };
    // The name is tried as it stands first. Only a name without an extension that found nothing is
    // tried again with the relation table extension, so an ordinary match wins over a relation
    // table.
    int32_t found = find(name);
    if (found == 0 && ExtractFileExt(name).empty())
        found = find(name + VlxRelation::kRelationTableExt);
    return found;
}

// Puts the relation table into the directory of its owner. As the result carries that directory,
// FindRelation does not accept a table of the same name from elsewhere.
std::string TVlxLocalSession::RelationTableFileOf(TVlxTable& table, const std::string& columnName)
{
    return ExtractFilePath(table.GetTableFileName()) + table.RelationTableFileName(columnName);
}

// ---------------------------------------------------------------- registering

void TVlxLocalSession::RegisterRelation(int32_t relationNo, std::unique_ptr<TVlxRelation> relation)
{
    // The session takes over the relation. The array and openSet_ must change together, because
    // FindRelation walks only the set; RelationsChanged makes MayHaveChildRules gather its parents
    // anew.
    TCriticalSectionGuard guard(sessionLock_);
    relation->SetRelationNo(static_cast<uint16_t>(relationNo));
    // Taken before the move, which leaves the unique_ptr empty.
    TVlxRelation* raw = relation.get();
    relations_[static_cast<size_t>(relationNo)] = std::move(relation);
    VlxServices::RelSetInclude(openSet_, relationNo);
    RelationsChanged();
    VlxRelationList::GetRelationList().SetRelation(GetRelationHandle(relationNo), raw);
}

// Takes down what points at the relation before the relation itself: the entry in the relation
// list, the context's binding, then the accessor. Every pointer to the relation or its accessor is
// dead afterwards. An unused or invalid number does no harm.
void TVlxLocalSession::UnregisterRelation(int32_t relationNo)
{
    if (relationNo <= 0 || relationNo > kMaxRelationNo)
        return;
    TCriticalSectionGuard guard(sessionLock_);
    VlxRelationList::GetRelationList().Clear(GetRelationHandle(relationNo));
    context_.Unbind(relationNo);
    accessors_[static_cast<size_t>(relationNo)].reset();
    VlxServices::RelSetExclude(openSet_, relationNo);
    relations_[static_cast<size_t>(relationNo)].reset();
    RelationsChanged();
    // The link state is cleared with the relation, or the next one to get this number would start
    // with the links of its predecessor.
    hasLinks_[static_cast<size_t>(relationNo)] = false;
    VlxServices::RelSetClear(linkedSets_[static_cast<size_t>(relationNo)]);
    linkModel_.RemoveLinksOf(relationNo);
}

// Taking the number and registering under it happen in one hold of the lock, so two threads
// calling this cannot get the same number. RegisterRelation and BindDefaultAccessor enter the lock
// again, so it must stay re-entrant. When no number is free the table is destroyed with the
// parameter.
int32_t TVlxLocalSession::RegisterNewTable(std::unique_ptr<TVlxTable> table)
{
    TCriticalSectionGuard guard(sessionLock_);
    const int32_t relationNo = TakeFreeRelationNo();
    if (relationNo < 0)
        return relationNo;
    RegisterRelation(relationNo, std::move(table));
    ResolveLinks(1);
    BindDefaultAccessor(relationNo);
    return relationNo;
}

// Makes the relation's accessor, binds it in the context and replaces an earlier one.
void TVlxLocalSession::BindDefaultAccessor(int32_t relationNo)
{
    TVlxRelation* relation = GetRelation(relationNo);
    if (relation == nullptr)
        return;
    auto accessor = std::make_unique<TVlxAccessor>(relation, kDefaultAccessorName);
    TVlxAccessor* raw = accessor.get();
    {
        TCriticalSectionGuard guard(sessionLock_);
        // Bound before the assignment below destroys an earlier accessor, so the context is not
        // left pointing at a dead one.
        context_.Bind(relationNo, raw);
        accessors_[static_cast<size_t>(relationNo)] = std::move(accessor);
    }
    // A relation that is not open yet gets its accessor without being positioned.
    if (relation->IsOpen())
        raw->First();
}

// ---------------------------------------------------------------- opening

int32_t TVlxLocalSession::OpenTable(const std::u16string& name, const std::u16string& password, bool internal,
                                    bool tolerant, bool withRelationTables, int16_t mode)
{
    // Gives the new relation number or a negative failure code. The table is registered first and
    // opened afterwards, so each failure after the registration has to take it out again.
    if (!IsConnected())
        return Fail(37, WideToUtf8(name));
    const TVlxRelationSet before = GetOpenRelationSet();

    const int32_t relationNo = TakeFreeRelationNo();
    if (relationNo < 0)
        return relationNo;

    // Names are unique in a session, whatever their directories.
    const std::string fileName = ExpandTableFileName(name);
    // Directory and extension are dropped for the test: with "orders" open from one directory,
    // opening "orders" from another fails with 35 rather than giving a second table of that name.
    const std::string base = ChangeFileExt(ExtractFileName(fileName), "");
    if (FindRelation(base) > 0)
        return Fail(35, base);
    // A table whose making stopped half way is taken away first.
    TVlxCreationMark::Settle(services_->FileSystemForPath(ExtractFilePath(fileName)), fileName);

    auto owned = std::make_unique<TVlxTable>(services_.get(), this);
    TVlxTable* table = owned.get();
    // Installed before the registration, so the table cannot be reached by name or number without
    // its integrity handlers.
    InstallIntegrityHandlers(*table);
    RegisterRelation(relationNo, std::move(owned));

    // An internal open keeps the mode it was given; for the others the session's settings override
    // it. ReadOnly has to strip the rights first, because the test for reading without a lock file
    // looks at the rights that are left.
    if (!internal) {
        if (ReadOnly)
            mode = static_cast<int16_t>(mode & ~kAllRights);
        if (Exclusive)
            mode = static_cast<int16_t>(mode | TVlxTable::kModeExclusive);
        if (ReadWithoutLockFile && (mode & kAllRights) == 0)
            mode = static_cast<int16_t>(mode | TVlxTable::kModeNoLockFile);
        else
            mode = static_cast<int16_t>(mode & ~TVlxTable::kModeNoLockFile);
    }
    // OpenRelation is told only whether to be tolerant, so mode, file name, kind and password must
    // all be set before it.
    table->SetOpenMode(mode);
    table->SetTableFileName(fileName);
    table->SetRelationTable(CollateCompareShortStr(ExtractFileExt(fileName), VlxRelation::kRelationTableExt)
                            == 0);
    table->SetPassword(!password.empty() ? password : GetDefaultPassword());

    // The retry below happens once, and only if rights were asked for; without them -115 is
    // returned as it is.
    int32_t result = table->OpenRelation(tolerant ? 1 : 0);
    if (result == -115 && (mode & kAllRights) != 0) {
        // A file that cannot be written opens for reading.
        mode = static_cast<int16_t>(mode & ~kAllRights);
        table->SetOpenMode(mode);
        result = table->OpenRelation(tolerant ? 1 : 0);
    }
    if (result < 0) {
        // This destroys the table, so the pointer must not be used after it.
        UnregisterRelation(relationNo);
        return result;
    }

    // The names of the relation tables come from the columns, which are there only after the open.
    // A tolerant open keeps the table even if one of them fails.
    if (withRelationTables) {
        const int32_t opened = OpenRelationTables(relationNo);
        if (opened < 0 && !tolerant) {
            CloseRelations(VlxServices::RelSetComplement(before));
            return opened;
        }
    }
    // Bound only now, so that the accessor can go to the first record of an open table.
    BindDefaultAccessor(relationNo);
    // Starts at 1 and not at the new number, because relations opened earlier may link to this
    // table by name.
    ResolveLinks(1);
    PrepareChecks(*table);
    return relationNo;
}

int32_t TVlxLocalSession::OpenTableAsking(const std::u16string& name, const std::u16string& password,
                                          bool writeRequired, bool withRelationTables, int16_t mode)
{
    // A table already open is returned as it is; the password and mode asked for here have no
    // effect on it.
    const int32_t open = FindRelation(WideToUtf8(name));
    if (open > 0)
        return open;
    if (SecureFlush)
        mode = static_cast<int16_t>(mode | TVlxTable::kModeWriteThrough);
    int32_t result = OpenTable(name, password, false, false, withRelationTables, mode);
    // On -37 a caller that does not insist on writing gets a second try without any rights, and
    // the password loop below goes on with that reduced mode.
    if (result == -37 && !writeRequired) {
        mode = static_cast<int16_t>(mode & ~kAllRights);
        result = OpenTable(name, password, false, false, withRelationTables, mode);
    }
    // Asks again after each -38, until the open gives another result or the callback returns
    // nonzero; -38 is then the result. An empty answer makes OpenTable use the default password.
    while (result == -38 && services_->PasswordCallback) {
        // Room for 256 UTF-16 units. Bytes 510 and 511 are the last unit, set to zero so that the
        // text ends after 255 units at the latest unless the callback overwrites them.
        std::vector<uint8_t> buffer(512, 'X');
        buffer[510] = 0;
        buffer[511] = 0;
        const std::string tableName = WideToAnsi(name);
        if (services_->PasswordCallback(GetSessionNo(), tableName.c_str(), buffer.data()) != 0)
            break;
        std::u16string given;
        for (size_t i = 0; i + 1 < buffer.size() && given.size() < 256; i += 2) {
            // The low byte comes first: 0x41 0x00 gives 0x0041, the letter A.
            const auto c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
            if (c == 0)
                break;
            given += c;
        }
        result = OpenTable(name, given, false, false, withRelationTables, mode);
    }
    return result;
}

int32_t TVlxLocalSession::OpenUserTable(const std::u16string& name, bool tolerant, int16_t mode,
                                        const std::u16string& password)
{
    // Relation tables are always opened along, and only a successful open is catalogued; the
    // cataloguing does not change the result.
    const int32_t result = OpenTable(name, password, false, tolerant, true, mode);
    if (result > 0)
        if (TVlxTable* table = GetTable(result))
            CatalogueTable(*table);
    return result;
}

// Opens the tables of one level only, as each is opened without its own relation tables. Those
// already open are passed over. The first failure ends it and leaves the ones opened before it to
// the caller.
int32_t TVlxLocalSession::OpenRelationTables(int32_t relationNo)
{
    TVlxTable* table = GetTable(relationNo);
    if (table == nullptr)
        return 0;
    // The columns of the table may change while tables are opened.
    std::vector<std::string> names;
    for (int32_t column = 1; column <= table->GetColumnCount(); ++column)
        if (table->GetColumnType(column) == ftRelation)
            names.push_back(RelationTableFileOf(*table, table->GetColumnName(column)));
    // Read from the table and not from the caller, so a table that fell back to reading has its
    // relation tables opened for reading too.
    const int16_t mode = table->GetOpenMode();
    for (const std::string& name : names) {
        if (FindRelation(name) > 0)
            continue;
        const int32_t result = OpenTable(Utf8ToWide(name), std::u16string(), false, false, false, mode);
        if (result < 0)
            return result;
    }
    return 0;
}

// Registers a relation that forwards to another one, which it does not own; CanCloseRelation
// refuses to close a wrapped relation of this session while the forwarding one is open.
int32_t TVlxLocalSession::OpenVirtualRelation(const std::string& name, TVlxRelation* relation)
{
    if (relation == nullptr)
        return Fail(88, name);
    // TakeFreeRelationNo is no choice here: making room, it could close the very relation that is
    // to be wrapped if nothing uses it yet.
    const int32_t relationNo = FirstFreeRelationNo();
    if (relationNo == 0)
        return Fail(94, std::string());
    auto forwarding = std::make_unique<TVlxVirtualRelation>(services_.get(), relation, name);
    InstallIntegrityHandlers(*forwarding);
    // Opened before it is registered, so after a failure there is nothing to unregister.
    const int32_t result = forwarding->OpenRelation(0);
    if (result != 0)
        return result;
    RegisterRelation(relationNo, std::move(forwarding));
    BindDefaultAccessor(relationNo);
    ResolveLinks(1);
    return relationNo;
}

// ---------------------------------------------------------------- closing

int32_t TVlxLocalSession::CanCloseRelation(int32_t relationNo)
{
    // Gives 0 or -175 and reports no error itself, so callers can use it as a plain question. A
    // free number may be "closed".
    TVlxRelation* relation = GetRelation(relationNo);
    if (relation == nullptr)
        return 0;
    // One listener does not hold a relation open; a second one does.
    if (relation->GetListenerCount() > 1)
        return -175;
    for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
        TVlxRelation* other = GetRelation(n);
        if (other == nullptr || n == relationNo)
            continue;
        if (auto* forwarding = dynamic_cast<TVlxVirtualRelation*>(other);
            forwarding && forwarding->IsOpen() && forwarding->GetWrapped() == relation)
            return -175;
        // A relation table must outlast the table whose column uses it. Columns of type ftLink do
        // not hold their target: ResolveLinks sets their number to 0 once it is gone.
        for (int32_t column = 1; column <= other->GetColumnCount(); ++column) {
            if (other->GetColumnType(column) != ftRelation)
                continue;
            auto* link = dynamic_cast<TVlxAdlColumnDef*>(other->GetColumnDef(column));
            if (link && link->FirstRelationNo == relationNo)
                return -175;
        }
        if (ChecksAgainst(*other, relationNo))
            return -175;
    }
    return 0;
}

int32_t TVlxLocalSession::CloseRelation(int32_t relationNo, bool withRelationTables, bool unregister)
{
    TVlxRelation* relation = GetRelation(relationNo);
    if (relation == nullptr)
        return 0;
    // Asked before anything is touched, so a refused close leaves the relation as it was.
    const int32_t allowed = CanCloseRelation(relationNo);
    if (allowed < 0) {
        Fail(175, relation->GetRelationName());
        return allowed;
    }
    // The relation tables are known only while the columns are.
    std::vector<int32_t> relationTables;
    for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
        if (relation->GetColumnType(column) != ftRelation)
            continue;
        auto* link = dynamic_cast<TVlxAdlColumnDef*>(relation->GetColumnDef(column));
        if (link && link->FirstRelationNo > 0)
            relationTables.push_back(link->FirstRelationNo);
    }
    // The owner closes first, since its columns are what makes CanCloseRelation refuse its
    // relation tables. Each of these is asked about beforehand, so one that another relation still
    // uses stays open without an error.
    const int32_t closed = relation->Close();
    if (withRelationTables)
        for (int32_t table : relationTables)
            if (GetRelation(table) != nullptr && CanCloseRelation(table) >= 0)
                CloseRelation(table, true, true);
    // Without unregister the closed relation keeps its number and its object; with it the object
    // is gone and the pointer is dead.
    if (unregister)
        UnregisterRelation(relationNo);
    ResolveLinks(1);
    // A failed Close is reported, but the steps after it have been done all the same.
    return closed < 0 ? closed : 0;
}

// One pass in rising order. If parent 2 is held by child 5, 2 is refused, 5 is closed, and 2 stays
// open until a later call.
void TVlxLocalSession::CloseUnusedRelations(bool includeSystemTables)
{
    for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
        TVlxRelation* relation = GetRelation(n);
        if (relation == nullptr)
            continue;
        if (!includeSystemTables && IsSystemTableName(relation->GetRelationName()))
            continue;
        if (CanCloseRelation(n) == 0)
            CloseRelation(n, true, true);
    }
}

void TVlxLocalSession::CloseRelations(const TVlxRelationSet& set)
{
    // Relations refused in one pass are tried again in the next. With child 5 holding parent 2,
    // the first pass closes 5, the second closes 2 and drops 5 from the set, the third drops 2.
    // The limit on passes ends the loop when something outside the set still holds a member.
    TVlxRelationSet pending = set;
    for (int32_t pass = 0; pass < kMaxRelationNo && !VlxServices::RelSetIsEmpty(pending); ++pass) {
        for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
            if (!VlxServices::RelSetContains(pending, n))
                continue;
            if (GetRelation(n) != nullptr)
                CloseRelation(n, false, true);
            else
                VlxServices::RelSetExclude(pending, n);
        }
    }
    linkModel_.PurgeClosedLinks();
}

// ---------------------------------------------------------------- links and checks

void TVlxLocalSession::ResolveLinks(int32_t fromRelationNo)
{
    // A column that names no table links to the relation it stands in; a named table that is not
    // open gives 0.
    auto linkTargetOf = [this](int32_t relationNo, TVlxAdlColumnDef& column) -> int32_t {
        if (column.GetReferencedTable().empty())
            return relationNo;
        return FindRelation(column.GetReferencedTable());
    };
    for (int32_t n = std::max(fromRelationNo, 1); n <= kMaxRelationNo; ++n) {
        TVlxRelation* relation = GetRelation(n);
        if (relation == nullptr)
            continue;
        bool hasLinks = false;
        // Gathered afresh for each relation and stored even when empty, so links to relations
        // closed meanwhile disappear.
        TVlxRelationSet linked {};
        for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
            auto* link = dynamic_cast<TVlxAdlColumnDef*>(relation->GetColumnDef(column));
            if (link == nullptr)
                continue;
            if (link->GetType() == ftRelation) {
                // Reset before the lookup, so a relation table that is not open leaves 0 for the
                // numbers and 255 for no index.
                link->FirstRelationNo = 0;
                link->SecondRelationNo = 0;
                link->IndexSlot = 255;
                auto* table = dynamic_cast<TVlxTable*>(relation);
                const std::string file = table ? RelationTableFileOf(*table, link->GetName())
                                               : relation->RelationTableFileName(link->GetName());
                const int32_t pairs = FindRelation(file);
                if (pairs > 0) {
                    TVlxRelation* pairTable = GetRelation(pairs);
                    link->FirstRelationNo = static_cast<int16_t>(pairs);
                    // The second column of the relation table leads to the far side; its target
                    // also gives the relation column its referenced table below.
                    auto* second = dynamic_cast<TVlxAdlColumnDef*>(pairTable->GetColumnDef(2));
                    link->SecondRelationNo = static_cast<int16_t>(second ? linkTargetOf(pairs, *second) : 0);
                    // Cut to one byte, which turns a slot of -1 into 255, the value for no index.
                    link->IndexSlot = static_cast<uint8_t>(pairTable->GetIndexSlot(1) & 0xFF);
                    if (link->SecondRelationNo > 0)
                        link->SetReferencedTable(GetRelation(link->SecondRelationNo)->GetTableName());
                    hasLinks = true;
                }
            } else if (link->GetType() == ftLink) {
                link->SecondRelationNo = 0;
                // Set even if the target is not open, unlike for a relation column, which counts
                // only once its relation table is found.
                hasLinks = true;
                link->FirstRelationNo = static_cast<int16_t>(linkTargetOf(n, *link));
                // The first index over the column alone or in linked-record order.
                link->IndexSlot = 255;
                for (int32_t slot = relation->GetFirstIndexSlot(); slot <= relation->GetLastIndexSlot();
                     ++slot) {
                    const TVlxIndexFile* index = relation->GetIndex(slot);
                    if (index == nullptr)
                        continue;
                    const uint8_t* description = index->KeyDescription().data();
                    // The top bit is not part of the column number: 0x8003 means column 3.
                    if ((VlxIndexFile::KeyFieldColumn(description, 1) & 0x7FFF) != column)
                        continue;
                    // Column 0 in second place means that the key has no second field.
                    if (VlxIndexFile::KeyFieldColumn(description, 2) == 0
                        || VlxIndexFile::KeyFieldType(description, 2) == 25) {
                        link->IndexSlot = static_cast<uint8_t>(slot);
                        break;
                    }
                }
                VlxServices::RelSetInclude(linked, link->FirstRelationNo);
            }
        }
        hasLinks_[static_cast<size_t>(n)] = hasLinks;
        linkedSets_[static_cast<size_t>(n)] = linked;
    }
}

// Answers from the last ResolveLinks, which therefore has to run after each open or close.
bool TVlxLocalSession::HasLinks(int32_t relationNo) const
{
    return relationNo > 0 && relationNo <= kMaxRelationNo && hasLinks_[static_cast<size_t>(relationNo)];
}

// Holds the targets of ftLink columns only, so a relation may have links and still give an empty
// set. A column linking to its own table puts the relation's own number in.
TVlxRelationSet TVlxLocalSession::GetLinkedRelations(int32_t relationNo) const
{
    if (relationNo <= 0 || relationNo > kMaxRelationNo)
        return TVlxRelationSet {};
    return linkedSets_[static_cast<size_t>(relationNo)];
}

// The conditions are prepared for the relation's number, so it must be registered before. Each
// failure is caught on its own, so one bad condition neither stops the others nor the opening of
// the table.
void TVlxLocalSession::PrepareChecks(TVlxRelation& relation)
{
    for (int32_t i = 0; i < relation.GetCheckCount(); ++i) {
        TVlxCheckDef* check = relation.GetCheck(i);
        if (check == nullptr || check->GetCondition() == nullptr)
            continue;
        try {
            check->GetCondition()->PrepareForRelation(static_cast<int16_t>(relation.GetRelationNo()));
        } catch (const EVlxEngine&) {
            // Reported when the condition is evaluated.
        }
    }
}
