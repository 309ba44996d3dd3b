// Running a whole line list in one transaction: counts, the questions, the
// stop and abort cases, error lines, the progress range, and the check of
// the extractor's statements.
#include "ImportDbFixture.h"

#include "DatabaseConnection.h"
#include "ImportRun.h"
#include "ImportSupport.h"
#include "MessageBoxRecorder.h"

namespace {

wxArrayString Lines(std::initializer_list<wxString> lines)
{
    wxArrayString list;
    for (const wxString& line : lines)
        list.Add(line);
    return list;
}

// The id is the primary key, so running the line for one id twice makes the second run fail.
wxString ItemLine(int id)
{
    return wxString::Format(wxS("*** SQL: insert into item(id,location_id) values (%d, 0)"), id);
}

// Ten item lines, ids first - 1 down to first - 10; the third one repeats
// the first id, so it fails when asked to.
wxArrayString TenItems(bool thirdFails, int first = 0)
{
    wxArrayString lines;
    // With first 0 and a failing third line the ids are -1, -2, -1, -4 and on to -10. With first
    // -10 they are -11 to -20, clear of rows an earlier run has stored.
    for (int i = 1; i <= 10; ++i)
        lines.Add(ItemLine(first - (thirdFails && i == 3 ? 1 : i)));
    return lines;
}

// The caption under which answers to the last question are scripted and its box is looked up.
const wxString kFinalQuestion = wxS("Import complete");

} // namespace

TEST_F(ImportDbTest, YesStoresEveryLineInOneTransactionAndNoStoresNothing)
{
    // Six lines, one of them of no kind. The image line has nothing between its last two colons,
    // so it carries picture data but no path of an original file.
    const wxArrayString lines = Lines({
        wxS("*** SQL: insert into location(id,type_id,name,parent_id) values (-1, 2, 'Attic', 0)"),
        wxS("*** SQL: insert into item(id,location_id) values (-2, -1)"),
        wxS("*** SQL: insert into item_property(item_id,property_name,property_value) values (-2, 'Name', "
            "'O''Neil')"),
        wxS("a line of no kind"),
        wxS("*** IMG:-2::") + HexText(JpegBytes(20, 10)),
        wxS("*** SQL: insert into item_note(item_id,description,cost,datum) values (-2,'Shop', 12.50, "
            "'2005-03-07')"),
    });
    // Used up by the first run. The second finds no scripted answer here and gets a yes, which is
    // why the same lines are then stored.
    prompts.answers[kFinalQuestion] = {wxNO};
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Tables),
              ImportRunOutcome::Declined);
    EXPECT_EQ(IsqlValue("select count(*) from item;"), "0");
    EXPECT_EQ(IsqlValue("select count(*) from item_image;"), "0");
    EXPECT_EQ(IsqlValue("select count(*) from location;"), "1"); // the recycle bin

    // The checks below go by position, so the records of the declined run have to go first.
    prompts.messages.clear();
    prompts.updates.clear();
    prompts.answers[wxS("Load external images")] = {wxNO};
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Tables),
              ImportRunOutcome::Committed);
    EXPECT_EQ(prompts.Captions(),
              (std::vector<wxString> {wxS("Load external images"), kFinalQuestion,
                                      wxS("Database changes saved successfully")}));
    EXPECT_EQ(
        prompts.messages[0].text,
        wxS("There are 1 item pictures stored in QHI database. QHI only stores low resolution image "
            "thumbnails, but we can try to load the original image files if you still keep those in the "
            "same location from where you loaded them into QHI.\n\nSearching for external images can "
            "take a long time, especially if they were stored on network shared folder.\n\nWould you "
            "like to try to load external images?"));
    // The line of no kind counts as processed on this path, hence 6 and not 5.
    EXPECT_EQ(prompts.messages[1].text,
              wxS("6 of 6 data records successfully processed.\n\nWould you like to "
                  "permanently store these into the database?"));
    EXPECT_EQ(prompts.messages[1].style, wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(prompts.messages[2].text,
              wxS("Lumbrel Manager will now close, please restart it to reload the database."));
    EXPECT_EQ(prompts.messages[2].style, wxOK | wxICON_INFORMATION);
    EXPECT_EQ(prompts.progressTitle, wxS("Importing data"));
    EXPECT_EQ(prompts.progressMessage, wxS("Importing data into Lumbrel Manager.."));
    EXPECT_EQ(prompts.progressRange, 6);
    ASSERT_EQ(prompts.updates.size(), 5u); // the line of no kind moves nothing
    EXPECT_EQ(prompts.updates[3].value, 5);
    EXPECT_EQ(prompts.updates[3].message, wxS("Importing images"));
    EXPECT_EQ(prompts.updates[4].value, 6);
    // The message is set back to empty once the image is done.
    EXPECT_EQ(prompts.updates[4].message, wxString());
    EXPECT_TRUE(prompts.progressHidden);

    EXPECT_EQ(IsqlValue("select name || '/' || parent_id from location where id = -1;"), "Attic/0");
    EXPECT_EQ(IsqlValue("select property_value from item_property where item_id = -2;"), "O'Neil");
    EXPECT_EQ(IsqlValue("select cost || ' ' || datum from item_note where item_id = -2;"),
              "12.50 2005-03-07");
    EXPECT_EQ(IsqlValue("select count(*) from item_image where item_id = -2;"), "1");
}

