/*
 * Converts numbers to text and back. Fixed gives the text with a set number of decimals that
 * FormatNumber groups and pads and FloatToPChar copies out; RoundToDecimals goes through text as
 * well, so that rounding follows the decimal digits and not the binary value. The two Val
 * functions skip leading blanks, check the form strictly and answer 0 or -1, writing value only on
 * success.
 */
#include "VlxNumText.h"

#include "SysNumbers.h"
#include "kxUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

std::string Fixed(double value, int decimals)
{
    return FloatToStrFixed(value, decimals);
}

bool ParseDouble(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars does not accept a leading plus sign.
    if (first != last && *first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // With text left over the answer is false although value may already be set, so a caller that
    // must keep its value parses into a local.
    return error == std::errc() && end == last;
}

// Digits, an optional "." with digits, an optional exponent: the only forms
// taken as floats (no "inf", "nan" or hexadecimal forms).
bool IsPlainFloat(const std::string& text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    // Digits are counted on both sides of the point, so "5." and ".5" pass and "." fails.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == text.size();
}

// The ASCII form of a wide text without its leading blanks; false when it
// holds anything outside ASCII.
bool NarrowTrimmedLeft(const std::u16string& text, std::string& out)
{
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    out.clear();
    for (; i < text.size(); ++i) {
        if (text[i] >= 128)
            return false;
        out += static_cast<char>(text[i]);
    }
    return true;
}

} // namespace

std::string FormatNumber(double value, int32_t width, int32_t decimals, char decimalSeparator,
                         char thousandsSeparator, char fill)
{
    decimals = std::clamp(decimals, 0, 11);
    width = std::min(width, 80);
    std::string text = Fixed(value, decimals);
    size_t point = text.find('.');
    if (point != std::string::npos)
        text[point] = decimalSeparator;
    else
        point = text.size();
    if (thousandsSeparator != 0) {
        const size_t firstDigit = (!text.empty() && text[0] == '-') ? 1 : 0;
        // Works leftwards from the point: 1234567 takes separators at 4 and then at 1, giving
        // "1,234,567". The minus sign is not counted as a digit, so -123456 becomes "-123,456".
        for (size_t at = point; at > firstDigit + 3; at -= 3)
            text.insert(at - 3, 1, thousandsSeparator);
    }
    // The width only pads; a longer text is not cut.
    if (static_cast<int32_t>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), fill);
    return text;
}

void RoundToDecimals(double& value, int32_t decimals)
{
    decimals = std::clamp(decimals, 0, 15);
    if (!std::isfinite(value))
        return;
    std::string text = FloatToShortStr(value);
    const size_t point = text.find('.');
    if (text.find('E') == std::string::npos && point != std::string::npos
        && text.size() > point + 1 + static_cast<size_t>(decimals)) {
        // Keeps one digit beyond the wanted decimals and turns 5 to 9 into 6, so that Fixed is
        // sure to round up. The text "1.005" with 2 decimals becomes "1.006" and then 1.01, though
        // the binary value lies just under 1.005.
        text.resize(point + 2 + static_cast<size_t>(decimals));
        if (text.back() > '4')
            text.back() = '6';
        ParseDouble(text, value);
    }
    ParseDouble(Fixed(value, decimals), value);
}

std::string FloatToStrDecimals(int32_t decimals, double value)
{
    if (decimals < 0)
        return kxUtils::FloatToStr15(value);
    return Fixed(value, std::min(decimals, 18));
}

void FloatToPChar(double value, char* buffer, int32_t maxLength)
{
    if (!buffer || maxLength < 0)
        return;
    const std::string text = Fixed(value, 15);
    // The terminator comes on top of maxLength, so buffer needs maxLength + 1 bytes.
    const size_t n = std::min(text.size(), static_cast<size_t>(maxLength));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string FloatToShortStr(double value)
{
    // Whole numbers below 1e15 are written without decimals; the rest is left to FloatToStr.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return Fixed(value, 0);
    return FloatToStr(value);
}

std::string DigitsToWords(int64_t value)
{
    static const char* const words[10]
        = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    // Negated as unsigned, since the smallest int64_t has no positive counterpart. The sign is not
    // written: -12 gives "one*two".
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string result;
    for (char d : digits) {
        if (!result.empty())
            result += '*';
        result += words[d - '0'];
    }
    return result;
}

std::string IntToPaddedShortStr(int16_t value, int32_t width)
{
    std::string text = std::to_string(value);
    // Blanks go on the right: 42 in width 5 gets three.
    if (static_cast<int32_t>(text.size()) < width)
        text.append(static_cast<size_t>(std::min(width, 255)) - text.size(), ' ');
    return text;
}

int32_t ValInt64Wide(const std::u16string& text, int64_t& value)
{
    std::string narrow;
    if (!NarrowTrimmedLeft(text, narrow) || narrow.empty())
        return -1;
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    bool negative = false;
    if (*first == '+' || *first == '-')
        negative = *first++ == '-';
    int base = 10;
    // A "$" after the sign means hexadecimal: "-$10" gives -16.
    if (first != last && *first == '$')
        ++first, base = 16;
    if (first == last || *first == '+' || *first == '-')
        return -1;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(first, last, magnitude, base);
    if (error != std::errc() || end != last)
        return -1;
    // The negative range reaches one further, to -9223372036854775808.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (magnitude > limit)
        return -1;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return 0;
}

int32_t ValFloatWide(const std::u16string& text, double& value)
{
    std::string narrow;
    // The form is checked first because from_chars would also take "inf" and "nan".
    if (!NarrowTrimmedLeft(text, narrow) || !IsPlainFloat(narrow))
        return -1;
    double parsed = 0;
    if (!ParseDouble(narrow, parsed) || !std::isfinite(parsed))
        return -1;
    value = parsed;
    return 0;
}

int32_t RoundClamped(double value)
{
    if (std::isnan(value))
        return 0;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The bounds are tested before the cast, which is undefined for values out of range;
    // -2147483648 is never returned.
    if (rounded >= 2147483647.0)
        return 2147483647;
    if (rounded <= -2147483647.0)
        return -2147483647;
    return static_cast<int32_t>(rounded);
}

int32_t ProgressStep(int32_t total)
{
    // Never below 1, so it can serve as a divisor: 250 gives 2, 99 gives 1.
    return std::max(total / 100, 1);
}
