// The table's standard key: the key description of the header and the comma
// list of its column names.
#include <string>
#include <vector>

#include "VlxCollate.h"
#include "VlxTableHeaderData.h"
#include "kxByteOrder.h"

namespace VlxDataFile {

namespace {

// The key description is 50 bytes: ten entries of a column number word, a width word and a type
// byte.
constexpr size_t kKeyEntries = 10;
constexpr size_t kKeyEntrySize = 5;

uint16_t EntryWord(const TVlxHeaderKeyDescription& key, size_t at)
{
    return kxLE::GetU16(&key[at]);
}

void PutEntryWord(TVlxHeaderKeyDescription& key, size_t at, uint16_t value)
{
    kxLE::PutU16(&key[at], value);
}

// Splits "a,b,\"c,d\"" into its names; double quotes enclose a name that
// holds commas, a doubled quote inside them stands for one quote. Spaces
// around a name are dropped.
std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::string name;
    bool quoted = false;
    bool wasQuoted = false;
    // Ends the name gathered so far. Spaces are trimmed only from an unquoted name, since those
    // inside quotes belong to it. An empty name is dropped, so "a,,b" gives two names.
    auto finish = [&]() {
        if (!wasQuoted) {
            const size_t first = name.find_first_not_of(' ');
            const size_t last = name.find_last_not_of(' ');
            name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        }
        if (!name.empty())
            names.push_back(name);
        name.clear();
        wasQuoted = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                name += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                name += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            // Spaces between the comma and the opening quote are not part of the name.
            if (name.find_first_not_of(' ') == std::string::npos)
                name.clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == ',') {
            finish();
        } else if (!(wasQuoted && c == ' ')) {
            name += c;
        }
    }
    // The last name has no comma after it to end it.
    finish();
    return names;
}

// The reverse of SplitNames: a name holding a comma or a quote is enclosed and its quotes doubled,
// so a"b becomes "a""b".
std::string QuoteName(const std::string& name)
{
    if (name.find(',') == std::string::npos && name.find('"') == std::string::npos)
        return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Column numbers are 1-based positions (the byte in a definition cannot
// count beyond 255 columns).
const TColumnDefinition* ColumnByNumber(const TTableDefinition& columns, uint16_t number)
{
    return number >= 1 && number <= columns.size() ? &columns[number - 1] : nullptr;
}

} // namespace

// Entry number 0 ends the list, while a number beyond the table's columns is passed over and the
// later entries still count.
std::string KeyColumnNames(const TTableDefinition& columns, const TVlxHeaderKeyDescription& key)
{
    std::string text;
    for (size_t i = 0; i < kKeyEntries; ++i) {
        const uint16_t number = EntryWord(key, i * kKeyEntrySize);
        if (number == 0)
            break;
        const TColumnDefinition* column = ColumnByNumber(columns, number);
        if (column == nullptr)
            continue;
        if (!text.empty())
            text += ',';
        text += QuoteName(column->Name);
    }
    return text;
}

void SetKeyColumnNames(const TTableDefinition& columns, const std::string& names,
                       TVlxHeaderKeyDescription& key)
{
    // Entries not filled below must stay 0, because KeyColumnNames stops at the first zero number.
    key.fill(0);
    size_t entry = 0;
    for (const std::string& name : SplitNames(names)) {
        if (entry == kKeyEntries)
            break;
        // A name that matches no column uses up no entry, so the filled entries stay contiguous.
        // Names after the tenth filled entry are ignored.
        for (size_t i = 0; i < columns.size(); ++i) {
            const TColumnDefinition& column = columns[i];
            if (CollateCompareStr(column.Name, name) != 0)
                continue;
            const size_t at = entry * kKeyEntrySize;
            PutEntryWord(key, at, static_cast<uint16_t>(i + 1));
            // Width in a definition is the field width less one, the entry holds the full width.
            // Column 2 with Width 4 is stored as the words 2 and 5, then its type. A relation
            // takes no room in the record and gets 0.
            PutEntryWord(key, at + 2,
                         static_cast<uint16_t>(column.Type == ftRelation ? 0 : column.Width + 1));
            key[at + 4] = column.Type;
            ++entry;
            break;
        }
    }
}

} // namespace VlxDataFile