TEST_F(ImportDbTest, NoToContinueStopsAndTheLinesBeforeCanBeStored)
{
    // The third line fails and No ends the loop there; the seven lines after it are never tried.
    prompts.answers[wxS("Error inserting record")] = {wxNO};
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), TenItems(true), QhiReadingPath::Pages),
              ImportRunOutcome::Committed);
    const auto failures = prompts.WithCaption(wxS("Error inserting record"));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].text.EndsWith(wxS("\n\nContinue with import?"))) << failures[0].text;
    // The database's own error text has to reach the user, here with the name of the broken key.
    EXPECT_TRUE(failures[0].text.Contains(wxS("PK_ITEM"))) << failures[0].text;
    EXPECT_EQ(failures[0].style, wxYES_NO | wxICON_EXCLAMATION);
    // Stopping is not declining: the final question still comes, and the total stays at all ten
    // lines.
    EXPECT_TRUE(prompts.WithCaption(kFinalQuestion)[0].text.StartsWith(wxS("2 of 10 ")));
    EXPECT_EQ(IsqlValue("select count(*) from item;"), "2");
}

TEST_F(ImportDbTest, ContinueAfterAFailedLineKeepsTheOthersOnlyUntilYes)
{
    // The failed line leaves nothing; the lines before it stay in the open
    // transaction, invisible to other connections until the commit.
    prompts.answers[wxS("Error inserting record")] = {wxYES};
    prompts.answers[kFinalQuestion] = {wxNO};
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), TenItems(true), QhiReadingPath::Tables),
              ImportRunOutcome::Declined);
    // One failed line costs only itself: the seven after it run in the same transaction.
    EXPECT_TRUE(prompts.WithCaption(kFinalQuestion)[0].text.StartsWith(wxS("9 of 10 ")));
    // Nine good inserts are undone together by the final No.
    EXPECT_EQ(IsqlValue("select count(*) from item;"), "0");
}

TEST_F(ImportDbTest, AbortStopsAfterTheCurrentLineWithoutAskingAboutIt)
{
    // The abort is seen at the fifth update, when the fifth line has already run, so five are
    // stored and not four.
    prompts.abortAtUpdate = 5;
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), TenItems(false), QhiReadingPath::Tables),
              ImportRunOutcome::Committed);
    EXPECT_TRUE(prompts.WithCaption(kFinalQuestion)[0].text.StartsWith(wxS("5 of 10 ")));
    EXPECT_EQ(IsqlValue("select count(*) from item;"), "5");

    // A line that fails while the user aborts is not asked about.
    wxArrayString lines = TenItems(false, -10);
    // The fifth line now repeats the id of the first, so its failure falls together with the
    // abort, which still comes at update 5. Four lines succeed, and the question about the failure
    // is left out.
    lines[4] = ItemLine(-11);
    prompts.messages.clear();
    prompts.updates.clear();
    prompts.answers[kFinalQuestion] = {wxNO};
    RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Tables);
    EXPECT_TRUE(prompts.WithCaption(wxS("Error inserting record")).empty());
    EXPECT_TRUE(prompts.WithCaption(kFinalQuestion)[0].text.StartsWith(wxS("4 of 10 ")));
}

