// Sorting by the eight keys, keeping selections and tags, and finding items.
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <wx/datetime.h>
#include <wx/filename.h>

#include <climits>

namespace {
// Lists the file names in the grid's current order, which is how the tests read the result of a
// sort.
std::vector<wxString> Names(const ThumbGridCtrl* grid)
{
    std::vector<wxString> names;
    for (int i = 0; i < grid->GetCount(); ++i)
        names.push_back(grid->GetItem(i)->GetFilename());
    return names;
}

// Replaces the grid's contents, so that one grid can serve many cases. The new items are handed to
// the grid and not deleted here.
void Fill(ThumbGridCtrl* grid, const std::vector<wxString>& names)
{
    grid->Clear();
    for (const wxString& name : names)
        grid->Append(new ThumbGridItem(name));
}
} // namespace

TEST(ThumbGridSort, TrailingNumbers)
{
    struct Case {
        const char* name;
        bool has;
        int number;
    };
    // The extension is dropped first and then the digits at the end are read: "scan.2009.jpg"
    // becomes "scan.2009" and gives 2009. Leading zeros do not matter, and 99999999999 does not
    // fit an int and gives INT_MAX.
    const Case cases[] = {
        {"img10.jpg", true, 10},
        {"img1", true, 1},
        {"photo.jpg", false, 0},
        {"scan.2009.jpg", true, 2009},
        {"/home/a.b/picture12", false, 0}, // everything from the only "." on goes
        {"/home/ab/picture12", true, 12},
        {"007.png", true, 7},
        {"x99999999999.jpg", true, INT_MAX},
        {"", false, 0},
        {".jpg", false, 0},
    };
    for (const Case& c : cases) {
        int number = -1;
        EXPECT_EQ(ThumbGridCtrl::GetTrailingNumber(c.name, number), c.has) << c.name;
        // Without a trailing number only the return value is checked, not what is left in number.
        if (c.has) {
            EXPECT_EQ(number, c.number) << c.name;
        }
    }
}

TEST(ThumbGridSort, ModesOrderByNameNumberAndExtension)
{
    GridFrame f;
    const std::vector<wxString> start = {"img2.jpg", "img10.jpg", "img1.jpg", "photo.jpg"};
    struct Case {
        int mode;
        std::vector<wxString> names, expected;
    };
    // Each even mode gives the reverse of the odd one before it. Modes 5 and 6 compare numbers, so
    // 2 comes before 10, and a name without a number goes last in 5 and first in 6. Names and
    // extensions ignore letter case: "C.jpg" follows "b.jpg", and "PNG" follows "jpg". Mode 9 is
    // no sort key: the order stays, yet GetSortMode returns 9.
    const Case cases[] = {
        {5, start, {"img1.jpg", "img2.jpg", "img10.jpg", "photo.jpg"}},
        {6, start, {"photo.jpg", "img10.jpg", "img2.jpg", "img1.jpg"}},
        {1, {"b.jpg", "C.jpg", "a.jpg"}, {"a.jpg", "b.jpg", "C.jpg"}},
        {2, {"b.jpg", "C.jpg", "a.jpg"}, {"C.jpg", "b.jpg", "a.jpg"}},
        {7, {"a.PNG", "b.bmp", "c", "d.jpg"}, {"c", "b.bmp", "d.jpg", "a.PNG"}},
        {8, {"a.PNG", "b.bmp", "c", "d.jpg"}, {"a.PNG", "d.jpg", "b.bmp", "c"}},
        {9, {"b", "a"}, {"b", "a"}},
    };
    for (const Case& c : cases) {
        Fill(f.grid, c.names);
        f.grid->SortItems(c.mode);
        EXPECT_EQ(Names(f.grid), c.expected) << "mode " << c.mode;
        EXPECT_EQ(f.grid->GetSortMode(), c.mode);
    }
    EXPECT_EQ(ThumbGridCtrl::GetThumbnailCtrl(), nullptr) << "registered only while sorting";
}

