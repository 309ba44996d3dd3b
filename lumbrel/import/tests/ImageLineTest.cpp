// Image lines: their fields and messages, pictures from the line's data, and
// the search for old picture files below a chosen folder.
#include "ImportDbFixture.h"

#include "DatabaseConnection.h"
#include "ImageLine.h"
#include "ImportedPhoto.h"
#include "MessageBoxRecorder.h"

#include "DbTesting.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs one image line in a transaction of its own, committed afterwards.
bool RunLine(ScriptedPrompts& prompts, const wxString& line, int searchOutside, wxString& errorText)
{
    // Each call uses the same shared connection, so pictures stored by one line are visible to the
    // next call and to the checks.
    DatabaseConnection& connection = GetDatabaseConnection();
    DBC::Transaction transaction = StartTransaction(connection);
    const bool done = ImportImageLine(prompts, connection, transaction, line, searchOutside, errorText);
    // Commits after a failed line as well, so a check that nothing was stored tests the import
    // itself and not a rollback made here.
    CommitTransaction(connection, transaction);
    return done;
}

// Tests give each picture its own width and later tell by it which file was stored. They do not
// create the nested folders first but leave that to WriteTextFile.
void WritePicture(const fs::path& path, int width, int height)
{
    WriteTextFile(path.string(), JpegBytes(width, height));
}

} // namespace

TEST(ImportedPhoto, ThumbnailsFit128AndKeepAtLeastOnePixel)
{
    // The longer side shrinks to 128 and the other follows, rounded down: 129x64 gives 64 * 128 /
    // 129 = 63.5, so 63. For 1000x1 the result would be 0 and is raised to 1. A picture that
    // already fits, such as 128x100, keeps its size.
    const struct {
        wxSize picture, thumbnail;
    } cases[] = {
        {{256, 100}, {128, 50}}, {{128, 100}, {128, 100}}, {{1000, 1}, {128, 1}},
        {{1, 1000}, {1, 128}},   {{300, 300}, {128, 128}}, {{129, 64}, {128, 63}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThumbnailSize(c.picture), c.thumbnail) << c.picture.x << "x" << c.picture.y;
}

TEST(HexToBytes, PairsAndALastSingleDigit)
{
    ScriptedPrompts prompts;
    // The length is given because the first byte is zero and would otherwise end the literal.
    EXPECT_EQ(HexToBytes(prompts, wxS("00ff7A")), std::string("\x00\xFF\x7A", 3));
    // "41" gives "A"; the lone "4" left over becomes a byte of value 4, not 0x40.
    EXPECT_EQ(HexToBytes(prompts, wxS("414")), std::string("A\x04", 2));
    EXPECT_TRUE(prompts.messages.empty());
    // Conversion stops at the bad pair "G2" and returns what came before it; going on to "42"
    // would have added a "B".
    EXPECT_EQ(HexToBytes(prompts, wxS("41G242")), "A");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Cannot convert hex sequence"));
    EXPECT_EQ(prompts.messages[0].text, wxS("G2"));
    EXPECT_EQ(prompts.messages[0].parent, nullptr);
}

TEST_F(ImportDbTest, ImageLineFieldsAndTheirMessages)
{
    // The item exists, so the failures below come from the line's fields and not from the foreign
    // key.
    Exec("insert into item (id, location_id) values (-5, 0)");
    MessageBoxRecorder decoderBoxes; // the hex decoder shows its own box
    // The line has 72 characters, which shows that the message quotes only the first 50.
    const wxString longLine = wxS("*** IMG:x7:") + wxString(wxS('p'), 60) + wxS(":");
    // The cases follow the fields from left to right: no colon after the id, none after the path,
    // an id that is not a number, is empty or exceeds 32 bits (99999999999 against 2147483647),
    // and data that does not begin with the JPEG bytes FFD8.
    const struct {
        wxString line;
        wxString error;
    } cases[] = {
        {wxS("*** IMG:-5"), wxS("Image ID field not found in: *** IMG:-5")},
        {wxS("*** IMG:-5:C0x3A\\no second colon"),
         wxS("Image path not found in: *** IMG:-5:C0x3A\\no second colon")},
        {longLine, wxS("Cannot extract itemid from: ") + longLine.Left(50)},
        {wxS("*** IMG::a.jpg:"), wxS("Cannot extract itemid from: *** IMG::a.jpg:")},
        {wxS("*** IMG:99999999999:a.jpg:"), wxS("Cannot extract itemid from: *** IMG:99999999999:a.jpg:")},
        {wxS("*** IMG:-5:a.jpg:D8FF00"),
         wxS("Cannot convert image data for a.jpg\n\nIMG token begins with: *** IMG:-5:a.jpg:D8FF00\n\nImage "
             "file begins with: D8FF00")},
    };
    for (const auto& c : cases) {
        wxString error;
        EXPECT_FALSE(RunLine(prompts, c.line, 0, error)) << c.line;
        EXPECT_EQ(error, c.error);
    }

    // A path with a bad sequence fails and stores nothing, even with data.
    const wxString hex = HexText(JpegBytes(8, 8));
    for (const wxString path : {wxS("a0x4"), wxS("a0x00b"), wxS("0xZZ.jpg")}) {
        wxString error;
        // The data is a valid picture, so the path alone makes the line fail: its sequence has one
        // digit, stands for character zero, or has no hex digits.
        EXPECT_FALSE(RunLine(prompts, wxS("*** IMG:-5:") + path + wxS(":") + hex, 0, error)) << path;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(PhotoSizes(-5).empty());
    // One box for each of the three bad paths. They bypass the scripted prompts, which is why
    // those can still be empty at the end.
    EXPECT_EQ(decoderBoxes.boxes.size(), 3u);

    // Search off, a path and no data: done, nothing stored, nothing asked.
    wxString error;
    // A path writes special characters as 0x and two hex digits: "C0x3A" is "C:", which keeps the
    // colon free as field separator. In "00x781.jpg" the "0x78" is an "x", so the name is
    // "0x1.jpg".
    EXPECT_TRUE(RunLine(prompts, wxS("*** IMG:-5:C0x3A\\Photos\\00x781.jpg:"), 0, error));
    EXPECT_TRUE(PhotoSizes(-5).empty());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ImportDbTest, PicturesFromTheLineDataAreStoredWithThumbnails)
{
    Exec("insert into item (id, location_id) values (-5, 0)");
    Exec("insert into item (id, location_id) values (-6, 0)");
    wxString error;
    // An empty path: stored from the data without any question.
    EXPECT_TRUE(RunLine(prompts, wxS("*** IMG:-5::") + HexText(JpegBytes(256, 100)), 1, error)) << error;
    // With the search off, a path to a missing file raises no question and the line's data is
    // used.
    EXPECT_TRUE(RunLine(prompts, wxS("*** IMG:-5:C0x3A\\gone.jpg:") + HexText(JpegBytes(1000, 1)), 0, error))
        << error;
    EXPECT_TRUE(RunLine(prompts, wxS("*** IMG:-6:x.jpg:") + HexText(JpegBytes(100, 128)), 0, error)) << error;
    EXPECT_TRUE(prompts.messages.empty());
    // Each pair holds the picture's size and then its thumbnail's, in the order stored.
    const auto sizes = PhotoSizes(-5);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].first, wxSize(256, 100));
    EXPECT_EQ(sizes[0].second, wxSize(128, 50));
    EXPECT_EQ(sizes[1].first, wxSize(1000, 1));
    EXPECT_EQ(sizes[1].second, wxSize(128, 1));
    ASSERT_EQ(PhotoSizes(-6).size(), 1u);
    EXPECT_EQ(PhotoSizes(-6)[0].second, wxSize(100, 128));

    // An item that does not exist: the database refuses, the line fails.
    EXPECT_FALSE(RunLine(prompts, wxS("*** IMG:-77::") + HexText(JpegBytes(4, 4)), 0, error));
    // The failure is reported twice: the database's text comes back in the error, and a box names
    // the item.
    EXPECT_TRUE(error.Contains(wxS("FOREIGN KEY"))) << error;
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Message"));
    EXPECT_EQ(prompts.messages[0].text, wxS("Failed item id: -77"));
    EXPECT_EQ(prompts.messages[0].parent, nullptr);
}

