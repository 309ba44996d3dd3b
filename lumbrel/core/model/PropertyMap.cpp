/*
 * Stores an item's properties as a vector sorted by name, where each name is a pointer into one
 * process-wide set. Lookups go through LowerBound, a binary search that relies on that order, so
 * operator[] inserts at the position found and Assign sorts before it replaces the entries.
 * Because a text has just one copy in the set, equal names can be recognised by their address
 * alone.
 */
#include "PropertyMap.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

struct NameStore {
    std::mutex lock;
    std::set<wxString> names; // a node never moves, so its text's address holds
};

NameStore& Names()
{
    // Never destroyed: items held in static objects may outlive any order of
    // destruction at exit.
    static NameStore* store = new NameStore;
    return *store;
}

bool NameLess(const PropertyMap::Loaded& a, const PropertyMap::Loaded& b)
{
    // The address check settles equal names without comparing their texts.
    return !(a.name == b.name) && a.name.Text() < b.name.Text();
}

// Sorts by name keeping equal names in their order: an insertion sort for
// the few properties of an item (it allocates nothing), the library's
// stable sort for more.
void SortByName(std::vector<PropertyMap::Loaded>& entries)
{
    if (entries.size() > 32) {
        std::stable_sort(entries.begin(), entries.end(), NameLess);
        return;
    }
    for (size_t i = 1; i < entries.size(); ++i) {
        // The comparison is strict, so an entry stops behind its equal and the sort stays stable,
        // which Assign needs to tell the last value.
        for (size_t j = i; j > 0 && NameLess(entries[j], entries[j - 1]); --j)
            std::swap(entries[j], entries[j - 1]);
    }
}

} // namespace

PropertyName::PropertyName(const wxString& text)
{
    NameStore& store = Names();
    std::lock_guard<std::mutex> guard(store.lock);
    // For a known text, insert returns the existing node. The lock covers only the set; a stored
    // name can be read without it because it never changes or goes away.
    m_text = &*store.names.insert(text).first;
}

PropertyMap::Entries::iterator PropertyMap::LowerBound(const wxString& name)
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), name,
                            [](const Entry& entry, const wxString& key) { return *entry.name < key; });
}

PropertyMap::Entries::const_iterator PropertyMap::LowerBound(const wxString& name) const
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), name,
                            [](const Entry& entry, const wxString& key) { return *entry.name < key; });
}

PropertyMap::iterator PropertyMap::find(const wxString& name)
{
    // The entry found may be the next greater name, hence the equality check below.
    auto it = LowerBound(name);
    return iterator(it != m_entries.end() && *it->name == name ? it : m_entries.end());
}

PropertyMap::const_iterator PropertyMap::find(const wxString& name) const
{
    auto it = LowerBound(name);
    return const_iterator(it != m_entries.end() && *it->name == name ? it : m_entries.end());
}

wxString& PropertyMap::operator[](const wxString& name)
{
    auto it = LowerBound(name);
    // The stored pointer refers to the copy in the set, so it outlives both the temporary
    // PropertyName and the caller's text.
    if (it == m_entries.end() || *it->name != name)
        it = m_entries.insert(it, Entry {&PropertyName(name).Text(), wxString()});
    return it->value;
}

PropertyMap::size_type PropertyMap::erase(const wxString& name)
{
    auto it = find(name);
    if (it == end())
        return 0;
    erase(it);
    return 1;
}

PropertyMap::iterator PropertyMap::erase(const_iterator position)
{
    return iterator(m_entries.erase(position.m_base));
}

void PropertyMap::Assign(std::vector<Loaded>& entries)
{
    SortByName(entries);
    size_t distinct = 0;
    // Counts the last entry of each run of equal names: A, A, B gives 0 + 1 + 1 = 2.
    for (size_t i = 0; i < entries.size(); ++i)
        distinct += i + 1 == entries.size() || !(entries[i].name == entries[i + 1].name);
    Entries sorted;
    sorted.reserve(distinct);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i].name == entries[i + 1].name)
            continue; // a later value of the same name counts
        sorted.emplace_back(&entries[i].name.Text(), wxString());
        // Swapping hands over the text without copying and leaves an empty value in the caller's
        // list.
        sorted.back().value.swap(entries[i].value);
    }
    // The map changes only here, so an allocation failure earlier leaves its old entries in place.
    m_entries.swap(sorted);
}

bool PropertyMap::operator==(const PropertyMap& other) const
{
    return std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin(), other.m_entries.end(),
                      [](const Entry& a, const Entry& b) { return a.name == b.name && a.value == b.value; });
}
