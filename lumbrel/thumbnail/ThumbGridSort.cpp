// ThumbGridCtrl: sorting the items by their file names, finding and reloading.
#include "ThumbGridCtrl.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {
const wxUint32 wasSelected = 1;
const wxUint32 wasTagged = 2;

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int CompareNoCase(const wxString& a, const wxString& b)
{
    return Sign(a.Lower().Cmp(b.Lower()));
}

// Returns false for a missing file or an invalid time. The log is silenced so that a failed query
// shows no message in the middle of a sort.
bool ModificationTime(const wxString& filename, wxDateTime& time)
{
    wxLogNull noLog;
    wxFileName name(filename);
    if (!name.FileExists())
        return false;
    time = name.GetModificationTime();
    return time.IsValid();
}

int CompareTimes(const wxString& a, const wxString& b)
{
    wxDateTime timeA, timeB;
    if (!ModificationTime(a, timeA) || !ModificationTime(b, timeB))
        return 0;
    if (timeA < timeB)
        return -1;
    return timeA > timeB ? 1 : 0;
}

// Names without a number sort after those with one. Unlike a text comparison this puts img9 before
// img10.
int CompareNumbers(const wxString& a, const wxString& b)
{
    int numberA = 0, numberB = 0;
    const bool hasA = ThumbGridCtrl::GetTrailingNumber(a, numberA);
    const bool hasB = ThumbGridCtrl::GetTrailingNumber(b, numberB);
    if (!hasA && !hasB)
        return 0;
    if (!hasA)
        return 1;
    if (!hasB)
        return -1;
    if (numberA < numberB)
        return -1;
    return numberA > numberB ? 1 : 0;
}

wxString Extension(const wxString& filename)
{
    wxString extension;
    wxFileName::SplitPath(filename, nullptr, nullptr, &extension);
    return extension;
}

wxString WithForwardSlashes(wxString name)
{
    name.Replace("\\", "/");
    return name;
}
} // namespace

// Reads the digits that end the name once its extension is cut off: photo012.jpg gives 12, while
// photo.7 gives false because the 7 counts as the extension. On false, number is left alone.
bool ThumbGridCtrl::GetTrailingNumber(const wxString& filename, int& number)
{
    wxString stem = filename;
    const int dot = stem.Find('.', true);
    if (dot != wxNOT_FOUND)
        stem.Truncate(static_cast<size_t>(dot));
    size_t start = stem.length();
    while (start > 0 && stem[start - 1] >= '0' && stem[start - 1] <= '9')
        --start;
    if (start == stem.length())
        return false;
    const std::string digits = stem.Mid(start).ToStdString();
    // strtol sets errno only on failure, so an old value must be cleared first. ERANGE catches
    // values too big for a long, the comparison those that fit a long but not an int.
    errno = 0;
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    // A run of digits too long for an int counts as the largest int.
    number = (errno == ERANGE || value > INT_MAX) ? INT_MAX : static_cast<int>(value);
    return true;
}

// Odd modes sort upwards; the even mode after each swaps the arguments to reverse it, which also
// puts names without a number first in mode 6. An unknown mode treats all items as equal.
int ThumbGridCtrl::CompareItemsByMode(const ThumbGridItem& a, const ThumbGridItem& b, int mode)
{
    const wxString& nameA = a.GetFilename();
    const wxString& nameB = b.GetFilename();
    switch (mode) {
    case 1:
        return CompareNoCase(nameA, nameB);
    case 2:
        return CompareNoCase(nameB, nameA);
    case 3:
        return CompareTimes(nameA, nameB);
    case 4:
        return CompareTimes(nameB, nameA);
    case 5:
        return CompareNumbers(nameA, nameB);
    case 6:
        return CompareNumbers(nameB, nameA);
    case 7:
        return CompareNoCase(Extension(nameA), Extension(nameB));
    case 8:
        return CompareNoCase(Extension(nameB), Extension(nameA));
    default:
        return 0;
    }
}

int ThumbGridCtrl::CompareItems(const void* first, const void* second)
{
    // The array holds pointers and the sort passes the address of each element, hence the double
    // indirection.
    const ThumbGridItem* a = *static_cast<ThumbGridItem* const*>(first);
    const ThumbGridItem* b = *static_cast<ThumbGridItem* const*>(second);
    const int mode = sm_currentThumbnailCtrl ? sm_currentThumbnailCtrl->GetSortMode() : 1;
    return CompareItemsByMode(*a, *b, mode);
}

// Selections and tags are stored as indexes, which sorting makes stale. They are therefore parked
// in each item's state, which travels with the item, and rebuilt from the new positions. Any
// earlier item state is overwritten.
void ThumbGridCtrl::SortItems(int mode)
{
    m_sortMode = mode;
    for (int index = 0; index < GetCount(); ++index) {
        wxUint32 state = 0;
        if (IsSelected(index))
            state |= wasSelected;
        if (IsTagged(index))
            state |= wasTagged;
        GetItem(index)->SetState(state);
    }
    m_selections.Clear();
    m_tags.Clear();
    m_anchor = m_lastSelected = m_focusItem = -1;

    // The sort callback takes no extra argument, so CompareItems finds the control and its mode
    // through this static pointer; m_sortMode must be set before.
    sm_currentThumbnailCtrl = this;
    m_items.Sort(&ThumbGridCtrl::CompareItems);
    sm_currentThumbnailCtrl = nullptr;

    Freeze();
    for (int index = 0; index < GetCount(); ++index) {
        const wxUint32 state = GetItem(index)->GetState();
        if (state & wasSelected)
            Select(index, true);
        if (state & wasTagged)
            Tag(index, true);
    }
    Thaw();
}

// Returns the first match, or -1. Slashes and backslashes count as equal, so a\b.png finds
// a/b.png, but upper and lower case differ.
int ThumbGridCtrl::FindItemByFilename(const wxString& filename) const
{
    const wxString wanted = WithForwardSlashes(filename);
    for (int index = 0; index < GetCount(); ++index)
        if (WithForwardSlashes(GetItem(index)->GetFilename()) == wanted)
            return index;
    return -1;
}

void ThumbGridCtrl::ReloadItem(int index)
{
    if (ThumbGridItem* item = GetItem(index))
        item->Load(this, true);
}