TEST_F(ImportDbTest, OldPicturesAreSearchedBelowTheChosenFolderInOrder)
{
    Exec("insert into item (id, location_id) values (-5, 0)");
    dbtesting::TempFolder folder;
    const fs::path base = fs::path(folder.Path()) / "base";
    // Candidates for C:\Photos\2003\lamp.jpg, in the order they are tried.
    WritePicture(base / "b" / "deep" / "2003" / "lamp.jpg", 40, 10);               // <D>/2003/lamp.jpg
    // The widths mark the order of the search, which is not the order of writing: 30 with the tail
    // Photos/2003, then 40 with 2003 alone, then 50 directly in the base. A longer matching tail
    // wins wherever it lies, even below a hidden folder.
    WritePicture(base / "lamp.jpg", 50, 10);                                       // <base>/lamp.jpg
    WritePicture(base / "a" / ".hidden" / "Photos" / "2003" / "lamp.jpg", 30, 10); // <D>/Photos/2003
    const wxString line = wxS("*** IMG:-5:C0x3A\\Photos\\2003\\lamp.jpg:");

    // Only one folder is scripted, for the first run; the later runs must remember it.
    prompts.directories.push_back(wxString::FromUTF8(base.string()));
    wxString error;
    EXPECT_TRUE(RunLine(prompts, line, 1, error)) << error;
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Image import"));
    EXPECT_EQ(prompts.messages[0].text,
              wxS("Importing image failed from:\n\nC:\\Photos\\2003\\lamp.jpg\n\nWould "
                  "you like to set a custom directory?"));
    EXPECT_EQ(prompts.messages[0].style, wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(prompts.directoryChooserMessages,
              std::vector<wxString> {wxS("Select a base directory of images")});

    fs::remove(base / "a" / ".hidden" / "Photos" / "2003" / "lamp.jpg");
    // With the best match removed, the same line falls back to the next candidate.
    EXPECT_TRUE(RunLine(prompts, line, 1, error)) << error; // not asked again
    fs::remove(base / "b" / "deep" / "2003" / "lamp.jpg");
    EXPECT_TRUE(RunLine(prompts, line, 1, error)) << error;
    fs::remove(base / "lamp.jpg");
    // Found nowhere and no data: done with nothing stored.
    EXPECT_TRUE(RunLine(prompts, line, 1, error)) << error;
    // A file that is found but does not load, and no data: the line fails.
    WriteTextFile((base / "Photos" / "2003" / "lamp.jpg").string(), "not a picture");
    // The search ended at this file, so without data there is nothing left to store; unlike a
    // picture found nowhere, this counts as an error.
    EXPECT_FALSE(RunLine(prompts, line, 1, error));
    EXPECT_EQ(error,
              wxS("Cannot load image file ")
                  + wxString::FromUTF8((base / "Photos" / "2003" / "lamp.jpg").string()));
    // ... but with data the data is stored.
    EXPECT_TRUE(RunLine(prompts, line + HexText(JpegBytes(60, 10)), 1, error)) << error;

    EXPECT_EQ(prompts.messages.size(), 1u);
    std::vector<int> widths;
    for (const auto& size : PhotoSizes(-5))
        widths.push_back(size.first.x);
    // One picture per run that stored something; the run that found nothing and the one that
    // failed added none.
    EXPECT_EQ(widths, (std::vector<int> {30, 40, 50, 60}));

    // An outside file found and stored: the line's own data is not stored too.
    WritePicture(base / "Photos" / "2003" / "lamp.jpg", 70, 10);
    // Width 70 is the outside file and 80 the line's data; storing both would give six pictures.
    EXPECT_TRUE(RunLine(prompts, line + HexText(JpegBytes(80, 10)), 1, error)) << error;
    const auto sizes = PhotoSizes(-5);
    ASSERT_EQ(sizes.size(), 5u);
    EXPECT_EQ(sizes.back().first.x, 70);
}

TEST_F(ImportDbTest, TheFolderQuestionIsAskedUntilAnsweredOrAFolderChosen)
{
    Exec("insert into item (id, location_id) values (-5, 0)");
    const wxString line = wxS("*** IMG:-5:C0x3A\\nowhere\\x.jpg:");
    wxString error;
    // Yes, then the chooser is cancelled: asked again at the next missing file.
    prompts.answers[wxS("Image import")] = {wxYES, wxNO};
    // The empty path cancels the chooser. Run one asks, gets Yes and is cancelled, so nothing is
    // decided; run two asks again and gets No; run three does not ask. That makes two questions
    // and one chooser.
    prompts.directories.push_back(wxString());
    EXPECT_TRUE(RunLine(prompts, line, 1, error));
    EXPECT_TRUE(RunLine(prompts, line, 1, error));
    // No: the search goes on (in the working folder) without asking.
    EXPECT_TRUE(RunLine(prompts, line, 1, error));
    EXPECT_EQ(prompts.WithCaption(wxS("Image import")).size(), 2u);
    EXPECT_EQ(prompts.directoryChooserMessages.size(), 1u);
    // Decided with an empty base directory is the lasting form of No: later lines search without a
    // question.
    EXPECT_TRUE(GetImageSearchState().searchDecided);
    EXPECT_TRUE(GetImageSearchState().baseDirectory.empty());
}

TEST(FindImageFile, TheWalkFollowsNoSymbolicLinks)
{
    dbtesting::TempFolder folder;
    // The two folders are siblings, so the walk from "base" could reach "outside" only through the
    // link.
    const fs::path base = fs::path(folder.Path()) / "base";
    const fs::path outside = fs::path(folder.Path()) / "outside";
    WriteTextFile((outside / "2003" / "lamp.jpg").string(), "x");
    fs::create_directories(base / "a" / "b");
    fs::create_directory_symlink(base, base / "a" / "b" / "loop"); // a cycle
    // If this link were followed, "link" plus the tail "2003" would find the outside picture and
    // the first search would not come back empty.
    fs::create_directory_symlink(outside, base / "a" / "link");

    wxArrayString tail;
    tail.Add(wxS("2003"));
    // DirName treats the last part of the path as a folder; the plain constructor would take
    // "base" for a file name.
    const wxFileName baseName = wxFileName::DirName(wxString::FromUTF8(base.string()));
    EXPECT_EQ(FindImageFile(baseName, tail, wxS("lamp.jpg")), wxString());

    // A real file in the same tree is found, so the empty result above came from skipping the
    // links and not from a walk that stopped early.
    WriteTextFile((base / "a" / "b" / "2003" / "lamp.jpg").string(), "x");
    EXPECT_EQ(FindImageFile(baseName, tail, wxS("lamp.jpg")),
              wxString::FromUTF8((base / "a" / "b" / "2003" / "lamp.jpg").string()));
}
