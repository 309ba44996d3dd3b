/*
 * Checks the lazy list of thumbnails behind ImageContainer. The photo count is known first, and
 * the first access to a valid index loads the entries through the virtual LoadThumbnails. The
 * loaded list is used if the load succeeds and its size agrees with the count. A small owner with
 * a list in memory takes the place of a store and counts the loads.
 */
#include <gtest/gtest.h>

#include "ImageContainer.h"

#include <vector>

namespace {

// An owner whose stored thumbnails are a list held by the test.
class ListOwner : public ImageContainer {
public:
    std::vector<ThumbnailEntry> stored;
    bool loadResult = true;
    int loads = 0;

    int SavePhoto(const wxImage&, const wxImage&) override { return 0; }
    void DeletePhoto(int) override {}
    // Appends the entries even if it is going to report failure, so a test can tell that the
    // result decides and not the presence of entries.
    bool LoadThumbnails() override
    {
        ++loads;
        m_thumbnails.insert(m_thumbnails.end(), stored.begin(), stored.end());
        return loadResult;
    }
    // Looks at the list directly, since GetThumbnail would start the very load that is being
    // tested.
    size_t Held() const { return m_thumbnails.size(); }
};

// With valid false the bitmap stays default-constructed, which stands for a photo whose thumbnail
// cannot be shown.
ThumbnailEntry Entry(int number, bool valid = true)
{
    ThumbnailEntry entry;
    if (valid)
        entry.thumbnail = wxBitmap(wxImage(4, 3));
    entry.imageNumber = number;
    return entry;
}

} // namespace

TEST(ImageContainer, ThumbnailsAreReadOnFirstAccess)
{
    ListOwner owner;
    owner.stored = {Entry(5), Entry(9)};
    owner.SetPhotoCount(2);
    EXPECT_EQ(owner.Held(), 0u);

    ThumbnailEntry* first = owner.GetThumbnail(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->imageNumber, 5);
    EXPECT_EQ(owner.loads, 1);
    ASSERT_NE(owner.GetThumbnail(1), nullptr);
    EXPECT_EQ(owner.GetThumbnail(1)->imageNumber, 9);
    EXPECT_EQ(owner.loads, 1); // read once

    EXPECT_EQ(owner.GetThumbnail(2), nullptr);
    EXPECT_EQ(owner.GetThumbnail(-1), nullptr);
}

TEST(ImageContainer, NoThumbnailWhenTheCountsDisagreeOrTheReadFails)
{
    // Index 0 has an entry, but one entry against a count of three means that positions cannot be
    // relied on, so the answer is null and the count stays at three.
    ListOwner fewer;
    fewer.stored = {Entry(1)};
    fewer.SetPhotoCount(3);
    EXPECT_EQ(fewer.GetThumbnail(0), nullptr);
    EXPECT_EQ(fewer.GetPhotoCount(), 3);

    ListOwner failing;
    failing.stored = {Entry(1)};
    failing.loadResult = false;
    failing.SetPhotoCount(1);
    EXPECT_EQ(failing.GetThumbnail(0), nullptr);

    ListOwner empty;
    EXPECT_EQ(empty.GetThumbnail(0), nullptr);
    EXPECT_EQ(empty.loads, 0); // nothing is read for an index beyond the count
}

TEST(ImageContainer, EntryWithoutImageGivesNull)
{
    ListOwner owner;
    owner.stored = {Entry(1), Entry(2, false)};
    owner.SetPhotoCount(2);
    EXPECT_NE(owner.GetThumbnail(0), nullptr);
    EXPECT_EQ(owner.GetThumbnail(1), nullptr);
}

TEST(ImageContainer, AddAndRemoveKeepTheCount)
{
    ListOwner owner;
    owner.AddThumbnail(Entry(3));
    owner.AddThumbnail(Entry(4));
    owner.AddThumbnail(Entry(5));
    EXPECT_EQ(owner.GetPhotoCount(), 3);

    // An unknown image number changes nothing.
    owner.RemoveThumbnail(99);
    EXPECT_EQ(owner.GetPhotoCount(), 3);

    // Removal goes by image number, not by index: from 3, 4, 5 it takes out the 4, and index 1
    // then gives 5.
    owner.RemoveThumbnail(4);
    EXPECT_EQ(owner.GetPhotoCount(), 2);
    ASSERT_NE(owner.GetThumbnail(1), nullptr);
    EXPECT_EQ(owner.GetThumbnail(0)->imageNumber, 3);
    EXPECT_EQ(owner.GetThumbnail(1)->imageNumber, 5);
    // The entries held already match the count, so no access had to load.
    EXPECT_EQ(owner.loads, 0);
}
