// The print dialog's options and their rules, and the report documents it
// builds for the shared inventory.  Every expected document is written out
// by hand.
#include "ReportFixture.h"

#include "MessageBoxRecorder.h"
#include "PrintDialog.h"
#include "ReportImages.h"
#include "SearchFilter.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/filesys.h>
#include <wx/generic/prntdlgg.h>
#include <wx/log.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/cmndata.h>

namespace {

// Lifts inherited members to public so the tests can read and set the controls directly, and
// inherits the constructors so the fixture can build it just like the real dialog. Setting a
// control from code sends no event, which is why the style change has a helper that sends one.
class PrintDialogProbe : public PrintDialog {
public:
    using PrintDialog::m_imageFiles;
    using PrintDialog::m_location;
    using PrintDialog::m_printing;
    using PrintDialog::PrintDialog;
    using PrintDialogGUI::m_downButton;
    using PrintDialogGUI::m_groupRadioBox;
    using PrintDialogGUI::m_itemsRadio;
    using PrintDialogGUI::m_notesCheck;
    using PrintDialogGUI::m_photosRadioBox;
    using PrintDialogGUI::m_propertyList;
    using PrintDialogGUI::m_separatePagesCheck;
    using PrintDialogGUI::m_tableRadio;
    using PrintDialogGUI::m_upButton;

    // The user picks a page style.
    void ChooseStyle(bool table)
    {
        wxRadioButton* button = table ? m_tableRadio : m_itemsRadio;
        // The button is set before the event goes out, so a handler that reads the radio buttons
        // sees the new style.
        button->SetValue(true);
        // SetValue sends no event, so the one a real click would cause is built by hand, with the
        // button's id, its object and the value 1 of a button switched on.
        wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
        event.SetEventObject(button);
        event.SetInt(1);
        ProcessWindowEvent(event);
    }

    void CheckOnly(std::initializer_list<unsigned int> indexes)
    {
        // Clearing first makes the result independent of the default check marks. An empty list of
        // indexes therefore leaves nothing checked.
        for (unsigned int index = 0; index < m_propertyList->GetCount(); ++index)
            m_propertyList->Check(index, false);
        for (unsigned int index : indexes)
            m_propertyList->Check(index);
    }

    std::vector<unsigned int> CheckedEntries() const
    {
        std::vector<unsigned int> checked;
        // Walking the list upwards gives the indexes in ascending order, so tests can compare them
        // with a plain literal.
        for (unsigned int index = 0; index < m_propertyList->GetCount(); ++index)
            if (m_propertyList->IsChecked(index))
                checked.push_back(index);
        return checked;
    }

