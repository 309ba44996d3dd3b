/*
 * Keeps an item's properties as text in one map and converts dates and numbers on each read.
 * SetLocation and SetProperty also invalidate the shared item list, whose filter and order can
 * depend on them.
 */
#include "Item.h"

#include "ItemListCache.h"
#include "Location.h"
#include "NumericText.h"

namespace {
const wxString DateFormat = wxS("%Y-%m-%d");
}

Item::Item(int id, Location* location) : m_id(id), m_location(location) {}

Item::Item(const Item& other)
    : ImageContainer(), m_id(0), m_location(other.m_location), m_notes(other.m_notes),
      m_properties(other.m_properties)
{
    // Only the count is copied, not the thumbnails. With a count above 0 the empty array differs
    // from it, which makes GetThumbnail call LoadThumbnails on the clone.
    SetPhotoCount(other.GetPhotoCount());
}

Item::~Item() = default;

void Item::SetLocation(Location* location)
{
    m_location = location;
    GetItemListCache().SetValid(false);
}

wxString Item::GetProperty(const wxString& name) const
{
    // "Location" is answered from the pointer before the map is searched, so a stored property of
    // that name would not be seen here.
    if (name == wxS("Location"))
        return m_location ? m_location->GetName() : wxString();
    auto it = m_properties.find(name);
    return it == m_properties.end() ? wxString() : it->second;
}

void Item::SetProperty(const wxString& name, const wxString& value)
{
    m_properties[name] = value;
    GetItemListCache().SetValid(false);
}

wxDateTime Item::GetDateProperty(const wxString& name) const
{
    wxDateTime date;
    auto it = m_properties.find(name);
    if (it == m_properties.end() || it->second.empty())
        return date;
    wxString::const_iterator end;
    // The end position is not examined, so text after a readable date is tolerated: "2024-03-05
    // noon" gives 5 March 2024.
    if (!date.ParseFormat(it->second, DateFormat, &end))
        return wxDateTime();
    return date;
}

void Item::SetDateProperty(const wxString& name, const wxDateTime& date)
{
    m_properties[name] = date.IsValid() ? date.Format(DateFormat) : wxString();
}

double Item::GetNumericValue(const wxString& name, bool emptyIsLargest) const
{
    auto it = m_properties.find(name);
    // An absent property is read as empty text, so both rank alike in a sort.
    if (it == m_properties.end())
        return ReadNumericText(wxString(), emptyIsLargest);
    return ReadNumericText(it->second, emptyIsLargest);
}
