// The export dialog and the CSV export of the shared inventory.  Every
// expected file is written out by hand.
#include "ReportFixture.h"

#include "Choosers.h"
#include "CsvLines.h"
#include "ExportDialog.h"
#include "ExportFile.h"
#include "MessageBoxRecorder.h"
#include "SearchFilter.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <fstream>

namespace {

// Opens the dialog's controls to the tests and works it as a user would: text goes into the
// fields, the button is clicked, and the outcome is read from the message boxes and the files.
class ExportDialogProbe : public ExportDialog {
public:
    using ExportDialog::ExportDialog;
    using ExportDialog::m_location;
    using ExportDialogGUI::m_cancelButton;
    using ExportDialogGUI::m_exportButton;
    using ExportDialogGUI::m_includeNotesCheck;
    using ExportDialogGUI::m_itemFileText;
    using ExportDialogGUI::m_notesFileText;
    using ExportDialogGUI::m_photoDirectoryText;

    bool ExportEnabled()
    {
        // Update-UI events normally wait for idle time, so they are sent at once here; otherwise
        // the state read next could be stale. The recursion is needed because the button is a
        // descendant of the dialog.
        UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return m_exportButton->IsEnabled();
    }

    // Fills the fields and presses Export; returns the boxes it showed.
    std::vector<RecordedBox> Export(const wxString& items, const wxString& notes, const wxString& photos)
    {
        m_itemFileText->SetValue(items);
        m_notesFileText->SetValue(notes);
        m_photoDirectoryText->SetValue(photos);
        // Made only after the fields are filled, so that it records just what the click shows. The
        // boxes are copied out before the recorder goes out of scope.
        MessageBoxRecorder recorder;
        ClickButton(this, 1003);
        return recorder.boxes;
    }
};

const std::string Header
    = "\"RecordID\",\"Name\",\"Category\",\"Location\",\"Serial\",\"Barcode\",\"Color\","
      "\"Comment\",\"Quantity\",\"Year\",\"Value\",\"Expires\",\"Insured\",\"Policy\"\r\n";
// The record number stands bare and the other thirteen fields are quoted. A property without a
// value still gets its "", which keeps every later column in place.
const std::string CrateLine
    = "5,\"crate\",\"\",\"Garage\",\"\",\"\",\"red\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
// Has no line end, unlike the other two item lines, because Drill's notes follow on the same line
// when they are included. The tests add "\r\n" after whichever part comes last.
const std::string DrillLine
    = "12,\"Drill\",\"Tools\",\"Garage\",\"SN-1\",\"\",\"\",\"\",\"\",\"\",\"45\",\"\",\"\",\"\"";
// Two notes of three fields each: date, text and amount. The leading comma lets it be appended
// straight to DrillLine, and the break inside "Battery\r\nreplaced" is kept, so this one record
// covers two physical lines.
const std::string DrillNotes
    = ",\"05/04/10\",\"Bought\",\"12.50\",\"01/02/11\",\"Battery\r\nreplaced\",\"3.00\"";
// Inner quotes are doubled, while the bare \n and the trailing blanks of the comment come through
// unchanged.
const std::string LampLine
    = "7,\"Lamp\",\"Lighting\",\"Kitchen\",\"\",\"\",\"\",\"Brass & \"\"old\"\"\nshade  \","
      "\"1\",\"\",\"12.50\",\"\",\"\",\"\"\r\n";
// One record for each note, led by the number of its item, so 12 stands twice. This file has no
// header line.
const std::string NotesFile = "12,\"05/04/10\",\"Bought\",\"12.50\"\r\n"
                              "12,\"01/02/11\",\"Battery\r\nreplaced\",\"3.00\"\r\n";

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Checks that exactly one box was shown, with this text, caption, icon and an OK button.
void ExpectBox(const std::vector<RecordedBox>& boxes, const wxString& message, const wxString& caption,
               long icon)
{
    // The assertion guards boxes[0] below, but it leaves only this function, and the calling test
    // goes on. The condition in the message keeps it from reading an empty vector itself.
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : Utf8(boxes[0].message));
    EXPECT_EQ(boxes[0].message, message);
    EXPECT_EQ(boxes[0].caption, caption);
    // Only the OK and icon bits are compared, so a style bit such as wxCENTRE makes no difference.
    EXPECT_EQ(boxes[0].style & (wxOK | wxICON_MASK), wxOK | icon);
}

