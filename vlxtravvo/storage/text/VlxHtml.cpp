/*
 * Turns text into HTML character references. CharToHtmlEntity decides for one byte, asking
 * EntityName for a name first; the two encoders apply it to a whole text except for the characters
 * in keep, build the result aside and swap it in at the end. The ampersand is encoded too unless
 * keep holds it, so a text should pass through here just once.
 */
#include "VlxHtml.h"

#include <cstdint>

namespace {

// The name for a code, or null when it has none; the caller then falls back on the number or on
// the character itself.
const char* EntityName(uint8_t code)
{
    switch (code) {
    case 34:
        return "quot";
    case 38:
        return "amp";
    case 60:
        return "lt";
    case 62:
        return "gt";
    case 162:
        return "cslash";
    case 169:
        return "copy";
    case 192:
        return "Agrave";
    case 193:
        return "Aacute";
    case 194:
        return "Acirc";
    case 196:
        return "Auml";
    case 197:
        return "Aring";
    case 198:
        return "AElig";
    case 200:
        return "Egrave";
    case 201:
        return "Eacute";
    case 202:
        return "Ecirc";
    case 204:
        return "Igrave";
    case 205:
        return "Iacute";
    case 206:
        return "Icirc";
    case 209:
        return "Ntilde";
    case 210:
        return "Ograve";
    case 211:
        return "Oacute";
    case 212:
        return "Ocirc";
    case 214:
        return "Ouml";
    case 216:
        return "Oslash";
    case 217:
        return "Ugrave";
    case 218:
        return "Uacute";
    case 219:
        return "Ucirc";
    case 220:
        return "Uuml";
    case 223:
        return "szlig";
    case 224:
        return "agrave";
    case 225:
        return "aacute";
    case 226:
        return "acirc";
    case 228:
        return "auml";
    case 229:
        return "aring";
    case 230:
        return "aelig";
    case 232:
        return "egrave";
    case 233:
        return "eacute";
    case 234:
        return "ecirc";
    case 236:
        return "igrave";
    case 237:
        return "iacute";
    case 238:
        return "icirc";
    case 241:
        return "ntilde";
    case 242:
        return "ograve";
    case 243:
        return "oacute";
    case 244:
        return "ocirc";
    case 246:
        return "ouml";
    case 248:
        return "oslash";
    case 249:
        return "ugrave";
    case 250:
        return "uacute";
    case 251:
        return "ucirc";
    case 252:
        return "uuml";
    default:
        return nullptr;
    }
}

} // namespace

std::string CharToHtmlEntity(char c)
{
    // Goes through uint8_t since char may be signed: the byte 233 would otherwise be -23.
    const uint8_t code = static_cast<uint8_t>(c);
    if (const char* name = EntityName(code))
        return std::string("&") + name + ";";
    // Code 195, for example, has no name above and is written with its number. to_string takes the
    // byte as an int and so gives its digits.
    if (code >= 128)
        return "&#" + std::to_string(code) + ";";
    return std::string(1, c);
}

void HtmlEncodeWide(std::u16string& text, const std::u16string& keep)
{
    std::u16string result;
    result.reserve(text.size());
    for (char16_t c : text) {
        // The range test has to come before the narrowing cast below, which would turn code 316
        // into 60, the less-than sign.
        if (c >= 256 || keep.find(c) != std::u16string::npos) {
            result += c;
            continue;
        }
        for (char e : CharToHtmlEntity(static_cast<char>(c)))
            result += static_cast<char16_t>(static_cast<uint8_t>(e));
    }
    text.swap(result);
}

void HtmlEncodeStr(std::string& text, const std::string& keep)
{
    std::string result;
    // Only a starting size: references make the result longer, and it grows as needed.
    result.reserve(text.size());
    for (char c : text) {
        if (keep.find(c) != std::string::npos)
            result += c;
        else
            result += CharToHtmlEntity(c);
    }
    text.swap(result);
}