    // The enabled state of Up and Down after an update-UI round.
    std::pair<bool, bool> MoveButtons()
    {
        // The recursive flag carries the update to the child windows; without it the two buttons
        // would not be asked and would keep their old state.
        UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return {m_upButton->IsEnabled(), m_downButton->IsEnabled()};
    }
};

// These constants are compared with the built document character by character, so even the case of
// a tag and the quotes around an attribute count. They are initialised from top to bottom, so one
// that uses another must stand below it.
const wxString Head = wxS("<HTML><HEAD><TITLE>Inventory list</TITLE><META http-equiv=\"Content-Type\" "
                          "content=\"text/html;charset=utf-8\"></HEAD><BODY BGCOLOR=\"white\">");
const wxString TableOpen
    = wxS("<TABLE BGCOLOR=black CELLSPACING=0 cellpadding=0 BORDER=0 WIDTH=\"99%\"><tr><td>"
          "<TABLE BGCOLOR=\"black\" CELLSPACING=\"1\" WIDTH=\"100%\" CELLPADDING=\"3\" "
          "BORDER=\"0\">");
// The default check marks 0, 2, 3, 4 and 6 give these five columns; entries 1 and 5, Category and
// Color, are left out.
const wxString ColumnRow
    = wxS("<TR BGCOLOR=\"#CCCCCC\"><TD align=\"center\">Item name</TD><TD align=\"center\">"
          "Location</TD><TD align=\"center\">Serial number</TD><TD align=\"center\">Bar "
          "code</TD><TD align=\"center\">Comment, description</TD></TR>");
const wxString CrateRow = wxS("<TR BGCOLOR=\"white\"><TD valign=top align=\"left\">crate</TD><TD valign=top "
                              "align=\"left\">Garage</TD><TD valign=top align=\"left\"></TD><TD valign=top "
                              "align=\"left\"></TD><TD valign=top align=\"left\"></TD></TR>");
// The comment cell shows both conversions of item text: the ampersand and quotes become entities,
// and the line break becomes a BR tag.
const wxString LampRow = wxS("<TR BGCOLOR=\"white\"><TD valign=top align=\"left\">Lamp</TD><TD valign=top "
                             "align=\"left\">Kitchen</TD><TD valign=top align=\"left\"></TD><TD valign=top "
                             "align=\"left\"></TD><TD valign=top align=\"left\">Brass &amp; &quot;old&quot;"
                             "<BR>shade</TD></TR>");
const wxString DrillRow
    = wxS("<TR BGCOLOR=\"white\"><TD valign=top align=\"left\">Drill</TD><TD valign=top "
          "align=\"left\">Garage</TD><TD valign=top align=\"left\">SN-1</TD><TD valign=top "
          "align=\"left\"></TD><TD valign=top align=\"left\"></TD></TR>");
// Closes the inner table first and then the cell, row and table around it, mirroring the two
// tables opened at the start.
const wxString TableClose = wxS("</TABLE></td></tr></table></BODY></HTML>");

wxString GroupRow(const wxString& key)
{
    // The span of 5 fits the five default columns, so tests with another number of checked entries
    // write their own group row. The key goes in as it stands, so a caller must pass it already
    // escaped.
    return wxS("<TR BGCOLOR=\"white\"><TD COLSPAN=\"5\"><B>") + key + wxS("</B></TD></TR>");
}

// The property table of one item block for the default five titles.
wxString Properties(const wxString& name, const wxString& location, const wxString& serial,
                    const wxString& comment)
{
    // Titles and values are laid out two pairs to a row, so five titles make rows of two, two and
    // one. The values are inserted unchanged and must already be in their HTML form, as the lamp's
    // comment is.
    return wxS("<TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=3 CELLPADDING=3>"
               "<TR BGCOLOR=\"white\"><TD valign=top BGCOLOR=\"#CCCCCC\">Item name</TD><TD valign=top>")
        + name + wxS("</TD><TD valign=top BGCOLOR=\"#CCCCCC\">Location</TD><TD valign=top>") + location
        + wxS("</TD></TR><TR BGCOLOR=\"white\"><TD valign=top BGCOLOR=\"#CCCCCC\">Serial number</TD>"
              "<TD valign=top>")
        + serial
        + wxS("</TD><TD valign=top BGCOLOR=\"#CCCCCC\">Bar code</TD><TD valign=top></TD></TR>"
              "<TR BGCOLOR=\"white\"><TD valign=top BGCOLOR=\"#CCCCCC\">Comment, description</TD>"
              "<TD valign=top>")
        + comment + wxS("</TD></TABLE>");
}

const wxString CrateBlock = wxS("<B><FONT SIZE=\"+1\">crate</B></FONT><BR>")
    + Properties(wxS("crate"), wxS("Garage"), wxS(""), wxS(""));
// The drill is the item with photos, and those stand between its heading and its property table,
// so the two parts are kept apart. The crate and the lamp have no photos by default and fit in one
// constant each.
const wxString DrillHeading = wxS("<B><FONT SIZE=\"+1\">Drill</B></FONT><BR>");
const wxString DrillProperties = Properties(wxS("Drill"), wxS("Garage"), wxS("SN-1"), wxS(""));
const wxString LampBlock = wxS("<B><FONT SIZE=\"+1\">Lamp</B></FONT><BR>")
    + Properties(wxS("Lamp"), wxS("Kitchen"), wxS(""), wxS("Brass &amp; &quot;old&quot;<BR>shade"));
// Stands between two item blocks and not before the first, so three items need two of them.
const wxString PageBreak = wxS("<div style=\"page-break-before:always\"></div>");
// Notes follow the property table of their item. The second one holds a line break, which must
// come out as a BR tag just as in the properties.
const wxString DrillNotes = wxS(
    "<BR><BR><TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=3 CELLPADDING=3><TR BGCOLOR=\"#CCCCCC\"><TD>Date</TD>"
    "<TD>Notes, changes</TD><TD>Cost</TD></TR>"
    "<TR BGCOLOR=\"white\"><TD valign=\"top\">05/04/10</TD><TD valign=\"top\">Bought</TD>"
    "<TD align=\"right\" valign=\"top\">12.50</TD></TR>"
    "<TR BGCOLOR=\"white\"><TD valign=\"top\">01/02/11</TD><TD valign=\"top\">Battery<BR>replaced</TD>"
    "<TD align=\"right\" valign=\"top\">3.00</TD></TR></TABLE>");

wxString Img(int number)
{
    // The number picks the file name, so 21 gives memory:image21.jpg. The dialog's list of image
    // files holds the same name without the memory prefix.
    return wxString::Format(wxS("<IMG SRC=\"memory:image%d.jpg\"> &nbsp; "), number);
}

wxArrayString NameList(std::initializer_list<const char*> names)
{
    // Builds the same type as the dialog's file list so the two can be compared directly; no names
    // give an empty array.
    wxArrayString result;
    for (const char* name : names)
        result.Add(wxString::FromUTF8(name));
    return result;
}

// The picture stored in the in-memory file system under the name; not valid
// when there is none.
wxImage MemoryImage(const wxString& name)
{
    // A missing name is an expected outcome for some tests, so the library's log messages are
    // silenced until the function returns.
    wxLogNull quiet;
    wxFileSystem fs;
    // The caller owns the file that OpenFile returns, and the pointer is null when nothing is
    // stored under the name.
    std::unique_ptr<wxFSFile> file(fs.OpenFile(wxS("memory:") + name));
    if (!file)
        return wxImage();
    // The picture is decoded here, while the file still owns the stream. This needs the JPEG image
    // handler to be registered, or the image would be invalid even though the file exists.
    return wxImage(*file->GetStream(), wxBITMAP_TYPE_JPEG);
}

wxTopLevelWindow* FindTopLevel(const wxString& title)
{
    // A top-level window stays in the global list between its Destroy call and its real deletion,
    // so one that is already on its way out must be passed over. The first match wins, and null
    // means that no such window is open.
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetLabel() == title && !window->IsBeingDeleted())
            return dynamic_cast<wxTopLevelWindow*>(window);
    return nullptr;
}

} // namespace

