/*
 * Drives the item dialog as a user and the main window would, and checks its controls, the item it
 * edits and the database rows. A test opens a dialog, attaches an item with SetItem, changes
 * controls or calls button handlers, then either detaches with a null item, which stands for
 * Cancel, or confirms. Confirming runs UpdateItem, SaveItem and StoreNewPhotos in that order and
 * reloads the model, so that later checks read what was really stored. Dialogs opened by handlers
 * are played by scripted callbacks, which must be queued before the handler runs.
 */
#include "ItemDialog.h"

#include "EditingFixture.h"
#include "ImagePanel.h"
#include "ListDialog.h"
#include "NoteDialogGUI.h"
#include "ThumbGridCtrl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dcscreen.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Adds one dialog per test to the database fixture. Tests reach the dialog's controls and handlers
// directly instead of going through a shown window.
class ItemDialogTest : public EditingTest {
protected:
    void TearDown() override
    {
        // A test may end without having opened a dialog. Destroy may put off the deletion of a
        // top-level window until the event loop runs, so the yield comes before the base class
        // takes down what the dialog uses.
        if (m_dialog)
            m_dialog->Destroy();
        YieldFor(2);
        EditingTest::TearDown();
    }

    // The dialog has no parent and isn't shown. The fixture keeps a single pointer, so a test
    // calls this once: a second call would overwrite the only pointer that TearDown destroys.
    ItemDialog& Open(bool photosOnly = false)
    {
        m_dialog = new ItemDialog(nullptr, photosOnly);
        return *m_dialog;
    }

    // What the main window does on OK, then a fresh model from the database.
    void ConfirmAndReload(Item* item)
    {
        m_dialog->UpdateItem();
        SaveItem(Db(), item);
        m_dialog->StoreNewPhotos();
        // The model is read again here, so the tests look an item up anew with FindItem before
        // checking its saved state.
        Load();
    }

    bool Enabled(wxWindow* window)
    {
        // Enabled states are set by update events, which normally come in idle time. Forcing them
        // through all child windows makes the answer match the present selection.
        m_dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return window->IsEnabled();
    }

    // Reads the text of the three columns in display order: date, description, cost.
    std::vector<wxString> Row(long row) const
    {
        std::vector<wxString> cells;
        for (int column = 0; column < 3; ++column)
            cells.push_back(m_dialog->m_notesList->GetItemText(row, column));
        return cells;
    }

    void SelectRows(std::initializer_list<long> rows)
    {
        // Clears every row first, so exactly the given rows end up selected. An empty list
        // therefore deselects everything.
        for (long row = 0; row < m_dialog->m_notesList->GetItemCount(); ++row)
            m_dialog->m_notesList->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows)
            m_dialog->m_notesList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    // Looks for the name among the item's pairs and ignores the value, so a property held with an
    // empty text counts as present.
    static bool HasProperty(const Item& item, const wxString& name)
    {
        for (auto it = item.PropertiesBegin(); it != item.PropertiesEnd(); ++it)
            if (it->first == name)
                return true;
        return false;
    }

    // Calls the handler through a member pointer, past the event table and the button's enabled
    // state. A test can thus run a handler whose button is disabled.
    template <class Handler> void Send(Handler handler)
    {
        wxCommandEvent event(wxEVT_BUTTON);
        (m_dialog->*handler)(event);
    }

    // Null until Open is called. The window is released through Destroy in TearDown, not by
    // delete.
    ItemDialog* m_dialog = nullptr;
};

} // namespace

