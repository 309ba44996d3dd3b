// Storing and deleting single items and locations, and the lowest id in use.
#include "InventoryStore.h"

#include "ColumnLimits.h"

#include "DateConversion.h"
#include "Item.h"
#include "JXError.h"
#include "Location.h"
#include "StoreConflict.h"
#include "StoredRows.h"
#include "TextConversion.h"
#include "TextTrim.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Members are destroyed in reverse order, so the statement is released before the transaction it
// was made on. Whoever leaves without Commit, by an exception for instance, stores nothing.
struct Work {
    DBC::Transaction transaction;
    DBC::Statement statement;
};

Work StartWork(DBC::Database database)
{
    Work work;
    work.transaction = DBC::TransactionFactory(database);
    work.transaction->Start();
    work.statement = DBC::StatementFactory(database, work.transaction);
    return work;
}

// The engine's answers when another transaction holds or has just changed a
// row that this one locks, updates or deletes.
bool IsConcurrentChange(const DBC::SQLException& error)
{
    constexpr int deadlock = 335544336;
    constexpr int lockConflict = 335544345;
    constexpr int updateConflict = 335544451;
    const int code = error.EngineCode();
    return code == deadlock || code == lockConflict || code == updateConflict;
}

// Runs the work; a row that another user's save holds or changed at the same
// moment refuses the whole work as a conflict (the transaction rolls back).
template <class Body> void Guarded(Body&& body)
{
    // The body creates its Work inside itself, so the transaction handle is already gone when the
    // catch runs. Other database errors, and exceptions of other types such as JXError, reach the
    // caller unchanged.
    try {
        body();
    } catch (const DBC::SQLException& error) {
        if (IsConcurrentChange(error))
            throw StoreConflict(_("Another user changed the same entry at the same moment. Nothing was stored."));
        throw;
    }
}

// The message must hold exactly one %s for the name; a null location puts an empty text there.
wxString LocationText(const wxString& message, const Location* location)
{
    return wxString::Format(message, location ? location->GetName() : wxString());
}

// The location an item or a location goes to must still be stored: its row
// is locked, so that it cannot go before this transaction ends.  The root
// (id 0) has no row and always stays.
void CheckTargetLocation(DBC::Database database, DBC::Transaction transaction, const Location* target)
{
    // A missing target counts as the root, just like id 0.
    const int32_t id = target ? target->GetId() : 0;
    if (id == 0)
        return;
    // The fingerprint read here is not compared: a target that another user merely renamed is
    // still a valid place, only a missing row refuses the save.
    uint64_t stored = 0;
    if (!ReadStoredLocation(database, transaction, id, stored))
        throw StoreConflict(LocationText(_("The location \"%s\" was deleted by another user. Nothing was "
                                           "stored."),
                                         target));
}

// The location is not stored under itself: walks the stored parents of the
// target up to the root, locking each, so that no other move closes a circle
// meanwhile.
void CheckNoCircle(DBC::Database database, DBC::Transaction transaction, const Location* moved, int32_t target)
{
    // Moving location 5 below 9 while the stored parent of 9 is 5 goes from 9 to 5, meets the
    // moved id and throws. A new location has id 0, which the loop never compares because it ends
    // there. The limit on steps ends the walk if the stored rows already form a circle without the
    // moved location, and a parent row that is gone refuses the move too.
    for (int steps = 0; target != 0; ++steps) {
        uint64_t stored = 0;
        int32_t parent = 0;
        if (target == moved->GetId() || steps > 100000
            || !ReadStoredLocation(database, transaction, target, stored, &parent))
            throw StoreConflict(_("Another user moved the locations meanwhile. Nothing was stored."));
        target = parent;
    }
}

