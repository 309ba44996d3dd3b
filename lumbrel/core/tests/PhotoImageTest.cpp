/*
 * Checks the photo helpers: thumbnail sizes, the image entry that makes its own thumbnail, JPEG
 * encoding and decoding through strings, and the collecting of directories. Most of it works in
 * memory; the directory test builds a small tree in the temporary folder and removes it at the
 * end.
 */
#include <gtest/gtest.h>

#include "BlobStreams.h"
#include "DirTraverser.h"
#include "JpegCodec.h"
#include "PhotoEntry.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <string>

TEST(PhotoEntry, ThumbnailSizes)
{
    // The longer side is brought down to 128 and the other follows in proportion: 1000x300 gives
    // 300 * 128 / 1000 = 38.4, so 38. Smaller pictures are not enlarged, and a side does not fall
    // below 1, as with 2000x1.
    struct Case {
        wxSize picture;
        wxSize thumbnail;
    } cases[] = {
        {{1024, 768}, {128, 96}}, {{100, 200}, {64, 128}},  {{1000, 300}, {128, 38}},
        {{100, 100}, {100, 100}}, {{128, 128}, {128, 128}}, {{129, 1}, {128, 1}},
        {{1, 2000}, {1, 128}},    {{2000, 1}, {128, 1}},    {{300, 1000}, {38, 128}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetThumbnailSize(c.picture), c.thumbnail) << c.picture.x << "x" << c.picture.y;
        // The empty second image makes the entry create the thumbnail from the picture.
        const PhotoEntry entry(wxImage(c.picture), wxImage(), 7);
        EXPECT_EQ(entry.thumbnail.GetSize(), c.thumbnail);
        EXPECT_EQ(entry.image.GetSize(), c.picture);
        EXPECT_EQ(entry.imageNumber, 7);
    }
}

TEST(PhotoEntry, GivenThumbnailIsKeptAndNothingGivenStaysEmpty)
{
    const wxImage picture(1024, 768);
    const wxImage small(10, 20);
    const PhotoEntry given(picture, small, 3);
    EXPECT_EQ(given.thumbnail.GetSize(), wxSize(10, 20));

    const PhotoEntry none;
    EXPECT_FALSE(none.image.IsOk());
    EXPECT_FALSE(none.thumbnail.IsOk());
    EXPECT_EQ(none.imageNumber, 0);
}

TEST(BlobStreams, InputDeliversInChunksThenNothing)
{
    InputBlobStream stream(std::string("0123456789"));
    char buffer[4];
    const size_t expected[] = {4, 4, 2, 0};
    // The position is invalid once the last byte is read, so the third read, which delivers the
    // remaining 2 bytes, gives no 10.
    wxFileOffset positions[] = {4, 8, wxInvalidOffset, wxInvalidOffset};
    for (size_t i = 0; i < 4; ++i) {
        stream.Read(buffer, sizeof buffer);
        EXPECT_EQ(stream.LastRead(), expected[i]) << i;
        EXPECT_EQ(stream.TellI(), positions[i]) << i;
    }
    EXPECT_TRUE(stream.Eof());

    InputBlobStream empty;
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.TellI(), wxInvalidOffset);
}

TEST(BlobStreams, JpegRoundTripThroughTheStreams)
{
    // A new image starts out black, so the right half keeps a red value of 0.
    wxImage picture(64, 48);
    picture.SetRGB(wxRect(0, 0, 32, 48), 200, 30, 30);
    std::string bytes;
    ASSERT_TRUE(EncodeJpeg(picture, bytes));
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF); // JPEG start-of-image marker
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);

    const wxImage back = DecodeJpeg(bytes);
    ASSERT_TRUE(back.IsOk());
    EXPECT_EQ(back.GetSize(), wxSize(64, 48));
    // JPEG is lossy, so colours are compared with a tolerance, at points well away from the edge
    // at x = 32.
    EXPECT_NEAR(back.GetRed(5, 5), 200, 12);
    EXPECT_NEAR(back.GetRed(60, 5), 0, 12);
}

TEST(BlobStreams, FailuresAreReported)
{
    // Starts with old content to show that a failed encode empties the string.
    std::string bytes = "left over";
    EXPECT_FALSE(EncodeJpeg(wxImage(), bytes));
    EXPECT_TRUE(bytes.empty());
    // JPEG cannot hold a side above 65500 pixels.
    EXPECT_FALSE(EncodeJpeg(wxImage(70000, 1), bytes));
    EXPECT_TRUE(bytes.empty());

    // Silences the log messages of failed decoding until the end of the test.
    wxLogNull quiet;
    EXPECT_FALSE(DecodeJpeg("not a picture").IsOk());
    EXPECT_FALSE(DecodeJpeg(std::string()).IsOk());
}

TEST(DirTraverser, CollectsDirectoriesOnly)
{
    const wxString base = wxFileName::CreateTempFileName(wxStandardPaths::Get().GetTempDir() + "/dirs");
    // CreateTempFileName leaves a real file behind, which must go before a directory can take its
    // name.
    wxRemoveFile(base);
    ASSERT_TRUE(wxFileName::Mkdir(base + "/a/b", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(base + "/c", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    wxFile(base + "/a/file.jpg", wxFile::write).Write("x");

    wxArrayString found;
    DirTraverser traverser(found);
    wxDir(base).Traverse(traverser);
    // The order of traversal depends on the file system, so the paths are sorted before they are
    // compared by index. The base directory itself is not among them.
    found.Sort();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], base + "/a");
    EXPECT_EQ(found[1], base + "/a/b");
    EXPECT_EQ(found[2], base + "/c");
    wxFileName::Rmdir(base, wxPATH_RMDIR_RECURSIVE);
}