// Adds the dialog to either inventory fixture, so the same helpers serve the tests with and
// without the database. The base class depends on the template parameter, so its members need an
// explicit "this".
template <class Inventory> class PrintDialogFixture : public Inventory {
protected:
    void SetUp() override
    {
        // The inventory comes first because the dialog is pointed at its root location right
        // after.
        Inventory::SetUp();
        m_dialog = std::make_unique<PrintDialogProbe>(nullptr);
        m_dialog->SetLocation(this->m_root.get());
    }
    void TearDown() override
    {
        // The in-memory file system is the process's: the next test's dialog
        // must find the names free.
        ReleaseReportImages(m_dialog->m_imageFiles);
        // The dialog goes after its image names have been used for the release and before the
        // inventory it points to is taken down.
        m_dialog.reset();
        Inventory::TearDown();
    }

    // Item-block form with the photo option and notes.
    wxString BuildBlocks(int photos, bool notes = false, bool separate = true)
    {
        // Photos takes the index of the radio box: 0 for one large photo, 1 for all large ones, 2
        // for thumbnails and 3 for none. The options are set afresh on each call, so a test can
        // build several times with one dialog.
        m_dialog->ChooseStyle(false);
        m_dialog->m_photosRadioBox->SetSelection(photos);
        m_dialog->m_notesCheck->SetValue(notes);
        m_dialog->m_separatePagesCheck->SetValue(separate);
        return m_dialog->BuildHtml();
    }

    std::unique_ptr<PrintDialogProbe> m_dialog;
};

// The dialog over the inventory in the model; the photo tests need the
// database.
using PrintDialogTest = PrintDialogFixture<MemoryInventoryTest>;
using PrintPhotosTest = PrintDialogFixture<InventoryTest>;