TEST_F(ItemDialogTest, FillsThePropertiesAndTheTitleFromTheItem)
{
    ItemDialog& dialog = Open();
    EXPECT_EQ(dialog.GetTitle(), wxS("Item properties"));
    ASSERT_EQ(dialog.GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(dialog.GetIcons().GetIconByIndex(0).GetSize(), wxSize(14, 16));
    ASSERT_EQ(dialog.m_categoryChoice->GetCount(), 3u); // the table, not the layout's sample
    EXPECT_EQ(dialog.m_categoryChoice->GetSelection(), wxNOT_FOUND);

    Item* drill = FindItem(12);
    dialog.SetItem(drill);
    EXPECT_EQ(dialog.GetTitle(), wxS("Item properties  (location: Garage)"));
    EXPECT_EQ(dialog.m_nameText->GetValue(), wxS("Drill"));
    EXPECT_EQ(dialog.m_serialText->GetValue(), wxS("SN-1"));
    EXPECT_EQ(dialog.m_valueText->GetValue(), wxS("45"));
    // The layout's initial texts never survive an attach.
    EXPECT_EQ(dialog.m_quantityText->GetValue(), wxS(""));
    EXPECT_EQ(dialog.m_yearText->GetValue(), wxS(""));
    EXPECT_EQ(dialog.m_categoryChoice->GetStringSelection(), wxS("Tools"));
    EXPECT_EQ(dialog.m_colorCombo->GetValue(), wxS("[select or type]"));
    ASSERT_EQ(dialog.m_colorCombo->GetCount(), 1u); // the stored colours
    EXPECT_EQ(dialog.m_colorCombo->GetString(0), wxS("red"));
    EXPECT_FALSE(dialog.m_expiresPicker->GetValue().IsValid());
    EXPECT_EQ(dialog.GetItem(), drill);
    EXPECT_EQ(dialog.GetContainer(), drill);

    // An item without a container gives a title with an empty location. It lives on the stack, and
    // the dialog is moved on to another item before the test returns.
    Item unplaced(0, nullptr);
    dialog.SetItem(&unplaced);
    EXPECT_EQ(dialog.GetTitle(), wxS("Item properties  (location: )"));
    EXPECT_EQ(dialog.m_nameText->GetValue(), wxS(""));

    // Detaching leaves the controls alone and writes nothing.
    dialog.SetItem(drill);
    dialog.SetItem(nullptr);
    EXPECT_EQ(dialog.m_nameText->GetValue(), wxS("Drill"));
    // Typed after detaching, so UpdateItem has no item to write to and the drill must keep its
    // name.
    dialog.m_nameText->ChangeValue(wxS("Hammer"));
    dialog.UpdateItem();
    EXPECT_EQ(drill->GetProperty(wxS("Name")), wxS("Drill"));
    EXPECT_EQ(dialog.GetContainer(), nullptr);
}

TEST_F(ItemDialogTest, OkRefusesATextLongerThanItsColumnBeforeAnythingIsSaved)
{
    ItemDialog& dialog = Open();
    dialog.SetItem(FindItem(20));
    // One character over the limit of 8000. The same field with exactly 8000 is accepted below,
    // which pins the limit as inclusive.
    dialog.m_serialText->ChangeValue(wxString(8001, wxS('x')));
    {
        // The block ends this script before the next one starts, so the boxes of the refused and
        // the accepted text are counted apart.
        DialogScript script;
        EXPECT_FALSE(dialog.Validate());
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].message, wxS("Serial number is too long: it may hold at most 8000 characters."));
        EXPECT_EQ(script.boxes[0].caption, wxS("Error"));
    }
    dialog.m_serialText->ChangeValue(wxString(8000, wxS('x')));
    DialogScript none;
    EXPECT_TRUE(dialog.Validate());
    EXPECT_TRUE(none.boxes.empty());
    dialog.SetItem(nullptr);
}

TEST_F(ItemDialogTest, OkRefusesAnItemWithoutAName)
{
    ItemDialog& dialog = Open();
    dialog.SetItem(FindItem(20));
    // Blanks and tabs alone count as no name, just like an empty text. Each round has its own
    // script, so one box is expected each time.
    for (const wxString& name : {wxString(), wxString(wxS("  \t"))}) {
        dialog.m_nameText->ChangeValue(name);
        DialogScript script;
        EXPECT_FALSE(dialog.Validate());
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].message, wxS("Please enter the item's name."));
        EXPECT_EQ(script.boxes[0].caption, wxS("Error"));
    }
    dialog.m_nameText->ChangeValue(wxS("Radio"));
    DialogScript none;
    EXPECT_TRUE(dialog.Validate());
    // Enter in a field presses OK.
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
    dialog.SetItem(nullptr);
}

