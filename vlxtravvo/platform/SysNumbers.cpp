#include "SysNumbers.h"

#include "SysExceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool ParseInt64(const std::string& text, int64_t& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    uint64_t magnitude = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || end != last)
        return false;
    if (base == 16 && !negative) {
        // Hex texts give the bit pattern, as 8 or 16 digits of all ones do.
        value = static_cast<int64_t>(magnitude);
        return true;
    }
    if (negative) {
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
            return false;
        value = static_cast<int64_t>(0 - magnitude);
    } else {
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        value = static_cast<int64_t>(magnitude);
    }
    return true;
}

[[noreturn]] void BadInteger(const std::string& text)
{
    throw EConvertError("'" + text + "' is not a valid integer value");
}

std::string NonFinite(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Digits and decimal exponent of value rounded to `precision` significant
// digits: value = 0.d1d2d3... * 10^exponent. Trailing zeros are dropped.
void Decompose(double value, int precision, std::string& digits, int& exponent)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                   precision - 1);
    (void)ec;
    std::string s(buf, end);
    const size_t e = s.find('e');
    digits.clear();
    for (size_t k = 0; k < e; ++k)
        if (s[k] != '.')
            digits += s[k];
    exponent = std::stoi(s.substr(e + 1)) + 1;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (digits == "0")
        exponent = 0;
}

// The fixed form with the given decimals through the shortest form that
// reads back as the value, when that form has no more decimals: then the
// value lies closer to it than half a unit of the last decimal (its
// spacing to the next double is below one such unit for these magnitudes),
// so rounding the exact value to the decimals gives the same digits. False
// when the value is too large for that or its shortest form is longer.
bool ShortestHasDecimals(double value, int decimals, char* buf, size_t size, std::string& out)
{
    static const double kLimits[16] = {1e15, 1e14, 1e13, 1e12, 1e11, 1e10, 1e9, 1e8,
                                       1e7,  1e6,  1e5,  1e4,  1e3,  1e2,  1e1,  1e0};
    if (decimals > 15 || !(std::fabs(value) < kLimits[decimals]))
        return false;
    auto [end, ec] = std::to_chars(buf, buf + size, value, std::chars_format::fixed);
    if (ec != std::errc())
        return false;
    const char* point = std::find(buf, end, '.');
    const int have = point == end ? 0 : static_cast<int>(end - point - 1);
    if (have > decimals)
        return false;
    out.assign(buf, end);
    if (decimals > 0) {
        if (have == 0)
            out += '.';
        out.append(static_cast<size_t>(decimals - have), '0');
    }
    return true;
}

} // namespace

std::string IntToStr(int64_t value)
{
    return std::to_string(value);
}

std::string IntToHex(uint64_t value, int digits)
{
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
    (void)ec;
    std::string s(buf, end);
    for (char& c : s)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 32);
    if (static_cast<int>(s.size()) < digits)
        s.insert(0, digits - s.size(), '0');
    return s;
}

bool TryStrToInt64(const std::string& text, int64_t& value)
{
    return ParseInt64(text, value);
}

bool TryStrToInt(const std::string& text, int32_t& value)
{
    int64_t v;
    if (!ParseInt64(text, v))
        return false;
    // 8-digit hex texts give the 32-bit pattern.
    if (v > std::numeric_limits<int32_t>::max() && v <= 0xFFFFFFFFLL
        && text.find_first_of("$xX") != std::string::npos)
        v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(const std::string& text)
{
    int32_t v;
    if (!TryStrToInt(text, v))
        BadInteger(text);
    return v;
}

int64_t StrToInt64(const std::string& text)
{
    int64_t v;
    if (!TryStrToInt64(text, v))
        BadInteger(text);
    return v;
}

int32_t StrToIntDef(const std::string& text, int32_t fallback)
{
    int32_t v;
    return TryStrToInt(text, v) ? v : fallback;
}

std::string FloatToStrGeneral(double value, int precision)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    std::string digits;
    int exponent;
    Decompose(value, precision, digits, exponent);
    std::string out = std::signbit(value) && digits != "0" ? "-" : "";
    if (digits == "0")
        return "0";
    const int n = static_cast<int>(digits.size());
    if (exponent > precision || exponent < -3) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent - 1);
    } else if (exponent <= 0) {
        out += "0.";
        out.append(-exponent, '0');
        out += digits;
    } else if (exponent >= n) {
        out += digits;
        out.append(exponent - n, '0');
    } else {
        out += digits.substr(0, exponent);
        out += '.';
        out += digits.substr(exponent);
    }
    return out;
}

std::string FloatToStr(double value)
{
    return FloatToStrGeneral(value, 15);
}

std::string FloatToStrFixed(double value, int decimals, bool thousands)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    if (decimals < 0)
        decimals = 0;
    if (decimals > 18)
        decimals = 18;
    char buf[400];
    std::string s;
    if (ShortestHasDecimals(value, decimals, buf, sizeof buf, s)) {
        // Already the rounded form: only zeros to add.
    } else {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        if (ec != std::errc())
            return FloatToStrExponent(value, 15);
        s.assign(buf, end);
    }
    // "-0.00" reads as 0.
    if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos)
        s.erase(0, 1);
    if (thousands) {
        const size_t start = s[0] == '-' ? 1 : 0;
        size_t point = s.find('.');
        if (point == std::string::npos)
            point = s.size();
        for (size_t k = point; k > start + 3;) {
            k -= 3;
            s.insert(k, 1, ',');
        }
    }
    return s;
}

std::string FloatToStrExponent(double value, int precision)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    char buf[64];
    auto [end, ec]
        = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    (void)ec;
    std::string s(buf, end);
    const size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    int exponent = std::stoi(s.substr(e + 1));
    std::string exp = std::to_string(std::abs(exponent));
    if (exp.size() < 3)
        exp.insert(0, 3 - exp.size(), '0');
    return mantissa + "E" + (exponent < 0 ? "-" : "+") + exp;
}

namespace {

// A number of at most 15 digits with an optional sign and point inside
// ("-12.50", "7"): its digits as a whole number divided by the power of ten
// of its decimals.  Both are exact doubles, so the quotient is the correctly
// rounded value of the text, the same from_chars gives.  False for any
// other text.
bool ShortDecimal(const char* p, const char* end, double& value)
{
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    int64_t digits = 0;
    int whole = 0;
    int decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            ++(point ? decimals : whole);
            if (whole + decimals > 15)
                return false;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (whole == 0 || (point && decimals == 0))
        return false;
    const double v = static_cast<double>(digits) / kPowersOfTen[decimals];
    value = negative ? -v : v;
    return true;
}

} // namespace

bool TryStrToFloat(const std::string& text, double& value)
{
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    if (b < e && text[b] == '+')
        ++b;
    if (b >= e)
        return false;
    if (ShortDecimal(text.data() + b, text.data() + e, value))
        return true;
    // Digits, one point, an exponent: no "inf", "nan" or hex forms.
    for (size_t k = b; k < e; ++k) {
        const char c = text[k];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    }
    if (text[b] == '+')
        return false;
    double v;
    auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    if (ec != std::errc() || end != text.data() + e)
        return false;
    value = v;
    return true;
}

double StrToFloat(const std::string& text)
{
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}
