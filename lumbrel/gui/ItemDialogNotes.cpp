// The page "Changes and notes" of the item dialog: the dialog's working copy
// of the item's notes, one list row per note, and adding, editing and
// removing notes through the note dialog.
#include "ItemDialog.h"

#include "FailureGuard.h"
#include "FirstLine.h"
#include "Item.h"
#include "Location.h"
#include "NoteDateText.h"
#include "NoteDialogGUI.h"

#include <wx/datectrl.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

namespace {

constexpr long NoteDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

// A new note dialog over the item dialog, filled with the note's values.
// A note without a date proposes today's.
void FillNoteDialog(NoteDialogGUI& dialog, const ItemNote& note)
{
    dialog.m_datePicker->SetValue(note.date.IsValid() ? note.date : wxDateTime::Now());
    dialog.m_descriptionText->ChangeValue(note.description);
    dialog.m_costText->ChangeValue(note.cost);
}

ItemNote ReadNoteDialog(const NoteDialogGUI& dialog)
{
    return ItemNote {dialog.m_descriptionText->GetValue(), dialog.m_datePicker->GetValue(),
                     dialog.m_costText->GetValue()};
}

} // namespace

void ItemDialog::FillNotes()
{
    m_notes = m_item->GetNotes();
    m_notesList->DeleteAllItems();
    for (size_t i = 0; i < m_notes.size(); ++i) {
        m_notesList->InsertItem(long(i), wxString());
        SetNoteRow(long(i), m_notes[i]);
    }
}

void ItemDialog::SetNoteRow(long row, const ItemNote& note)
{
    m_notesList->SetItem(row, 0, FormatNoteDate(note.date));
    m_notesList->SetItem(row, 1, ShortenToFirstLine(note.description));
    m_notesList->SetItem(row, 2, note.cost);
}

long ItemDialog::FirstSelectedNote() const
{
    return m_notesList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void ItemDialog::OnAddNote(wxCommandEvent&)
{
    RunShowingFailures([this] {
        NoteDialogGUI dialog(this, wxID_ANY, _("Notes and changes"), wxDefaultPosition, wxSize(357, 261),
                             NoteDialogStyle);
        FillNoteDialog(dialog, ItemNote {wxString(), wxDateTime::Now(), wxS("0.00")});
        if (dialog.ShowModal() != wxID_OK)
            return;
        m_notes.push_back(ReadNoteDialog(dialog));
        // Appended last: the list is never sorted again.
        const long row = m_notesList->InsertItem(m_notesList->GetItemCount(), wxString());
        SetNoteRow(row, m_notes.back());
    });
}

void ItemDialog::OnEditNote(wxCommandEvent&)
{
    RunShowingFailures([this] { EditSelectedNote(); });
}

void ItemDialog::OnNoteActivated(wxListEvent&)
{
    // The activated row is not used: the first selected row is edited.
    RunShowingFailures([this] { EditSelectedNote(); });
}

void ItemDialog::EditSelectedNote()
{
    const long row = FirstSelectedNote();
    if (row < 0 || size_t(row) >= m_notes.size())
        return;
    NoteDialogGUI dialog(this, wxID_ANY, _("Notes and changes"), wxDefaultPosition, wxSize(357, 261),
                         NoteDialogStyle);
    FillNoteDialog(dialog, m_notes[size_t(row)]);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_notes[size_t(row)] = ReadNoteDialog(dialog);
    SetNoteRow(row, m_notes[size_t(row)]);
}

void ItemDialog::OnRemoveNote(wxCommandEvent&)
{
    RunShowingFailures([this] {
        const long row = FirstSelectedNote();
        if (row < 0 || size_t(row) >= m_notes.size())
            return;
        m_notes.erase(m_notes.begin() + row);
        m_notesList->DeleteItem(row);
    });
}

void ItemDialog::OnUpdateNoteButtons(wxUpdateUIEvent& event)
{
    if (dynamic_cast<Location*>(m_container))
        return; // the photos-only form has no notes
    // The selection itself is asked: the list's count of selected rows can
    // be stale after a row is deleted.
    event.Enable(m_notesList->GetItemCount() > 0 && FirstSelectedNote() != -1);
}
