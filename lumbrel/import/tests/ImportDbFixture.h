// Import tests on a copy of the shipped database through the program's own
// connection, with fresh prompts and a fresh search state for old pictures.
#pragma once

#include "ImportTestSupport.h"
#include "StoreFixture.h"

#include "ImageLine.h"
#include "PhotoStore.h"

#include <utility>
#include <vector>

class ImportDbTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        GetImageSearchState() = ImageSearchState();
    }

    void TearDown() override
    {
        GetImageSearchState() = ImageSearchState();
        StoreTest::TearDown();
    }

    // The sizes of the item's photos and of their thumbnails, in photo order,
    // read in a transaction of their own.
    static std::vector<std::pair<wxSize, wxSize>> PhotoSizes(int itemId)
    {
        std::vector<std::pair<wxSize, wxSize>> sizes;
        ThumbnailArray thumbnails;
        EXPECT_TRUE(ReadThumbnails(GetDatabaseConnection(), thumbnails, itemId, false));
        for (const ThumbnailEntry& entry : thumbnails) {
            const wxImage picture = LoadPhoto(GetDatabaseConnection(), entry.imageNumber);
            sizes.emplace_back(picture.GetSize(), entry.thumbnail.GetSize());
        }
        return sizes;
    }

    ScriptedPrompts prompts;
};
