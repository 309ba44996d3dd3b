/*
 * Turns nine tables of an old inventory database into import lines. Each table is fetched through
 * a reader function and its rows go one by one to a step method, which adds lines or remembers
 * values under their old ids. Tables that link two ids come after the tables that define them,
 * because links are resolved from the maps filled earlier. A failed read, a short row or an
 * unreadable required id stops the whole run. One entry point takes any reader; the other copies a
 * database into an exchange folder and reads that copy.
 */
#include "QhiTables.h"

#include "ExchangeFolder.h"
#include "ExtractTable.h"
#include "ImportLineFormat.h"
#include "ImportPrompts.h"
#include "Location.h"
#include "NewIds.h"
#include "TextTrim.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <climits>
#include <map>
#include <set>
#include <utility>

namespace {

struct Policy {
    wxString insurer;
    wxString number;
};

wxString Hundredths(int hundredths)
{
    // Dividing by 100.0 keeps the fraction: 12345 reaches FormatAmount as 123.45.
    return wxString::FromAscii(FormatAmount(hundredths / 100.0).c_str());
}

// Characters first to fourth, fifth and sixth, seventh and eighth of a
// yyyymmdd date, each cut off at the end of the text.
wxString DateText(const wxString& date)
{
    // For example, 20010315 becomes 2001-03-15.
    return date.Mid(0, 4) + wxS("-") + date.Mid(4, 2) + wxS("-") + date.Mid(6, 2);
}

// One conversion; every table step is a method over the shared lookups.
class Conversion {
public:
    Conversion(ImportPrompts& prompts, wxArrayString& lines, int nextId, int targetId)
        : m_prompts(prompts), m_lines(lines), m_ids(nextId), m_target(targetId)
    {
    }

    bool Run(const QhiTableReader& reader);
    int NextId() const { return m_ids.Next(); }

private:
    using Step = bool (Conversion::*)(const QhiRow&);

    // Used for ids a row cannot do without: on failure it shows the message with the offending
    // text appended, and the calling step returns false, which ends the run.
    bool Integer(const wxString& text, const wxString& message, int& value);

    bool Category(const QhiRow& row);
    bool PlaceLocation(const QhiRow& row);
    bool PlaceItem(const QhiRow& row);
    bool Item(const QhiRow& row);
    bool CategoryOfItem(const QhiRow& row);
    bool PolicyRow(const QhiRow& row);
    bool InsuranceOfItem(const QhiRow& row);
    bool ImagePath(const QhiRow& row);
    bool ImageOfItem(const QhiRow& row);

