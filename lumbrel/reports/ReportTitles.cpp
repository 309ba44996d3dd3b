/*
 * Finds the table row for a translated column title and hands out its property name or cell
 * alignment, and compares two items for sorting. Both lookups use the same linear search and
 * differ in what a miss means: an exception for the property, "left" for the alignment. The two
 * comparisons share one helper and differ only in their first key.
 */
#include "ReportTitles.h"

#include "Item.h"
#include "JXError.h"

#include <wx/intl.h>

namespace {

struct TitleEntry {
    const char* title;
    const char* property;
    const char* alignment;
};

// The titles in the print dialog's order.
const TitleEntry Titles[] = {
    {"Item name", "Name", "left"},
    {"Category", "Category", "left"},
    {"Location", "Location", "left"},
    {"Serial number", "Serial", "left"},
    {"Bar code", "Barcode", "left"},
    {"Color", "Color", "left"},
    {"Comment, description", "Comment", "left"},
    {"Quantity", "Quantity", "right"},
    {"Year made", "Year", "center"},
    {"Value", "Value", "right"},
    {"Warranty expires", "Expires", "left"},
    {"Insured by", "Insured", "left"},
    {"Policy number", "Policy", "left"},
};

const TitleEntry* FindTitle(const wxString& title)
{
    // Titles are translated again on each call, so nothing is cached for one language; the match
    // is exact, including case.
    for (const TitleEntry& entry : Titles)
        if (title == wxGetTranslation(entry.title))
            return &entry;
    return nullptr;
}

// Whether the first key, then the item name, of a sorts before that of b.
bool LessByKey(const Item* a, const Item* b, const wxString& key)
{
    // "garage" and "Garage" compare as 0 here, so the item names decide between them.
    int order = a->GetProperty(key).CmpNoCase(b->GetProperty(key));
    if (order == 0)
        order = a->GetProperty(wxS("Name")).CmpNoCase(b->GetProperty(wxS("Name")));
    // Strictly less: items equal in both keys give false either way round, as std::sort requires
    // of a comparison.
    return order < 0;
}

} // namespace

wxString GetPropertyForTitle(const wxString& title)
{
    if (const TitleEntry* entry = FindTitle(title))
        return wxString::FromAscii(entry->property);
    throw JXError(wxString::Format(_("Cannot match property: %s"), title));
}

wxString GetColumnAlignment(const wxString& title)
{
    const TitleEntry* entry = FindTitle(title);
    return wxString::FromAscii(entry ? entry->alignment : "left");
}

bool LessByCategory(const Item* a, const Item* b)
{
    return LessByKey(a, b, wxS("Category"));
}

bool LessByLocation(const Item* a, const Item* b)
{
    return LessByKey(a, b, wxS("Location"));
}
