/*
 * Measures the texts of a location or an item one after the other and throws at the first that is
 * too long, so later ones are not looked at. SaveLocation and SaveItem run it before they start a
 * transaction.
 */
#include "ColumnLimits.h"

#include "Item.h"
#include "JXError.h"
#include "Location.h"

#include <wx/intl.h>

namespace {

void CheckFits(const wxString& text, unsigned long limit, const wxString& what)
{
    // The limit itself still fits: a location name of 200 characters passes, one of 201 throws.
    if (text.length() > limit)
        throw JXError(TooLongText(what, limit));
}

} // namespace

wxString TooLongText(const wxString& what, unsigned long limit)
{
    return wxString::Format(_("%s is too long: it may hold at most %lu characters."), what, limit);
}

void CheckLocationFits(const Location& location)
{
    CheckFits(location.GetName(), kLocationNameLength, _("Location name"));
    CheckFits(location.GetDescription(), kLocationDescriptionLength, _("Description"));
}

void CheckItemFits(const Item& item)
{
    for (auto it = item.PropertiesBegin(); it != item.PropertiesEnd(); ++it)
        CheckFits(it->second, kPropertyValueLength, it->first);
    for (const ItemNote& note : item.GetNotes()) {
        CheckFits(note.description, kNoteDescriptionLength, _("Note"));
        CheckFits(note.cost, kNoteCostLength, _("Cost"));
    }
}
