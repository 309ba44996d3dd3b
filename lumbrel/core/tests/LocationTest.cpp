/*
 * Checks the location tree and the item list built from it: child order, parents and ownership,
 * then filtering, sorting, totals and cell texts. A location gathers its own items and those of
 * its sublocations, and the global search filter and sort order decide which are listed and in
 * what order. Sublocations are created with new because a parent deletes its subtree, while roots
 * mostly live on the stack. Search fields count from 1 but sort and cell columns count from 0.
 */
#include "ModelFixture.h"

#include <limits>

using LocationModel = ModelTest;

TEST_F(LocationModel, ChildrenInLoadOrderWithTheBinLastAndNewOnesFirst)
{
    Location root(0, wxS("My Locations"), 0, nullptr);
    // The loader adds children in descending name order.
    for (auto [type, name] : {std::pair {1, "Kitchen"}, {5, "Recycle bin"}, {1, "Bedroom"}, {2, "Basement"}})
        root.AddChild(new Location(type, wxString(name), 0, nullptr));
    // Each new child goes to the front, except the bin of type 5, which goes to the end. Kitchen,
    // bin, Bedroom, Basement therefore ends as Basement, Bedroom, Kitchen, bin.
    EXPECT_EQ(ChildNames(root),
              (std::vector<wxString> {wxS("Basement"), wxS("Bedroom"), wxS("Kitchen"), wxS("Recycle bin")}));
    for (const Location* child : root.GetChildren())
        EXPECT_EQ(child->GetParent(), &root);

    // No sorting takes place on adding, so "Zoo" lands in front of "Basement".
    root.AddChild(new Location(1, wxS("Zoo"), 0, nullptr));
    EXPECT_EQ(ChildNames(root).front(), wxS("Zoo"));
    EXPECT_EQ(ChildNames(root).back(), wxS("Recycle bin"));
}

TEST_F(LocationModel, RemoveChildAlwaysClearsTheParent)
{
    Location root(0, wxS("root"), 0, nullptr);
    auto* child = new Location(1, wxS("a"), 1, nullptr);
    root.AddChild(child);
    root.RemoveChild(child);
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_EQ(child->GetParent(), nullptr);

    // This location names root as its parent but was not passed to AddChild; removing it must
    // still clear the pointer.
    Location stranger(1, wxS("b"), 2, &root);
    root.RemoveChild(&stranger);
    EXPECT_EQ(stranger.GetParent(), nullptr);
    // A removed child no longer belongs to the tree, so the test has to delete it.
    delete child;
}

TEST_F(LocationModel, FindRecycleBin)
{
    Location root(0, wxS("root"), 0, nullptr);
    EXPECT_EQ(root.FindRecycleBin(), nullptr);
    auto* house = new Location(1, wxS("House"), 1, nullptr);
    root.AddChild(house);
    auto* bin = new Location(5, wxS("Bin"), 2, nullptr);
    // The bin sits two levels below root, so the search has to go down through house. A bin asked
    // directly returns itself.
    house->AddChild(bin);
    EXPECT_EQ(root.FindRecycleBin(), bin);
    EXPECT_EQ(bin->FindRecycleBin(), bin);
}

TEST_F(LocationModel, ListHoldsSublocationsButNothingInOrUnderRecycleBins)
{
    Location root(0, wxS("root"), 0, nullptr);
    auto* house = new Location(1, wxS("House"), 1, nullptr);
    auto* bin = new Location(5, wxS("Bin"), 2, nullptr);
    auto* inBin = new Location(3, wxS("Box in bin"), 3, nullptr);
    auto* room = new Location(2, wxS("Room"), 4, nullptr);
    root.AddChild(house);
    root.AddChild(bin);
    bin->AddChild(inBin);
    house->AddChild(room);
    AddItem(root, {{"Name", "a"}});
    AddItem(*house, {{"Name", "b"}});
    AddItem(*room, {{"Name", "c"}});
    AddItem(*bin, {{"Name", "trashed"}});
    AddItem(*inBin, {{"Name", "deep trash"}});

    EXPECT_EQ(Names(root.GetItems()), (std::vector<wxString> {wxS("a"), wxS("b"), wxS("c")}));
    EXPECT_EQ(Names(house->GetItems()), (std::vector<wxString> {wxS("b"), wxS("c")}));
    // The bin is skipped when a location above it is listed, but asked for its own list it shows
    // its items and those of the box inside it.
    EXPECT_EQ(Names(bin->GetItems()), (std::vector<wxString> {wxS("deep trash"), wxS("trashed")}));
    EXPECT_EQ(root.GetItemCount(), 3);
}

