// The batch move's progress percentage and column-name rules.
#include "VlxBatchMoveRules.h"

#include <algorithm>
#include <cmath>

namespace VlxBatchMove {

uint8_t ProgressPercent(int32_t done, int32_t total)
{
    // For example, 1 of 8 is 12.5 and gives 12, while 3 of 8 is 37.5 and gives 38. With a total of
    // 0, 5 done gives 100 and 0 done gives 0.
    int64_t whole = total;
    if (whole == 0)
        whole = done;
    if (whole == 0)
        whole = 100;
    // nearbyint rounds halves to even in the default rounding mode.
    const double percent
        = std::nearbyint(static_cast<double>(int64_t {done} * 100) / static_cast<double>(whole));
    // Clamped before the cast, because converting a double outside the range of uint8_t is
    // undefined; 3 of 1 gives 255, not 300.
    return static_cast<uint8_t>(std::clamp(percent, 0.0, 255.0));
}

bool IsNonLetter(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return false;
    switch (c) {
    case 196: // Ä
    case 214: // Ö
    case 220: // Ü
    case 228: // ä
    case 246: // ö
    case 252: // ü
        return false;
    default:
        return true;
    }
}

bool IsInvalidNameChar(unsigned char c)
{
    // Digits count as non-letters but may stand in a name, so CheckIdentifier accepts "A1" and
    // refuses "1A" by its first character.
    if (!IsNonLetter(c) || (c >= '0' && c <= '9'))
        return false;
    return c != '-' && c != '_' && c != 223; // ß
}

int CheckIdentifier(const std::string& name)
{
    // The longest valid name has 39 bytes.
    if (name.empty() || name.size() >= 40)
        return 1;
    if (IsNonLetter(static_cast<unsigned char>(name[0])))
        return 2;
    for (const char c : name) {
        if (IsInvalidNameChar(static_cast<unsigned char>(c)))
            return 2;
    }
    return 0;
}

std::string MakeValidIdentifier(const std::string& name)
{
    if (name.empty())
        return name;
    std::string result;
    // A bad first character is replaced, not prefixed: "1st Name" becomes "Ast_Name".
    result += IsNonLetter(static_cast<unsigned char>(name[0])) ? 'A' : name[0];
    for (size_t i = 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!IsInvalidNameChar(c))
            result += static_cast<char>(c);
        else if (c == ' ')
            result += '_';
    }
    return result;
}

} // namespace VlxBatchMove