TEST(ThumbGridSort, ModesByModificationTime)
{
    GridFrame f;
    TempFolder folder;
    const wxDateTime base(1, wxDateTime::Jan, 2020, 12, 0, 0);
    const char* names[] = {"middle.png", "newest.png", "oldest.png"};
    // Days before base, matching names by index. Mode 3 puts the oldest first, so the expected
    // order is paths 2, 0, 1.
    const int ages[] = {10, 0, 20};
    std::vector<wxString> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(folder.WritePicture(names[i], 4, 4));
        const wxDateTime when = base - wxTimeSpan::Days(ages[i]);
        // The times are set on real files, because the sort compares modification times. The null
        // leaves the creation time alone.
        ASSERT_TRUE(wxFileName(paths.back()).SetTimes(&when, &when, nullptr));
    }
    Fill(f.grid, paths);
    f.grid->SortItems(3);
    EXPECT_EQ(Names(f.grid), (std::vector<wxString> {paths[2], paths[0], paths[1]}));
    f.grid->SortItems(4);
    EXPECT_EQ(Names(f.grid), (std::vector<wxString> {paths[1], paths[0], paths[2]}));

    // A vanished file compares equal to every other: the sort still ends
    // with every item present once.
    Fill(f.grid, {paths[1], folder.File("gone.png"), paths[2], paths[0]});
    f.grid->SortItems(3);
    std::vector<wxString> sorted = Names(f.grid);
    // Only the set of names is checked, not their order, so both lists are sorted before they are
    // compared.
    std::sort(sorted.begin(), sorted.end());
    std::vector<wxString> all = {paths[0], paths[1], paths[2], folder.File("gone.png")};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(sorted, all);
}

TEST(ThumbGridSort, SelectionsAndTagsFollowTheirItems)
{
    GridFrame f(THUMBGRID_MULTIPLE_SELECTION | wxVSCROLL);
    Fill(f.grid, {"d.jpg", "b.jpg", "a.jpg", "c.jpg"});
    f.grid->Select(0); // d
    f.grid->Select(3); // c
    f.grid->Tag(1);    // b
    f.grid->Tag(3);    // c
    // Item 2 is a.jpg, neither selected nor tagged. It moves to index 0, and these leftover bits
    // must not turn into a selection or a tag there.
    f.grid->GetItem(2)->SetState(0xF0);
    f.grid->SortItems(1); // a b c d
    EXPECT_EQ(Names(f.grid), (std::vector<wxString> {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    // d moved from 0 to 3 and c from 3 to 2. The list comes back in ascending index order, not in
    // the order the items were selected.
    EXPECT_EQ(f.grid->GetSelections(), Ints({2, 3}));
    EXPECT_EQ(f.grid->GetTags(), Ints({1, 2}));
    EXPECT_EQ(f.grid->GetItem(0)->GetState(), 0u) << "scratch bits are cleared";
    // Focus and anchor are both 3 after the sort, where d now stands; c, which was selected last,
    // has moved to 2.
    EXPECT_EQ(f.grid->GetFocusItem(), 3);
    EXPECT_EQ(f.grid->GetAnchor(), 3);
    EXPECT_EQ(f.grid->GetFreezeCount(), 0);
}

TEST(ThumbGridSort, FindByFilenameTreatsBothSlashesAlike)
{
    GridFrame f;
    Fill(f.grid, {"C:\\Photos\\House.jpg", "/photos/garden.png", "/photos/garden.png"});
    EXPECT_EQ(f.grid->FindItemByFilename("C:/Photos/House.jpg"), 0);
    EXPECT_EQ(f.grid->FindItemByFilename("C:\\Photos\\House.jpg"), 0);
    EXPECT_EQ(f.grid->FindItemByFilename("C:/photos/house.jpg"), -1) << "letter case counts";
    EXPECT_EQ(f.grid->FindItemByFilename("\\photos\\garden.png"), 1) << "the first match";
    // The whole name has to match; leaving out the extension finds nothing.
    EXPECT_EQ(f.grid->FindItemByFilename("/photos/garden"), -1);
}