void ExpectComplete(const std::vector<RecordedBox>& boxes)
{
    ExpectBox(boxes, wxS("Export complete"), wxS("Done"), wxICON_INFORMATION);
}

void ExpectFailure(const std::vector<RecordedBox>& boxes, const wxString& message)
{
    ExpectBox(boxes, message, wxS("Error"), wxICON_EXCLAMATION);
}

// Keeps the working folder of the process, which the file choosers change.
class WorkingFolderKeeper {
public:
    WorkingFolderKeeper() : m_folder(wxGetCwd()) {}
    // Runs also when an ASSERT leaves the test early, so a failing test does not pass its working
    // folder on to the next one.
    ~WorkingFolderKeeper() { wxSetWorkingDirectory(m_folder); }

private:
    wxString m_folder;
};

} // namespace

// Adds the dialog and an output folder to either inventory fixture, so that the plain tests and
// the photo tests share one set-up. The base depends on the template parameter, which is why its
// members need "this->".
template <class Inventory> class ExportDialogFixture : public Inventory {
protected:
    void SetUp() override
    {
        // The base has to come first, since the root location given to the dialog below is its
        // own.
        Inventory::SetUp();
        m_dialog = std::make_unique<ExportDialogProbe>(nullptr);
        m_dialog->SetLocation(this->m_root.get());
    }
    void TearDown() override
    {
        // The dialog was given a plain pointer into the inventory, so it is destroyed before the
        // inventory is torn down.
        m_dialog.reset();
        Inventory::TearDown();
    }

    std::unique_ptr<ExportDialogProbe> m_dialog;
    OutputFolder m_folder;
};

using ExportDialogTest = ExportDialogFixture<MemoryInventoryTest>;
using ExportPhotosTest = ExportDialogFixture<InventoryTest>;

