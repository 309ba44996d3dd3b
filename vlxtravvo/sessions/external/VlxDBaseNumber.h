// Numbers in the fields of a dBase file: decimal text right-aligned in the
// field's length with its decimals, and field text read back as a number.
// A number that does not fit its field is never cut to other digits: the
// field is filled with "*" and the caller reports it.  Always in the C
// conventions ("." as the decimal point; "," is read as one too).  Calls the
// C++ library only.
#pragma once

#include <cstdint>
#include <string>

namespace VlxDBase {

// Results of writing a value into a field.
enum : int32_t {
    dfOk = 0,
    // The value does not fit the field, which is filled with "*".
    dfTooLong = 1,
    // The text is not a number (engine error 46); the field is left blank.
    dfNotANumber = -46,
};

// Writes the number of the text into a field of the length: rounded half away from zero to the decimals, right-aligned with
// blanks in front.  A text of decimal digits is formatted exactly, whatever
// its length; one with an exponent goes through a double.  An empty or blank
// text gives blanks.
int32_t FormatNumberField(const std::string& text, int32_t length, int32_t decimals, std::string& field);

// Reads the text of a numeric field (blanks anywhere are ignored; an empty
// field is 0).  False when it is not a number.
bool ParseNumberField(const std::string& text, double& value);

} // namespace VlxDBase
