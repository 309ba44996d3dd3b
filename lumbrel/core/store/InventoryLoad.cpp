// Reading the location tree with its items, properties and notes.
//
// The whole inventory is read at every start, so the rows become model
// objects without detours: texts are decoded once into the strings the model
// keeps, the item's property names point at the process-wide names, the
// property and note lists are sized once per item, and a note's day is
// turned into local time once per distinct day (each conversion looks up the
// time zone). Buffers that only carry a row are kept for the next one.
#include "InventoryStore.h"

#include "DateConversion.h"
#include "Item.h"
#include "Location.h"
#include "StoredRows.h"
#include "TextConversion.h"
#include "TextTrim.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A snapshot that only reads: a transaction that may write makes the engine
// write its header page to the disk at once when it starts, and the load
// starts one for every location.
DBC::Transaction StartTransaction(DBC::Database database)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database, DBC::AccessReadOnly);
    transaction->Start();
    return transaction;
}

// What one LoadLocations call keeps from row to row.
class RowReader {
public:
    // The text of the column; a NULL gives an empty text.
    wxString Text(DBC::Statement& statement, int column)
    {
        m_bytes.clear(); // a NULL leaves the target as it was
        statement->Get(column, m_bytes);
        return ToWxString(m_bytes.data(), m_bytes.size());
    }

    // The same into the string, whose text is replaced without a copy
    // (wxString has no move assignment).
    void Text(DBC::Statement& statement, int column, wxString& into) { Text(statement, column).swap(into); }

    // The shared property name of the column's text.
    PropertyName Name(DBC::Statement& statement, int column)
    {
        m_bytes.clear();
        statement->Get(column, m_bytes);
        auto it = m_names.find(m_bytes);
        if (it == m_names.end())
            it = m_names.emplace(m_bytes, PropertyName(ToWxString(m_bytes.data(), m_bytes.size()))).first;
        return it->second;
    }

    // The bytes of the text or name read last.
    const std::string& Bytes() const { return m_bytes; }

    // That day at 00:00 local time.
    wxDateTime Day(const DBC::Date& date)
    {
        auto it = m_days.find(date.GetDate());
        if (it == m_days.end())
            it = m_days.emplace(date.GetDate(), ToWxDateTime(date)).first;
        return it->second;
    }

    std::vector<PropertyMap::Loaded> properties;
    ItemNoteArray notes;
    std::string name;

private:
    std::string m_bytes;
    std::unordered_map<std::string, PropertyName> m_names;
    std::unordered_map<int, wxDateTime> m_days;
};

struct Names {
    PropertyName expires {wxS("Expires")};
    PropertyName comment {wxS("Comment")};
};

// An "Expires" date of the older form "%d.%m.%Y" becomes "%Y-%m-%d"; a
// trailing white space of "Comment" goes.
void MendLoadedValue(const Names& names, const PropertyName& name, wxString& value)
{
    if (name == names.expires && value.find(wxS('.')) != wxString::npos) {
        wxDateTime date;
        wxString::const_iterator end;
        if (date.ParseFormat(value, wxS("%d.%m.%Y"), &end))
            value = date.Format(wxS("%Y-%m-%d"));
    } else if (name == names.comment) {
        RemoveTrailingWhitespace(value);
    }
}

void LoadProperties(DBC::Statement& properties, RowReader& reader, const Names& names, Item* item,
                    RowFingerprint& rows)
{
    reader.properties.clear();
    while (properties->Fetch()) {
        PropertyMap::Loaded& property
            = reader.properties.emplace_back(reader.Name(properties, 1), wxString());
        reader.name = reader.Bytes();
        reader.Text(properties, 2, property.value);
        AddPropertyRow(rows, reader.name, reader.Bytes());
        MendLoadedValue(names, property.name, property.value);
    }
    item->GetProperties().Assign(reader.properties);
}