TEST_F(ExportDialogTest, FreshDialogHasEmptyFieldsAndExportDisabled)
{
    ExportDialogProbe& d = *m_dialog;
    EXPECT_EQ(d.GetTitle(), wxS("Export database"));
    EXPECT_TRUE(d.m_itemFileText->IsEmpty());
    EXPECT_TRUE(d.m_notesFileText->IsEmpty());
    EXPECT_TRUE(d.m_photoDirectoryText->IsEmpty());
    EXPECT_TRUE(d.m_includeNotesCheck->GetValue());
    EXPECT_FALSE(d.ExportEnabled());
    EXPECT_TRUE(d.m_cancelButton->IsEnabled());
    ASSERT_EQ(d.GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(d.GetIcons().GetIconByIndex(0).GetSize(), wxSize(16, 16));
}

// Blanks alone enable the button too, although an export with only blank fields writes nothing, as
// BlankFieldsWriteNothingButComplete shows.
TEST_F(ExportDialogTest, AnyTextInAnyFieldEnablesExport)
{
    ExportDialogProbe& d = *m_dialog;
    for (wxTextCtrl* field : {d.m_itemFileText, d.m_notesFileText, d.m_photoDirectoryText}) {
        for (const wxString& text : {wxString(wxS("x")), wxString(wxS("   "))}) {
            field->SetValue(text);
            EXPECT_TRUE(d.ExportEnabled()) << Utf8(text);
            // The check box must not affect the button. It is flipped three times for each field,
            // twice with text and once without, so the second field starts from the opposite state
            // to the first.
            d.m_includeNotesCheck->SetValue(!d.m_includeNotesCheck->GetValue());
            EXPECT_TRUE(d.ExportEnabled());
        }
        // Leaves all three fields empty again; text left over here would keep the button enabled
        // and spoil the checks of the next field.
        field->Clear();
        EXPECT_FALSE(d.ExportEnabled());
        d.m_includeNotesCheck->SetValue(!d.m_includeNotesCheck->GetValue());
        EXPECT_FALSE(d.ExportEnabled());
    }
}

TEST_F(ExportDialogTest, FileChoosersReplaceTheFieldOnlyWhenConfirmed)
{
    WorkingFolderKeeper keeper;
    ExportDialogProbe& d = *m_dialog;
    ChooserAnswers answers;
    d.m_itemFileText->SetValue(wxS("typed.csv"));
    // The answer is prepared before the click, because the chooser opens and closes while the
    // click is being handled.
    answers.Cancel();
    ClickButton(&d, 1000);
    EXPECT_EQ(d.m_itemFileText->GetValue(), wxS("typed.csv"));

    const wxString chosen = m_folder.Path("items.csv");
    answers.Choose(chosen);
    ClickButton(&d, 1000);
    EXPECT_EQ(d.m_itemFileText->GetValue(), chosen);
    // The effect of wxFD_CHANGE_DIR: confirming a file moves the whole process into its folder,
    // which is what the keeper undoes at the end.
    EXPECT_EQ(wxGetCwd(), m_folder.Root());

    answers.Choose(m_folder.Path("notes.csv"));
    ClickButton(&d, 1001);
    EXPECT_EQ(d.m_notesFileText->GetValue(), m_folder.Path("notes.csv"));

    ASSERT_EQ(answers.calls.size(), 3u);
    // Cancelled choosers are counted too, so index 0 is the cancelled one and index 1 the first
    // that was confirmed.
    const ChooserCall& call = answers.calls[1];
    EXPECT_EQ(call.kind, ChooserCall::File);
    EXPECT_EQ(call.message, wxS("File to export item data"));
    // The field held "typed.csv" when this chooser opened, so the empty defaults show that typed
    // text is not passed on to it.
    EXPECT_EQ(call.defaultDir, wxString());
    EXPECT_EQ(call.defaultFile, wxString());
    EXPECT_EQ(call.defaultExtension, wxS("*.csv"));
    EXPECT_EQ(call.wildcard, wxS("CSV format (*.csv,*.txt)|*.csv;*.txt|All files (*.*)|*.*"));
    EXPECT_EQ(call.flags, wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
    EXPECT_EQ(call.parent, &d);
    EXPECT_EQ(answers.calls[2].message, wxS("File to export notes and changes"));
}

TEST_F(ExportDialogTest, DirectoryChooserReplacesTheFieldWheneverConfirmed)
{
    ExportDialogProbe& d = *m_dialog;
    ChooserAnswers answers;
    d.m_photoDirectoryText->SetValue(wxS("typed"));
    answers.Cancel();
    ClickButton(&d, 1002);
    EXPECT_EQ(d.m_photoDirectoryText->GetValue(), wxS("typed"));
    // A confirmed empty path still replaces "typed": the confirmation decides, not the text that
    // comes with it.
    answers.Choose(wxString());
    ClickButton(&d, 1002);
    EXPECT_EQ(d.m_photoDirectoryText->GetValue(), wxString());
    answers.Choose(wxS("/photos"));
    ClickButton(&d, 1002);
    EXPECT_EQ(d.m_photoDirectoryText->GetValue(), wxS("/photos"));

    ASSERT_EQ(answers.calls.size(), 3u);
    EXPECT_EQ(answers.calls[0].kind, ChooserCall::Directory);
    EXPECT_EQ(answers.calls[0].message, wxS("Directory for photos"));
    EXPECT_EQ(answers.calls[0].flags, wxDD_DEFAULT_STYLE);
}

TEST_F(ExportDialogTest, CancelAndTheCloseBoxEndTheModalRun)
{
    ExportDialogProbe& d = *m_dialog;
    d.m_itemFileText->SetValue(wxS("kept.csv"));
    // ShowModal blocks until the dialog ends, so the click is queued beforehand and runs once the
    // modal loop is turning. The same dialog is then run a second time, and its field keeps the
    // text through both.
    d.CallAfter([&d] { ClickButton(&d, 1004); });
    EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
    d.CallAfter([&d] { d.Close(); });
    EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(d.IsShown());
    EXPECT_EQ(d.m_itemFileText->GetValue(), wxS("kept.csv"));
}

TEST_F(ExportDialogTest, ItemAndNotesFilesAreTheExpectedBytes)
{
    const auto boxes = m_dialog->Export(m_folder.Path("items.csv"), m_folder.Path("notes.csv"), wxString());
    ExpectComplete(boxes);
    // The records come as 5, 12, 7, so the file is not in the order of the record numbers.
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")),
              Header + CrateLine + DrillLine + DrillNotes + "\r\n" + LampLine);
    EXPECT_EQ(ReadBytes(m_folder.File("notes.csv")), NotesFile);

    // Without the box, every line has the header's fourteen fields.
    m_dialog->m_includeNotesCheck->SetValue(false);
    // The second run writes a shorter file over the first, so bytes left from the longer one would
    // show up in the comparison.
    ExpectComplete(m_dialog->Export(m_folder.Path("items.csv"), wxString(), wxString()));
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")), Header + CrateLine + DrillLine + "\r\n" + LampLine);
}

// Checks the quoting with an independent CSV reader. newline='' stops Python from translating line
// ends, so "\r\n" in the note and "\n" in the comment stay distinct. Drill's row has 20 fields:
// the 14 of the header and 3 for each of its two notes.
TEST_F(ExportDialogTest, PythonReadsTheItemFileWithTheSameFields)
{
    ExpectComplete(m_dialog->Export(m_folder.Path("items.csv"), wxString(), wxString()));
    int code = 0;
    const std::string output
        = dbtesting::RunProgram({"python3", "-c",
                                 "import csv,json,sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))",
                                 m_folder.File("items.csv")},
                                &code);
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(
        output,
        "[[\"RecordID\", \"Name\", \"Category\", \"Location\", \"Serial\", \"Barcode\", \"Color\", "
        "\"Comment\", \"Quantity\", \"Year\", \"Value\", \"Expires\", \"Insured\", \"Policy\"], "
        "[\"5\", \"crate\", \"\", \"Garage\", \"\", \"\", \"red\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"], "
        "[\"12\", \"Drill\", \"Tools\", \"Garage\", \"SN-1\", \"\", \"\", \"\", \"\", \"\", \"45\", \"\", "
        "\"\", \"\", \"05/04/10\", \"Bought\", \"12.50\", \"01/02/11\", \"Battery\\r\\nreplaced\", "
        "\"3.00\"], "
        "[\"7\", \"Lamp\", \"Lighting\", \"Kitchen\", \"\", \"\", \"\", \"Brass & \\\"old\\\"\\nshade  \", "
        "\"1\", \"\", \"12.50\", \"\", \"\", \"\"]]\n");
}