TEST_F(ItemDialogTest, WritesEveryFieldBackAsTypedWithoutChecking)
{
    ItemDialog& dialog = Open();
    Item* radio = FindItem(20);
    dialog.SetItem(radio);
    EXPECT_EQ(dialog.m_yearText->GetValue(), wxS("1990s")); // longer than the field's limit, kept
    // None of these texts is a clean number, yet each must reach the database letter for letter:
    // the dialog doesn't parse quantity, value or barcode.
    dialog.m_quantityText->ChangeValue(wxS("12 pcs"));
    dialog.m_valueText->ChangeValue(wxS("1,5"));
    dialog.m_barcodeText->ChangeValue(wxS("n/a"));
    dialog.m_commentText->ChangeValue(wxS("line one\nline two"));
    dialog.m_insuredText->ChangeValue(wxS("Mutual"));
    dialog.m_policyText->ChangeValue(wxS("P-7"));
    dialog.m_colorCombo->SetValue(wxS("red"));
    dialog.m_categoryChoice->SetStringSelection(wxS("Lighting"));
    ConfirmAndReload(radio);

    const std::pair<const char*, const char*> stored[]
        = {{"Name", "Old radio"},    {"Year", "1990s"},
           {"Quantity", "12 pcs"},   {"Value", "1,5"},
           {"Barcode", "n/a"},       {"Insured", "Mutual"},
           {"Policy", "P-7"},        {"Color", "red"},
           {"Category", "Lighting"}, {"Comment", "line one\nline two"},
           {"Serial", "<none>"},     {"Expires", "<none>"}};
    for (const auto& [name, value] : stored)
        EXPECT_EQ(StoredProperty(20, name), value) << name;
    EXPECT_EQ(FindItem(20)->GetProperty(wxS("Year")), wxS("1990s"));
}

TEST_F(ItemDialogTest, ColourPlaceholderAndExpiryDates)
{
    ItemDialog& dialog = Open();
    Item* lamp = FindItem(7);
    dialog.SetItem(lamp);
    // Nothing was changed since the lamp was attached, so this shows what a plain OK writes for an
    // unset colour and an unset date.
    dialog.UpdateItem();
    EXPECT_FALSE(HasProperty(*lamp, wxS("Color"))); // the placeholder writes nothing
    EXPECT_EQ(lamp->GetProperty(wxS("Expires")), wxS(""));

    Item* crate = FindItem(5);
    dialog.SetItem(crate);
    EXPECT_EQ(dialog.m_colorCombo->GetValue(), wxS("red"));
    // An emptied colour field differs from the untouched placeholder: it is a value of its own, so
    // the property stays present and becomes empty.
    dialog.m_colorCombo->SetValue(wxEmptyString);
    dialog.UpdateItem();
    EXPECT_TRUE(HasProperty(*crate, wxS("Color")));
    EXPECT_EQ(crate->GetProperty(wxS("Color")), wxS(""));

    // A leap day, which is valid only because 2016 is a leap year, must pass through the picker
    // unchanged.
    lamp->SetProperty(wxS("Expires"), wxS("2016-02-29"));
    dialog.SetItem(lamp);
    EXPECT_EQ(dialog.m_expiresPicker->GetValue().FormatISODate(), wxS("2016-02-29"));
    lamp->SetProperty(wxS("Expires"), wxS("29.02.2016")); // not the stored form: no date
    dialog.SetItem(lamp);
    EXPECT_FALSE(dialog.m_expiresPicker->GetValue().IsValid());
    // The picker holds no date at this point, so writing back replaces the text it couldn't read
    // with an empty one.
    dialog.UpdateItem();
    EXPECT_EQ(lamp->GetProperty(wxS("Expires")), wxS(""));

    dialog.SetItem(lamp);
    // Day and month below ten check the padding: 7 March 2021 has to be stored as 2021-03-07.
    dialog.m_expiresPicker->SetValue(wxDateTime(7, wxDateTime::Mar, 2021));
    ConfirmAndReload(lamp);
    EXPECT_EQ(StoredProperty(7, "Expires"), "2021-03-07");
}

