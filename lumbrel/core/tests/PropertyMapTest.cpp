/*
 * Checks PropertyMap, a sorted map from shared property names to texts, mostly by doing the same
 * work on a std::map and comparing. The Contents helpers turn either map into a list of pairs in
 * iteration order, so one comparison covers names, values and sorting. Further tests look at
 * addresses, to prove that equal names share one object and that values move without being copied.
 */
#include <gtest/gtest.h>

#include "PropertyMap.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

std::vector<std::pair<wxString, wxString>> Contents(const PropertyMap& map)
{
    std::vector<std::pair<wxString, wxString>> contents;
    for (auto it = map.begin(); it != map.end(); ++it)
        contents.emplace_back(it->first, it->second);
    return contents;
}

std::vector<std::pair<wxString, wxString>> Contents(const std::map<wxString, wxString>& map)
{
    return {map.begin(), map.end()};
}

} // namespace

TEST(PropertyMap, NamesWithTheSameTextAreOneObject)
{
    const PropertyName a(wxS("Serial"));
    // Built from two pieces so that the text cannot share its origin with a; only a lookup by
    // content can make both names one object.
    const PropertyName b(wxString(wxS("Ser")) + wxS("ial"));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(&a.Text(), &b.Text());
    EXPECT_FALSE(a == PropertyName(wxS("serial")));

    PropertyMap first, second;
    first[wxS("Serial")] = wxS("1");
    second[wxS("Serial")] = wxS("2");
    EXPECT_EQ(&first.begin()->first, &second.begin()->first);
}

// Random inserts, overwrites and erases give what a std::map gives.
TEST(PropertyMap, BehavesLikeAnOrderedMap)
{
    // Ten names with awkward neighbours: an empty one, one with a trailing space, both letter
    // cases and a non-ASCII letter. So few names make overwrites and erases of present entries
    // frequent.
    const wxString names[] = {wxS("Name"), wxS("Category"), wxS("comment"),    wxS("Value"), wxS(""),
                              wxS("Zeta"), wxS("alpha"),    wxS("\u00c4rmel"), wxS("Year"),  wxS("Name ")};
    // The fixed seed gives the same sequence on every run, so a reported step can be reached
    // again.
    std::mt19937 random(7);
    PropertyMap map;
    std::map<wxString, wxString> reference;
    for (int step = 0; step < 2000; ++step) {
        const wxString& name = names[random() % std::size(names)];
        const wxString value = wxString::Format(wxS("v%d"), step);
        switch (random() % 4) {
        case 0:
            EXPECT_EQ(map.erase(name), reference.erase(name));
            break;
        case 1: {
            auto it = map.find(name);
            // The end iterator must not be erased, and the name is often absent.
            if (it != map.end())
                it = map.erase(it);
            reference.erase(name);
            break;
        }
        // Takes two of the four outcomes, so about half of the steps write and the map does not
        // run empty.
        default:
            map[name] = value;
            reference[name] = value;
        }
        ASSERT_EQ(Contents(map), Contents(reference)) << "step " << step;
        ASSERT_EQ(map.size(), reference.size());
        ASSERT_EQ(map.count(name), reference.count(name));
    }
    EXPECT_EQ(map.find(wxS("absent")), map.end());
    map.clear();
    EXPECT_TRUE(map.empty());
}

TEST(PropertyMap, IteratorsReadAndChangeInPlace)
{
    PropertyMap map;
    map[wxS("b")] = wxS("2");
    map[wxS("a")] = wxS("1");

    auto it = map.begin();
    EXPECT_EQ(it->first, wxS("a"));
    it->second = wxS("one");
    (*++it).second += wxS("!");
    // The names refer to the stored entries, not to copies: "one" becomes "onea", and "2!" becomes
    // "2!b".
    for (auto&& [name, value] : map)
        value += name;
    EXPECT_EQ(map[wxS("a")], wxS("onea"));
    EXPECT_EQ(map[wxS("b")], wxS("2!b"));

    PropertyMap::const_iterator constant = map.begin();
    EXPECT_TRUE(constant == map.begin());
    EXPECT_TRUE(map.begin() == constant);
    EXPECT_TRUE(++constant != map.end());
    // After its increment the constant iterator stands on "b", the last entry, which is also where
    // stepping back from the end leads.
    EXPECT_TRUE(--map.end() == constant);
    const std::pair<wxString, wxString> copy = *constant;
    EXPECT_EQ(copy.second, wxS("2!b"));
    const PropertyMap& read = map;
    EXPECT_EQ(std::count_if(read.begin(), read.end(), [](const auto& entry) { return entry.second.empty(); }),
              0);
}