TEST_F(ExportDialogTest, BlankFieldsWriteNothingButComplete)
{
    WorkingFolderKeeper keeper;
    // A blank name taken as a relative path would create its file in the working folder; with that
    // set to the output folder, the file count below would reveal it.
    wxSetWorkingDirectory(m_folder.Root());
    ExpectComplete(m_dialog->Export(wxS("  "), wxS(" \t"), wxS(" ")));
    wxArrayString files;
    EXPECT_EQ(wxDir::GetAllFiles(m_folder.Root(), &files), 0u);

    // Without a location the click does nothing at all: no box, not even "Export complete", and no
    // file.
    m_dialog->SetLocation(nullptr);
    EXPECT_TRUE(m_dialog->Export(m_folder.Path("items.csv"), wxString(), wxString()).empty());
    EXPECT_FALSE(dbtesting::FileExists(m_folder.File("items.csv")));
}

TEST_F(ExportDialogTest, FilesThatCannotBeOpenedLeaveEverythingAsItWas)
{
    const wxString missing = m_folder.Path("no/such/folder/file.csv");
    ExpectFailure(m_dialog->Export(missing, m_folder.Path("notes.csv"), wxString()),
                  wxS("Cannot open file for item data."));
    EXPECT_FALSE(dbtesting::FileExists(m_folder.File("notes.csv")));

    // Known bytes are put in place first, so that an export which empties the item file before it
    // finds the notes file unusable would be noticed.
    dbtesting::WriteFile(m_folder.File("items.csv"), "earlier export\r\n");
    ExpectFailure(m_dialog->Export(m_folder.Path("items.csv"), missing, wxString()),
                  wxS("Cannot open file for notes and changes."));
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")), "earlier export\r\n");

    // An item file that this export would have created is not left behind.
    ExpectFailure(m_dialog->Export(m_folder.Path("new.csv"), missing, wxString()),
                  wxS("Cannot open file for notes and changes."));
    EXPECT_FALSE(dbtesting::FileExists(m_folder.File("new.csv")));

    // One file named twice, however it is spelled, would be written over
    // itself.
    const wxString sameFile = m_folder.Path("other/../items.csv");
    // The system resolves "other/.." only if "other" exists. Without this folder the notes file
    // would fail to open for that reason alone, and the check for equal files would go untested.
    ASSERT_TRUE(wxMkdir(m_folder.Path("other")));
    ExpectFailure(m_dialog->Export(m_folder.Path("items.csv"), sameFile, wxString()),
                  wxS("Cannot open file for notes and changes."));
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")), "earlier export\r\n");
}