TEST_F(ItemDialogTest, TheReusedDialogStartsEachItemsCategoryAfresh)
{
    ItemDialog& dialog = Open();
    // The drill goes first because it has a category. If its selection were left over, the crate,
    // which has none, would show Tools and have it saved on OK.
    dialog.SetItem(FindItem(12));
    EXPECT_EQ(dialog.m_categoryChoice->GetStringSelection(), wxS("Tools"));
    dialog.SetItem(nullptr); // cancelled

    Item* crate = FindItem(5);
    dialog.SetItem(crate);
    EXPECT_EQ(dialog.m_categoryChoice->GetSelection(), wxNOT_FOUND);
    ConfirmAndReload(crate);
    EXPECT_EQ(StoredProperty(5, "Category"), "<none>");

    // A category that the table lacks is shown and kept.
    Item* rake = FindItem(21);
    // Garden isn't among the table's three categories, so the choice gets an extra entry while the
    // rake is shown. Back at the lamp the count must be three again.
    dialog.SetItem(rake);
    EXPECT_EQ(dialog.m_categoryChoice->GetStringSelection(), wxS("Garden"));
    ConfirmAndReload(rake);
    EXPECT_EQ(StoredProperty(21, "Category"), "Garden");
    dialog.SetItem(FindItem(7));
    EXPECT_EQ(dialog.m_categoryChoice->GetCount(), 3u); // offered for that item only
    EXPECT_EQ(dialog.m_categoryChoice->GetStringSelection(), wxS("Lighting"));
}

// The kept dialog tells of a cut at a field's limit until it shows the
// next item.
TEST_F(ItemDialogTest, ACutAtAFieldsLimitIsSaidUntilTheNextItem)
{
    ItemDialog& dialog = Open();
    dialog.SetItem(FindItem(12));
    // Three of the four characters are taken, so of the typed 0 and 1 only the 0 fits. The
    // insertion point is moved to the end to make the typing continue the text.
    dialog.m_yearText->ChangeValue(wxS("199"));
    dialog.m_yearText->SetInsertionPointEnd();
    EXPECT_EQ(TypeText(dialog.m_yearText, wxS("01")), 1u);
    EXPECT_EQ(dialog.m_limitNote->GetLabel(), wxS("Only 4 characters fit in this field."));
    dialog.SetItem(nullptr); // cancelled
    dialog.SetItem(FindItem(7));
    EXPECT_EQ(dialog.m_limitNote->GetLabel(), wxS(""));
}

