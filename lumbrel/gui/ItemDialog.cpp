// The item dialog itself: construction, attaching an item, filling the
// properties from it and writing them back, and the category editor.
#include "ItemDialog.h"

#include "Categories.h"
#include "ColumnLimits.h"
#include "DatabaseConnection.h"
#include "EditingIcons.h"
#include "FailureGuard.h"
#include "ImagePanel.h"
#include "Item.h"
#include "ListDialog.h"
#include "PhotoEntry.h"
#include "TextTrim.h"
#include "ThumbGridCtrl.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dcscreen.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

constexpr long ItemDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER;

// Stands in the colour box when the item has no colour. FillProperties puts it there and
// WriteProperties compares against it, so both must use this same translated text.
wxString ColorPlaceholder()
{
    return _("[select or type]");
}

DBC::Database Database()
{
    return GetDatabaseConnection().database;
}

} // namespace

// The notes columns and the category choice are set up before the photos-only form drops pages,
// because deleting a page destroys the controls on it.
ItemDialog::ItemDialog(wxWindow* parent, bool photosOnly)
    : ItemDialogGUI(parent, wxID_ANY, _("Item properties"), wxDefaultPosition, wxDefaultSize,
                    ItemDialogStyle),
      m_item(nullptr), m_container(nullptr)
{
    // A failure is shown here, and the set-up steps after it stay undone.
    RunShowingFailures([&] {
        SetIcon(LocationPropertiesIcon());
        LoadCategoryChoice();
        m_thumbnails->SetThumbnailSize(ThumbnailSide, ThumbnailSide);
        m_imagePanel->SetCropMode(true);

        wxScreenDC screen;
        screen.SetFont(*wxNORMAL_FONT);
        // The sample date, measured in the normal font, sets the unit of width: one for the date
        // and the cost, two for the description.
        const int width = screen.GetTextExtent(wxS("00.mm.0000")).x;
        m_notesList->InsertColumn(0, _("Date"), wxLIST_FORMAT_CENTRE, width);
        m_notesList->InsertColumn(1, _("Description"), wxLIST_FORMAT_LEFT, 2 * width);
        m_notesList->InsertColumn(2, _("Cost"), wxLIST_FORMAT_RIGHT, width);

        if (photosOnly) {
            // The higher page goes first: deleting page 0 would move the notes from 2 to 1. What
            // stays is the photos page.
            m_notebook->DeletePage(2);
            m_notebook->DeletePage(0);
        }
    });
}

// Defined here, where PhotoEntry is a complete type; the header only declares it, and destroying
// the unique_ptr elements of m_photos needs the full definition.
ItemDialog::~ItemDialog() = default;

// With null, only the two pointers are dropped; queued photo removals stay in their vectors until
// the next LoadPhotos clears them, but with no owner nothing acts on them.
void ItemDialog::SetItem(Item* item)
{
    m_item = item;
    m_limitNote->SetLabel(wxEmptyString); // the kept dialog's note was of the last item
    if (!item) {
        m_container = nullptr;
        return;
    }
    wxBusyCursor busy;
    SetTitle(_("Item properties  (location: ") + item->GetProperty(wxS("Location")) + wxS(")"));
    const wxArrayString colours = LoadColors(Database());
    // Clear empties the box's text along with its list, so the colours must be reloaded before
    // FillProperties sets the text.
    m_colorCombo->Clear();
    m_colorCombo->Append(colours);
    FillProperties();
    FillNotes();
    LoadPhotos(item);
}

