// Find and replace in the properties of an item.
#include "Item.h"

#include "DatabaseConnection.h"
#include "InventoryStore.h"
#include "PropertyNames.h"

// A field below 1 searches all properties; otherwise fields count from 1, so field 3 means
// GetPropertyName(2). Answers the number of replacements.
int Item::ReplaceText(int field, const wxString& from, const wxString& to)
{
    if (from.empty())
        return 0;
    int count = 0;
    if (field < 1) {
        for (auto&& [name, value] : m_properties)
            count += static_cast<int>(value.Replace(from, to, true));
    } else {
        auto it = m_properties.find(GetPropertyName(field - 1));
        if (it == m_properties.end())
            return 0;
        count = static_cast<int>(it->second.Replace(from, to, true));
    }
    // Without a replacement nothing is saved; otherwise SaveItem's exceptions reach the caller.
    if (count != 0)
        SaveItem(GetDatabaseConnection().database, this);
    return count;
}
