// The current search of the item list: an upper-case text and the field it
// is looked for in.
#pragma once

#include <wx/string.h>

class SearchFilter {
public:
    // Stores the text upper-cased and the field (0: all stored properties;
    // k: the property GetPropertyName(k - 1)); invalidates the item-list cache.
    void Set(const wxString& text, int column);

    const wxString& GetText() const { return m_text; }
    int GetColumn() const { return m_column; }

    // Back to the state at start: no text, all fields.
    void Reset();

private:
    wxString m_text;
    int m_column = 0;
};

SearchFilter& GetSearchFilter();
