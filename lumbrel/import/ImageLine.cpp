/*
 * Takes an image line apart at its colons, gets one picture from a file on disk or from the line's
 * hexadecimal JPEG data, and stores it in the caller's transaction. ImportImageLine leads:
 * LocateOldPicture finds the file, through SearchBelowBase and FindImageFile when the old path
 * itself does not exist, and StoreLineData is the fallback. The search folder and the user's
 * answer live in one static state, so what is settled for one line governs the later ones.
 */
#include "ImageLine.h"

#include "BlobStreams.h"
#include "DatabaseConnection.h"
#include "DirTraverser.h"
#include "HexSequences.h"
#include "ImportLineFormat.h"
#include "ImportPrompts.h"
#include "ImportedPhoto.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <climits>

namespace {

// The old path is a Windows path: its folders without the drive, and its
// name.  The candidates are then built with this system's separators.
void SplitOldPath(const wxString& path, wxArrayString& directories, wxString& fullName)
{
    // wxPATH_WIN makes the drive and the backslashes parse the same on a system whose own
    // separator is '/'. For C:\Photos\Kitchen\oven.jpg the folders are Photos and Kitchen and the
    // name is oven.jpg.
    const wxFileName old(path, wxPATH_WIN);
    directories = old.GetDirs();
    fullName = old.GetFullName();
}

// Steps through the old path's folders from the outermost: base + all of
// them, base + all but the first, ..., base + none.
wxString SearchBelowBase(const wxString& baseDirectory, const wxString& path)
{
    wxArrayString directories;
    wxString fullName;
    SplitOldPath(path, directories, fullName);
    // A path that ends in a separator names no file, so there is nothing to look for.
    if (fullName.empty())
        return wxString();
    const wxFileName base = wxFileName::DirName(baseDirectory);
    // With the folders Photos and Kitchen the tails are Photos/Kitchen, then Kitchen, and the call
    // after the loop tries the bare name. Longer tails go first, so a file that kept more of its
    // old folders wins over a namesake. Each call that finds nothing directly at an existing base
    // walks the tree below it again, so a missing file here costs three walks.
    for (size_t first = 0; first < directories.size(); ++first) {
        wxArrayString tail;
        for (size_t i = first; i < directories.size(); ++i)
            tail.Add(directories[i]);
        const wxString found = FindImageFile(base, tail, fullName);
        if (!found.empty())
            return found;
    }
    return FindImageFile(base, wxArrayString(), fullName);
}

// The file to load for the old path, "" when none was found.
wxString LocateOldPicture(ImportPrompts& prompts, const wxString& path)
{
    if (wxFileExists(path))
        return path;
    ImageSearchState& search = GetImageSearchState();
    if (!search.searchDecided) {
        const int answer
            = prompts.Message(wxString(_("Importing image failed from:\n\n")) + path
                                  + _("\n\nWould you like to set a custom directory?"),
                              _("Image import"), wxYES_NO | wxICON_QUESTION, prompts.GetParent());
        if (answer == wxYES) {
            const wxString chosen = prompts.ChooseDirectory(_("Select a base directory of images"));
            search.baseDirectory = chosen;
            if (chosen.empty())
                return wxString(); // cancelled: asked again at the next missing file
        }
        // Reached after a No as well as after a chosen folder, and LocateOldPicture does not ask
        // again while this is true. After a No the base folder keeps the value it had.
        search.searchDecided = true;
    }
    return SearchBelowBase(search.baseDirectory, path);
}

// Decodes the line's JPEG data and stores it.
bool StoreLineData(ImportPrompts& prompts, DatabaseConnection& connection, DBC::Transaction transaction,
                   const wxString& line, int itemId, const wxString& path, const wxString& data,
                   wxString& errorText)
{
    // HexToBytes may return fewer bytes after a bad pair; whether they still make a picture is
    // decided by IsOk below.
    InputBlobStream stream(HexToBytes(prompts, data));
    wxImage picture;
    {
        wxLogNull quiet; // the failure is reported below, not through the log
        picture.LoadFile(stream, wxBITMAP_TYPE_JPEG);
    }
    if (!picture.IsOk()) {
        errorText = wxString(_("Cannot convert image data for ")) + path + _("\n\nIMG token begins with: ")
            + line.Left(30) + _("\n\nImage file begins with: ") + data.Left(50);
        return false;
    }
    return StoreImportedPhoto(prompts, connection, transaction, picture, itemId, errorText);
}

} // namespace

ImageSearchState& GetImageSearchState()
{
    static ImageSearchState state;
    return state;
}