TEST_F(ImportDbTest, AnEmptyListRunsWithARangeOfOne)
{
    prompts.answers[kFinalQuestion] = {wxNO};
    // No lines is not an error: the transaction, the dialog and the final question come as usual,
    // with 0 of 0 in the text.
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), wxArrayString(), QhiReadingPath::Pages),
              ImportRunOutcome::Declined);
    EXPECT_EQ(prompts.progressRange, 1);
    EXPECT_EQ(prompts.Captions(), std::vector<wxString> {kFinalQuestion});
    EXPECT_TRUE(prompts.messages[0].text.StartsWith(wxS("0 of 0 ")));
}

TEST_F(ImportDbTest, ImageLinesWithoutTheSearchStayWithinTheRange)
{
    // The image lines name item -5, so it has to exist before they run.
    Exec("insert into item (id, location_id) values (-5, 0)");
    const wxString image = wxS("*** IMG:-5::") + HexText(JpegBytes(4, 4));
    const wxArrayString lines = Lines({image, image, ItemLine(-6), image});
    prompts.answers[wxS("Load external images")] = {wxNO};
    RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Tables);
    // Without the search the range is simply the number of lines.
    EXPECT_EQ(prompts.progressRange, 4);
    std::vector<int> values;
    for (const ProgressUpdate& update : prompts.updates)
        values.push_back(update.value);
    // An image line reports its line number plus 100 for each image before it, cut to the range:
    // 1, then 102 cut to 4, then 204 cut to 4. The item line reports its plain number, 3, so the
    // values may step back.
    EXPECT_EQ(values, (std::vector<int> {1, 4, 3, 4}));

    // With the search on, each image line weighs 100.
    prompts.updates.clear();
    prompts.answers[wxS("Load external images")] = {wxYES};
    RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Tables);
    // Four lines plus 100 for each of the three images.
    EXPECT_EQ(prompts.progressRange, 304);
    values.clear();
    for (const ProgressUpdate& update : prompts.updates)
        values.push_back(update.value);
    // The same sums as before, now within the range and therefore not cut: 2 + 100 is 102 and 4 +
    // 200 is 204.
    EXPECT_EQ(values, (std::vector<int> {1, 102, 3, 204}));
}

