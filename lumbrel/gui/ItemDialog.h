// ItemDialog: the modal dialog that edits one item: its properties on the
// page "General", its photos on "Photos" and its dated notes on "Changes and
// notes".  Built in the photos-only form, it edits the photos of a location
// for the location dialog.
//
// The dialog writes only into the in-memory item (the caller saves it).
// Photo changes are kept in the dialog until the caller confirms; then
// UpdateItem deletes the stored photos that were removed, and StoreNewPhotos
// stores the new and changed photos under the owner's id.  Calling order:
//   SetItem(item) (or SetLocation), ShowModal;
//   on OK: UpdateItem, save the owner, StoreNewPhotos;
//   on Cancel: SetItem(nullptr).
// SetItem, UpdateItem and StoreNewPhotos report failures by exceptions; the
// dialog's own handlers show theirs in message boxes.
//
// Reaches the database only through the core's routines (categories,
// colours, photos) and the connection holder.
#pragma once

#include "ItemDialogGUI.h"
#include "ItemNote.h"

#include <memory>
#include <vector>

class ImageContainer;
class Item;
class Location;
class MemoryThumbnail;
class PhotoEntry;
class ThumbGridEvent;
class wxUpdateUIEvent;

class ItemDialog : public ItemDialogGUI {
public:
    ItemDialog(wxWindow* parent, bool photosOnly);
    ~ItemDialog() override;

    // Attaches the item and fills every page from it; null detaches the
    // dialog from the item and the owner and leaves the controls alone.
    void SetItem(Item* item);
    // Sets up the photos-only form for the location's photos.
    void SetLocation(Location* location);
    // Deletes the stored photos removed since the attach and writes the
    // controls back into the attached item; afterwards no item is attached.
    void UpdateItem();

    // OK: refuses, with a message, a text that its column cannot hold; the
    // dialog stays open and nothing is saved.
    bool Validate() override;
    // Stores every photo that is new or changed under the owner (which must
    // have its id by now), then deletes the stored originals of the changed
    // ones, and detaches the owner.  A failure part-way leaves an original
    // beside its stored replacement, never neither.
    void StoreNewPhotos();

    Item* GetItem() const { return m_item; }
    ImageContainer* GetContainer() const { return m_container; }
    const std::vector<std::unique_ptr<PhotoEntry>>& GetPhotos() const { return m_photos; }
    const ItemNoteArray& GetNotesCopy() const { return m_notes; }

    // Handlers, public so that tests can call them directly.
    void OnEditCategories(wxCommandEvent& event) override;
    void OnAddPhoto(wxCommandEvent& event) override;
    void OnRemovePhoto(wxCommandEvent& event) override;
    void OnCropPhoto(wxCommandEvent& event) override;
    void OnRotatePhoto(wxCommandEvent& event) override;
    void OnExportPhoto(wxCommandEvent& event) override;
    void OnNoteActivated(wxListEvent& event) override;
    void OnAddNote(wxCommandEvent& event) override;
    void OnEditNote(wxCommandEvent& event) override;
    void OnRemoveNote(wxCommandEvent& event) override;
    void OnThumbnailSelected(ThumbGridEvent& event);
    void OnUpdatePhotoButtons(wxUpdateUIEvent& event);
    void OnUpdateCropButton(wxUpdateUIEvent& event);
    void OnUpdateNoteButtons(wxUpdateUIEvent& event);

private:
    // Properties.
    void FillProperties();
    void WriteProperties();
    // Selects the item's category, keeping one that the list lacks.
    void SelectCategory(const wxString& category);
    void LoadCategoryChoice();

    // Notes.
    void FillNotes();
    void SetNoteRow(long row, const ItemNote& note);
    void EditSelectedNote();
    // The lowest selected row of the notes list, -1 for none.
    long FirstSelectedNote() const;

    // Photos.
    void LoadPhotos(ImageContainer* owner);
    void ClearPhotos();
    void ApplyPhotoRemovals();
    // Gives the selected photo a new picture (cropped or rotated); a stored
    // photo becomes a new one, its original queued for replacement.
    void ReplaceSelectedPicture(const wxImage& picture, const wxImage& thumbnail);
    // The position in m_photos of the photo shown by the selected thumbnail,
    // or the end position; index and thumbnail receive the selection.
    std::vector<std::unique_ptr<PhotoEntry>>::iterator
    FindSelectedPhoto(int* index = nullptr, MemoryThumbnail** thumbnail = nullptr);

    Item* m_item;
    ImageContainer* m_container;
    std::vector<int> m_removedPhotos;  // stored photos the user removed: deleted by UpdateItem
    std::vector<int> m_replacedPhotos; // stored photos cropped or rotated: deleted after their
                                       // replacements are stored
    std::vector<std::unique_ptr<PhotoEntry>> m_photos; // behind the strip's thumbnails, in order
    ItemNoteArray m_notes;                             // behind the notes list's rows, in order
    // A category of the attached item that the category table lacks; it is
    // listed in the choice for this attach only.
    wxString m_extraCategory;

    wxDECLARE_EVENT_TABLE();
};
