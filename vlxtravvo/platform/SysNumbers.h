// Numbers to text and back, always in the C conventions ("." decimal point),
// never through the process locale.
#pragma once

#include <cstdint>
#include <string>

std::string IntToStr(int64_t value);
// Upper-case hex, at least `digits` digits.
std::string IntToHex(uint64_t value, int digits);

// Leading blanks, a sign, "$" or "0x" for hex, then digits; nothing after.
// Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
int32_t StrToIntDef(const std::string& text, int32_t fallback);
bool TryStrToInt(const std::string& text, int32_t& value);
bool TryStrToInt64(const std::string& text, int64_t& value);

// General form with 15 significant digits: fixed notation unless the number
// needs more than 15 integer digits or is below 0.0001, then "1.5E-7", "1E20".
std::string FloatToStr(double value);
// General form with the given number of significant digits (1..18).
std::string FloatToStrGeneral(double value, int precision);
// Fixed notation with the given number of decimals; `thousands` inserts ","
// between groups of three integer digits.
std::string FloatToStrFixed(double value, int decimals, bool thousands = false);
// Scientific notation "d.ddddE+ddd" with `precision` significant digits.
std::string FloatToStrExponent(double value, int precision);

// Blanks around, a sign, digits with "." as the decimal point, an exponent.
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const std::string& text);
bool TryStrToFloat(const std::string& text, double& value);