// Follows the selection through four rounds of the category editor. Each Expect queues a callback
// that acts as the user in the next dialog of that type, and its return value serves as the button
// that closed it.
TEST_F(ItemDialogTest, TheCategoryEditorHandsBackItsSelection)
{
    ItemDialog& dialog = Open();
    dialog.SetItem(FindItem(7));
    DialogScript script;
    script.Expect<ListDialog>([](ListDialog& list) {
        EXPECT_EQ(list.GetTitle(), wxS("Item categories"));
        EXPECT_EQ(list.GetSize(), wxSize(384, 410));
        list.m_entryList->SetStringSelection(wxS("Tools"));
        return int(wxID_OK);
    });
    Send(&ItemDialog::OnEditCategories);
    EXPECT_EQ(dialog.m_categoryChoice->GetStringSelection(), wxS("Tools"));

    // A category added there with trailing blanks is selected as stored.
    script.Expect<ListDialog>([](ListDialog& list) {
        // The two trailing blanks are dropped when the category is stored. The editor is then
        // closed with Cancel, yet the new entry is there and selected: adding takes effect at
        // once, and the choice grows from three to four.
        list.m_entryText->SetValue(wxS("Toys  "));
        wxCommandEvent add(wxEVT_BUTTON, ListDialogGUI::ID_ADD);
        list.OnAdd(add);
        return int(wxID_CANCEL);
    });
    Send(&ItemDialog::OnEditCategories);
    EXPECT_EQ(dialog.m_categoryChoice->GetCount(), 4u);
    EXPECT_EQ(dialog.m_categoryChoice->GetStringSelection(), wxS("Toys"));

    // Nothing selected there: the previous selection stays while it exists.
    script.Expect<ListDialog>([](ListDialog&) { return int(wxID_OK); });
    Send(&ItemDialog::OnEditCategories);
    EXPECT_EQ(dialog.m_categoryChoice->GetStringSelection(), wxS("Toys"));
    script.Expect<ListDialog>([](ListDialog& list) {
        // Deletes the very category that the dialog has selected. The editor has no selection to
        // hand back and the earlier one no longer exists, so the choice ends with nothing
        // selected.
        list.m_entryList->SetStringSelection(wxS("Toys"));
        wxCommandEvent remove(wxEVT_BUTTON, ListDialogGUI::ID_DELETE_SELECTED);
        list.OnDeleteSelected(remove);
        EXPECT_EQ(list.m_entryList->GetSelection(), wxNOT_FOUND);
        return int(wxID_OK);
    });
    Send(&ItemDialog::OnEditCategories);
    EXPECT_EQ(dialog.m_categoryChoice->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dialog.m_categoryChoice->GetCount(), 3u);

    // An item's own category that the table lacks survives the editor.
    dialog.SetItem(FindItem(21));
    script.Expect<ListDialog>([](ListDialog&) { return int(wxID_OK); });
    Send(&ItemDialog::OnEditCategories);
    EXPECT_EQ(dialog.m_categoryChoice->GetStringSelection(), wxS("Garden"));
    // An empty queue shows that each scripted editor was really opened, and no message box came up
    // in between.
    EXPECT_TRUE(script.dialogs.empty());
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(ItemDialogTest, NotesAreListedInTheItemsOrder)
{
    ItemDialog& dialog = Open();
    wxListItem column;
    // The mask names the fields that GetColumn is to fill in. Without it, text, width and
    // alignment would not be reliably read.
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH | wxLIST_MASK_FORMAT);
    wxScreenDC screen;
    screen.SetFont(*wxNORMAL_FONT);
    // Column widths are measured from a sample date in the normal font, not fixed in pixels, so
    // the expected values follow the font of the machine. The description is twice as wide as the
    // other two.
    const int w = screen.GetTextExtent(wxS("00.mm.0000")).x;
    const std::tuple<const char*, wxListColumnFormat, int> columns[]
        = {{"Date", wxLIST_FORMAT_CENTRE, w},
           {"Description", wxLIST_FORMAT_LEFT, 2 * w},
           {"Cost", wxLIST_FORMAT_RIGHT, w}};
    ASSERT_EQ(dialog.m_notesList->GetColumnCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(dialog.m_notesList->GetColumn(i, column));
        EXPECT_EQ(column.GetText(), wxString::FromUTF8(std::get<0>(columns[i])));
        EXPECT_EQ(column.GetAlign(), std::get<1>(columns[i]));
        EXPECT_EQ(column.GetWidth(), std::get<2>(columns[i]));
    }

    dialog.SetItem(FindItem(12));
    ASSERT_EQ(dialog.m_notesList->GetItemCount(), 2);
    // Dates are shown month first with a two-digit year: the battery note of 2 January 2011
    // appears as 01/02/11. A description of several lines is cut to its first line and three dots.
    EXPECT_EQ(Row(0), (std::vector<wxString> {wxS("05/04/10"), wxS("Bought"), wxS("12.50")}));
    EXPECT_EQ(Row(1), (std::vector<wxString> {wxS("01/02/11"), wxS("Battery..."), wxS("3.00")}));

    // A note without a date has an empty date cell.
    dialog.SetItem(FindItem(22));
    ASSERT_EQ(dialog.m_notesList->GetItemCount(), 1);
    EXPECT_EQ(Row(0), (std::vector<wxString> {wxS(""), wxS("lost receipt"), wxS("")}));
    dialog.SetItem(FindItem(7));
    EXPECT_EQ(dialog.m_notesList->GetItemCount(), 0);
}