TEST_F(ImportDbTest, AListWithAnErrorLineIsNeverRun)
{
    // The error line is the last line: one box, nothing started.
    const wxArrayString lastLine = Lines({ItemLine(-1), wxS("*** ERROR")});
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), lastLine, QhiReadingPath::Extractor),
              ImportRunOutcome::NotRun);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Error while transferring QHI data"));
    EXPECT_EQ(prompts.messages[0].text, wxS("Unknown error occured. Please try again."));
    EXPECT_EQ(prompts.messages[0].style, wxOK | wxICON_ERROR);
    // Still the value from before any run: the progress dialog was never started.
    EXPECT_EQ(prompts.progressRange, -1);

    // The next line is the message, the rest are details; the extractor path
    // offers the driver download.
    const wxArrayString withDetails = Lines({ItemLine(-1), wxS("*** IMG:-1::"), wxS("*** ERROR"),
                                             wxS("No driver"), wxS("at line 3"), wxS("more")});
    // Both paths show the same first two boxes and differ in the third alone. The image line
    // before the mark brings no picture question, as the error is dealt with first.
    for (const QhiReadingPath path : {QhiReadingPath::Extractor, QhiReadingPath::Pages}) {
        prompts.messages.clear();
        prompts.browsed.clear();
        EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), withDetails, path),
                  ImportRunOutcome::NotRun);
        ASSERT_EQ(prompts.messages.size(), 3u);
        EXPECT_EQ(prompts.messages[0].caption, wxS("Error while loading QHI data"));
        EXPECT_EQ(prompts.messages[0].text, wxS("No driver\n\nWould you like to see error details?"));
        EXPECT_EQ(prompts.messages[0].style, wxYES_NO | wxICON_ERROR);
        EXPECT_EQ(prompts.messages[1].caption, wxS("Error details"));
        // The details repeat the message and add every line after it, each ended by a line break.
        EXPECT_EQ(prompts.messages[1].text, wxS("No driver\nat line 3\nmore\n"));
        EXPECT_EQ(prompts.messages[2].caption, wxS("Error while loading QHI data"));
        if (path == QhiReadingPath::Extractor) {
            EXPECT_EQ(
                prompts.messages[2].text,
                wxS("Usual problem while importing is missing database driver, which is available from ")
                    + SupportWebAddress() + wxS(". Would you like to download it now?"));
            // Opened because the question gets a yes; the other path only informs and must open
            // nothing.
            EXPECT_EQ(prompts.browsed,
                      std::vector<wxString> {SupportWebAddress() + wxS("/qhi/index.php?error=driver")});
        } else {
            EXPECT_EQ(
                prompts.messages[2].text,
                wxS("It seems that the database cannot be converted automatically. Please contact us at ")
                    + SupportEmailAddress()
                    + wxS(" and we'll try to do conversion for you manually - free of charge."));
            EXPECT_EQ(prompts.messages[2].style, wxOK | wxICON_INFORMATION);
            EXPECT_TRUE(prompts.browsed.empty());
        }
    }
    EXPECT_EQ(prompts.progressRange, -1);
    EXPECT_EQ(IsqlValue("select count(*) from item;"), "0");
}

TEST_F(ImportDbTest, OldValuesThatLookLikeLineKindsAreStoredAsValues)
{
    // Lines of the program's own readers whose old values hold the marks of
    // error and image lines: every statement runs, nothing is refused, no
    // picture question.
    const wxArrayString lines = Lines({
        ItemLine(-1),
        wxS("*** SQL: insert into item_property(item_id,property_name,property_value) values (-1, 'Name', "
            "'*** ERROR')"),
        wxS("*** SQL: insert into item_property(item_id,property_name,property_value) values (-1, 'Comment', "
            "'*** IMG:-1:C0x3A\a.jpg:')"),
        wxS("a value *** ERROR"),
    });
    prompts.answers[kFinalQuestion] = {wxNO};
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Tables),
              ImportRunOutcome::Declined);
    // Only the final question: neither the quoted error mark nor the quoted image mark was acted
    // on.
    EXPECT_EQ(prompts.Captions(), std::vector<wxString> {kFinalQuestion});
    // The last line has its mark in the middle, so here it is of no kind and still counts as
    // processed.
    EXPECT_TRUE(prompts.messages[0].text.StartsWith(wxS("4 of 4 "))) << prompts.messages[0].text;
    prompts.messages.clear();
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Pages),
              ImportRunOutcome::Committed);
    EXPECT_TRUE(prompts.messages[0].text.StartsWith(wxS("4 of 4 "))) << prompts.messages[0].text;
    // Sorted by property name, Comment comes before Name, so the image text is first.
    EXPECT_EQ(IsqlValue("select cast(list(property_value, '|') as varchar(200)) from (select * from "
                        "item_property order by property_name);"),
              "*** IMG:-1:C0x3A\a.jpg:|*** ERROR");

    // The extractor's lines keep the rule of containing: its error line stops
    // the list.
    prompts.messages.clear();
    // The same list, but the mark inside the second line is now enough, and the statement before
    // it is not run either.
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Extractor),
              ImportRunOutcome::NotRun);
}