// Answers the item's stored location.
int32_t CheckItemUnchanged(StoredItemReader& reader, const Item* item)
{
    // Read fills in both the fingerprint of the rows as they are now and their location. The item
    // carries the fingerprint from its load or its last save, so a difference means that the rows
    // changed in between.
    uint64_t stored = 0;
    int32_t location = 0;
    if (!reader.Read(item->GetId(), stored, &location))
        throw StoreConflict(_("This item was deleted by another user after you opened it."));
    if (stored != item->GetStoredRows())
        throw StoreConflict(_("This item was changed by another user after you opened it."));
    return location;
}

// With storedParent the caller also learns the parent in the stored row, from which SaveLocation
// sees whether the location has been moved.
void CheckLocationUnchanged(DBC::Database database, DBC::Transaction transaction, const Location* location,
                           int32_t* storedParent = nullptr)
{
    uint64_t stored = 0;
    if (!ReadStoredLocation(database, transaction, location->GetId(), stored, storedParent))
        throw StoreConflict(
            LocationText(_("The location \"%s\" was deleted by another user after you opened it."), location));
    if (stored != location->GetStoredRows())
        throw StoreConflict(
            LocationText(_("The location \"%s\" was changed by another user after you opened it."), location));
}

// Expects a prepared statement whose only parameter is the parent's id. The rows are fetched to
// the end before it returns, so Check can use the same statement again for the levels below. The
// ids are sorted because the queries name no order and the caller compares whole vectors.
std::vector<int32_t> StoredIds(DBC::Statement& statement, int32_t parent)
{
    statement->Set(1, parent);
    statement->Execute();
    std::vector<int32_t> ids;
    while (statement->Fetch()) {
        int32_t id = 0;
        statement->Get(1, id);
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Everything below the location is stored as this program knows it: the
// same sublocations and items, none of them changed.  A delete takes all of
// it, so nothing another user added or changed there may go unseen.
class SubtreeCheck {
public:
    SubtreeCheck(DBC::Database database, DBC::Transaction transaction)
        : m_database(database), m_transaction(transaction), m_children(DBC::StatementFactory(database, transaction)),
          m_items(DBC::StatementFactory(database, transaction)), m_reader(database, transaction)
    {
        // Prepared once here and executed again for each location that Check visits.
        m_children->Prepare("select id from location where parent_id = ?");
        m_items->Prepare("select id from item where location_id = ?");
    }

    // Compares the sets of ids first and the contents afterwards, then descends. The location
    // passed in is not compared itself: DeleteLocation does that for the topmost one, and the loop
    // over the children does it for each of the others before going into it.
    void Check(const Location* location)
    {
        std::vector<int32_t> known;
        for (const Location* child : location->GetChildren())
            known.push_back(child->GetId());
        std::sort(known.begin(), known.end());
        // If the model knows the children {4, 7} and another user has added 9, the stored ids are
        // {4, 7, 9} and the delete is refused. A child removed or moved away shows in the same
        // way.
        if (StoredIds(m_children, location->GetId()) != known)
            throw Changed(location);
        known.clear();
        for (const Item* item : location->GetOwnItems())
            known.push_back(item->GetId());
        std::sort(known.begin(), known.end());
        if (StoredIds(m_items, location->GetId()) != known)
            throw Changed(location);
        for (const Item* item : location->GetOwnItems()) {
            uint64_t stored = 0;
            // Equal ids say nothing about the contents, so each item's properties, notes and
            // photos are compared through its fingerprint.
            if (!m_reader.Read(item->GetId(), stored) || stored != item->GetStoredRows())
                throw Changed(location);
        }
        for (const Location* child : location->GetChildren()) {
            uint64_t stored = 0;
            if (!ReadStoredLocation(m_database, m_transaction, child->GetId(), stored)
                || stored != child->GetStoredRows())
                throw Changed(location);
            Check(child);
        }
    }

private:
    // Returns the exception instead of throwing it, so that the throw stays visible in Check. The
    // message names the location whose content differs, which may lie far below the one to be
    // deleted.
    static StoreConflict Changed(const Location* location)
    {
        return StoreConflict(LocationText(
            _("Another user changed the items or sublocations of \"%s\" after you opened it. Nothing was "
              "removed."),
            location));
    }

    DBC::Database m_database;
    DBC::Transaction m_transaction;
    DBC::Statement m_children;
    DBC::Statement m_items;
    StoredItemReader m_reader;
};

} // namespace

// Checks, stores and reads back in one transaction, and changes the model only after the commit. A
// save that fails leaves the location with its old id and fingerprint, so it can be tried again.
void SaveLocation(DBC::Database database, Location* location)
{
    CheckLocationFits(*location);
    const int parentId = location->GetParent() ? location->GetParent()->GetId() : 0;
    Guarded([&] {
        Work work = StartWork(database);
        DBC::Statement& st = work.statement;
        // Starts out equal to the wanted parent and is overwritten with the stored one for a
        // location that has a row already.
        int32_t storedParent = parentId;
        if (location->GetId() != 0)
            CheckLocationUnchanged(database, work.transaction, location, &storedParent);
        // Only a new or moved location needs its target checked. With 3 as stored parent and 8 in
        // the model both checks run; a mere change of name skips them.
        if (location->GetId() == 0 || storedParent != parentId) {
            CheckTargetLocation(database, work.transaction, location->GetParent());
            CheckNoCircle(database, work.transaction, location, parentId);
        }
        st->Prepare("SELECT LOCATION_ID FROM SAVE_LOCATION(?,?,?,?,?)");
        st->Set(1, static_cast<int32_t>(location->GetId()));
        st->Set(2, static_cast<int32_t>(location->GetType()));
        st->Set(3, ToStdString(location->GetName()));
        st->Set(4, static_cast<int32_t>(parentId));
        st->Set(5, ToStdString(location->GetDescription()));
        st->Execute();
        int32_t id = location->GetId();
        if (st->Fetch())
            st->Get(1, id);
        // Read back before the commit, so the fingerprint covers exactly the rows of this save and
        // not what another user may store right after it.
        uint64_t stored = 0;
        ReadStoredLocation(database, work.transaction, id, stored);
        work.transaction->Commit();
        location->SetId(id);
        location->SetStoredRows(stored);
    });
}

// Goes from the checks to the item row, then the properties and the notes, and finally to the new
// fingerprint, all in one transaction. The item row comes first because SAVE_ITEM answers the id
// that the other rows refer to.
void SaveItem(DBC::Database database, Item* item)
{
    if (!item->GetLocation())
        throw JXError(_("No parent for item"));
    CheckItemFits(*item);

    Guarded([&] {
        Work work = StartWork(database);
        DBC::Statement& st = work.statement;
        StoredItemReader reader(database, work.transaction);
        int32_t storedLocation = item->GetLocation()->GetId();
        if (item->GetId() != 0)
            storedLocation = CheckItemUnchanged(reader, item);
        // An item that stays where it is stored needs no check of its location; a new or moved one
        // does.
        if (item->GetId() == 0 || storedLocation != item->GetLocation()->GetId())
            CheckTargetLocation(database, work.transaction, item->GetLocation());

        st->Prepare("SELECT ITEM_ID FROM SAVE_ITEM(?,?)");
        st->Set(1, static_cast<int32_t>(item->GetId()));
        st->Set(2, static_cast<int32_t>(item->GetLocation()->GetId()));
        st->Execute();
        if (!st->Fetch())
            throw JXError(_("Item ID not retrieved."));
        int32_t id = item->GetId();
        st->Get(1, id);

        // Properties are not matched one by one with the stored rows: all old rows go and the
        // present ones are inserted, which also removes those that were deleted or emptied in the
        // model.
        st->Prepare("DELETE FROM ITEM_PROPERTY WHERE ITEM_ID = ?");
        st->Set(1, id);
        st->Execute();

        st->Prepare("INSERT INTO ITEM_PROPERTY (ITEM_ID, PROPERTY_NAME, PROPERTY_VALUE) VALUES (?,?,?)");
        for (auto it = item->PropertiesBegin(); it != item->PropertiesEnd(); ++it) {
            // The trimmed value goes back into the model too, so that it agrees with the row. "red
            // " is stored as "red", while a value of blanks only becomes empty and gets no row.
            it->second = TrimTrailingWhitespace(it->second);
            if (it->second.empty())
                continue;
            st->Set(1, id);
            st->Set(2, ToStdString(it->first));
            st->Set(3, ToStdString(it->second));
            st->Execute();
        }

        // Notes are replaced as a whole like the properties.
        st->Prepare("DELETE FROM ITEM_NOTE WHERE ITEM_ID = ?");
        st->Set(1, id);
        st->Execute();

        st->Prepare("INSERT INTO ITEM_NOTE (ITEM_ID, DATUM, DESCRIPTION, COST) VALUES (?,?,?,?)");
        for (const ItemNote& note : item->GetNotes()) {
            st->Set(1, id);
            if (note.date.IsValid())
                st->Set(2, ToDbcDate(note.date));
            else
                st->SetNull(2); // an undated note stays undated
            st->Set(3, ToStdString(note.description));
            st->Set(4, ToStdString(note.cost));
            st->Execute();
        }
        uint64_t stored = 0;
        // Takes the fingerprint from the rows just written, within the same transaction. Without
        // it the next save would compare with the old one and report the user's own change as
        // someone else's.
        reader.Read(id, stored);
        work.transaction->Commit();
        // A new item gets its id only once it is stored: an item whose
        // save failed stays new, and is never taken for one another user
        // deleted.
        item->SetId(id);
        item->SetStoredRows(stored);
    });
}

// The change has to work through the transaction it is given; only then is it committed together
// with the check and counted in the new fingerprint. If it throws, the commit is not reached and
// the item keeps its old fingerprint.
void ChangeItemPhotos(DBC::Database database, Item* item, const std::function<void(DBC::Transaction)>& change)
{
    Guarded([&] {
        Work work = StartWork(database);
        StoredItemReader reader(database, work.transaction);
        CheckItemUnchanged(reader, item);
        change(work.transaction);
        uint64_t stored = 0;
        reader.Read(item->GetId(), stored);
        work.transaction->Commit();
        item->SetStoredRows(stored);
    });
}

void DeleteLocation(DBC::Database database, Location* location)
{
    if (location->GetId() == 0)
        return;
    Guarded([&] {
        Work work = StartWork(database);
        // Covers the location's own row; the subtree check after it covers what lies below. Both
        // run in the transaction that deletes, and before the delete.
        CheckLocationUnchanged(database, work.transaction, location);
        SubtreeCheck(database, work.transaction).Check(location);
        work.statement->Prepare("DELETE FROM LOCATION WHERE ID = ?");
        work.statement->Set(1, static_cast<int32_t>(location->GetId()));
        work.statement->Execute();
        work.transaction->Commit();
    });
}

void DeleteItem(DBC::Database database, Item* item)
{
    if (item->GetId() == 0)
        return;
    Guarded([&] {
        Work work = StartWork(database);
        StoredItemReader reader(database, work.transaction);
        // The properties, notes and photos go with the item, so a change to any of them by another
        // user stops the delete.
        CheckItemUnchanged(reader, item);
        work.statement->Prepare("DELETE FROM ITEM WHERE ID = ?");
        work.statement->Set(1, static_cast<int32_t>(item->GetId()));
        work.statement->Execute();
        work.transaction->Commit();
    });
}

int GetLowestId(DBC::Database database)
{
    Work work = StartWork(database);
    DBC::Statement& st = work.statement;
    // Each half gives one row, which is NULL for an empty table. Descending order puts the smaller
    // number last, and the loop keeps the last one it reads: minima of 12 and 4 arrive as 12, 4
    // and leave 4.
    st->Prepare("select min(id) from item union all select min(id) from location order by 1 desc");
    st->Execute();
    int32_t lowest = -1;
    while (st->Fetch()) {
        if (!st->IsNull(1))
            st->Get(1, lowest);
    }
    return lowest;
}
