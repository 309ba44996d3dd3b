// A node of the location tree: it owns its child locations and its items,
// and answers the filtered, sorted item list of itself and everything below.
#pragma once

#include "ImageContainer.h"
#include "ItemListCache.h"

#include <wx/string.h>

#include <cstdint>
#include <list>

class Item;
class Location;

using LocationType = int;
constexpr LocationType RecycleBinType = 5;

using LocationPtrList = std::list<Location*>;

class Location : public ImageContainer {
public:
    Location(LocationType type, const wxString& name, int id, Location* parent,
             const wxString& description = wxString());
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;
    // Deletes every child location and item and invalidates the item-list
    // cache; it does not leave the parent's children list.
    ~Location() override;

    int SavePhoto(const wxImage& photo, const wxImage& thumbnail) override;
    void DeletePhoto(int imageNumber) override;
    // Reads the thumbnails; the photo count then is the number held.
    bool LoadThumbnails() override;

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    // The fingerprint of the location's row as this program last read or
    // wrote it (0 for a location never stored); a save compares it.
    uint64_t GetStoredRows() const { return m_storedRows; }
    void SetStoredRows(uint64_t fingerprint) { m_storedRows = fingerprint; }

    LocationType GetType() const { return m_type; }
    void SetType(LocationType type) { m_type = type; }
    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name);
    const wxString& GetDescription() const { return m_description; }
    void SetDescription(const wxString& description) { m_description = description; }
    Location* GetParent() const { return m_parent; }
    void SetParent(Location* parent);
    LocationPtrList& GetChildren() { return m_children; }
    const LocationPtrList& GetChildren() const { return m_children; }
    // The location's own items (not the filtered list).
    const ItemPtrList& GetOwnItems() const { return m_items; }

    // Makes this the child's parent and inserts it: a recycle bin at the end,
    // any other location at the front.
    void AddChild(Location* child);
    // Takes the child out of the children list when it is there; the child's
    // parent is set to null in any case. The child is not deleted.
    void RemoveChild(Location* child);
    // This location or the one below it that has the id, or null.
    Location* FindLocation(int id);
    // The item with the id among the own items of this location and of every
    // location below it, or null.
    Item* FindItem(int id) const;

    // Gives the item this location and inserts it at the front.
    void AddItem(Item* item);
    // Takes the item out of the items list when it is there.
    void RemoveItem(Item* item);

    // The items of this location and of every sublocation outside recycle
    // bins that pass the search, sorted; this is the shared list of the
    // item-list cache and changes when another location's list is asked for.
    ItemPtrList& GetItems();
    long GetItemCount();
    // The item at the position in GetItems, or null past the end; the
    // position is counted down while walking.
    Item* GetItem(long& position);
    // The 0-based position of the item in GetItems (the counter, set to 0 by
    // the caller, is increased for every element passed), or -1.
    long FindItemIndex(const Item* item, long& counter);
    // The text of one cell of the item list: the property of the column, cut
    // at its first line break with "..." appended.
    wxString GetItemText(long row, long column);
    // The sum of the "Value" numbers of GetItems.
    double GetTotalValue();

    // This location when it is a recycle bin, else the first recycle bin
    // found depth-first below it; null when there is none.
    Location* FindRecycleBin();

    // Appends the matching items of the location and of its sublocations
    // outside recycle bins to the list; returns the sum of their values.
    static double BuildItemList(Location* location, ItemPtrList& list);

private:
    Location* m_parent;
    int m_id;
    uint64_t m_storedRows = 0;
    LocationType m_type;
    wxString m_name;
    wxString m_description;
    LocationPtrList m_children;
    ItemPtrList m_items;
    double m_totalValue = 0.0;
};

// Whether the location is the ancestor itself or lies below it; false for a
// null location.
bool IsAtOrBelow(const Location* location, const Location* ancestor);
