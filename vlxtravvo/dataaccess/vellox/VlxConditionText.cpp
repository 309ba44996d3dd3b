/*
 * Builds text for the engine: value literals for search conditions and key descriptions for
 * indexes. ConditionLiteral picks the format from the definition's data type, not from the
 * variant's own type, and leaves quoting and time cutting to two local helpers.
 * KeyDescriptionOfFieldList works apart from it, splitting the list and wrapping plain names in
 * braces. Neither keeps state between calls.
 */
#include "VlxConditionText.h"

#include "SysDateFormat.h"
#include "SysFormat.h"
#include "SysUnicode.h"
#include "TStringList.h"
#include "VlxFieldDefs.h"
#include "kxUtils.h"

namespace {

// Doubling happens while copying, so an inner quote cannot end the literal early; empty text gives
// just the two outer quotes.
std::u16string Quoted(const std::u16string& text)
{
    std::u16string out = u"'";
    for (char16_t c : text) {
        out += c;
        if (c == u'\'')
            out += c;
    }
    out += u'\'';
    return out;
}

// How many characters of "hh:nn:ss.zzz" a time precision keeps; 0 for the
// whole text.
size_t TimeCharacters(int32_t precision)
{
    switch (precision) {
    case 1:
        return 2;
    case 2:
        return 5;
    case 3:
        return 8;
    default:
        return 0;
    }
}

} // namespace

std::u16string ConditionLiteral(const Variant& value, TVlxFieldDef& def)
{
    switch (def.DataTypeVlx()) {
    case dtString:
    case dtWideString:
    case dtGuid:
        return Quoted(VarToWideStr(value));
    case dtFloat:
        return AnsiToWide(Format("%.15f", {value.AsDouble()}));
    case dtBoolean:
        return value.AsBoolean() ? u"True" : u"False";
    case dtDate:
        return AnsiToWide(FormatDateTime("dd.mm.yyyy", value.AsDateTime()));
    case dtDateTime:
        return AnsiToWide(FormatDateTime("dd.mm.yyyy_hh:nn:ss.zzz", value.AsDateTime()));
    case dtTime: {
        std::string text = FormatDateTime("hh:nn:ss.zzz", value.AsDateTime());
        const size_t keep = TimeCharacters(def.Precision());
        // A precision of 2 keeps 5 characters, so 08:15:30.250 becomes 08:15. The size test lets
        // resize only shorten, never pad with zero characters.
        if (keep > 0 && keep < text.size())
            text.resize(keep);
        return AnsiToWide(text);
    }
    default:
        return VarToWideStr(value);
    }
}

std::string KeyDescriptionOfFieldList(const std::string& fieldList)
{
    if (fieldList.empty() || fieldList[0] == '(')
        return fieldList;
    TStringList elements;
    kxUtils::SplitTokens(fieldList, ';', '"', elements);
    std::string description;
    for (int32_t i = 0; i < elements.Count(); ++i) {
        const std::string element = elements.Get(i);
        if (i > 0)
            description += ',';
        if (!element.empty() && element[0] == '$') {
            description += element;
            continue;
        }
        // Without a colon, find returns npos: substr then takes the whole element and the suffix
        // step below is skipped.
        const size_t colon = element.find(':');
        const std::string name = element.substr(0, colon);
        description += "${" + name + "}";
        if (colon != std::string::npos)
            description += element.substr(colon);
    }
    return description;
}
