/*
 * Reduces the stored rows of an item or a location to one 64-bit number, so that two readings can
 * be compared without keeping the texts. RowFingerprint hashes each row from its kind and its
 * texts and adds the result to a running sum. StoredItemReader and ReadStoredLocation lock the
 * main row, read the columns and pass them to the same row functions that a load uses, because
 * both sides must hash alike to match.
 */
#include "StoredRows.h"

#include <string>

namespace {

constexpr uint64_t fnvOffset = 14695981039346656037ull;
constexpr uint64_t fnvPrime = 1099511628211ull;

// Feeds eight length bytes, lowest first, and then the text into the running hash: "ab" goes in as
// 2, seven zeros, 'a' and 'b'. An empty text still goes in as eight zero bytes.
void Mix(uint64_t& hash, std::string_view bytes)
{
    // The length first, so that ("ab", "c") and ("a", "bc") differ.
    const uint64_t length = bytes.size();
    for (int shift = 0; shift < 64; shift += 8) {
        hash ^= (length >> shift) & 0xFF;
        hash *= fnvPrime;
    }
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= fnvPrime;
    }
}

// Spreads the bits, so that a sum of row hashes does not cancel out easily.
uint64_t Finish(uint64_t hash)
{
    hash ^= hash >> 30;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 27;
    hash *= 0x94D049BB133111EBull;
    return hash ^ (hash >> 31);
}

std::string Text(DBC::Statement& statement, int column)
{
    std::string bytes; // a NULL leaves it empty
    statement->Get(column, bytes);
    return bytes;
}

} // namespace

void RowFingerprint::Add(char kind, std::string_view a, std::string_view b, std::string_view c)
{
    // The hash starts anew for each row, so it does not depend on the rows added before. Texts
    // left out are mixed as empty ones.
    uint64_t hash = fnvOffset;
    Mix(hash, std::string_view(&kind, 1));
    Mix(hash, a);
    Mix(hash, b);
    Mix(hash, c);
    // The unsigned sum wraps at 64 bits and comes out the same in any row order. Unlike an
    // exclusive or, it does not lose two equal rows.
    m_sum += Finish(hash);
}

void RowFingerprint::Add(char kind, int32_t number)
{
    Add(kind, std::to_string(number));
}

void AddPropertyRow(RowFingerprint& rows, std::string_view name, std::string_view value)
{
    rows.Add('P', name, value);
}

void AddNoteRow(RowFingerprint& rows, const DBC::Date* date, std::string_view description, std::string_view cost)
{
    // No number is written as a lone dash, so an undated note differs from every dated one.
    const std::string day = date ? std::to_string(date->GetDate()) : std::string("-");
    rows.Add('N', day, description, cost);
}

void AddPhotoRow(RowFingerprint& rows, int32_t imageNumber)
{
    rows.Add('I', imageNumber);
}

uint64_t LocationFingerprint(int32_t type, std::string_view name, int32_t parentId, std::string_view description)
{
    // The kinds keep the columns apart: without them type 2 under parent 5 would give the same sum
    // as type 5 under parent 2.
    RowFingerprint rows;
    rows.Add('T', type);
    rows.Add('P', parentId);
    rows.Add('L', name, description);
    return rows.Value();
}

StoredItemReader::StoredItemReader(DBC::Database database, DBC::Transaction transaction)
    : m_item(DBC::StatementFactory(database, transaction)),
      m_properties(DBC::StatementFactory(database, transaction)),
      m_notes(DBC::StatementFactory(database, transaction)),
      m_photos(DBC::StatementFactory(database, transaction))
{
    // The four statements are prepared once here and run again for each id given to Read.
    m_item->Prepare("select location_id from item where id = ? with lock");
    m_properties->Prepare("select property_name, property_value from item_property where item_id = ?");
    m_notes->Prepare("select datum, description, cost from item_note where item_id = ?");
    m_photos->Prepare("select image_number from item_image where item_id = ?");
}

bool StoredItemReader::Read(int32_t id, uint64_t& fingerprint, int32_t* locationId)
{
    // The lock comes before the other tables are read, so a save that also locks this row first
    // cannot change them halfway through. When the row is missing, neither output is touched.
    m_item->Set(1, id);
    m_item->Execute();
    if (!m_item->Fetch())
        return false;
    int32_t location = 0;
    m_item->Get(1, location);
    if (locationId)
        *locationId = location;
    RowFingerprint rows;
    rows.Add('L', location);

    m_properties->Set(1, id);
    m_properties->Execute();
    while (m_properties->Fetch())
        AddPropertyRow(rows, Text(m_properties, 1), Text(m_properties, 2));

    m_notes->Set(1, id);
    m_notes->Execute();
    while (m_notes->Fetch()) {
        DBC::Date date;
        const bool dated = !m_notes->IsNull(1);
        if (dated)
            m_notes->Get(1, date);
        AddNoteRow(rows, dated ? &date : nullptr, Text(m_notes, 2), Text(m_notes, 3));
    }

    m_photos->Set(1, id);
    m_photos->Execute();
    while (m_photos->Fetch()) {
        int32_t number = 0;
        m_photos->Get(1, number);
        AddPhotoRow(rows, number);
    }
    fingerprint = rows.Value();
    return true;
}

bool ReadStoredLocation(DBC::Database database, DBC::Transaction transaction, int32_t id, uint64_t& fingerprint,
                        int32_t* parentId)
{
    DBC::Statement st = DBC::StatementFactory(database, transaction);
    st->Prepare("select type_id, name, parent_id, location_description from location where id = ? with lock");
    st->Set(1, id);
    st->Execute();
    if (!st->Fetch())
        return false;
    int32_t type = 0;
    int32_t parent = 0;
    st->Get(1, type);
    st->Get(3, parent);
    fingerprint = LocationFingerprint(type, Text(st, 2), parent, Text(st, 4));
    if (parentId)
        *parentId = parent;
    return true;
}