TEST_F(PrintDialogTest, FirstShowingHasTheTableStyleAndFiveCheckedProperties)
{
    PrintDialogProbe& d = *m_dialog;
    EXPECT_EQ(d.GetTitle(), wxS("Print settings"));
    EXPECT_TRUE(d.m_tableRadio->GetValue());
    EXPECT_FALSE(d.m_itemsRadio->GetValue());
    EXPECT_TRUE(d.m_groupRadioBox->IsEnabled());
    EXPECT_EQ(d.m_groupRadioBox->GetSelection(), 0);
    EXPECT_FALSE(d.m_photosRadioBox->IsEnabled());
    EXPECT_EQ(d.m_photosRadioBox->GetSelection(), 0);
    EXPECT_FALSE(d.m_notesCheck->IsEnabled());
    EXPECT_FALSE(d.m_notesCheck->GetValue());
    EXPECT_FALSE(d.m_separatePagesCheck->IsEnabled());
    EXPECT_TRUE(d.m_separatePagesCheck->GetValue());
    // These are Item name, Location, Serial number, Bar code and "Comment, description"; the
    // layout itself starts with none checked.
    EXPECT_EQ(d.CheckedEntries(), (std::vector<unsigned int> {0, 2, 3, 4, 6}));
    EXPECT_EQ(d.GetCheckedCount(), 5);
    EXPECT_EQ(d.m_propertyList->GetMinSize(), wxSize(200, 200));
    // The count is asserted because the next line reads the first icon.
    ASSERT_EQ(d.GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(d.GetIcons().GetIconByIndex(0).GetSize(), wxSize(16, 16));
    EXPECT_TRUE(d.m_imageFiles.empty());
}

TEST_F(PrintDialogTest, PageStyleSwapsTheEnabledOptionsAndKeepsTheirValues)
{
    PrintDialogProbe& d = *m_dialog;
    d.ChooseStyle(false);
    EXPECT_FALSE(d.m_groupRadioBox->IsEnabled());
    EXPECT_TRUE(d.m_photosRadioBox->IsEnabled());
    EXPECT_TRUE(d.m_notesCheck->IsEnabled());
    EXPECT_TRUE(d.m_separatePagesCheck->IsEnabled());
    // Both values differ from their defaults, 0 and unticked, so a reset on the way back to the
    // table style would show.
    d.m_photosRadioBox->SetSelection(2);
    d.m_notesCheck->SetValue(true);

    d.ChooseStyle(true);
    EXPECT_TRUE(d.m_groupRadioBox->IsEnabled());
    EXPECT_FALSE(d.m_photosRadioBox->IsEnabled());
    EXPECT_FALSE(d.m_notesCheck->IsEnabled());
    EXPECT_FALSE(d.m_separatePagesCheck->IsEnabled());
    // Disabling must not clear the options; the user finds them again on returning to the item
    // form.
    EXPECT_EQ(d.m_photosRadioBox->GetSelection(), 2);
    EXPECT_TRUE(d.m_notesCheck->GetValue());
}

TEST_F(PrintDialogTest, UpAndDownFollowTheFirstSelectedEntry)
{
    PrintDialogProbe& d = *m_dialog;
    const int last = static_cast<int>(d.m_propertyList->GetCount()) - 1;
    // With nothing selected there is nothing to move, so both buttons are off.
    EXPECT_EQ(d.MoveButtons(), std::make_pair(false, false));
    d.m_propertyList->SetSelection(0);
    EXPECT_EQ(d.MoveButtons(), std::make_pair(false, true));
    d.m_propertyList->SetSelection(last);
    EXPECT_EQ(d.MoveButtons(), std::make_pair(false, true)); // the first selected is still entry 0
    d.m_propertyList->Deselect(0);
    // Now the last entry is the first selected one, so it can go up but not down.
    EXPECT_EQ(d.MoveButtons(), std::make_pair(true, false));
    d.m_propertyList->SetSelection(5);
    // Entry 5 comes before the last one and takes over as the first selected; it has neighbours on
    // both sides, so both buttons are on.
    EXPECT_EQ(d.MoveButtons(), std::make_pair(true, true));
}

TEST_F(PrintDialogTest, UpMovesOnlyTheFirstSelectedEntryWithItsCheckMark)
{
    PrintDialogProbe& d = *m_dialog;
    d.m_propertyList->SetSelection(3); // "Serial number", checked
    d.m_propertyList->SetSelection(7); // "Quantity"
    // The click on Up has two candidates, 3 and 7. Entry 3 changes places with entry 2, and entry
    // 7 must stay where it is.
    ClickButton(&d, 1002);

    EXPECT_EQ(d.m_propertyList->GetString(2), wxS("Serial number"));
    EXPECT_TRUE(d.m_propertyList->IsChecked(2));
    // Location was checked as well, so this pair alone cannot show that check marks travel with
    // their titles. The unchecked Category further down does that.
    EXPECT_EQ(d.m_propertyList->GetString(3), wxS("Location"));
    EXPECT_TRUE(d.m_propertyList->IsChecked(3));
    wxArrayInt selections;
    d.m_propertyList->GetSelections(selections);
    // Sorted so that the comparison does not depend on the order in which the list reports its
    // selections.
    std::sort(selections.begin(), selections.end());
    // The selection follows the moved entry from 3 to 2, so another click would move the same
    // entry again.
    EXPECT_EQ(std::vector<int>(selections.begin(), selections.end()), (std::vector<int> {2, 7}));
    EXPECT_EQ(d.m_propertyList->GetString(7), wxS("Quantity"));

    // Down with an unchecked entry keeps it unchecked.
    d.m_propertyList->DeselectAll();
    // Category changes places with the checked Serial number at 2, so the check mark at the target
    // must go away with the old entry.
    d.m_propertyList->SetSelection(1); // "Category"
    ClickButton(&d, 1003);
    EXPECT_EQ(d.m_propertyList->GetString(2), wxS("Category"));
    EXPECT_FALSE(d.m_propertyList->IsChecked(2));
    EXPECT_TRUE(d.m_propertyList->IsSelected(2));

    // The list order is the next report's column order.
    d.m_groupRadioBox->SetSelection(2);
    // The list now starts with Item name, Serial number, Category, Location. Category is unchecked
    // and gives no column, so Location follows Serial number directly.
    const wxString html = d.BuildHtml();
    EXPECT_NE(html.find(wxS("<TR BGCOLOR=\"#CCCCCC\"><TD align=\"center\">Item name</TD><TD align=\"center\">"
                            "Serial number</TD><TD align=\"center\">Location</TD>")),
              wxString::npos)
        << html;
}

TEST_F(PrintPhotosTest, TableFormGroupedByCategoryIsTheExpectedDocument)
{
    // The crate has no category; its empty key sorts first and gets no group row. Lighting and
    // Tools each get one before their item.
    const wxString expected = Head + TableOpen + ColumnRow + CrateRow + GroupRow(wxS("Lighting")) + LampRow
        + GroupRow(wxS("Tools")) + DrillRow + TableClose;
    EXPECT_EQ(m_dialog->BuildHtml(), expected);
    // The report sorted a copy: the item list keeps its order.
    EXPECT_EQ(Names(m_root->GetItems()), (std::vector<wxString> {wxS("crate"), wxS("Drill"), wxS("Lamp")}));
}

TEST_F(PrintDialogTest, TableFormByLocationAndUngrouped)
{
    // Grouping 1 is by location: the crate and the drill share Garage and need one group row
    // between them, and the lamp follows under Kitchen.
    m_dialog->m_groupRadioBox->SetSelection(1);
    EXPECT_EQ(m_dialog->BuildHtml(),
              Head + TableOpen + ColumnRow + GroupRow(wxS("Garage")) + CrateRow + DrillRow
                  + GroupRow(wxS("Kitchen")) + LampRow + TableClose);
    // Grouping 2 leaves out the group rows, and the rows follow by name without regard to case:
    // crate, Drill, Lamp.
    m_dialog->m_groupRadioBox->SetSelection(2);
    EXPECT_EQ(m_dialog->BuildHtml(),
              Head + TableOpen + ColumnRow + CrateRow + DrillRow + LampRow + TableClose);
}

TEST_F(PrintDialogTest, NumberColumnsAreAlignedAndHeadersCentred)
{
    m_dialog->m_groupRadioBox->SetSelection(2);
    m_dialog->CheckOnly({7, 8, 9}); // Quantity, Year made, Value
    // A year that is not a plain number must reach the cell unchanged, and still be centred like
    // the empty years above it.
    FindItem(7)->SetProperty(wxS("Year"), wxS("1990s"));
    // The rows are crate, Drill and Lamp. Quantity and Value are right-aligned and Year made is
    // centred, and an empty cell keeps the alignment of its column.
    const wxString expected = Head + TableOpen
        + wxS("<TR BGCOLOR=\"#CCCCCC\"><TD align=\"center\">Quantity</TD><TD align=\"center\">Year made</TD>"
              "<TD align=\"center\">Value</TD></TR>"
              "<TR BGCOLOR=\"white\"><TD valign=top align=\"right\"></TD><TD valign=top align=\"center\"></TD>"
              "<TD valign=top align=\"right\"></TD></TR>"
              "<TR BGCOLOR=\"white\"><TD valign=top align=\"right\"></TD><TD valign=top align=\"center\"></TD>"
              "<TD valign=top align=\"right\">45</TD></TR>"
              "<TR BGCOLOR=\"white\"><TD valign=top align=\"right\">1</TD><TD valign=top align=\"center\">"
              "1990s</TD><TD valign=top align=\"right\">12.50</TD></TR>")
        + TableClose;
    EXPECT_EQ(m_dialog->BuildHtml(), expected);
}

TEST_F(PrintDialogTest, NoCheckedEntryGivesEmptyRowsAndSpanZero)
{
    m_dialog->CheckOnly({});
    EXPECT_EQ(m_dialog->GetCheckedCount(), 0);
    const wxString empty = wxS("<TR BGCOLOR=\"white\"></TR>");
    // Rows are written per item and not per column, so the three items still give three empty
    // rows. The group rows remain too, and their span follows the checked count down to 0.
    EXPECT_EQ(m_dialog->BuildHtml(),
              Head + TableOpen + wxS("<TR BGCOLOR=\"#CCCCCC\"></TR>") + empty
                  + wxS("<TR BGCOLOR=\"white\"><TD COLSPAN=\"0\"><B>Lighting</B></TD></TR>") + empty
                  + wxS("<TR BGCOLOR=\"white\"><TD COLSPAN=\"0\"><B>Tools</B></TD></TR>") + empty
                  + TableClose);
}

TEST_F(PrintDialogTest, GroupKeysAreEscapedAndChangeOnExactText)
{
    // This is the lamp's category; its ampersand and both quotes must appear as entities in the
    // group row.
    FindItem(7)->SetProperty(wxS("Category"), wxS("R&D \"x\""));
    wxString html = m_dialog->BuildHtml();
    EXPECT_NE(
        html.find(wxS("<TR BGCOLOR=\"white\"><TD COLSPAN=\"5\"><B>R&amp;D &quot;x&quot;</B></TD></TR>")),
        wxString::npos)
        << html;

    // "tools" and "Tools" sort as one run but head a group at every change.
    FindItem(5)->SetProperty(wxS("Category"), wxS("tools"));
    // Crate, Drill and Lamp now have the categories "tools", "Tools" and "tools". Sorting ignores
    // case and falls back on the name, so the three keys alternate.
    FindItem(12)->SetProperty(wxS("Category"), wxS("Tools"));
    FindItem(7)->SetProperty(wxS("Category"), wxS("tools"));
    // With one column the group rows must span 1, so the default group row helper does not fit.
    m_dialog->CheckOnly({0});
    html = m_dialog->BuildHtml();
    const wxString row = wxS("<TR BGCOLOR=\"white\"><TD valign=top align=\"left\">%s</TD></TR>");
    const wxString group = wxS("<TR BGCOLOR=\"white\"><TD COLSPAN=\"1\"><B>%s</B></TD></TR>");
    // Three headings for three items, because each key differs in case from the one before it.
    // Only the row and group patterns pass through Format; the table opening contains percent
    // signs and must stay outside.
    EXPECT_EQ(html,
              Head + TableOpen + wxS("<TR BGCOLOR=\"#CCCCCC\"><TD align=\"center\">Item name</TD></TR>")
                  + wxString::Format(group, "tools") + wxString::Format(row, "crate")
                  + wxString::Format(group, "Tools") + wxString::Format(row, "Drill")
                  + wxString::Format(group, "tools") + wxString::Format(row, "Lamp") + TableClose);
}

TEST_F(PrintDialogTest, ItemsEqualByKeyAndNameKeepTheListOrder)
{
    // Many items alike in name and category (enough that an unstable sort
    // would move them): the report keeps the item list's order among them.
    Location* garage = FindLocation(wxS("Garage"));
    // The names alternate between "box" and "BOX", which compare equal without regard to case, and
    // the serials s0 to s39 tell the items apart.
    for (int number = 0; number < 40; ++number) {
        const std::string serial = "s" + std::to_string(number);
        AddItem(*garage, {{"Name", number % 2 ? "BOX" : "box"}, {"Serial", serial.c_str()}}, 100 + number);
    }
    // With the serial number as the single column, the text that follows a tag and starts with a
    // small s can only be one of the new serials.
    m_dialog->CheckOnly({3});
    // The expected sequence is read from the item list itself, so the test makes no assumption
    // about how that list orders equal names.
    wxString expected;
    for (const Item* item : m_root->GetItems())
        if (item->GetProperty(wxS("Name")).CmpNoCase(wxS("box")) == 0)
            expected += item->GetProperty(wxS("Serial")) + wxS(" ");
    // Both groupings give the new items a common key: no category for 0 and Garage for 1. Neither
    // the key nor the name can then decide their order.
    for (int grouping : {0, 1}) {
        m_dialog->m_groupRadioBox->SetSelection(grouping);
        const wxString html = m_dialog->BuildHtml();
        wxString serials;
        // Each hit is the end of a cell's opening tag. For ">s12" found at 10 the next tag starts
        // at 14, so three characters are taken from 11: "s12". The search goes on one character
        // later.
        for (size_t at = html.find(wxS(">s")); at != wxString::npos; at = html.find(wxS(">s"), at + 1))
            serials += html.substr(at + 1, html.find(wxS("<"), at) - at - 1) + wxS(" ");
        EXPECT_EQ(serials, expected) << "grouping " << grouping;
    }
}

TEST_F(PrintDialogTest, EmptyListAndMissingLocation)
{
    // The search filter also limits the report, and this text matches no item. The table form
    // still prints its column row, while the item form has nothing between head and end.
    GetSearchFilter().Set(wxS("no such text anywhere"), 0);
    EXPECT_EQ(m_dialog->BuildHtml(), Head + TableOpen + ColumnRow + TableClose);
    m_dialog->ChooseStyle(false);
    EXPECT_EQ(m_dialog->BuildHtml(), Head + wxS("</BODY></HTML>"));

    m_dialog->SetLocation(nullptr);
    // Without a location the builder returns this message in place of a document, so a caller gets
    // text in either case.
    EXPECT_EQ(m_dialog->BuildHtml(), wxS("ERROR: location not set."));
}

TEST_F(PrintPhotosTest, ItemBlocksWithOneLargePhotoAreTheExpectedDocument)
{
    // Option 0 takes one of the drill's three photos, number 21. The crate and the lamp have no
    // photo and get no image line.
    const wxString expected = Head + CrateBlock + PageBreak + DrillHeading + Img(21) + wxS("<br>")
        + DrillProperties + PageBreak + LampBlock + wxS("</BODY></HTML>");
    EXPECT_EQ(BuildBlocks(0), expected);
    EXPECT_EQ(m_dialog->m_imageFiles, NameList({"image21.jpg"}));
    // The reference in the document is of use only if the picture is really stored under that
    // name, so it is read back.
    EXPECT_EQ(MemoryImage(wxS("image21.jpg")).GetSize(), wxSize(40, 30));
}

TEST_F(PrintPhotosTest, ItemBlockVariants)
{
    // Each case changes the part of the document below the drill's heading and the list of stored
    // images; the rest is common.
    struct Case {
        const char* what;
        int photos;
        bool notes;
        bool separate;
        wxString drill;
        wxArrayString images;
    };
    // The images follow each other on one line, with a single break after the last. Large photos
    // and thumbnails share the same names, so their documents are equal and the difference in size
    // is tested on the stored pictures.
    const wxString allPhotos = Img(21) + Img(22) + Img(23) + wxS("<br>");
    const Case cases[] = {
        {"all large photos", 1, false, true, allPhotos + DrillProperties,
         NameList({"image21.jpg", "image22.jpg", "image23.jpg"})},
        {"thumbnails", 2, false, true, allPhotos + DrillProperties,
         NameList({"image21.jpg", "image22.jpg", "image23.jpg"})},
        {"no photos", 3, false, true, DrillProperties, NameList({})},
        {"notes", 3, true, true, DrillProperties + DrillNotes, NameList({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString expected = Head + CrateBlock + PageBreak + DrillHeading + c.drill + PageBreak
            + LampBlock + wxS("</BODY></HTML>");
        EXPECT_EQ(BuildBlocks(c.photos, c.notes, c.separate), expected);
        // The dialog is reused from case to case, so this also shows that the list is started
        // anew: after three names, the case without photos must leave none.
        EXPECT_EQ(m_dialog->m_imageFiles, c.images);
    }

    // Without separate pages, two line breaks take the place of the page break between items.
    const wxString together = Head + CrateBlock + wxS("<BR><BR>") + DrillHeading + DrillProperties
        + wxS("<BR><BR>") + LampBlock + wxS("</BODY></HTML>");
    EXPECT_EQ(BuildBlocks(3, false, false), together);
}

TEST_F(PrintPhotosTest, PhotosLiveInMemoryUntilTheNextBuild)
{
    BuildBlocks(1);
    // The three photos have different sizes, so a picture stored under the wrong number would be
    // noticed.
    EXPECT_EQ(MemoryImage(wxS("image21.jpg")).GetSize(), wxSize(40, 30));
    EXPECT_EQ(MemoryImage(wxS("image22.jpg")).GetSize(), wxSize(48, 36));
    EXPECT_EQ(MemoryImage(wxS("image23.jpg")).GetSize(), wxSize(32, 32));

    // The same photos again: stored anew under the same names.
    BuildBlocks(2);
    // A thumbnail of 20 by 15 where the large photo was 40 by 30 proves that the earlier picture
    // was replaced and not kept.
    EXPECT_EQ(MemoryImage(wxS("image21.jpg")).GetSize(), wxSize(20, 15));

    // A build without photos must still remove those of the build before it, from the memory file
    // system as well as from the list.
    BuildBlocks(3);
    for (const char* name : {"image21.jpg", "image22.jpg", "image23.jpg"})
        EXPECT_FALSE(MemoryImage(wxString::FromUTF8(name)).IsOk()) << name;
    EXPECT_TRUE(m_dialog->m_imageFiles.empty());
}

TEST_F(PrintPhotosTest, UndatedNoteAndPhotoWithoutThumbnail)
{
    Item* drill = FindItem(12);
    // A default wxDateTime is invalid and has no printable form; the note must give an empty date
    // cell and keep its text.
    drill->GetNotes().push_back(ItemNote {wxS("found"), wxDateTime(), wxS("")});
    const wxString html = BuildBlocks(3, true);
    EXPECT_NE(html.find(wxS("<TR BGCOLOR=\"white\"><TD valign=\"top\"></TD><TD valign=\"top\">found</TD>")),
              wxString::npos);

    // A photo count with no stored photo behind it: the photo is left out.
    FindItem(5)->SetPhotoCount(1);
    const wxString blocks = BuildBlocks(0);
    // The heading is followed directly by the break that ends an image line, with no image before
    // it.
    EXPECT_TRUE(blocks.StartsWith(Head + wxS("<B><FONT SIZE=\"+1\">crate</B></FONT><BR><br><TABLE")));
    // The crate's photo could not be loaded and adds no name, while the drill's photo after it is
    // still stored.
    EXPECT_EQ(m_dialog->m_imageFiles, NameList({"image21.jpg"}));
}

TEST_F(PrintDialogTest, UnknownTitleStopsThePreviewWithAnError)
{
    // Entry 3 is checked by default, so the builder has to look up the title that it does not
    // know.
    m_dialog->m_propertyList->SetString(3, wxS("Bogus"));
    // The recorder must exist before the click, because it takes the message box that would
    // otherwise wait for a user.
    MessageBoxRecorder boxes;
    ClickButton(m_dialog.get(), 1005);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].message, wxS("Cannot match property: Bogus"));
    EXPECT_EQ(boxes.boxes[0].caption, wxS("Error"));
    // The error ends the command; no preview frame may open with a partial report.
    EXPECT_EQ(FindTopLevel(wxS("Printing Preview")), nullptr);
}

TEST_F(PrintPhotosTest, PreviewOpensThePreviewFrame)
{
    // The returned text is dropped; the call is made to set the options that the preview then
    // works from.
    BuildBlocks(0); // the item-block form with a photo
    ClickButton(m_dialog.get(), 1005);
    wxTopLevelWindow* preview = FindTopLevel(wxS("Printing Preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->IsShown());
    // Destroy on a frame only marks it for deletion, and the idle round below carries that out.
    // The frame is thus gone before the fixture deletes the dialog.
    preview->Destroy();
    wxTheApp->ProcessIdle();
}

TEST_F(PrintPhotosTest, PrintingWritesOnePagePerItemWithThePageFooter)
{
    OutputFolder folder;
    BuildBlocks(0);
    // With no prompt, the print settings made here are used as they are, and the job goes to a
    // PostScript file without a printer or a user.
    m_dialog->m_printing.SetPromptMode(wxHtmlEasyPrinting::Prompt_Never);
    m_dialog->m_printing.GetPrintData()->SetPrintMode(wxPRINT_MODE_FILE);
    m_dialog->m_printing.GetPrintData()->SetFilename(folder.Path("report.ps"));
    MessageBoxRecorder boxes;
    ClickButton(m_dialog.get(), wxID_PRINT);
    EXPECT_TRUE(boxes.boxes.empty());

    int code = 0;
    // The page count and text are read from a PDF made from the output, so this test needs the
    // programs ps2pdf, pdfinfo and pdftotext.
    const std::string conversion
        = dbtesting::RunProgram({"ps2pdf", folder.File("report.ps"), folder.File("report.pdf")}, &code);
    ASSERT_EQ(code, 0) << conversion;
    const std::string info = dbtesting::RunProgram({"pdfinfo", folder.File("report.pdf")}, &code);
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // The label is six characters long; stoi skips the blanks after it and stops at the end of the
    // number. Three items with two page breaks between them make three pages.
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
    // The final dash sends the text to standard output, where it is captured. Blanks are then
    // removed from it, so a footer "Page 1 of 3" is searched for as "Page1of3".
    std::string text = dbtesting::RunProgram({"pdftotext", "-layout", folder.File("report.pdf"), "-"}, &code);
    // Approximate PostScript font metrics can squash spaces.
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    for (const char* wanted :
         {"Page1of3", "Page2of3", "Page3of3", "crate", "Drill", "Garage", "Lamp", "Kitchen"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in " << text;
}

TEST_F(PrintDialogTest, FailedPrintIsReportedAndCancelledPrintIsNot)
{
    OutputFolder folder;
    m_dialog->m_printing.SetPromptMode(wxHtmlEasyPrinting::Prompt_Never);
    m_dialog->m_printing.GetPrintData()->SetPrintMode(wxPRINT_MODE_FILE);
    // The folder "missing" is not created here, so the output file cannot be opened and the print
    // job fails.
    m_dialog->m_printing.GetPrintData()->SetFilename(folder.Path("missing/report.ps"));
    {
        MessageBoxRecorder boxes;
        ClickButton(m_dialog.get(), wxID_PRINT);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].message, wxS("Printing failed."));
        EXPECT_EQ(boxes.boxes[0].caption, wxS("Printer error"));
        // The mask keeps just the two flags of interest, so other style bits do not matter.
        EXPECT_EQ(boxes.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    }
    {
        // With the prompt on, the user can cancel. The script answers the print dialog that way,
        // and no message may follow because a cancelled job is not a failure.
        m_dialog->m_printing.SetPromptMode(wxHtmlEasyPrinting::Prompt_Always);
        DialogScript script;
        script.Expect<wxDialog>([](wxDialog&) { return int(wxID_CANCEL); });
        ClickButton(m_dialog.get(), wxID_PRINT);
        EXPECT_EQ(script.dialogTitles.size(), 1u);
        EXPECT_TRUE(script.boxes.empty());
    }
}

TEST_F(PrintDialogTest, PageSetupShowsThePageSetupDialog)
{
    DialogScript script;
    // The script expects the generic page setup class, so this relies on wxWidgets using its own
    // dialog and not a native one. Cancelling leaves the page settings alone.
    script.Expect<wxGenericPageSetupDialog>([](wxGenericPageSetupDialog&) { return int(wxID_CANCEL); });
    ClickButton(m_dialog.get(), 1004);
    EXPECT_EQ(script.dialogTitles.size(), 1u);
}

TEST_F(PrintDialogTest, CloseEndsTheModalRunAndKeepsTheOptions)
{
    m_dialog->m_groupRadioBox->SetSelection(1);
    // ShowModal does not return until the dialog ends, so the click has to be queued first. The
    // modal loop then delivers it; without it the test would wait for ever.
    m_dialog->CallAfter([this] { ClickButton(m_dialog.get(), 1006); });
    EXPECT_EQ(m_dialog->ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(m_dialog->IsShown());
    // Ending the modal run hides the dialog but does not destroy it, so the chosen grouping is
    // still there for the next showing.
    EXPECT_EQ(m_dialog->m_groupRadioBox->GetSelection(), 1);
}