    ImportPrompts& m_prompts;
    wxArrayString& m_lines;
    // Locations and items draw their new ids from this one sequence, so no separate numbering is
    // kept for either.
    NewIds m_ids;
    int m_target;
    std::map<int, wxString> m_categories;
    // Maps an old location id to the new one; m_items does the same for items. Both are filled
    // with emplace, so the first entry for an old id stays.
    std::map<int, int> m_locations;
    std::map<int, int> m_items;
    // Old ids whose property lines have been written. It is separate from m_items because an item
    // may already have its new id from the placement table.
    std::set<int> m_itemsDone;
    std::map<int, Policy> m_policies;
    std::map<int, wxString> m_imagePaths;
};

// The order of the steps matters: locations must be known before items are placed, items and
// categories before they are linked, and policies and image paths before their link tables. The
// column order in each entry is the order in which the step indexes its row.
bool Conversion::Run(const QhiTableReader& reader)
{
    static const struct {
        const wchar_t* table;
        std::vector<const wchar_t*> columns;
        Step step;
    } steps[] = {
        {L"Category.dat", {L"CategoryID", L"CategoryName"}, &Conversion::Category},
        {L"Location.dat", {L"LocationID", L"LocationName"}, &Conversion::PlaceLocation},
        {L"ItemLocation.dat", {L"leftID", L"rightID"}, &Conversion::PlaceItem},
        {L"Item.dat",
         {L"ItemID", L"ReplacementPrice", L"PurchasePrice", L"PurchaseDate", L"PurchaseLocation", L"ItemName",
          L"Notes", L"Model", L"SerialNumber"},
         &Conversion::Item},
        {L"CategoryItem.dat", {L"leftID", L"rightID"}, &Conversion::CategoryOfItem},
        {L"Policy.dat",
         {L"PolicyID", L"CompanyName", L"PolicyName", L"PolicyNumber"},
         &Conversion::PolicyRow},
        {L"ItemPolicy.dat", {L"leftID", L"rightID"}, &Conversion::InsuranceOfItem},
        {L"Image.dat", {L"ImageID", L"ImagePathName"}, &Conversion::ImagePath},
        {L"ImageItem.dat", {L"leftID", L"rightID"}, &Conversion::ImageOfItem},
    };
    QhiRows rows;
    for (const auto& step : steps) {
        // The same container serves every table, so the rows of the previous one must go before
        // the next read.
        rows.clear();
        const std::vector<wxString> columns(step.columns.begin(), step.columns.end());
        if (!reader(step.table, columns, rows))
            return false;
        for (const QhiRow& row : rows) {
            // The reader gives every wanted value; a shorter row is refused
            // rather than read beyond its end.
            if (row.size() < columns.size()) {
                // The row's size is the index of the first missing column: a row with one value
                // out of two names columns[1]. The size test above keeps that index within the
                // list.
                m_prompts.Message(wxString(_("No value for column ")) + columns[row.size()],
                                  _("Extract error"), wxOK | wxICON_ERROR, m_prompts.GetParent());
                return false;
            }
            if (!(this->*step.step)(row))
                return false;
        }
    }
    return true;
}

bool Conversion::Integer(const wxString& text, const wxString& message, int& value)
{
    if (ReadOldInteger(text, value))
        return true;
    m_prompts.Message(message + text, _("Extract error"), wxOK | wxICON_ERROR, m_prompts.GetParent());
    return false;
}

bool Conversion::Category(const QhiRow& row)
{
    int id = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for category ID: "), id))
        return false;
    // The name is kept for the category links, which carry only ids; the category line itself is
    // added at once.
    m_categories.emplace(id, row[1]);
    m_lines.Add(CategoryLine(row[1]));
    return true;
}

bool Conversion::PlaceLocation(const QhiRow& row)
{
    int oldId = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for location ID: "), oldId))
        return false;
    // Locations are not nested: each one is placed directly below the target under a fresh id.
    const int id = m_ids.Take();
    m_locations.emplace(oldId, id);
    m_lines.Add(LocationLine(id, row[1], m_target));
    return true;
}

bool Conversion::PlaceItem(const QhiRow& row)
{
    int oldItem = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for item ID: "), oldItem))
        return false;
    // An unreadable or unknown location does not stop the import; the item then goes directly
    // below the target. Only the item's own id is required.
    int location = m_target;
    int oldLocation = 0;
    if (ReadOldInteger(row[1], oldLocation)) {
        const auto found = m_locations.find(oldLocation);
        if (found != m_locations.end())
            location = found->second;
    }
    const int id = m_ids.Take();
    m_items.emplace(oldItem, id);
    m_lines.Add(ItemLine(id, location));
    return true;
}

bool Conversion::Item(const QhiRow& row)
{
    int oldId = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for item ID: "), oldId))
        return false;
    // A second row with the same item id is passed over without an error, so the properties and
    // the note of an item are written once.
    if (!m_itemsDone.insert(oldId).second)
        return true;
    int id = 0;
    const auto placed = m_items.find(oldId);
    if (placed != m_items.end()) {
        id = placed->second;
    } else {
        // An item without a placement row still gets an id and an item line below the target. Its
        // id is stored too, so that category, policy and image links can find it.
        id = m_ids.Take();
        m_items.emplace(oldId, id);
        m_lines.Add(ItemLine(id, m_target));
    }
    const wxString replacementPrice = TrimTrailingWhitespace(row[1]);
    const wxString purchasePrice = TrimTrailingWhitespace(row[2]);
    const wxString purchaseDate = TrimTrailingWhitespace(row[3]);
    const wxString purchaseLocation = TrimTrailingWhitespace(row[4]);
    const wxString name = TrimTrailingWhitespace(row[5]);
    const wxString notes = TrimTrailingWhitespace(row[6]);
    const wxString model = TrimTrailingWhitespace(row[7]);
    const wxString serial = TrimTrailingWhitespace(row[8]);

    // The value: the replacement price when it is a whole number of
    // hundredths, else the purchase price when that is one.
    int amount = 0;
    int purchaseAmount = 0;
    const bool purchaseIsInteger = ReadOldInteger(purchasePrice, purchaseAmount);
    // ReadOldInteger leaves amount at 0 when it fails, so without a readable price no value line
    // follows. A replacement price of 0 counts as readable and keeps the purchase price from being
    // used: 0 and 2500 give no value line, while an empty text and 2500 give 25.00 to format.
    if (!ReadOldInteger(replacementPrice, amount) && purchaseIsInteger)
        amount = purchaseAmount;
    if (amount > 0)
        m_lines.Add(ValueLine(id, Hundredths(amount)));
    if (!name.empty())
        m_lines.Add(PropertyLine(id, wxS("Name"), name));
    // Model and notes share one property, parted by an empty line only when both exist: X200 and
    // Blue become X200, CR LF twice, Blue.
    wxString comment = model;
    if (!notes.empty()) {
        if (!comment.empty())
            comment << wxS("\r\n\r\n");
        comment << notes;
    }
    if (!comment.empty())
        m_lines.Add(PropertyLine(id, wxS("Comment"), comment));
    if (!serial.empty())
        m_lines.Add(PropertyLine(id, wxS("Serial"), serial));
    // One known purchase detail is enough for a note; the others become NULL. A price text that is
    // not a whole number still leads to a note, but with NULL as its price.
    if (!purchasePrice.empty() || !purchaseDate.empty() || !purchaseLocation.empty()) {
        wxString line = kNoteInsertPrefix + DecimalText(id) + wxS(",");
        // Texts stand in single quotes with inner quotes doubled, so an apostrophe in a shop's
        // name does not end the value early.
        line << (purchaseLocation.empty() ? wxString(wxS("NULL"))
                                          : wxS("'") + DoubledQuotes(purchaseLocation) + wxS("'"));
        line << wxS(", ") << (purchaseIsInteger ? Hundredths(purchaseAmount) : wxString(wxS("NULL")));
        line << wxS(", ")
             << (purchaseDate.empty() ? wxString(wxS("NULL"))
                                      : wxS("'") + DoubledQuotes(DateText(row[3])) + wxS("'"));
        line << wxS(")");
        m_lines.Add(line);
    }
    return true;
}

bool Conversion::CategoryOfItem(const QhiRow& row)
{
    int category = 0;
    int item = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for category ID: "), category)
        || !Integer(row[1], _("Cannot convert value to integer for item ID: "), item))
        return false;
    // Here the left id is the category and the right one the item. A link whose category or item
    // is unknown is dropped and the run goes on.
    const auto name = m_categories.find(category);
    const auto id = m_items.find(item);
    if (name != m_categories.end() && id != m_items.end())
        m_lines.Add(PropertyLine(id->second, wxS("Category"), name->second));
    return true;
}