TEST_F(LocationModel, SearchFilterSelectsItems)
{
    Location root(0, wxS("root"), 0, nullptr);
    AddItem(root, {{"Name", "Desk lamp"}});
    AddItem(root, {{"Name", "Chair"}, {"Comment", "near the LAMP"}});
    AddItem(root, {{"Name", "Table"}});

    GetSearchFilter().Set(wxS("lamp"), 0);
    EXPECT_EQ(GetSearchFilter().GetText(), wxS("LAMP"));
    EXPECT_EQ(Names(root.GetItems()), (std::vector<wxString> {wxS("Chair"), wxS("Desk lamp")}));
    // Field 1 limits the search to "Name", so the chair, which matched through its comment, drops
    // out.
    GetSearchFilter().Set(wxS("lamp"), 1);
    EXPECT_EQ(Names(root.GetItems()), (std::vector<wxString> {wxS("Desk lamp")}));
    GetSearchFilter().Set(wxString(), 0);
    EXPECT_EQ(root.GetItemCount(), 3);
}

TEST_F(LocationModel, SortByValueKeepsItemsWithoutNumberLast)
{
    Location root(0, wxS("root"), 0, nullptr);
    AddItem(root, {{"Name", "none"}});
    AddItem(root, {{"Name", "ten"}, {"Value", "10"}});
    AddItem(root, {{"Name", "text"}, {"Value", "n/a"}});
    AddItem(root, {{"Name", "two"}, {"Value", "2.50"}});

    GetSortOrder().SetColumn(9); // "Value", ascending (a new column keeps the direction)
    ASSERT_TRUE(GetSortOrder().IsAscending());
    // Items without a number come last in both directions. They tie with each other and keep their
    // order from before sorting, "text" ahead of "none", because later items are added at the
    // front.
    EXPECT_EQ(Names(root.GetItems()),
              (std::vector<wxString> {wxS("two"), wxS("ten"), wxS("text"), wxS("none")}));

    GetSortOrder().SetColumn(9); // the same column again: descending
    ASSERT_FALSE(GetSortOrder().IsAscending());
    EXPECT_EQ(Names(root.GetItems()),
              (std::vector<wxString> {wxS("ten"), wxS("two"), wxS("text"), wxS("none")}));

    GetSortOrder().SetColumn(1); // another column keeps descending
    EXPECT_FALSE(GetSortOrder().IsAscending());
    EXPECT_EQ(GetSortOrder().GetColumn(), 1);
}

TEST_F(LocationModel, TextSortIgnoresCaseAndBreaksTiesByName)
{
    Location root(0, wxS("root"), 0, nullptr);
    // Added at the front: the list before sorting is the reverse of these lines.
    AddItem(root, {{"Name", "Zebra"}, {"Category", "Tools"}});
    AddItem(root, {{"Name", "apple"}, {"Category", "tools  "}});
    AddItem(root, {{"Name", ""}, {"Category", "Books"}});
    AddItem(root, {{"Name", "mango"}, {"Category", "books"}});

    GetSortOrder().SetColumn(1); // "Category" ascending: ties A to Z by name
    // Ascending order ignores case and trailing spaces, so the categories form two groups, books
    // and tools. As a tie-breaker an empty name comes first, unlike in the sort by "Name" below.
    EXPECT_EQ(Names(root.GetItems()),
              (std::vector<wxString> {wxS(""), wxS("mango"), wxS("apple"), wxS("Zebra")}));
    GetSortOrder().SetColumn(1); // descending: ties still A to Z by name
    // Untrimmed when descending: "tools  " is above "Tools".
    EXPECT_EQ(Names(root.GetItems()),
              (std::vector<wxString> {wxS("apple"), wxS("Zebra"), wxS(""), wxS("mango")}));

    // The descending direction carries over from column 1, so the first call stays descending and
    // the second flips it.
    GetSortOrder().SetColumn(0); // "Name" descending
    GetSortOrder().SetColumn(0); // "Name" ascending: empty after everything
    EXPECT_EQ(Names(root.GetItems()),
              (std::vector<wxString> {wxS("apple"), wxS("mango"), wxS("Zebra"), wxS("")}));
}