TEST_F(ExportDialogTest, WriteFailuresAreReportedNeverComplete)
{
    // On Linux /dev/full opens normally and fails each write as if the disk were full, so this
    // reaches the message for writing and not the one for opening.
    ExpectFailure(m_dialog->Export(wxS("/dev/full"), wxString(), wxString()),
                  wxS("Cannot write file for item data."));
    ExpectFailure(m_dialog->Export(m_folder.Path("items.csv"), wxS("/dev/full"), wxString()),
                  wxS("Cannot write file for notes and changes."));
    // The failing line is Drill's, the first with notes.
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")), Header + CrateLine + DrillLine + DrillNotes + "\r\n");
}

TEST_F(ExportDialogTest, UndatedNoteHasAnEmptyDate)
{
    // A default wxDateTime is invalid and has no date to format, so the export must write "" in
    // its place.
    FindItem(5)->GetNotes().push_back(ItemNote {wxS("found"), wxDateTime(), wxS("")});
    ExpectComplete(m_dialog->Export(m_folder.Path("items.csv"), m_folder.Path("notes.csv"), wxString()));
    // Takes the two bytes of "\r\n" off the crate's line, adds the three fields of the note and
    // ends the line again.
    const std::string crate = CrateLine.substr(0, CrateLine.size() - 2) + ",\"\",\"found\",\"\"\r\n";
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")).substr(Header.size(), crate.size()), crate);
    // The crate is exported before Drill, so its note comes first in the notes file.
    EXPECT_EQ(ReadBytes(m_folder.File("notes.csv")), "5,\"\",\"found\",\"\"\r\n" + NotesFile);
}

TEST_F(ExportDialogTest, SecondRunReplacesTheFiles)
{
    ExpectComplete(m_dialog->Export(m_folder.Path("items.csv"), m_folder.Path("notes.csv"), wxString()));
    // With the filter only the crate is left, and it has no notes. The second notes file must
    // therefore end up empty, not keep the records of the first run.
    GetSearchFilter().Set(wxS("crate"), 0);
    ExpectComplete(m_dialog->Export(m_folder.Path("items.csv"), m_folder.Path("notes.csv"), wxString()));
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")), Header + CrateLine);
    EXPECT_EQ(ReadBytes(m_folder.File("notes.csv")), "");
}