bool Conversion::PolicyRow(const QhiRow& row)
{
    int id = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for policy ID: "), id))
        return false;
    Policy policy;
    policy.insurer = TrimTrailingWhitespace(row[1]);
    // The policy name stands in for the insurer when the company name is blank.
    if (policy.insurer.empty())
        policy.insurer = TrimTrailingWhitespace(row[2]);
    policy.number = TrimTrailingWhitespace(row[3]);
    m_policies.emplace(id, policy);
    return true;
}

bool Conversion::InsuranceOfItem(const QhiRow& row)
{
    int item = 0;
    int policyId = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for item (itempolicy) ID: "), item)
        || !Integer(row[1], _("Cannot convert value to integer for policy (itempolicy) ID: "), policyId))
        return false;
    const auto id = m_items.find(item);
    const auto policy = m_policies.find(policyId);
    // The left id is the item in this table. A link to a missing item or policy adds nothing, and
    // a policy can add either, both or neither of the two property lines.
    if (id == m_items.end() || policy == m_policies.end())
        return true;
    if (!policy->second.insurer.empty())
        m_lines.Add(PropertyLine(id->second, wxS("Insured"), policy->second.insurer));
    if (!policy->second.number.empty())
        m_lines.Add(PropertyLine(id->second, wxS("Policy"), policy->second.number));
    return true;
}

