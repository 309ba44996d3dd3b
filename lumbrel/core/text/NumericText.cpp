#include "NumericText.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

double ReadNumericText(const wxString& text, bool emptyIsLargest)
{
    std::string digits;
    long separator = 0;          // position of the most recent ',' or '.'
    long lastDigitSeparator = 0; // separator seen before the last digit
    long lastDigit = 0;          // position of the last digit
    long position = 0;
    for (wxUniChar c : text) {
        const auto value = c.GetValue();
        if (value >= '0' && value <= '9') {
            digits += static_cast<char>(value);
            lastDigitSeparator = separator;
            lastDigit = position;
        } else if (value == ',' || value == '.') {
            separator = position;
        }
        ++position;
    }
    if (digits.empty())
        return emptyIsLargest ? std::numeric_limits<double>::max() : 0.0;

    if (lastDigitSeparator > 0) {
        // In front of the digits that follow the separator; when other
        // characters stand between it and the last digit the index can fall
        // before the start, and the point then goes first.
        long index = lastDigitSeparator + static_cast<long>(digits.size()) - lastDigit;
        if (index < 0)
            index = 0;
        digits.insert(static_cast<size_t>(index), 1, '.');
    }

    double result = 0.0;
    const char* first = digits.data();
    const char* last = first + digits.size();
    const auto [end, error] = std::from_chars(first, last, result);
    if (error != std::errc() || end != last)
        return 0.0;
    return result;
}
