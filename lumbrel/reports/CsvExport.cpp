/*
 * Writes a location's items to up to three outputs: an item file, a notes file and one JPEG file
 * per photo. RunCsvExport opens both text files, empties them, writes the header and then takes
 * the items in list order, finishing the item line, note lines and photos of one before starting
 * the next. The first failure ends the run with one message, and what was written up to then stays
 * on disk. An empty path in the request switches its output off.
 */
#include "CsvExport.h"

#include "CsvLines.h"
#include "DatabaseConnection.h"
#include "ExportFile.h"
#include "Item.h"
#include "JpegCodec.h"
#include "Location.h"
#include "PhotoStore.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

namespace {

// Below this many steps (items and photos) the busy cursor is enough.
constexpr int ProgressThreshold = 200;

void ShowFailure(const wxString& message, wxWindow* parent)
{
    wxMessageBox(message, _("Error"), wxOK | wxICON_EXCLAMATION, parent);
}

// Saves every photo of the item into the directory; false at the first that
// cannot be saved.
bool SavePhotos(Item& item, const wxString& directory)
{
    // The position counts from 0 and becomes part of the file name, so exporting the same item to
    // the same folder again overwrites the files at those positions.
    for (int position = 0; position < item.GetPhotoCount(); ++position) {
        const ThumbnailEntry* entry = item.GetThumbnail(position);
        if (!entry)
            return false;
        std::string bytes;
        {
            // Held only while it is encoded: one full-size photo at a time.
            const wxImage picture = LoadPhoto(GetDatabaseConnection(), entry->imageNumber);
            if (!EncodeJpeg(picture, bytes))
                return false;
        }
        ExportFile file;
        // An existing file must be emptied before the new bytes go in, or the tail of a longer old
        // picture would follow them.
        if (!file.Open(PhotoFilePath(directory, item.GetId(), position)) || !file.Truncate()
            || !file.Write(bytes) || !file.Close())
            return false;
    }
    return true;
}

// The number of steps of the export: one per item and one per photo.
int CountSteps(const ItemPtrList& items, bool withPhotos)
{
    // A negative photo count adds nothing. Three items with 2, 0 and 5 photos make 3 + 7 = 10
    // steps, or 3 without photos.
    int steps = 0;
    for (const Item* item : items)
        steps += 1 + (withPhotos ? std::max(0, item->GetPhotoCount()) : 0);
    return steps;
}

} // namespace

bool RunCsvExport(Location* location, const ExportRequest& request, wxWindow* parent)
{
    if (!location)
        return false;

    // Both files are opened before either is emptied: an export that cannot
    // start leaves every existing file as it was.
    ExportFile itemFile;
    ExportFile notesFile;
    if (!request.itemFile.empty() && !itemFile.Open(request.itemFile)) {
        ShowFailure(_("Cannot open file for item data."), parent);
        return false;
    }
    // The comparison runs once both files are open, so two different paths that lead to one file
    // count as the same. Discard then removes the item file only if this run created it.
    if (!request.notesFile.empty()
        && (!notesFile.Open(request.notesFile) || (itemFile.IsOpened() && notesFile.IsSameFile(itemFile)))) {
        notesFile.Close();
        itemFile.Discard();
        ShowFailure(_("Cannot open file for notes and changes."), parent);
        return false;
    }

    const wxString itemFailure = _("Cannot write file for item data.");
    const wxString notesFailure = _("Cannot write file for notes and changes.");
    if (itemFile.IsOpened() && !itemFile.Truncate()) {
        ShowFailure(itemFailure, parent);
        return false;
    }
    if (notesFile.IsOpened() && !notesFile.Truncate()) {
        ShowFailure(notesFailure, parent);
        return false;
    }

    wxBusyCursor busy;
    const ItemPtrList& items = location->GetItems();
    const bool withPhotos = !request.photoDirectory.empty();

    std::unique_ptr<wxProgressDialog> progress;
    const int steps = std::max(1, CountSteps(items, withPhotos));
    // For example, 150 items with 60 photos between them make 210 steps and get the dialog.
    if (steps >= ProgressThreshold)
        progress = std::make_unique<wxProgressDialog>(_("Export"), _("Exporting items..."), steps, parent,
                                                      wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    int step = 0;
    auto advance = [&](int count) {
        step += count;
        if (progress)
            progress->Update(std::min(step, steps));
    };

    if (itemFile.IsOpened() && !itemFile.Write(CsvHeaderLine())) {
        progress.reset();
        ShowFailure(itemFailure, parent);
        return false;
    }
    for (Item* item : items) {
        wxString failure;
        if (itemFile.IsOpened() && !itemFile.Write(CsvItemLine(*item, request.includeNotes)))
            failure = itemFailure;
        else if (notesFile.IsOpened() && !notesFile.Write(CsvNoteLines(*item)))
            failure = notesFailure;
        else if (withPhotos && !SavePhotos(*item, request.photoDirectory))
            failure = _("Image saving failed.");
        if (!failure.empty()) {
            // The progress dialog is application-modal, so it is destroyed before the message box
            // asks for an answer.
            progress.reset();
            itemFile.Close();
            notesFile.Close();
            ShowFailure(failure, parent);
            return false;
        }
        advance(1 + (withPhotos ? item->GetPhotoCount() : 0));
    }
    progress.reset();

    // Closing can still report a write error, so success is announced only after both calls. A
    // file that was never opened answers true here.
    if (!itemFile.Close()) {
        notesFile.Close();
        ShowFailure(itemFailure, parent);
        return false;
    }
    if (!notesFile.Close()) {
        ShowFailure(notesFailure, parent);
        return false;
    }
    wxMessageBox(_("Export complete"), _("Done"), wxOK | wxICON_INFORMATION, parent);
    return true;
}
