// The one shared item list: the filtered and sorted items of the location
// asked for last, kept until something that can change a list happens.
#pragma once

#include <wx/string.h>

#include <list>

class Item;
class Location;

using ItemPtrList = std::list<Item*>;

class ItemListCache {
public:
    // Records the list as valid for the location, or marks it invalid (the
    // location is then forgotten).
    void SetValid(bool valid, Location* location = nullptr);

    // Whether the list is valid and was built for this location. Counts a
    // miss when the list is not valid, a hit when it was built for this
    // location and a bad-location request otherwise.
    bool IsValidFor(const Location* location);

    ItemPtrList& GetList() { return m_items; }

    // "hits %d, miss %d, bad-location %d" with the three counters.
    wxString GetStatistics() const;

    // Back to the state at start: counters 0, invalid, empty list.
    void Reset();

private:
    int m_hits = 0;
    int m_misses = 0;
    int m_badLocation = 0;
    bool m_valid = false;
    ItemPtrList m_items;
    Location* m_location = nullptr;
};

// The process's item-list cache.
ItemListCache& GetItemListCache();