TEST(PropertyMap, AssignSortsTakesTheLastOfANameAndFitsItsRoom)
{
    std::vector<PropertyMap::Loaded> loaded;
    loaded.push_back({PropertyName(wxS("Value")), wxS("1")});
    loaded.push_back({PropertyName(wxS("Name")), wxS("first")});
    loaded.push_back({PropertyName(wxS("Category")), wxS("c")});
    loaded.push_back({PropertyName(wxS("Name")), wxS("second")});
    PropertyMap map;
    // Assign replaces the contents, so this entry must be gone afterwards.
    map[wxS("old")] = wxS("gone");
    map.Assign(loaded);
    EXPECT_EQ(Contents(map),
              (std::vector<std::pair<wxString, wxString>> {
                  {wxS("Category"), wxS("c")}, {wxS("Name"), wxS("second")}, {wxS("Value"), wxS("1")}}));

    // Many names take the library's sort; the result is the same.
    loaded.clear();
    std::map<wxString, wxString> reference;
    for (int i = 0; i < 200; ++i) {
        // 37 and 50 have no common factor, so the 200 rounds meet each of the 50 names four times
        // and out of order. The last round wins: p0 comes at 0, 50, 100 and 150 and ends as "150".
        const wxString name = wxString::Format(wxS("p%d"), (i * 37) % 50);
        loaded.push_back({PropertyName(name), wxString::Format(wxS("%d"), i)});
        reference[name] = wxString::Format(wxS("%d"), i);
    }
    map.Assign(loaded);
    EXPECT_EQ(Contents(map), Contents(reference));

    PropertyMap same;
    for (const auto& [name, value] : reference)
        same[name] = value;
    EXPECT_TRUE(map == same);
    same[wxS("p1")] = wxS("other");
    EXPECT_FALSE(map == same);
}

// wxString has no move operations, so a map that moved its texts by copying
// would allocate and copy every value again whenever its vector grows or an
// item is loaded: the values keep their buffers instead.
TEST(PropertyMap, TextsChangePlacesWithoutCopies)
{
    for (const int count : {5, 40}) { // the insertion sort and the stable sort
        SCOPED_TRACE(count);
        std::vector<PropertyMap::Loaded> loaded;
        std::map<wxString, const wchar_t*> buffers;
        for (int i = 0; i < count; ++i) {
            // 7 shares no factor with 5 or 40, so the names are distinct but unsorted; for 5 they
            // come as 00, 02, 04, 01, 03.
            const wxString name = wxString::Format(wxS("n%02d"), (i * 7) % count);
            // A short text could lie inside the string object itself and would change its address
            // with every move.
            loaded.push_back(
                {PropertyName(name), wxString::Format(wxS("a value long enough for the heap %d"), i)});
            buffers[name] = loaded.back().value.wc_str();
        }
        PropertyMap map;
        map.Assign(loaded);
        for (int i = 0; i < 20; ++i) // grows the vector, moving every entry
            map[wxString::Format(wxS("a%02d"), i)] = wxS("new");
        map.erase(wxS("a05"));
        // Twenty names were added and one of them erased, which leaves 19 more than were loaded.
        ASSERT_EQ(map.size(), static_cast<size_t>(count + 19));
        for (const auto& [name, buffer] : buffers) {
            auto it = map.find(name);
            ASSERT_NE(it, map.end());
            EXPECT_EQ(it->second.wc_str(), buffer) << name;
        }
    }
}
