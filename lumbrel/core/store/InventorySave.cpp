// Storing and deleting single items and locations, and the lowest id in use.
#include "InventoryStore.h"

#include "ColumnLimits.h"

#include "DateConversion.h"
#include "Item.h"
#include "JXError.h"
#include "Location.h"
#include "TextConversion.h"
#include "TextTrim.h"

#include <wx/intl.h>

#include <cstdint>

namespace {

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

void DeleteRow(DBC::Database database, const char* sql, int id)
{
    if (id == 0)
        return;
    Work work = StartWork(database);
    work.statement->Prepare(sql);
    work.statement->Set(1, static_cast<int32_t>(id));
    work.statement->Execute();
    work.transaction->Commit();
}

} // namespace

void SaveLocation(DBC::Database database, Location* location)
{
    CheckLocationFits(*location);
    const int parentId = location->GetParent() ? location->GetParent()->GetId() : 0;
    Work work = StartWork(database);
    DBC::Statement& st = work.statement;
    st->Prepare("SELECT LOCATION_ID FROM SAVE_LOCATION(?,?,?,?,?)");
    st->Set(1, static_cast<int32_t>(location->GetId()));
    st->Set(2, static_cast<int32_t>(location->GetType()));
    st->Set(3, ToStdString(location->GetName()));
    st->Set(4, static_cast<int32_t>(parentId));
    st->Set(5, ToStdString(location->GetDescription()));
    st->Execute();
    if (st->Fetch()) {
        int32_t id = location->GetId();
        st->Get(1, id);
        location->SetId(id);
    }
    work.transaction->Commit();
}

void SaveItem(DBC::Database database, Item* item)
{
    if (!item->GetLocation())
        throw JXError(_("No parent for item"));
    CheckItemFits(*item);

    Work work = StartWork(database);
    DBC::Statement& st = work.statement;
    st->Prepare("SELECT ITEM_ID FROM SAVE_ITEM(?,?)");
    st->Set(1, static_cast<int32_t>(item->GetId()));
    st->Set(2, static_cast<int32_t>(item->GetLocation()->GetId()));
    st->Execute();
    if (!st->Fetch())
        throw JXError(_("Item ID not retrieved."));
    int32_t id = item->GetId();
    st->Get(1, id);
    item->SetId(id);

    st->Prepare("DELETE FROM ITEM_PROPERTY WHERE ITEM_ID = ?");
    st->Set(1, id);
    st->Execute();

    st->Prepare("INSERT INTO ITEM_PROPERTY (ITEM_ID, PROPERTY_NAME, PROPERTY_VALUE) VALUES (?,?,?)");
    for (auto it = item->PropertiesBegin(); it != item->PropertiesEnd(); ++it) {
        it->second = TrimTrailingWhitespace(it->second);
        if (it->second.empty())
            continue;
        st->Set(1, id);
        st->Set(2, ToStdString(it->first));
        st->Set(3, ToStdString(it->second));
        st->Execute();
    }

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
    work.transaction->Commit();
}

void DeleteLocation(DBC::Database database, Location* location)
{
    DeleteRow(database, "DELETE FROM LOCATION WHERE ID = ?", location->GetId());
}

void DeleteItem(DBC::Database database, Item* item)
{
    DeleteRow(database, "DELETE FROM ITEM WHERE ID = ?", item->GetId());
}

int GetLowestId(DBC::Database database)
{
    Work work = StartWork(database);
    DBC::Statement& st = work.statement;
    st->Prepare("select min(id) from item union all select min(id) from location order by 1 desc");
    st->Execute();
    int32_t lowest = -1;
    while (st->Fetch()) {
        if (!st->IsNull(1))
            st->Get(1, lowest);
    }
    return lowest;
}
