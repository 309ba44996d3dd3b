// The error text table of the flat interface and the buffer helpers.
#include "VlxEngErrors.h"

#include "SysUnicode.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The texts as the program carries them, in table order; the first entry is
// also the text of every code the table does not list. "-59" keeps its two
// placeholders: the interface never fills them in.
const VlxEng::TErrorEntry kErrorTexts[] = {
    {1, "Unknown error"},
    {0, "No error"},
    {-1, "Cannot open table"},
    {-2, "Out of memory"},
    {-3, "Cannot open module"},
    {-5, "Record is invalid"},
    {-7, "Invalid expression"},
    {-10, "Unknown table column"},
    {-11, "The record does not exist"},
    {-12, "Wrong password"},
    {-14, "Could not create table"},
    {-15, "Invalid access"},
    {-16, "The index does not exist"},
    {-17, "Invalid relation handle"},
    {-18, "Invalid index definition"},
    {-19, "Function can not be called in this context"},
    {-20, "Cannot delete record"},
    {-21, "Restructuring of table failed"},
    {-22, "Relation does not have a record id column"},
    {-23, "Column has not the correct data type"},
    {-25, "Could not write record to table"},
    {-26, "Record violates unique constraint"},
    {-27, "The index is still in use"},
    {-30, "The database table is read-only"},
    {-31, "Table access not possible at this time"},
    {-32, "Index is not available"},
    {-33, "Record is null"},
    {-38, "Record is unchanged"},
    {-40, "The procedure does not exist"},
    {-41, "The module does not exist"},
    {-42, "The procedure already exists"},
    {-43, "The identifier is not a valid Vellox identifier"},
    {-44, "Search-condition is invalid"},
    {-45, "The relation is already open"},
    {-46, "Error while executing SQL command"},
    {-47, "The database table is locked"},
    {-48, "Cannot delete index"},
    {-49, "Could not close relation"},
    {-50, "Invalid equate join"},
    {-51, "Could not delete table"},
    {-52, "Relation table (*.rel) not found"},
    {-53, "Could not create session"},
    {-54, "File already exists, directory not found or no write access"},
    {-55, "There is already a blob/memo transfer active"},
    {-56, "There is no active blob/memo transfer"},
    {-57, "Record is not in edit mode"},
    {-58, "Database not found"},
    {-59, "The SQL command has an error at row %d, column %d"},
    {-60, "Cannot execute SQL command"},
    {-61, "Compiler error"},
    {-62, "Error while executing program"},
    {-63, "Cannot begin or end the transaction"},
    {-64, "SQL command could not be prepared"},
    {-100, "Error in Vellox Engine"},
    {-101, "The table handle is invalid"},
    {-102, "An error occured in the database engine. Please save your work and re-start the application"},
    {-104, "The statement handle is invalid"},
    {-105, "The session handle is invalid"},
    {-106, "The database server cannot be reached"},
    {-107, "This function is not supported by the remote server"},
    {-108, "A communication error with the remote server has been detected"},
    {-201, "Error while reading from table"},
    {-203, "Unspecified error"},
    {-204, "Export failed"},
    {-205, "Import failed"},
};

// Longest text the table keeps, without a terminating zero; `FillErrorTexts` cuts to it.
constexpr size_t kMaxTextLength = 255;

// The table is a static inside the function, so it is built on first use and does not depend on
// the order in which other statics are initialised. All functions below share this one object.
std::vector<VlxEng::TErrorEntry>& Table()
{
    static std::vector<VlxEng::TErrorEntry> table;
    return table;
}

} // namespace

namespace VlxEng {

// The new table is built aside and then swapped in, so an exception while copying leaves the old
// one whole. The old entries are destroyed on return, so a reference obtained from `GetErrorEntry`
// must not be kept across another call.
void FillErrorTexts()
{
    std::vector<TErrorEntry> table;
    for (const TErrorEntry& entry : kErrorTexts)
        table.push_back({entry.Code, entry.Text.substr(0, kMaxTextLength)});
    Table().swap(table);
}

int32_t GetErrorTextCount()
{
    // The table fills itself on first need, so the result does not depend on `FillErrorTexts`
    // having been called before. The source list is not empty, so this happens once.
    if (Table().empty())
        FillErrorTexts();
    return static_cast<int32_t>(Table().size());
}

const TErrorEntry& GetErrorEntry(int32_t index)
{
    if (Table().empty())
        FillErrorTexts();
    // `at` throws `std::out_of_range` for an index past the end. A negative index becomes a very
    // large unsigned value and throws too.
    return Table().at(static_cast<size_t>(index));
}

int16_t GetErrorText(int16_t code, char* buffer, int32_t maximum)
{
    if (Table().empty())
        FillErrorTexts();
    // The fallback is written first and replaced on a match. Code -103 has no entry, so its caller
    // reads "Unknown error". `front()` needs a filled table, which the test above ensures.
    CopyToBuffer(buffer, Table().front().Text, maximum);
    for (const TErrorEntry& entry : Table())
        if (entry.Code == code) {
            CopyToBuffer(buffer, entry.Text, maximum);
            // The first match wins; without the break, a later entry with the same code would
            // overwrite it.
            break;
        }
    // An unlisted code is not reported as a failure: the result is 0 whether or not a text was
    // found.
    return 0;
}

void CopyToBuffer(char* buffer, const std::string& text, int32_t maximum)
{
    if (buffer == nullptr || maximum < 0)
        return;
    // "No error" has 8 characters. With a maximum of 5 the buffer receives "No er" and a zero at
    // index 5, so it must hold 6 bytes. A maximum of 0 writes just the zero.
    const size_t n = std::min(text.size(), static_cast<size_t>(maximum));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

void WideToBuffer(char* buffer, const std::u16string& text, int32_t maximum)
{
    // The text is converted before it is cut, so the maximum counts 8-bit characters and not
    // UTF-16 units.
    CopyToBuffer(buffer, WideToAnsi(text), maximum);
}

} // namespace VlxEng