TEST_F(LocationModel, EqualNamesKeepTheirOrder)
{
    Location root(0, wxS("root"), 0, nullptr);
    Item* first = AddItem(root, {{"Name", "Apple"}});
    Item* second = AddItem(root, {{"Name", "apple"}});
    // AddItem puts each item at the front: the list before sorting is second, first.
    const ItemPtrList& list = root.GetItems();
    // Names that differ just in case compare equal, and the sort must leave such items in the
    // order it found them.
    EXPECT_EQ(list, (ItemPtrList {second, first}));
}

TEST_F(LocationModel, TotalValueSumsValuesOfTheListedItems)
{
    Location root(0, wxS("root"), 0, nullptr);
    AddItem(root, {{"Name", "a"}, {"Value", "10"}, {"Quantity", "4"}});
    AddItem(root, {{"Name", "b"}, {"Value", "2.50"}});
    AddItem(root, {{"Name", "c"}, {"Value", "n/a"}});
    AddItem(root, {{"Name", "d"}});
    // The quantity is not multiplied in: 10 + 2.5 + 0 + 0 gives 12.5, with text that holds no
    // digits and a missing value both counting as 0.
    EXPECT_DOUBLE_EQ(root.GetTotalValue(), 12.5);
    GetSearchFilter().Set(wxS("B"), 1);
    EXPECT_DOUBLE_EQ(root.GetTotalValue(), 2.5);
}

TEST_F(LocationModel, CellTextsAndPositions)
{
    Location root(0, wxS("Cellar"), 0, nullptr);
    Item* a = AddItem(root, {{"Name", "a"}, {"Comment", "first line\r\nsecond"}});
    Item* b = AddItem(root, {{"Name", "b"}, {"Comment", "one\ntwo"}});
    Item* c = AddItem(root, {{"Name", "c"}, {"Comment", "plain"}});

    // Rows follow the sorted list. A cell shows the first line of its text, and three dots replace
    // the rest together with the line break, be it "\r\n" or "\n".
    EXPECT_EQ(root.GetItemText(0, 2), wxS("first line..."));
    EXPECT_EQ(root.GetItemText(1, 2), wxS("one..."));
    EXPECT_EQ(root.GetItemText(2, 2), wxS("plain"));
    EXPECT_EQ(root.GetItemText(2, 12), wxS("Cellar"));
    EXPECT_EQ(root.GetItemText(2, 5), wxString());
    // Row 3 is one past the last item and gives empty text, as does the absent "Barcode" in column
    // 5 above.
    EXPECT_EQ(root.GetItemText(3, 0), wxString());

    long position = 1;
    EXPECT_EQ(root.GetItem(position), b);
    position = 5;
    EXPECT_EQ(root.GetItem(position), nullptr);

    // The counter is handed over as a variable and set back to 0 before each search, so that no
    // search starts from where another ended. An item not in the list, or null, gives -1.
    long counter = 0;
    EXPECT_EQ(root.FindItemIndex(c, counter), 2);
    counter = 0;
    EXPECT_EQ(root.FindItemIndex(a, counter), 0);
    counter = 0;
    EXPECT_EQ(root.FindItemIndex(nullptr, counter), -1);
    Item stranger(0, nullptr);
    counter = 0;
    EXPECT_EQ(root.FindItemIndex(&stranger, counter), -1);
}

TEST_F(LocationModel, DestructorDeletesTheSubtree)
{
    // Run under the address sanitizer: a missing delete shows as a leak, a
    // double delete as an error.
    auto* root = new Location(0, wxS("root"), 0, nullptr);
    auto* child = new Location(1, wxS("child"), 1, nullptr);
    root->AddChild(child);
    AddItem(*child, {{"Name", "x"}});
    AddItem(*root, {{"Name", "y"}});
    // Counting builds the shared list first, so the delete runs while that list holds pointers to
    // the items being destroyed.
    EXPECT_EQ(root->GetItemCount(), 2);
    delete root;
    EXPECT_FALSE(GetItemListCache().IsValidFor(nullptr));
}