TEST_F(ExportDialogTest, LargeInventoryRunsUnderAProgressDialog)
{
    Location* kitchen = FindLocation(wxS("Kitchen"));
    // Numbers from 1000 on stay clear of the inventory's own 5, 7 and 12. With those three items
    // the export has 303 records.
    for (int number = 0; number < 300; ++number)
        AddItem(*kitchen, {{"Name", "spoon"}}, 1000 + number);
    ExpectComplete(m_dialog->Export(m_folder.Path("items.csv"), wxString(), wxString()));
    const std::string bytes = ReadBytes(m_folder.File("items.csv"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
              1 + 303 + 2); // Lamp's comment and a note hold one each
    // A top-level window that was destroyed stays in the list until idle processing deletes it, so
    // this has to run before the list is searched.
    wxTheApp->ProcessIdle();
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_FALSE(window->IsShown() && window->GetLabel() == wxS("Export")) << "progress left open";
}

TEST(CsvLines, QuotingAndLinesOfOneItem)
{
    struct Case {
        const char* value;
        const char* quoted;
    };
    // Each value is quoted, even an empty one. In the last case the two quotes are doubled to
    // four, and the enclosing pair makes six.
    for (const Case& c : {Case {"", "\"\""}, Case {"a\"b", "\"a\"\"b\""}, Case {" x, y\r\n", "\" x, y\r\n\""},
                          Case {"\"\"", "\"\"\"\"\"\""}})
        EXPECT_EQ(Utf8(QuoteCsvField(wxString::FromUTF8(c.value))), c.quoted);

    Location room(2, wxS("Den"), 4, nullptr);
    auto* lamp = new Item(7, &room);
    lamp->SetProperty(wxS("Name"), wxS("Lamp"));
    // The Location column is taken from the place that holds the item: the lines below show "Den"
    // and not this property.
    lamp->SetProperty(wxS("Location"), wxS("stored, never written"));
    room.AddItem(lamp);
    // Notes are asked for but there are none yet, so the line ends after the fourteenth field
    // without extra commas.
    EXPECT_EQ(Utf8(CsvItemLine(*lamp, true)),
              "7,\"Lamp\",\"\",\"Den\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    // The date 4 May 2010 is written as "05/04/10": month first, with a two-digit year.
    lamp->GetNotes().push_back(ItemNote {wxS("Bought"), wxDateTime(4, wxDateTime::May, 2010), wxS("12.50")});
    EXPECT_EQ(Utf8(CsvNoteLines(*lamp)), "7,\"05/04/10\",\"Bought\",\"12.50\"\r\n");
    EXPECT_EQ(Utf8(CsvItemLine(*lamp, false)),
              "7,\"Lamp\",\"\",\"Den\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(Utf8(CsvItemLine(*lamp, true)),
              "7,\"Lamp\",\"\",\"Den\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
              "\"\",\"05/04/10\",\"Bought\",\"12.50\"\r\n");

    // The widths are minimums: 12 becomes 0012 and 0 becomes 00, while 12345 and 123 are written
    // in full. A slash is added even after "D/", and the doubled slash names the same path on
    // POSIX systems.
    EXPECT_EQ(PhotoFilePath(wxS("D"), 12, 0), wxS("D/item0012-photo00.jpg"));
    EXPECT_EQ(PhotoFilePath(wxS("D/"), 12345, 123), wxS("D//item12345-photo123.jpg"));
}

TEST(CsvExportFile, WritesUtf8AndRefusesWhatItCannotConvert)
{
    OutputFolder folder;
    ExportFile file;
    ASSERT_TRUE(file.Open(folder.Path("text.csv")));
    // Covers UTF-8 sequences of two, three and four bytes. The literal is split before "e" because
    // that letter is a hexadecimal digit and would be read as part of the \x9F escape.
    EXPECT_TRUE(file.Write(wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F"
                                              "e \xE2\x82\xAC \xF0\x9F\x93\xB7")));
    // 0x110000 is one past the last Unicode code point and 0xD800 is a lone surrogate, so neither
    // has a UTF-8 form. The letters in front show that a refused text is dropped whole: no "a" or
    // "b" reaches the file.
    EXPECT_FALSE(file.Write(wxS("a") + wxString(wxUniChar(0x110000))));
    EXPECT_FALSE(file.Write(wxS("b") + wxString(wxUniChar(0xD800))));
    // Closing still succeeds, so a refused text does not mark the file as failed.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(folder.File("text.csv")),
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC \xF0\x9F\x93\xB7");
}

TEST_F(ExportPhotosTest, WholeExportWithPhotos)
{
    const wxString photos = m_folder.Path("photos");
    ASSERT_TRUE(wxMkdir(photos));
    const auto boxes = m_dialog->Export(m_folder.Path("items.csv"), m_folder.Path("notes.csv"), photos);
    ExpectComplete(boxes);
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")),
              Header + CrateLine + DrillLine + DrillNotes + "\r\n" + LampLine);
    EXPECT_EQ(ReadBytes(m_folder.File("notes.csv")), NotesFile);

    struct Photo {
        const char* name;
        wxSize size;
        unsigned char red, green, blue;
    };
    for (const Photo& p : {Photo {"item0012-photo00.jpg", wxSize(40, 30), 255, 0, 0},
                           Photo {"item0012-photo01.jpg", wxSize(48, 36), 0, 255, 0},
                           Photo {"item0012-photo02.jpg", wxSize(32, 32), 0, 0, 255}}) {
        const std::string path = m_folder.File(std::string("photos/") + p.name);
        // A JPEG file starts with the bytes FF D8, so this checks the real format and not just the
        // file's extension.
        EXPECT_EQ(ReadBytes(path).substr(0, 2), "\xFF\xD8") << p.name;
        const wxImage image(wxString::FromUTF8(path), wxBITMAP_TYPE_JPEG);
        ASSERT_TRUE(image.IsOk()) << p.name;
        EXPECT_EQ(image.GetSize(), p.size) << p.name;
        // JPEG is lossy, so each colour channel may be off by up to 16.
        EXPECT_NEAR(image.GetRed(5, 5), p.red, 16) << p.name;
        EXPECT_NEAR(image.GetGreen(5, 5), p.green, 16) << p.name;
        EXPECT_NEAR(image.GetBlue(5, 5), p.blue, 16) << p.name;
    }
    wxArrayString files;
    // Exactly the three photos of Drill; crate and Lamp add no file.
    EXPECT_EQ(wxDir::GetAllFiles(photos, &files), 3u);
}