void LoadNotes(DBC::Statement& notes, RowReader& reader, Item* item, RowFingerprint& rows)
{
    reader.notes.clear();
    while (notes->Fetch()) {
        ItemNote& note = reader.notes.emplace_back();
        DBC::Date date;
        const bool dated = !notes->IsNull(1);
        if (dated) { // an undated note stays without a date
            notes->Get(1, date);
            note.date = reader.Day(date);
        }
        reader.Text(notes, 2, note.description);
        reader.name = reader.Bytes();
        reader.Text(notes, 3, note.cost);
        AddNoteRow(rows, dated ? &date : nullptr, reader.name, reader.Bytes());
    }
    // Kept in a vector of their own size; the texts change places.
    ItemNoteArray& kept = item->GetNotes();
    kept.reserve(kept.size() + reader.notes.size());
    for (ItemNote& note : reader.notes) {
        ItemNote& added = kept.emplace_back();
        added.date = note.date;
        added.description.swap(note.description);
        added.cost.swap(note.cost);
    }
}

// One row per item and photo, the rows of an item together: an item
// without photos comes once, with a NULL photo number.
void LoadItems(DBC::Database database, DBC::Transaction transaction, DBC::Statement& statement,
               Location* location, RowReader& reader, const Names& names)
{
    statement->Prepare("select i.id, m.image_number from item i left join item_image m on i.id = m.item_id "
                       "where i.location_id = ? order by i.id");
    statement->Set(1, static_cast<int32_t>(location->GetId()));
    statement->Execute();

    DBC::Statement properties = DBC::StatementFactory(database, transaction);
    properties->Prepare("select property_name, property_value from item_property where item_id = ?");
    DBC::Statement notes = DBC::StatementFactory(database, transaction);
    notes->Prepare("select datum, description, cost from item_note where item_id = ? order by datum");

    Item* item = nullptr;
    RowFingerprint rows;
    while (statement->Fetch()) {
        int32_t id = 0;
        statement->Get(1, id);
        if (!item || item->GetId() != id) {
            if (item)
                item->SetStoredRows(rows.Value());
            item = new Item(id, location);
            location->AddItem(item);

            rows = RowFingerprint();
            rows.Add('L', location->GetId());
            properties->Set(1, id);
            properties->Execute();
            LoadProperties(properties, reader, names, item, rows);

            notes->Set(1, id);
            notes->Execute();
            LoadNotes(notes, reader, item, rows);
        }
        if (!statement->IsNull(2)) {
            int32_t number = 0;
            statement->Get(2, number);
            AddPhotoRow(rows, number);
            item->SetPhotoCount(item->GetPhotoCount() + 1);
        }
    }
    if (item)
        item->SetStoredRows(rows.Value());
}

void LoadBelow(DBC::Database database, Location* location, std::vector<int>& path, RowReader& reader,
               const Names& names)
{
    DBC::Transaction transaction = StartTransaction(database);
    DBC::Statement statement = DBC::StatementFactory(database, transaction);
    statement->Prepare("select id, type_id, name, location_description         "
                       "from location where parent_id = ? order by name desc");
    statement->Set(1, static_cast<int32_t>(location->GetId()));
    statement->Execute();

    path.push_back(location->GetId());
    while (statement->Fetch()) {
        int32_t id = 0;
        int32_t type = 0;
        statement->Get(1, id);
        statement->Get(2, type);
        const wxString name = reader.Text(statement, 3);
        reader.name = reader.Bytes();
        const wxString description = statement->IsNull(4) ? wxString() : reader.Text(statement, 4);
        const std::string_view descriptionBytes
            = statement->IsNull(4) ? std::string_view() : std::string_view(reader.Bytes());
        // A row that names one of its own ancestors as parent would never end.
        if (std::find(path.begin(), path.end(), id) != path.end())
            continue;
        auto* child = new Location(type, name, id, location, description);
        child->SetStoredRows(LocationFingerprint(type, reader.name, location->GetId(), descriptionBytes));
        location->AddChild(child);
        LoadBelow(database, child, path, reader, names);
    }
    path.pop_back();

    LoadItems(database, transaction, statement, location, reader, names);
}

} // namespace

void LoadLocations(DBC::Database database, Location* location)
{
    std::vector<int> path;
    RowReader reader;
    const Names names;
    LoadBelow(database, location, path, reader, names);
}
