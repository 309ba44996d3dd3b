// What an item's or a location's rows held when this program last read or
// wrote them, kept in the model object as a 64-bit fingerprint.
//
// Several programs may share one database on a server.  A save, a move or a
// delete therefore locks the stored row in its own transaction, reads the
// rows again and compares their fingerprint with the one the model kept: a
// difference means another user changed or deleted the object meanwhile, and
// nothing is written (StoreConflict).  Every save of this program locks the
// object's row first, so two saves of one object never interleave: the
// second waits for the first and then finds its change.
//
// The fingerprint adds one mixed hash per row, so the rows may come in any
// order; a NULL text counts as an empty one, as the model reads it.
#pragma once

#include "dbc.h"

#include <cstdint>
#include <string_view>

class RowFingerprint {
public:
    // One row of the kind (a letter naming the table or the column), made of
    // up to three texts.
    void Add(char kind, std::string_view a, std::string_view b = {}, std::string_view c = {});
    void Add(char kind, int32_t number);
    uint64_t Value() const { return m_sum; }

private:
    uint64_t m_sum = 0;
};

// The fingerprint of an item's stored rows read through the statements (made
// on the transaction of the caller).  Reads "select location_id from item
// where id = ? with lock"; answers false when the item has no row.
class StoredItemReader {
public:
    StoredItemReader(DBC::Database database, DBC::Transaction transaction);
    // Locks the item's row (the caller's transaction holds it until its end)
    // and reads its rows.
    bool Read(int32_t id, uint64_t& fingerprint, int32_t* locationId = nullptr);

private:
    DBC::Statement m_item;
    DBC::Statement m_properties;
    DBC::Statement m_notes;
    DBC::Statement m_photos;
};

// The fingerprint of the loaded or stored text of one property row, note row,
// photo row or location row, as the load computes it from the rows it reads.
// A photo counts by its number: a changed picture is stored as a new photo.
void AddPropertyRow(RowFingerprint& rows, std::string_view name, std::string_view value);
void AddNoteRow(RowFingerprint& rows, const DBC::Date* date, std::string_view description,
                std::string_view cost);
void AddPhotoRow(RowFingerprint& rows, int32_t imageNumber);
uint64_t LocationFingerprint(int32_t type, std::string_view name, int32_t parentId,
                             std::string_view description);

// Locks the location's row and reads its fingerprint and parent; false when
// it has no row.
bool ReadStoredLocation(DBC::Database database, DBC::Transaction transaction, int32_t id,
                        uint64_t& fingerprint, int32_t* parentId = nullptr);
