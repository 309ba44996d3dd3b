/*
 * Records whether the one kept list may be reused and for which location. Invalidating leaves the
 * old item pointers in the list, so IsValidFor has to be asked before it is read.
 */
#include "ItemListCache.h"

void ItemListCache::SetValid(bool valid, Location* location)
{
    m_valid = valid;
    m_location = valid ? location : nullptr;
}

bool ItemListCache::IsValidFor(const Location* location)
{
    if (!m_valid) {
        ++m_misses;
        return false;
    }
    // Locations are compared by address; the pointer is not followed.
    if (m_location == location) {
        ++m_hits;
        return true;
    }
    ++m_badLocation;
    return false;
}

wxString ItemListCache::GetStatistics() const
{
    return wxString::Format(wxS("hits %d, miss %d, bad-location %d"), m_hits, m_misses, m_badLocation);
}

void ItemListCache::Reset()
{
    *this = ItemListCache();
}

ItemListCache& GetItemListCache()
{
    static ItemListCache cache;
    return cache;
}