// Checks run from the name to the lengths to the base class, and the first failure ends them with
// one message.
bool ItemDialog::Validate()
{
    // An item without a name would be a blank row of the list.
    if (m_item && m_nameText->GetValue().Strip(wxString::both).empty()) {
        wxMessageBox(_("Please enter the item's name."), _("Error"), wxOK | wxICON_ERROR, this);
        m_nameText->SetFocus();
        return false;
    }
    // Holds the first refusal and doubles as the flag that skips the later length checks. A text
    // of exactly the limit passes; one character more is refused.
    wxString refused;
    const std::pair<wxTextCtrl*, wxString> fields[]
        = {{m_nameText, _("Item name")},   {m_serialText, _("Serial number")}, {m_barcodeText, _("Bar code")},
           {m_quantityText, _("Quantity")}, {m_yearText, _("Year made")},      {m_valueText, _("Value")},
           {m_policyText, _("Policy")},     {m_commentText, _("Comment")},     {m_insuredText, _("Insured")}};
    for (const auto& [text, what] : fields)
        if (refused.empty() && text->GetValue().length() > kPropertyValueLength)
            refused = TooLongText(what, kPropertyValueLength);
    // Every note in the working copy is checked, not just those edited in this session.
    for (const ItemNote& note : m_notes) {
        if (refused.empty() && note.description.length() > kNoteDescriptionLength)
            refused = TooLongText(_("Note"), kNoteDescriptionLength);
        if (refused.empty() && note.cost.length() > kNoteCostLength)
            refused = TooLongText(_("Cost"), kNoteCostLength);
    }
    if (!refused.empty()) {
        wxMessageBox(refused, _("Error"), wxOK | wxICON_ERROR, this);
        return false;
    }
    return ItemDialogGUI::Validate();
}

// Removals come first and m_item is cleared last, so if a step throws, the item is still attached.
// m_container is kept on purpose: StoreNewPhotos needs the owner once the caller has saved it.
void ItemDialog::UpdateItem()
{
    wxBusyCursor busy;
    if (m_container)
        ApplyPhotoRemovals();
    if (m_item) {
        WriteProperties();
        m_item = nullptr;
    }
}

// Needs an attached item. ChangeValue is used for the text fields because, unlike SetValue, it
// sends no text-changed event.
void ItemDialog::FillProperties()
{
    const Item& item = *m_item;
    m_nameText->ChangeValue(item.GetProperty(wxS("Name")));
    m_serialText->ChangeValue(item.GetProperty(wxS("Serial")));
    m_barcodeText->ChangeValue(item.GetProperty(wxS("Barcode")));
    m_colorCombo->SetValue(item.GetProperty(wxS("Color")));
    if (m_colorCombo->GetValue().empty())
        m_colorCombo->SetValue(ColorPlaceholder());
    m_quantityText->ChangeValue(item.GetProperty(wxS("Quantity")));
    m_yearText->ChangeValue(item.GetProperty(wxS("Year")));
    m_valueText->ChangeValue(item.GetProperty(wxS("Value")));
    m_policyText->ChangeValue(item.GetProperty(wxS("Policy")));
    m_commentText->ChangeValue(item.GetProperty(wxS("Comment")));
    m_insuredText->ChangeValue(item.GetProperty(wxS("Insured")));
    SelectCategory(item.GetProperty(wxS("Category")));
    // An empty or unreadable date shows as no date.
    m_expiresPicker->SetValue(item.GetDateProperty(wxS("Expires")));
}

// Copies the controls into the attached item, in memory only; m_item must not be null.
void ItemDialog::WriteProperties()
{
    Item& item = *m_item;
    item.SetProperty(wxS("Name"), m_nameText->GetValue());
    item.SetProperty(wxS("Serial"), m_serialText->GetValue());
    item.SetProperty(wxS("Barcode"), m_barcodeText->GetValue());
    // An untouched placeholder is not a colour, so the item's own value is left alone. A box the
    // user has emptied differs from the placeholder, and the empty text is written.
    if (m_colorCombo->GetValue() != ColorPlaceholder())
        item.SetProperty(wxS("Color"), m_colorCombo->GetValue());
    item.SetProperty(wxS("Quantity"), m_quantityText->GetValue());
    item.SetProperty(wxS("Year"), m_yearText->GetValue());
    item.SetProperty(wxS("Value"), m_valueText->GetValue());
    item.SetProperty(wxS("Policy"), m_policyText->GetValue());
    item.SetProperty(wxS("Comment"), m_commentText->GetValue());
    item.SetProperty(wxS("Insured"), m_insuredText->GetValue());
    // With nothing selected this is an empty string, which clears the item's category.
    item.SetProperty(wxS("Category"), m_categoryChoice->GetStringSelection());
    item.SetDateProperty(wxS("Expires"), m_expiresPicker->GetValue());
    // The whole list is replaced by the working copy. Added, edited and removed notes reach the
    // item only here, so cancelling loses them.
    item.GetNotes() = m_notes;
}

