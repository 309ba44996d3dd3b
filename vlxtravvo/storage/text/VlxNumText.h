// Numbers as text and back, always in the C locale ("." as decimal point
// unless a routine takes another separator).
#pragma once

#include <cstdint>
#include <string>

// Fixed notation with at most 11 decimals; the decimal point becomes
// decimalSeparator when there are decimals; thousandsSeparator (0 for none)
// every 3 digits left of it; padded on the left with fill up to width (at
// most 80).
std::string FormatNumber(double value, int32_t width, int32_t decimals, char decimalSeparator,
                         char thousandsSeparator, char fill);
// Rounds half up by the value's 15-digit text, so that 2.675 gives 2.68.
void RoundToDecimals(double& value, int32_t decimals);

// Fixed text with the decimals; a negative count gives kxUtils::FloatToStr15
// (at most 15 decimals, no trailing zeros: 1.5, 2, 0.333333333333333).
std::string FloatToStrDecimals(int32_t decimals, double value);
// Fixed text with 15 decimals into a buffer of maxLength characters plus
// the terminating zero.
void FloatToPChar(double value, char* buffer, int32_t maxLength);
// Whole numbers without decimals; others with 15 significant digits and no
// trailing zeros ("1E-20" for very small or large values).
std::string FloatToShortStr(double value);
// The digits of the absolute value as words joined by "*": 42 gives four*two.
std::string DigitsToWords(int64_t value);
// Decimal text of the value padded on the right with spaces to width.
std::string IntToPaddedShortStr(int16_t value, int32_t width);

// 0 when the text is a valid number (stored in value), -1 when not.
int32_t ValInt64Wide(const std::u16string& text, int64_t& value);
int32_t ValFloatWide(const std::u16string& text, double& value);

// Rounded half to even and limited to -2147483647..2147483647 (NaN gives 0).
int32_t RoundClamped(double value);
// A hundredth of a total, at least 1.
int32_t ProgressStep(int32_t total);
