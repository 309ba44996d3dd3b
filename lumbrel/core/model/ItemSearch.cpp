// The search match of an item.
#include "Item.h"

#include "PropertyNames.h"
#include "TextCase.h"

bool Item::Matches(const wxString& text, int field) const
{
    if (text.empty())
        return true;
    if (field == 0 || field == -1) {
        for (const auto& [name, value] : m_properties) {
            // Only the stored value is converted, so the caller must pass the search text in upper
            // case already.
            if (ToUpperText(value).find(text) != wxString::npos)
                return true;
        }
        return false;
    }
    const wxString name = GetPropertyName(field - 1);
    if (name.empty())
        return false;
    // This searches the stored map, not GetProperty, so the name of the item's location is not
    // looked up through its pointer.
    auto it = m_properties.find(name);
    return it != m_properties.end() && ToUpperText(it->second).find(text) != wxString::npos;
}