TEST_F(ItemDialogTest, AddedNotesGoLastAndReachTheItemOnlyOnConfirmation)
{
    ItemDialog& dialog = Open();
    Item* drill = FindItem(12);
    dialog.SetItem(drill);
    DialogScript script;
    // The first callback checks the proposed values and confirms a note. The second types a text
    // and cancels, so only one of the two calls below may add a row.
    script.Expect<NoteDialogGUI>([](NoteDialogGUI& note) {
        EXPECT_EQ(note.GetTitle(), wxS("Notes and changes"));
        EXPECT_EQ(note.GetSize(), wxSize(357, 261));
        EXPECT_EQ(note.m_datePicker->GetValue().FormatISODate(), wxDateTime::Today().FormatISODate());
        EXPECT_EQ(note.m_descriptionText->GetValue(), wxS(""));
        EXPECT_EQ(note.m_costText->GetValue(), wxS("0.00"));
        note.m_datePicker->SetValue(wxDateTime(1, wxDateTime::Jan, 2009)); // earlier than the others
        note.m_descriptionText->SetValue(wxS("Serviced\nchuck"));
        note.m_costText->SetValue(wxS("about 7"));
        return int(wxID_OK);
    });
    script.Expect<NoteDialogGUI>([](NoteDialogGUI& note) {
        note.m_descriptionText->SetValue(wxS("not kept"));
        return int(wxID_CANCEL);
    });
    Send(&ItemDialog::OnAddNote);
    Send(&ItemDialog::OnAddNote);
    ASSERT_EQ(dialog.m_notesList->GetItemCount(), 3);
    EXPECT_EQ(Row(2), (std::vector<wxString> {wxS("01/01/09"), wxS("Serviced..."), wxS("about 7")}));
    // The list has three rows while the item still has two notes: the dialog edits its own copy
    // until UpdateItem.
    EXPECT_EQ(drill->GetNotes().size(), 2u);

    // Cancel: the item's notes and the database stay as they were.
    dialog.SetItem(nullptr);
    EXPECT_EQ(drill->GetNotes().size(), 2u);
    EXPECT_EQ(Rows("item_note where item_id = 12"), 2);

    // Attaching again starts from the item's two notes, without the one that was dropped. Adding
    // one and confirming therefore gives three rows, not four.
    dialog.SetItem(drill);
    script.Expect<NoteDialogGUI>([](NoteDialogGUI& note) {
        note.m_datePicker->SetValue(wxDateTime(1, wxDateTime::Jan, 2009));
        note.m_descriptionText->SetValue(wxS("Serviced"));
        return int(wxID_OK);
    });
    Send(&ItemDialog::OnAddNote);
    ConfirmAndReload(drill);
    EXPECT_EQ(Rows("item_note where item_id = 12"), 3);
    const ItemNoteArray& notes = FindItem(12)->GetNotes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].description, wxS("Serviced")); // the database orders them by date
    // The cost was left alone in the callback, so the proposed 0.00 is what gets stored.
    EXPECT_EQ(notes[0].cost, wxS("0.00"));
}

