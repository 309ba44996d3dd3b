// Shared set-up of the model tests: the process-wide search filter, sort
// order and item-list cache start afresh for every test.
#pragma once

#include <gtest/gtest.h>

#include "Item.h"
#include "ItemListCache.h"
#include "Location.h"
#include "SearchFilter.h"
#include "SortOrder.h"

#include <initializer_list>
#include <utility>
#include <vector>

inline void ResetItemListState()
{
    GetSearchFilter().Reset();
    GetSortOrder().Reset();
    GetItemListCache().Reset();
}

class ModelTest : public testing::Test {
protected:
    void SetUp() override { ResetItemListState(); }
    void TearDown() override { ResetItemListState(); }

    // Adds an item with the given properties to the location, as the
    // loader does.
    static Item* AddItem(Location& location,
                         std::initializer_list<std::pair<const char*, const char*>> properties, int id = 0)
    {
        auto* item = new Item(id, &location);
        for (const auto& [name, value] : properties)
            item->SetProperty(wxString::FromUTF8(name), wxString::FromUTF8(value));
        location.AddItem(item);
        return item;
    }

    // The names of the items in a list, in list order.
    static std::vector<wxString> Names(const ItemPtrList& list)
    {
        std::vector<wxString> names;
        for (const Item* item : list)
            names.push_back(item->GetProperty(wxS("Name")));
        return names;
    }

    // The names of a location's children, in their order.
    static std::vector<wxString> ChildNames(const Location& location)
    {
        std::vector<wxString> names;
        for (const Location* child : location.GetChildren())
            names.push_back(child->GetName());
        return names;
    }
};
