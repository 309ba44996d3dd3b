/*
 * Accepts or refuses one SQL line by reading its first three words and then scanning the rest for
 * a second statement. One position is passed through the NextWord calls and on to
 * HasSingleStatement, so each step starts where the one before it stopped.
 */
#include "ExtractorStatements.h"

#include <wx/intl.h>

namespace {

bool IsBlank(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsWordCharacter(wxUniChar c)
{
    // With '_' part of a word, item_note is read whole; with '$' also part of it, item$x does not
    // pass as item.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Reads the next word after blanks; empty when none stands there.
wxString NextWord(const wxString& text, size_t& position)
{
    while (position < text.length() && IsBlank(text[position]))
        ++position;
    const size_t start = position;
    while (position < text.length() && IsWordCharacter(text[position]))
        ++position;
    return text.substr(start, position - start);
}

// No ';' outside '...' and "..." texts but one that ends the statement.
bool HasSingleStatement(const wxString& text, size_t from)
{
    wxUniChar quote = 0;
    for (size_t i = from; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0; // a doubled quote closes and reopens
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            // A line ending in "(1); " passes, while "(1); delete" fails at the d.
            for (size_t rest = i + 1; rest < text.length(); ++rest) {
                if (!IsBlank(text[rest]))
                    return false;
            }
            return true;
        }
    }
    return true;
}

} // namespace

bool IsAllowedImportStatement(const wxString& statement)
{
    static const wxString tables[]
        = {wxS("category"), wxS("location"), wxS("item"), wxS("item_property"), wxS("item_note")};
    size_t position = 0;
    if (!NextWord(statement, position).IsSameAs(wxS("insert"), false))
        return false;
    if (!NextWord(statement, position).IsSameAs(wxS("into"), false))
        return false;
    // A table name in quotes also gives an empty word and matches no table.
    const wxString table = NextWord(statement, position);
    bool known = false;
    for (const wxString& name : tables)
        known = known || table.IsSameAs(name, false);
    return known && HasSingleStatement(statement, position);
}

wxString StatementNotAllowedText(const wxString& line)
{
    return wxString(_("Statement not allowed in import: ")) + line.Left(50);
}