TEST_F(ItemDialogTest, EditAndRemoveActOnTheFirstSelectedRow)
{
    ItemDialog& dialog = Open();
    Item* drill = FindItem(12);
    // Added to the item in memory only, and before SetItem, because the dialog takes its copy of
    // the notes when the item is attached. The list then has four rows.
    drill->GetNotes().push_back({wxS("third"), wxDateTime(3, wxDateTime::Mar, 2012), wxS("3")});
    drill->GetNotes().push_back({wxS("fourth"), wxDateTime(4, wxDateTime::Apr, 2013), wxS("4")});
    dialog.SetItem(drill);
    EXPECT_FALSE(Enabled(dialog.m_editNoteButton));
    EXPECT_FALSE(Enabled(dialog.m_removeNoteButton));
    EXPECT_TRUE(Enabled(dialog.m_addNoteButton));

    // Two rows are selected to show that just the first, row 1, is edited and later removed, while
    // row 3 stays as it was.
    SelectRows({1, 3});
    EXPECT_TRUE(Enabled(dialog.m_editNoteButton));
    EXPECT_TRUE(Enabled(dialog.m_removeNoteButton));
    DialogScript script;
    script.Expect<NoteDialogGUI>([](NoteDialogGUI& note) {
        EXPECT_EQ(note.m_datePicker->GetValue().FormatISODate(), wxS("2011-01-02"));
        // Only the beginning is compared, as the full description has more than the first line
        // shown in the list.
        EXPECT_TRUE(note.m_descriptionText->GetValue().StartsWith(wxS("Battery")));
        EXPECT_EQ(note.m_costText->GetValue(), wxS("3.00"));
        note.m_datePicker->SetValue(wxDateTime(5, wxDateTime::May, 2015));
        note.m_descriptionText->SetValue(wxS("Battery again"));
        note.m_costText->SetValue(wxS(""));
        return int(wxID_OK);
    });
    Send(&ItemDialog::OnEditNote);
    EXPECT_EQ(Row(1), (std::vector<wxString> {wxS("05/05/15"), wxS("Battery again"), wxS("")}));
    EXPECT_EQ(Row(3)[1], wxS("fourth"));

    // Activating a row edits the first selected row, whatever row was hit.
    script.Expect<NoteDialogGUI>([](NoteDialogGUI& note) {
        EXPECT_EQ(note.m_descriptionText->GetValue(), wxS("Battery again"));
        return int(wxID_CANCEL);
    });
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ItemDialogGUI::ID_NOTES_LIST);
    // The event names row 3, while rows 1 and 3 are selected. The note offered must still be the
    // one in row 1.
    activated.m_itemIndex = 3;
    dialog.m_notesList->ProcessWindowEvent(activated);
    EXPECT_TRUE(script.dialogs.empty());

    // Row 1 goes and the rows after it move up: third to 1 and fourth to 2. The list and the
    // copied notes must shrink alike, because a row's position tells which note it stands for.
    Send(&ItemDialog::OnRemoveNote);
    ASSERT_EQ(dialog.m_notesList->GetItemCount(), 3);
    EXPECT_EQ(Row(1)[1], wxS("third"));
    EXPECT_EQ(Row(2)[1], wxS("fourth"));
    ASSERT_EQ(dialog.GetNotesCopy().size(), 3u);
    EXPECT_EQ(dialog.GetNotesCopy()[2].description, wxS("fourth"));

    SelectRows({});
    EXPECT_FALSE(Enabled(dialog.m_editNoteButton));
    // The direct call gets past the disabled button, so the handler itself has to cope with an
    // empty selection.
    Send(&ItemDialog::OnRemoveNote); // nothing selected: nothing happens
    EXPECT_EQ(dialog.m_notesList->GetItemCount(), 3);

    // Only now does the removal reach the item: four notes become three.
    dialog.UpdateItem();
    ASSERT_EQ(drill->GetNotes().size(), 3u);
    EXPECT_EQ(drill->GetNotes()[1].description, wxS("third"));
}