TEST_F(ImportDbTest, TheExtractorsLinesRunOnlyAsInsertsIntoTheImportTables)
{
    MessageBoxRecorder decoderBoxes;
    const struct {
        // The hex sequences are decoded before the check: 0x3B becomes a semicolon that starts a
        // second statement, so that line is refused, while 0x27 twice is a doubled apostrophe and
        // passes. A zero character and a cut-off sequence such as 0x4 are refused as well.
        const char* line;
        bool runs;
    } cases[] = {
        {"*** SQL: insert into item(id,location_id) values (-5, 7)", true},
        {"*** SQL: INSERT INTO item_note(item_id,description,cost,datum) values (-5,'Shop', NULL, NULL)",
         true},
        {"*** SQL: insert into category(name) select 'O0x270x27Brien' from rdb$database where not exists "
         "(select 1 from category where name = 'O0x270x27Brien');",
         true},
        {"*** SQL: delete from item", false},
        {"*** SQL: insert into users (name) values ('x')", false},
        {"*** SQL: insert into item(id,location_id) values (-6, 7)0x3B delete from item", false},
        {"*** SQL: insert into category(name) values ('a0x00')", false},
        {"*** SQL: insert into category(name) values ('a')0x4", false},
        {"a line of no kind", false},
    };
    wxArrayString lines;
    for (const auto& c : cases)
        lines.Add(wxString::FromUTF8(c.line));
    // Yes to each question, so the run goes on past all six refused lines and is stored at the
    // end.
    prompts.defaultAnswer = wxYES;
    EXPECT_EQ(RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Extractor),
              ImportRunOutcome::Committed);
    const auto failures = prompts.WithCaption(wxS("Error inserting record"));
    ASSERT_EQ(failures.size(), 6u);
    EXPECT_EQ(failures[0].text,
              wxS("Statement not allowed in import: *** SQL: delete from item\n\nContinue "
                  "with import?"));
    // On this path a line of no kind is refused and asked about, while the program's own readers
    // may leave such lines in the list.
    EXPECT_EQ(failures[5].text,
              wxS("Statement not allowed in import: a line of no kind\n\nContinue with "
                  "import?"));
    // Three lines pass and six are refused; item -5 and its note are among the three.
    EXPECT_TRUE(prompts.WithCaption(kFinalQuestion)[0].text.StartsWith(wxS("3 of 9 ")));
    EXPECT_EQ(IsqlValue("select count(*) from item;"), "1");
    EXPECT_EQ(IsqlValue("select count(*) from item_note;"), "1");
    EXPECT_EQ(IsqlValue("select count(*) from category where name = 'O''Brien';"), "1");
}

namespace {

// Scripted answers, but the real progress dialog of wxWidgets: its
// assertion on values beyond the range fails the test.
class RealProgressPrompts : public ScriptedPrompts {
public:
    // Notes the range as the scripted version does, then hands over to the real dialog.
    std::unique_ptr<ImportProgress> StartProgress(const wxString& title, const wxString& message,
                                                  int range) override
    {
        progressRange = range;
        // Named with its class so that the call goes past the scripted version, which would only
        // record.
        return ImportPrompts::StartProgress(title, message, range);
    }
};

} // namespace

TEST_F(ImportDbTest, TheRealProgressDialogNeverGetsAValueBeyondItsRange)
{
    Exec("insert into item (id, location_id) values (-5, 0)");
    // Used in place of the fixture's own prompts, which would show no dialog.
    RealProgressPrompts real;
    const wxString image = wxS("*** IMG:-5::") + HexText(JpegBytes(4, 4));
    real.answers[wxS("Load external images")] = {wxNO};
    real.answers[kFinalQuestion] = {wxNO};
    // Three image lines without the search give a range of 3, while the uncut values would be 1,
    // 102 and 203. The cut to the range is what keeps the dialog's assertion quiet.
    RunImportLines(real, GetDatabaseConnection(), Lines({image, image, image}), QhiReadingPath::Tables);
    EXPECT_EQ(real.progressRange, 3);
    // Set again because the first run used up the earlier No.
    real.answers[kFinalQuestion] = {wxNO};
    RunImportLines(real, GetDatabaseConnection(), wxArrayString(), QhiReadingPath::Tables);
    // An empty list has to give the dialog a range of 1 and not 0.
    EXPECT_EQ(real.progressRange, 1);
}
