// The location popup menu, entry by entry.
#include <gtest/gtest.h>
#include <wx/menu.h>

#include "LocationMenu.h"
#include "MainFrameIds.h"

namespace {

// One expected menu line. The id wxID_SEPARATOR marks a separator, for which the other fields are
// not compared.
struct Entry {
    int id;
    const char* label;
    const char* help;
    bool bitmap;
};

void ExpectEntries(const wxMenu& menu, const std::vector<Entry>& expected)
{
    // A failed ASSERT leaves this helper only, not the calling test. It keeps the loop from asking
    // for positions that the menu does not have.
    ASSERT_EQ(menu.GetMenuItemCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const wxMenuItem* item = menu.FindItemByPosition(i);
        SCOPED_TRACE(i);
        if (expected[i].id == wxID_SEPARATOR) {
            EXPECT_TRUE(item->IsSeparator());
            continue;
        }
        EXPECT_EQ(item->GetId(), expected[i].id);
        // GetItemLabel keeps the '&' of the keyboard shortcut, so its place in the label is
        // compared as well.
        EXPECT_EQ(item->GetItemLabel(), wxString::FromUTF8(expected[i].label));
        EXPECT_EQ(item->GetHelp(), wxString::FromUTF8(expected[i].help));
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
        EXPECT_EQ(item->GetBitmap().IsOk(), expected[i].bitmap);
    }
}

const Entry separator {wxID_SEPARATOR, "", "", false};

// Lists the entries in menu order. A location has 2 + 1 + 2 + 1 + 3 = 9 lines, separators
// included; the recycle bin adds its own entry and one more separator in front of Properties,
// which makes 11.
std::vector<Entry> Expected(bool recycleBin)
{
    std::vector<Entry> entries {{ID_ADD_LOCATION, "Add lo&cation...",
                                 "Add building, room, box or other location containing items", true},
                                {ID_ADD_ITEM, "&Add item...", "Add item to selected location", true},
                                separator,
                                {ID_EXPAND, "Expand", "Expand all sublocations recursively", false},
                                {ID_COLLAPSE, "Collapse", "Collapse all sublocations recursively", false},
                                separator};
    if (recycleBin) {
        entries.push_back({993, "&Empty recycle bin", "Permanently deletes all items in recycle bin", true});
        entries.push_back(separator);
    }
    // The ids 990 to 993 lie below the ID_ constants, which start at 1000, and are written here as
    // plain numbers.
    entries.push_back({990, "Pr&operties...", "Edit item or location", true});
    entries.push_back({991, "&Delete", "Delete selected item or location", true});
    entries.push_back({992, "&Move...", "Move item or location to different location", true});
    return entries;
}

} // namespace

TEST(LocationMenu, NineEntriesForALocationElevenForTheRecycleBin)
{
    // Each case fills a fresh menu, because the entries of a second build would be counted
    // together with those of the first.
    wxMenu plain;
    BuildLocationMenu(&plain, false);
    ExpectEntries(plain, Expected(false));
    wxMenu bin;
    BuildLocationMenu(&bin, true);
    ExpectEntries(bin, Expected(true));
}