// Clearing the list also removes the extra entry, so its name is forgotten with it. Nothing is
// selected afterwards; callers select again.
void ItemDialog::LoadCategoryChoice()
{
    m_categoryChoice->Clear();
    m_extraCategory.clear();
    m_categoryChoice->Append(LoadCategories(Database()));
}

// For example, an item in "Boats", which the table lacks, gets "Boats" appended and remembered as
// the extra. When the next item is in "Books", "Boats" is deleted from the choice first, then
// "Books" is found and selected.
void ItemDialog::SelectCategory(const wxString& category)
{
    // The dialog is reused: nothing of the previous item's choice may stay.
    if (!m_extraCategory.empty()) {
        const int extra = m_categoryChoice->FindString(m_extraCategory, true);
        if (extra != wxNOT_FOUND)
            m_categoryChoice->Delete(extra);
        m_extraCategory.clear();
    }
    m_categoryChoice->SetSelection(wxNOT_FOUND);
    if (category.empty())
        return;
    // The comparison is case-sensitive, so "books" does not match a listed "Books" and is added as
    // an entry of its own.
    int index = m_categoryChoice->FindString(category, true);
    if (index == wxNOT_FOUND) {
        // A category that the table lacks (after an import or a replace) is
        // offered for this item, so that confirming keeps it.
        index = m_categoryChoice->Append(category);
        m_extraCategory = category;
    }
    m_categoryChoice->SetSelection(index);
}

void ItemDialog::OnEditCategories(wxCommandEvent&)
{
    RunShowingFailures([this] {
        // Both must be read before LoadCategoryChoice, which wipes the selection and
        // m_extraCategory.
        const wxString remembered = m_categoryChoice->GetStringSelection();
        const wxString extra = m_extraCategory;
        wxString chosen;
        {
            ListDialog dialog(this, wxID_ANY, wxS("Item categories"), wxDefaultPosition, wxSize(384, 410),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
            // The result is not looked at: the entry selected in the list counts however the
            // dialog was closed. It is read inside this block because the list control dies with
            // the dialog.
            dialog.ShowModal();
            // Stored names lose their trailing blanks when they are read again.
            chosen = TrimTrailingWhitespace(dialog.m_entryList->GetStringSelection());
        }
        LoadCategoryChoice();
        if (!chosen.empty()) {
            m_categoryChoice->SetStringSelection(chosen);
            return;
        }
        // Nothing was picked in the editor, so the earlier selection is restored if it can be.
        if (remembered.empty())
            return;
        int index = m_categoryChoice->FindString(remembered, true);
        // Only the item's extra category is put back by hand. An ordinary category that has gone
        // from the table stays unfound, and the choice is left with no selection. An extra that
        // has meanwhile been added to the table is found above and is no longer treated as extra.
        if (index == wxNOT_FOUND && remembered == extra) {
            index = m_categoryChoice->Append(extra);
            m_extraCategory = extra;
        }
        if (index != wxNOT_FOUND)
            m_categoryChoice->SetSelection(index);
    });
}

// clang-format off
wxBEGIN_EVENT_TABLE(ItemDialog, ItemDialogGUI)
    EVT_THUMBGRID_ITEM_SELECTED(ID_THUMBNAILS, ItemDialog::OnThumbnailSelected)
    EVT_UPDATE_UI(ID_REMOVE_PHOTO, ItemDialog::OnUpdatePhotoButtons)
    EVT_UPDATE_UI(ID_ROTATE, ItemDialog::OnUpdatePhotoButtons)
    EVT_UPDATE_UI(ID_EXPORT_PHOTO, ItemDialog::OnUpdatePhotoButtons)
    EVT_UPDATE_UI(ID_CROP, ItemDialog::OnUpdateCropButton)
    EVT_UPDATE_UI(ID_EDIT_NOTE, ItemDialog::OnUpdateNoteButtons)
    EVT_UPDATE_UI(ID_REMOVE_NOTE, ItemDialog::OnUpdateNoteButtons)
wxEND_EVENT_TABLE()
