// An inventory item: its id, its location, its named text properties, its
// notes and its photos.
#pragma once

#include "ImageContainer.h"
#include "ItemNote.h"
#include "PropertyMap.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>

class Location;

class Item : public ImageContainer {
public:
    Item(int id, Location* location);
    // A clone: id 0, the same location, properties, notes and photo count,
    // no thumbnails (they are read on first access).
    Item(const Item& other);
    Item& operator=(const Item&) = delete;
    ~Item() override;

    int SavePhoto(const wxImage& photo, const wxImage& thumbnail) override;
    void DeletePhoto(int imageNumber) override;
    bool LoadThumbnails() override;

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }

    Location* GetLocation() const { return m_location; }
    // Sets the location pointer and invalidates the item-list cache; the
    // item is not moved between location lists.
    void SetLocation(Location* location);

    // The stored value; for "Location" the name of the item's location.
    wxString GetProperty(const wxString& name) const;
    // Stores the value and invalidates the item-list cache.
    void SetProperty(const wxString& name, const wxString& value);

    // The value read as a "%Y-%m-%d" date; invalid when absent or unreadable.
    wxDateTime GetDateProperty(const wxString& name) const;
    // Stores the date as "%Y-%m-%d", or an empty value for an invalid date.
    // Does not invalidate the item-list cache.
    void SetDateProperty(const wxString& name, const wxDateTime& date);

    // The number in the value (the last ',' or '.' before the last digit is
    // the decimal point; every other non-digit is skipped).
    double GetNumericValue(const wxString& name, bool emptyIsLargest) const;

    // Whether the item passes the search for the upper-case text in the field
    // (0 or -1: every stored property; k: the property GetPropertyName(k - 1)).
    bool Matches(const wxString& text, int field) const;

    // Replaces every occurrence of `from` by `to` in the field (below 1: all
    // stored properties); saves the item when anything was replaced and
    // returns the number of replacements.
    int ReplaceText(int field, const wxString& from, const wxString& to);

    // The fingerprint of the item's rows as this program last read or wrote
    // them (0 for an item never stored); a save compares it with the rows.
    uint64_t GetStoredRows() const { return m_storedRows; }
    void SetStoredRows(uint64_t fingerprint) { m_storedRows = fingerprint; }

    ItemNoteArray& GetNotes() { return m_notes; }
    const ItemNoteArray& GetNotes() const { return m_notes; }

    // Every stored property in name order, case-sensitively. Changing values
    // through these does not invalidate the item-list cache.
    PropertyMap::iterator PropertiesBegin() { return m_properties.begin(); }
    PropertyMap::iterator PropertiesEnd() { return m_properties.end(); }
    PropertyMap::const_iterator PropertiesBegin() const { return m_properties.begin(); }
    PropertyMap::const_iterator PropertiesEnd() const { return m_properties.end(); }

    // The whole property map, for code that fills or compares it at once;
    // changes made through it do not invalidate the item-list cache.
    PropertyMap& GetProperties() { return m_properties; }
    const PropertyMap& GetProperties() const { return m_properties; }

private:
    int m_id;
    uint64_t m_storedRows = 0;
    Location* m_location;
    ItemNoteArray m_notes;
    PropertyMap m_properties;
};
