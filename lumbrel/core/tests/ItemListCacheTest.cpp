/*
 * Checks when the shared item list is reused, rebuilt or marked invalid, by reading the cache's
 * counters and by asking IsValidFor after a change. Locations fill the one cache through GetItems
 * or GetTotalValue, and each validity check moves a counter, so the number and order of calls in a
 * test decide the expected texts.
 */
#include "ModelFixture.h"

#include <functional>

using ItemListCacheModel = ModelTest;

TEST_F(ItemListCacheModel, CountsHitsMissesAndBadLocations)
{
    Location root(0, wxS("root"), 0, nullptr);
    auto* room = new Location(1, wxS("room"), 1, nullptr);
    root.AddChild(room);
    AddItem(*room, {{"Name", "x"}});
    ItemListCache& cache = GetItemListCache();
    // Cleared after the tree is built, so the counts start from zero whatever the setup did to the
    // cache.
    cache.Reset();

    EXPECT_EQ(cache.GetStatistics(), wxS("hits 0, miss 0, bad-location 0"));
    ItemPtrList& list = root.GetItems(); // miss: built
    EXPECT_EQ(&root.GetItems(), &list);  // hit: the same list
    EXPECT_EQ(cache.GetStatistics(), wxS("hits 1, miss 1, bad-location 0"));
    room->GetItems();                    // bad-location: rebuilt for the room
    EXPECT_EQ(&room->GetItems(), &list); // hit: one shared list
    EXPECT_EQ(cache.GetStatistics(), wxS("hits 2, miss 1, bad-location 1"));
    // The list was last built for room, so this one call fails the check twice and takes
    // bad-location from 1 to 3. With the list now valid for root, the next call adds a single hit.
    root.GetTotalValue(); // bad-location, then a rebuild that is a second one
    EXPECT_EQ(cache.GetStatistics(), wxS("hits 2, miss 1, bad-location 3"));
    root.GetTotalValue(); // hit
    EXPECT_EQ(cache.GetStatistics(), wxS("hits 3, miss 1, bad-location 3"));
}

TEST_F(ItemListCacheModel, ExactlyTheListedOperationsInvalidate)
{
    Location root(0, wxS("root"), 0, nullptr);
    auto* room = new Location(1, wxS("room"), 1, nullptr);
    root.AddChild(room);
    Item* item = AddItem(*room, {{"Name", "x"}});
    // The cases attach both spares and detach them again in table order, so neither is in the tree
    // at the end and the test deletes them itself. With a Remove case moved before its Add, a
    // spare would still be in the tree when it is deleted.
    auto* spare = new Item(0, nullptr);
    auto* spareLocation = new Location(1, wxS("spare"), 9, nullptr);

    struct Case {
        const char* name;
        std::function<void()> change;
        bool invalidates;
    } cases[] = {
        {"Item::SetProperty", [&] { item->SetProperty(wxS("Name"), wxS("y")); }, true},
        {"Item::SetLocation", [&] { item->SetLocation(room); }, true},
        {"Location::SetName", [&] { room->SetName(wxS("den")); }, true},
        {"Location::SetParent", [&] { room->SetParent(&root); }, true},
        {"Location::AddChild", [&] { root.AddChild(spareLocation); }, true},
        {"Location::RemoveChild", [&] { root.RemoveChild(spareLocation); }, true},
        {"Location::AddItem", [&] { room->AddItem(spare); }, true},
        {"Location::RemoveItem", [&] { room->RemoveItem(spare); }, true},
        {"Location destructor", [&] { delete new Location(1, wxS("gone"), 0, nullptr); }, true},
        {"SearchFilter::Set", [&] { GetSearchFilter().Set(wxString(), 0); }, true},
        {"SortOrder::SetColumn", [&] { GetSortOrder().SetColumn(0); }, true},
        {"Item::SetId", [&] { item->SetId(17); }, false},
        {"Item::SetDateProperty", [&] { item->SetDateProperty(wxS("Expires"), wxDateTime::Today()); }, false},
        {"notes", [&] { item->GetNotes().push_back(ItemNote()); }, false},
        {"photos",
         [&] {
             item->AddThumbnail(ThumbnailEntry());
             item->RemoveThumbnail(0);
         },
         false},
        {"Location::SetId", [&] { room->SetId(5); }, false},
        {"Location::SetType", [&] { room->SetType(3); }, false},
        {"Location::SetDescription", [&] { room->SetDescription(wxS("d")); }, false},
        {"property values through the iterators", [&] { item->PropertiesBegin()->second = wxS("z"); }, false},
    };
    for (Case& c : cases) {
        // Makes the list valid for root before each change, so that a case does not inherit the
        // invalid state left by the one before it.
        root.GetItems();
        c.change();
        EXPECT_EQ(GetItemListCache().IsValidFor(&root), !c.invalidates) << c.name;
    }
    delete spare;
    delete spareLocation;
}

TEST_F(ItemListCacheModel, SetValidForgetsTheLocationWhenInvalid)
{
    Location root(0, wxS("root"), 0, nullptr);
    ItemListCache& cache = GetItemListCache();
    cache.SetValid(true, &root);
    EXPECT_TRUE(cache.IsValidFor(&root));
    // The pointer passed with false is not kept, so the check that follows counts as a miss and
    // not as a bad location.
    cache.SetValid(false, &root);
    EXPECT_FALSE(cache.IsValidFor(&root));
    EXPECT_EQ(cache.GetStatistics(), wxS("hits 1, miss 1, bad-location 0"));
}
