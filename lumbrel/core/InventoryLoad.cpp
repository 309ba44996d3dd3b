// Reading the location tree with its items, properties and notes.
#include "InventoryStore.h"

#include "DateConversion.h"
#include "Item.h"
#include "Location.h"
#include "TextConversion.h"
#include "TextTrim.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Returned already started, so that statements can be run on it at once.
DBC::Transaction StartTransaction(DBC::Database database)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    return transaction;
}

wxString GetText(DBC::Statement& statement, int column)
{
    std::string value;
    statement->Get(column, value); // a NULL leaves the text empty
    return ToWxString(value);
}

// An "Expires" date of the older form "%d.%m.%Y" becomes "%Y-%m-%d"; a
// trailing white space of "Comment" goes.
wxString LoadedPropertyValue(const wxString& name, const wxString& value)
{
    // Only a value with a dot is tried, so 2024-12-31 passes as it is while 31.12.2024 becomes
    // 2024-12-31; a text that does not parse is kept.
    if (name == wxS("Expires") && value.find(wxS('.')) != wxString::npos) {
        wxDateTime date;
        wxString::const_iterator end;
        if (date.ParseFormat(value, wxS("%d.%m.%Y"), &end))
            return date.Format(wxS("%Y-%m-%d"));
    }
    if (name == wxS("Comment"))
        return TrimTrailingWhitespace(value);
    return value;
}

// Takes over the statement that LoadBelow has finished reading and prepares it anew, so its former
// rows must no longer be needed. The items' rows stay open while two further statements read each
// item's properties and notes.
void LoadItems(DBC::Database database, DBC::Transaction transaction, DBC::Statement& statement,
               Location* location)
{
    // The left join keeps items without images, and counting m.item_id rather than rows gives them
    // 0 instead of 1.
    statement->Prepare("select i.id, count(m.item_id) from item i left join item_image m on i.id = m.item_id "
                       "where i.location_id = ? group by i.id");
    statement->Set(1, static_cast<int32_t>(location->GetId()));
    statement->Execute();

    // Prepared once and run again for each item with only the id changed.
    DBC::Statement properties = DBC::StatementFactory(database, transaction);
    properties->Prepare("select property_name, property_value from item_property where item_id = ?");
    DBC::Statement notes = DBC::StatementFactory(database, transaction);
    notes->Prepare("select datum, description, cost from item_note where item_id = ? order by datum");

    while (statement->Fetch()) {
        int32_t id = 0;
        int32_t photos = 0;
        statement->Get(1, id);
        statement->Get(2, photos);
        auto* item = new Item(id, location);
        item->SetPhotoCount(photos);
        location->AddItem(item);

        properties->Set(1, id);
        properties->Execute();
        while (properties->Fetch()) {
            const wxString name = GetText(properties, 1);
            item->SetProperty(name, LoadedPropertyValue(name, GetText(properties, 2)));
        }

        notes->Set(1, id);
        notes->Execute();
        while (notes->Fetch()) {
            ItemNote note;
            if (!notes->IsNull(1)) { // an undated note stays without a date
                DBC::Date date;
                notes->Get(1, date);
                note.date = ToWxDateTime(date);
            }
            note.description = GetText(notes, 2);
            note.cost = GetText(notes, 3);
            item->GetNotes().push_back(note);
        }
    }
}

// Adds the children of one location depth first, then its own items. Each level has a statement of
// its own, so the parent's half-read rows survive the recursion.
void LoadBelow(DBC::Database database, Location* location, std::vector<int>& path)
{
    DBC::Transaction transaction = StartTransaction(database);
    DBC::Statement statement = DBC::StatementFactory(database, transaction);
    statement->Prepare("select id, type_id, name, location_description         "
                       "from location where parent_id = ? order by name desc");
    statement->Set(1, static_cast<int32_t>(location->GetId()));
    statement->Execute();

    // path holds the ids from the start down to this location. Say 5 has the child 7 and row 5
    // names 7 as its parent: at 7 the path is 5, 7, so row 5 is skipped.
    path.push_back(location->GetId());
    while (statement->Fetch()) {
        int32_t id = 0;
        int32_t type = 0;
        statement->Get(1, id);
        statement->Get(2, type);
        const wxString name = GetText(statement, 3);
        const wxString description = statement->IsNull(4) ? wxString() : GetText(statement, 4);
        // A row that names one of its own ancestors as parent would never end.
        if (std::find(path.begin(), path.end(), id) != path.end())
            continue;
        auto* child = new Location(type, name, id, location, description);
        location->AddChild(child);
        LoadBelow(database, child, path);
    }
    // Taken off again before returning, so that the siblings are checked against their own
    // ancestors only.
    path.pop_back();

    LoadItems(database, transaction, statement, location);
}

} // namespace

// The caller's location is the root of the read: its id must be set, and its own row is not
// fetched.
void LoadLocations(DBC::Database database, Location* location)
{
    std::vector<int> path;
    LoadBelow(database, location, path);
}