std::string HexToBytes(ImportPrompts& prompts, const wxString& hex)
{
    std::string bytes;
    bytes.reserve(hex.length() / 2 + 1);
    // Pairs start at even positions: 4A5 gives the byte 0x4A (4 * 16 + 10 = 74) and then 5 from
    // the single last digit.
    for (size_t i = 0; i < hex.length(); i += 2) {
        const size_t count = std::min<size_t>(2, hex.length() - i);
        int value = 0;
        bool valid = true;
        for (size_t k = 0; k < count; ++k) {
            const int digit = HexDigitValue(hex[i + k]);
            // A negative digit marks a character that is not hexadecimal; valid remembers it, and
            // the value worked out from it is not stored.
            valid = valid && digit >= 0;
            value = value * 16 + digit;
        }
        if (!valid) {
            prompts.Message(hex.substr(i, count), _("Cannot convert hex sequence"), wxOK, nullptr);
            break;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

wxString FindImageFile(const wxFileName& base, const wxArrayString& tailDirectories, const wxString& fullName)
{
    const auto candidate = [&](const wxString& directory) {
        wxFileName name = wxFileName::DirName(directory);
        for (const wxString& tail : tailDirectories)
            name.AppendDir(tail);
        name.SetFullName(fullName);
        return name;
    };
    // The base itself is tried before the walk, which spares going through the tree when the file
    // is there.
    const wxFileName direct = candidate(base.GetPath());
    if (direct.FileExists())
        return direct.GetFullPath();

    const wxString basePath = base.GetPath();
    if (basePath.empty() || !wxDirExists(basePath))
        return wxString();
    wxArrayString directories;
    {
        wxLogNull quiet; // a folder that cannot be opened adds nothing
        wxDir dir(basePath);
        if (!dir.IsOpened())
            return wxString();
        DirTraverser traverser(directories);
        // The walk fills the directories list completely before any file below the base is tested,
        // so a large tree costs its full walk even when the first folder holds the file.
        dir.Traverse(traverser, wxString(), wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    }
    for (const wxString& directory : directories) {
        const wxFileName name = candidate(directory);
        if (name.FileExists())
            return name.GetFullPath();
    }
    return wxString();
}

bool ImportImageLine(ImportPrompts& prompts, DatabaseConnection& connection, DBC::Transaction transaction,
                     const wxString& line, int searchOutside, wxString& errorText)
{
    const size_t idStart = kImageLinePrefix.length();
    // The search starts behind the prefix, so a colon within the prefix cannot be taken for the
    // end of the id. A line no longer than the prefix is treated as having no colon.
    const size_t firstColon = line.length() > idStart ? line.find(':', idStart) : wxString::npos;
    if (firstColon == wxString::npos) {
        errorText = wxString(_("Image ID field not found in: ")) + line.Left(50);
        return false;
    }
    const size_t secondColon = line.find(':', firstColon + 1);
    if (secondColon == wxString::npos) {
        errorText = wxString(_("Image path not found in: ")) + line.Left(100);
        return false;
    }
    long itemId = 0;
    // ToLong refuses empty text and trailing characters. A long can be wider than an int, so the
    // range is tested before the casts to int below.
    if (!line.substr(idStart, firstColon - idStart).ToLong(&itemId, 10) || itemId < INT_MIN
        || itemId > INT_MAX) {
        errorText = wxString(_("Cannot extract itemid from: ")) + line.Left(50);
        return false;
    }
    wxString path = line.substr(firstColon + 1, secondColon - firstColon - 1);
    // The path is decoded only after the line was split, so a colon that comes out of the decoding
    // is not mistaken for a field separator.
    if (!DecodeHexSequences(path, &errorText))
        return false; // nothing of a line with a bad sequence is stored
    const wxString data = line.substr(secondColon + 1);

    if (searchOutside != 0 && !path.empty()) {
        const wxString file = LocateOldPicture(prompts, path);
        if (!file.empty()) {
            wxImage picture;
            {
                wxLogNull quiet;
                picture.LoadFile(file, wxBITMAP_TYPE_ANY);
            }
            if (picture.IsOk())
                return StoreImportedPhoto(prompts, connection, transaction, picture, int(itemId), errorText);
            // A file that was found but does not load is an error only when the line carries no
            // data; otherwise the data is tried next.
            if (data.empty()) {
                errorText = wxString(_("Cannot load image file ")) + file;
                return false;
            }
        }
    }
    // Having neither a file nor data is no failure: the line counts as done and stores no picture.
    if (data.empty())
        return true;
    return StoreLineData(prompts, connection, transaction, line, int(itemId), path, data, errorText);
}