TEST_F(ItemDialogTest, ANoteWithoutADateProposesTodayAndKeepsItsStateOnCancel)
{
    ItemDialog& dialog = Open();
    Item* undated = FindItem(22);
    dialog.SetItem(undated);
    SelectRows({0});
    DialogScript script;
    script.Expect<NoteDialogGUI>([](NoteDialogGUI& note) {
        // Today is merely proposed for a note without a date. After Cancel the copy must still
        // have no valid date and the cell must stay empty.
        EXPECT_EQ(note.m_datePicker->GetValue().FormatISODate(), wxDateTime::Today().FormatISODate());
        return int(wxID_CANCEL);
    });
    Send(&ItemDialog::OnEditNote);
    EXPECT_FALSE(dialog.GetNotesCopy()[0].date.IsValid());
    EXPECT_EQ(Row(0)[0], wxS(""));

    script.Expect<NoteDialogGUI>([](NoteDialogGUI& note) {
        note.m_datePicker->SetValue(wxDateTime(2, wxDateTime::Feb, 2020));
        return int(wxID_OK);
    });
    Send(&ItemDialog::OnEditNote);
    EXPECT_EQ(Row(0)[0], wxS("02/02/20"));
    ConfirmAndReload(undated);
    // The count looks for the ISO form of the date, which shows that the edited date was saved and
    // not just displayed.
    EXPECT_EQ(Rows("item_note where item_id = 22 and datum = '2020-02-02'"), 1);
}

TEST_F(ItemDialogTest, PagesPhotosOnlyFormAndReuse)
{
    ItemDialog& dialog = Open();
    dialog.SetItem(FindItem(12));
    // An owner without photos: empty strip and view, photo buttons off.
    EXPECT_EQ(dialog.m_thumbnails->GetCount(), 0);
    EXPECT_FALSE(dialog.m_imagePanel->GetImage().IsOk());
    for (wxWindow* button :
         {dialog.m_removePhotoButton, dialog.m_rotateButton, dialog.m_exportPhotoButton, dialog.m_cropButton})
        EXPECT_FALSE(Enabled(button)) << button->GetLabel();
    EXPECT_TRUE(Enabled(dialog.m_addPhotoButton));

    // A reused dialog opens on the page that was shown last.
    dialog.m_notebook->SetSelection(2);
    dialog.SetItem(FindItem(7));
    EXPECT_EQ(dialog.m_notebook->GetSelection(), 2);

    // The form for photos alone has one page. This second dialog is a local object and ends with
    // the test body, before TearDown destroys the other one.
    ItemDialog photos(nullptr, true);
    ASSERT_EQ(photos.m_notebook->GetPageCount(), 1u);
    EXPECT_EQ(photos.m_notebook->GetPageText(0), wxS("Photos"));
    EXPECT_EQ(photos.m_thumbnails->GetThumbnailSize(), wxSize(128, 128));
    EXPECT_TRUE(photos.m_imagePanel->GetCropMode());
}

TEST_F(ItemDialogTest, ASetUpFailureIsShownAndTheDialogStillOpens)
{
    // The procedure gets an empty body first, so that it no longer depends on the category table
    // and can't keep it from being dropped.
    Exec("ALTER PROCEDURE delete_category (name VARCHAR(200)) RETURNS (items_using INTEGER) AS "
         "BEGIN SUSPEND; END");
    Exec("DROP TABLE category");
    // Must exist before Open, since the box is raised while the dialog is being constructed.
    DialogScript script;
    ItemDialog& dialog = Open();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, wxS("Database Error"));
    // Reading the categories fails, so the steps after it, such as adding the note columns, are
    // not done. The three pages come from the layout and remain.
    EXPECT_EQ(dialog.m_categoryChoice->GetCount(), 0u);
    EXPECT_EQ(dialog.m_notesList->GetColumnCount(), 0); // the later steps stay undone
    EXPECT_EQ(dialog.m_notebook->GetPageCount(), 3u);
}
