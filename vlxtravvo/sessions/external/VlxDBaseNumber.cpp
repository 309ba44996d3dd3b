/*
 * Turns number text into the fixed-width content of a dBase field, and field text back into a
 * double. Both directions first split the text into sign, digits and an exponent flag, which also
 * checks that it is a number. Writing then takes one of two paths: plain decimals are rounded as
 * digit strings, so long numbers keep their digits, while text with an exponent goes through a
 * double. No state is shared between calls, and failures come back as a result code or false.
 */
#include "VlxDBaseNumber.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace VlxDBase {

namespace {

// The exponent's value is not kept, only that there was one. Below 1 the whole part is empty:
// "0.50" gives whole "" and fraction "50".
struct DecimalText {
    bool negative = false;
    std::string whole;    // digits before the point, without leading zeros
    std::string fraction; // digits after it
    bool hasExponent = false;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Sign, digits, an optional point (or comma) with digits, an optional
// exponent; blanks around the number are allowed.
bool SplitDecimal(const std::string& text, DecimalText& d)
{
    size_t p = 0;
    size_t end = text.size();
    while (p < end && static_cast<uint8_t>(text[p]) <= ' ')
        ++p;
    while (end > p && static_cast<uint8_t>(text[end - 1]) <= ' ')
        --end;
    if (p < end && (text[p] == '+' || text[p] == '-'))
        d.negative = text[p++] == '-';
    size_t digits = 0;
    while (p < end && IsDigit(text[p])) {
        d.whole += text[p++];
        ++digits;
    }
    if (p < end && (text[p] == '.' || text[p] == ',')) {
        ++p;
        while (p < end && IsDigit(text[p])) {
            d.fraction += text[p++];
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (p < end && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        if (p < end && (text[p] == '+' || text[p] == '-'))
            ++p;
        if (p >= end || !IsDigit(text[p]))
            return false;
        while (p < end && IsDigit(text[p]))
            ++p;
        d.hasExponent = true;
    }
    if (p != end)
        return false;
    const size_t firstNonZero = d.whole.find_first_not_of('0');
    d.whole.erase(0, firstNonZero == std::string::npos ? d.whole.size() : firstNonZero);
    return true;
}

bool ToDouble(const std::string& text, double& value)
{
    std::string clean;
    for (char c : text) {
        if (static_cast<uint8_t>(c) <= ' ')
            continue;
        clean += c == ',' ? '.' : c;
    }
    // std::from_chars takes a leading minus but no plus.
    if (!clean.empty() && clean[0] == '+')
        clean.erase(0, 1);
    const char* first = clean.data();
    const char* last = first + clean.size();
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

// Increments a string of decimal digits; answers false on a carry out.
bool IncrementDigits(std::string& digits)
{
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return true;
        }
        // A 9 turns to 0 and the carry moves left: "199" becomes "200", while "99" becomes "00"
        // and answers false. An empty string answers false too, which passes the carry on to the
        // caller.
        digits[i] = '0';
    }
    return false;
}

std::string FixedText(DecimalText d, int32_t decimals)
{
    const size_t keep = static_cast<size_t>(decimals);
    if (d.fraction.size() > keep) {
        // The first dropped digit alone decides. "9.995" to 2 decimals: fraction "99" becomes
        // "00", whole "9" becomes "0", and the last carry puts a 1 in front, giving "10.00".
        const bool roundUp = d.fraction[keep] >= '5';
        d.fraction.resize(keep);
        if (roundUp && !IncrementDigits(d.fraction) && !IncrementDigits(d.whole))
            d.whole.insert(0, 1, '1');
    }
    d.fraction.append(keep - d.fraction.size(), '0');
    if (d.whole.empty())
        d.whole = "0";
    // A value rounded to nothing loses its minus: "-0.004" to 2 decimals is "0.00".
    const bool zero = d.whole.find_first_not_of('0') == std::string::npos
        && d.fraction.find_first_not_of('0') == std::string::npos;
    std::string text = (d.negative && !zero) ? "-" : "";
    text += d.whole;
    if (keep > 0)
        text += "." + d.fraction;
    return text;
}

} // namespace

int32_t FormatNumberField(const std::string& text, int32_t fieldLength, int32_t decimals, std::string& field)
{
    const size_t length = fieldLength < 0 ? 0 : static_cast<size_t>(fieldLength);
    decimals = decimals < 0 ? 0 : decimals;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        field.assign(length, ' ');
        return dfOk;
    }
    DecimalText d;
    if (!SplitDecimal(text, d)) {
        field.assign(length, ' ');
        return dfNotANumber;
    }
    std::string number;
    if (d.hasExponent) {
        double value = 0;
        if (!ToDouble(text, value)) {
            field.assign(length, ' ');
            return dfNotANumber;
        }
        char buffer[400];
        const auto result
            = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        // A large double can need more than 300 digits in fixed notation; one that overruns the
        // buffer is reported like a number too long for its field.
        if (result.ec != std::errc()) {
            field.assign(length, '*');
            return dfTooLong;
        }
        number.assign(buffer, result.ptr);
        if (number.find_first_of("123456789") == std::string::npos && number[0] == '-')
            number.erase(0, 1);
    } else {
        number = FixedText(d, decimals);
    }
    if (number.size() > length) {
        field.assign(length, '*');
        return dfTooLong;
    }
    field.assign(length - number.size(), ' ');
    field += number;
    return dfOk;
}

bool ParseNumberField(const std::string& text, double& value)
{
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        value = 0;
        return true;
    }
    std::string clean;
    for (char c : text)
        if (c != ' ')
            clean += c;
    DecimalText d;
    return SplitDecimal(clean, d) && ToDouble(clean, value);
}

} // namespace VlxDBase