TEST_F(ExportPhotosTest, PhotoThatCannotBeSavedStopsTheExport)
{
    const auto boxes
        = m_dialog->Export(m_folder.Path("items.csv"), m_folder.Path("notes.csv"), m_folder.Path("missing"));
    // The crate has no photos and passes; the export stops at Drill's first one. Its line and
    // notes are already written by then, so an item's text goes out before its photos.
    ExpectFailure(boxes, wxS("Image saving failed."));
    // The lines through the current item, Drill, are there.
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")), Header + CrateLine + DrillLine + DrillNotes + "\r\n");
    EXPECT_EQ(ReadBytes(m_folder.File("notes.csv")), NotesFile);

    // A photo count with no stored photo behind it fails the same way.
    ASSERT_TRUE(wxMkdir(m_folder.Path("photos")));
    // The failure moves to the crate, the first item exported, so only its line follows the
    // header.
    FindItem(5)->SetPhotoCount(1);
    ExpectFailure(m_dialog->Export(m_folder.Path("items.csv"), wxString(), m_folder.Path("photos")),
                  wxS("Image saving failed."));
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")), Header + CrateLine);
}

TEST_F(ExportPhotosTest, DatabaseFailureIsReportedInTheDialog)
{
    const wxString photos = m_folder.Path("photos");
    ASSERT_TRUE(wxMkdir(photos));
    Detach();
    std::vector<RecordedBox> boxes;
    {
        // Silences wxWidgets log messages for this export only; boxes is declared outside the
        // block so that it outlives it.
        wxLogNull quiet;
        boxes = m_dialog->Export(m_folder.Path("items.csv"), wxString(), photos);
    }
    // Comes before the assertions, because a failing ASSERT returns at once and would leave
    // TearDown with a detached database.
    Attach();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].message, wxS("Export complete"));
    EXPECT_EQ(boxes[0].caption, wxS("Database Error"));
    // The items are in memory, so their lines are still written without the database; the export
    // stops at Drill, the first item that needs a stored photo.
    EXPECT_EQ(ReadBytes(m_folder.File("items.csv")), Header + CrateLine + DrillLine + DrillNotes + "\r\n");
}
