// The import line list: one text line per SQL statement, image or error of
// the reading, in the order the lines run.  This unit owns the prefixes the
// readers write, how a line's kind is told, and the small text formers that
// the readers share (quote doubling, amounts, dates, escaped image paths).
#pragma once

#include <wx/string.h>

#include <string>

// "*** SQL: " before each statement; the statement starts at the tenth
// character whatever the first nine hold.
extern const wxString kSqlLinePrefix;
constexpr size_t kSqlStatementStart = 9;
// "*** IMG:" + item id + ":" + escaped path + ":" + hexadecimal JPEG data.
extern const wxString kImageLinePrefix;

// The starts of the five statements the readers write.
extern const wxString kCategoryInsertPrefix; // completed by the category form
extern const wxString kLocationInsertPrefix;
extern const wxString kItemInsertPrefix;
extern const wxString kPropertyInsertPrefix;
extern const wxString kNoteInsertPrefix;

enum class ImportLineKind { Image, Sql, Error, Other };

// Image lines contain "*** IMG", SQL lines "*** SQL" (an image line wins),
// error lines "*** ERROR"; anything else is of no kind.  The rule for lines
// from the outside extractor.
ImportLineKind KindOfLine(const wxString& line);

// The kind of a line that one of the program's own readers wrote: told by
// how the line starts, so that an old value holding "*** ERROR" or "*** IMG"
// cannot change what its statement's line does.
ImportLineKind KindOfOwnLine(const wxString& line);

// The category line for a name (taken as given): inserted only when no
// category of that name exists.
wxString CategoryLine(const wxString& name);

// Lines of the location, item and item property statements.  Names and
// values are put in quotes here (their quotes doubled); an amount is given
// as its SQL number.
wxString LocationLine(int id, const wxString& name, int parentId);
wxString ItemLine(int id, int locationId);
wxString PropertyLine(int itemId, const wxString& property, const wxString& value);
wxString ValueLine(int itemId, const wxString& amount);

// An id as the statements write it.
wxString DecimalText(int value);

// Every single quote doubled, for a text inside an SQL literal.  Changes the
// text given and returns it.
wxString& DoubleSingleQuotes(wxString& text);
wxString DoubledQuotes(wxString text);

// The amount with exactly two decimals, a point, a leading minus for negative
// amounts and no grouping, whatever the locale: 12.5 gives "12.50".  The
// caller passes only finite amounts.
std::string FormatAmount(double amount);

// "year-month-day" without leading zeros from three bytes of a record: day at
// position, month after it, year - 1900 after that (unsigned bytes).  The
// caller makes sure the three bytes lie inside the record.
std::string DateFromBytes(const std::string& record, size_t position);

// The escaped form of a path inside an image line: "0x" becomes "00x78" and
// then ":" becomes "0x3A", so that decoding the "0x" sequences gives the path
// back.
wxString EscapeImagePath(const wxString& path);