bool Conversion::ImagePath(const QhiRow& row)
{
    int id = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for image ID: "), id))
        return false;
    // No line can be written yet, since the item that owns the image is known only from the link
    // table.
    m_imagePaths.emplace(id, row[1]);
    return true;
}

bool Conversion::ImageOfItem(const QhiRow& row)
{
    int image = 0;
    int item = 0;
    if (!Integer(row[0], _("Cannot convert value to integer for image (imageitem) ID: "), image)
        || !Integer(row[1], _("Cannot convert value to integer for item (imageitem) ID: "), item))
        return false;
    const auto path = m_imagePaths.find(image);
    const auto id = m_items.find(item);
    // Trimming serves only to detect a blank path; the line below is made from the path as it was
    // read.
    if (path == m_imagePaths.end() || id == m_items.end() || TrimTrailingWhitespace(path->second).empty())
        return true;
    m_lines.Add(kImageLinePrefix + DecimalText(id->second) + wxS(":") + EscapeImagePath(path->second)
                + wxS(":"));
    return true;
}

} // namespace

// Accepts leading white space, one optional sign and then digits up to the end of the text.
// Anything after the digits, even a space, makes it fail: " -12" gives -12, "12 " is refused.
// value is written only on success, so callers may preset a default.
bool ReadOldInteger(const wxString& text, int& value)
{
    size_t position = 0;
    while (position < text.length()
           && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n'
               || text[position] == '\r' || text[position] == '\v' || text[position] == '\f'))
        ++position;
    bool negative = false;
    if (position < text.length() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    // Refuses empty or blank text and a sign standing alone.
    if (position == text.length())
        return false;
    long long number = 0;
    for (; position < text.length(); ++position) {
        const wxUniChar c = text[position];
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c.GetValue() - '0');
        // Stopping here keeps the long long from overflowing on long digit strings. The limit is
        // one above INT_MAX so that -2147483648 can still be read; the same digits without a minus
        // are refused by the range check below.
        if (number > 2147483648LL)
            return false;
    }
    if (negative)
        number = -number;
    if (number < INT_MIN || number > INT_MAX)
        return false;
    value = int(number);
    return true;
}

bool ConvertQhiTables(ImportPrompts& prompts, wxArrayString& lines, const QhiTableReader& reader, int& nextId,
                      int targetId)
{
    Conversion conversion(prompts, lines, nextId, targetId);
    const bool converted = conversion.Run(reader);
    // After a failure nextId keeps its old value, although lines added by the completed steps stay
    // in the array.
    if (converted)
        nextId = conversion.NextId();
    return converted;
}

bool ConvertQhiTables(ImportPrompts& prompts, wxArrayString& lines, const wxString& databasePath,
                      const wxString& toolPath, int& nextId, const Location& target)
{
    // Declared before run, which holds a pointer to it, and both must outlive the reader, whose
    // lambda refers to them during the conversion.
    const ExchangeFolder folder;
    ExchangeRun run;
    run.toolPath = toolPath;
    run.folder = &folder;
    run.databaseCopy = folder.CopyIn(databasePath);
    if (run.databaseCopy.empty()) {
        prompts.Message(wxString(_("Cannot open: ")) + databasePath, _("Extract error"), wxOK | wxICON_ERROR,
                        prompts.GetParent());
        return false;
    }
    const QhiTableReader reader
        = [&](const wxString& table, const std::vector<wxString>& wanted, QhiRows& rows) {
              // Each call extracts one table from the same copy, so the conversion itself needs to
              // know nothing about the tool or the folder.
              return ExtractTable(prompts, run, table, wanted, rows);
          };
    return ConvertQhiTables(prompts, lines, reader, nextId, target.GetId());
}
