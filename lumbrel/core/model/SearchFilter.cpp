/*
 * Holds the one search shared by all item lists; setting it upper-cases the text and invalidates
 * the cached list.
 */
#include "SearchFilter.h"

#include "ItemListCache.h"
#include "TextCase.h"

void SearchFilter::Set(const wxString& text, int column)
{
    m_text = ToUpperText(text);
    m_column = column;
    GetItemListCache().SetValid(false);
}

void SearchFilter::Reset()
{
    m_text.clear();
    m_column = 0;
}

SearchFilter& GetSearchFilter()
{
    static SearchFilter filter;
    return filter;
}
