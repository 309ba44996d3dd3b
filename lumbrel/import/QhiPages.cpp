/*
 * Reads an old inventory file page by page and turns its records into import lines. Load brings
 * the whole file into memory, LoadBytes follows the chain of pages, ParsePage joins pieces into
 * records and ParseRecord files each one by type and old id. Import runs after that, since it
 * looks up locations, categories, policies and prices by id while it writes the items. m_record
 * holds the record being joined and outlives a page, as a record may go on at the next page of the
 * chain.
 */
#include "QhiPages.h"

#include <filesystem>
#include <system_error>

#include "ImportLineFormat.h"
#include "ImportPrompts.h"
#include "Location.h"
#include "NewIds.h"
#include "QhiRecords.h"
#include "TextConversion.h"

#include <wx/ffile.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/strconv.h>

#include <cmath>

namespace {

constexpr uint8_t kItemRecord = 1;
constexpr uint8_t kLinkRecord = 3;
constexpr uint8_t kCategoryRecord = 4;
constexpr uint8_t kLocationRecord = 5;
constexpr uint8_t kPolicyRecord = 6;
constexpr uint8_t kPriceRecord = 19;

bool HasNoWindowsCharacter(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// Texts of the file are Windows-1252.  The five bytes without a character in
// that code page stand for the control characters of the same number, as on
// the system that wrote the file; the converter would refuse the whole text
// for one of them.
wxString FileText(const std::string& bytes)
{
    // Static, so the converter is built once and not for each text.
    static const wxCSConv cp1252(wxFONTENCODING_CP1252);
    wxString text;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (!HasNoWindowsCharacter(byte))
            continue;
        text += ToWxString(bytes.substr(start, i - start), &cp1252);
        // The unsigned value is taken as a code point; a plain byte would be converted through the
        // current locale. "A", 0x81, "B" becomes "A", U+0081, "B".
        text += wxUniChar(unsigned(byte));
        start = i + 1;
    }
    // If the last byte was one of the five, start equals the size and substr gives an empty tail.
    return text + ToWxString(bytes.substr(start), &cp1252);
}

wxString Trimmed(const std::string& bytes)
{
    wxString text = FileText(bytes);
    text.Trim(true).Trim(false);
    return text;
}

// An amount as an SQL number, or NULL when the file holds no finite number.
wxString AmountOrNull(double amount)
{
    return std::isfinite(amount) ? wxString::FromAscii(FormatAmount(amount).c_str()) : wxString(wxS("NULL"));
}

} // namespace

QhiImporter::QhiImporter(ImportPrompts& prompts) : m_prompts(prompts) {}

bool QhiImporter::Load(const wxString& path)
{
    std::string file;
    bool read = false;
    // With an error code the file test answers false for a missing or unreachable path and does
    // not throw.
    std::error_code error;
    // A folder opens for reading too, and tells a length of its own.
    if (std::filesystem::is_regular_file(std::filesystem::path(path.utf8_string()), error)) {
        wxLogNull quiet; // the failure is shown below
        wxFFile in(path, wxS("rb"));
        if (in.IsOpened()) {
            const wxFileOffset length = in.Length();
            if (length >= 0) {
                file.resize(size_t(length));
                // A short read counts as a failure, so a partly read file is never parsed.
                read = in.Read(file.data(), file.size()) == file.size() && !in.Error();
            }
        }
    }
    if (!read) {
        m_prompts.Message(wxString(_("Cannot open: ")) + path, _("Extract error"), wxOK | wxICON_ERROR,
                          m_prompts.GetParent());
        return false;
    }
    LoadBytes(file);
    return true;
}

void QhiImporter::LoadBytes(const std::string& file)
{
    // A file too short for one page is not an error: it leaves no records, and Import then writes
    // no lines.
    if (file.size() < kQhiFirstPage + kQhiPageSize)
        return;
    // The division drops an incomplete page at the end of the file.
    const size_t pageCount = (file.size() - kQhiFirstPage) / kQhiPageSize;
    std::vector<bool> visited(pageCount, false);
    bool continuing = false;
    m_record.clear();
    int64_t page = 0;
    // Only whole pages inside the file, each at most once: a damaged link
    // ends the chain.
    while (page >= 0 && uint64_t(page) < pageCount && !visited[size_t(page)]) {
        visited[size_t(page)] = true;
        const size_t offset = kQhiFirstPage + size_t(page) * kQhiPageSize;
        continuing = ParsePage(file, offset, continuing);
        // The link gives the reading order, not the place in the file. With three pages linked 0,
        // 2, 1, 2 the pages are read as 0, 2, 1 and the second visit to 2 ends the loop; a
        // negative link ends it too.
        page = ReadInt32(file, offset + kQhiPageNext);
    }
}

// Answers whether the last record is still open, which the caller passes in again for the next
// page. The link to that page is followed even when this page was cut short.
bool QhiImporter::ParsePage(const std::string& file, size_t offset, bool continuing)
{
    const int count = ReadInt16(file, offset + kQhiPagePieceCount);
    const size_t end = offset + kQhiPageSize;
    if (count <= 0) {
        m_record.clear();
        return false;
    }
    size_t position = offset + kQhiPagePieces;
    for (int piece = 0; piece < count; ++piece) {
        // A piece whose head or body would leave the page ends the page, and
        // the record it belonged to is dropped.
        if (position >= end) {
            m_record.clear();
            return false;
        }
        const unsigned length = static_cast<unsigned char>(file[position]);
        // A body may end exactly at the page's end. The second test keeps the unsigned length + 1
        // - kQhiContinuationHead below from wrapping round when a continuation piece is shorter
        // than its own head.
        if (position + 1 + length > end || (continuing && length + 1 < kQhiContinuationHead)) {
            m_record.clear();
            return false;
        }
        if (!continuing) {
            m_record.clear();
            // The first piece keeps its length byte, so offsets into a record count from that
            // byte. Later pieces lose their head and join on without a gap.
            m_record.append(file, position, length + 1);
        } else {
            m_record.append(file, position + kQhiContinuationHead, length + 1 - kQhiContinuationHead);
        }
        position += length + 1;
        // A piece of this length means that more follows; any other length closes the record.
        if (length == kQhiFullPiece) {
            continuing = true;
            if (piece + 1 == count)
                return true; // the record goes on at the next page of the chain
            continue;
        }
        continuing = false;
        ParseRecord();
        m_record.clear();
    }
    // Reached only when the page's last piece closed its record, so nothing is left open.
    return false;
}

void QhiImporter::ParseRecord()
{
    if (m_record.size() < kQhiRecordMinimum)
        return;
    const uint8_t type = static_cast<uint8_t>(m_record[kQhiRecordType]);
    const int32_t id = ReadInt32(m_record, kQhiRecordId);
    if (type == kLinkRecord) {
        // A link is kept under its parent, with its own id field as the child; Import looks that
        // id up among the prices.
        if (m_record.size() >= kQhiLinkMinimum)
            m_links[ReadInt32(m_record, kQhiLinkParent)].push_back(id);
        return;
    }
    // A later record with the same type and id replaces the earlier one. The map also makes Import
    // go through old ids in ascending order.
    m_records[type][id] = m_record;
}

bool QhiImporter::Import(wxArrayString& lines, int& nextId, int targetId)
{
    NewIds ids(nextId);
    const auto recordsOf = [this](uint8_t type) -> const std::map<int32_t, std::string>& {
        static const std::map<int32_t, std::string> none;
        const auto found = m_records.find(type);
        // A type that the file lacks gives the shared empty map, so the loops and lookups below
        // need no special case.
        return found == m_records.end() ? none : found->second;
    };

    std::map<int32_t, int> locationIds;
    // Locations come first because the items need their new ids. All go directly under the target:
    // with nextId -1, old ids 4 and 7 become -1 and -2, and the first item gets -3.
    for (const auto& [oldId, record] : recordsOf(kLocationRecord)) {
        const int id = ids.Take();
        locationIds.emplace(oldId, id);
        lines.Add(LocationLine(id, FileText(ReadText(record, kQhiRecordName)), targetId));
    }

    const auto& categories = recordsOf(kCategoryRecord);
    for (const auto& entry : categories)
        lines.Add(CategoryLine(Trimmed(ReadText(entry.second, kQhiRecordName))));

    const auto& policies = recordsOf(kPolicyRecord);
    const auto& prices = recordsOf(kPriceRecord);
    int unknownCount = 0;
    int firstUnknown = 0;
    for (const auto& [oldId, bytes] : recordsOf(kItemRecord)) {
        const QhiItemRecord item(bytes);
        if (item.UnknownCount() > 0) {
            if (unknownCount == 0)
                firstUnknown = item.FirstUnknown();
            unknownCount += item.UnknownCount();
        }
        const int id = ids.Take();

        // An item without a location, or with one that the file does not hold, goes to the target
        // itself.
        int locationId = targetId;
        if (item.Has(1)) {
            const auto found = locationIds.find(item.Number4(1));
            if (found != locationIds.end())
                locationId = found->second;
        }
        lines.Add(ItemLine(id, locationId));
        // An amount that is not finite leaves the Value line out, whereas the note lines below are
        // still written, with NULL as their cost.
        if (item.Has(5) && std::isfinite(item.Number8(5)))
            lines.Add(ValueLine(id, AmountOrNull(item.Number8(5))));
        if (item.Has(9))
            lines.Add(PropertyLine(id, wxS("Name"), Trimmed(item.Text(9))));
        if (item.Has(0)) {
            const auto found = categories.find(item.Number4(0));
            if (found != categories.end())
                lines.Add(
                    PropertyLine(id, wxS("Category"), Trimmed(ReadText(found->second, kQhiRecordName))));
        }
        std::string comment;
        if (item.GetComment(comment))
            lines.Add(PropertyLine(id, wxS("Comment"), Trimmed(comment)));
        if (item.Has(12))
            lines.Add(PropertyLine(id, wxS("Serial"), Trimmed(item.Text(12))));
        // A note needs its amount, date and text together; if one is missing, no line is written.
        if (item.Has(6) && item.Has(7) && item.Has(8))
            lines.Add(kNoteInsertPrefix + DecimalText(id) + wxS(", '") + DoubledQuotes(Trimmed(item.Text(8)))
                      + wxS("', ") + AmountOrNull(item.Number8(6)) + wxS(", '")
                      + wxString::FromAscii(DateFromBytes(item.Bytes(), item.Offset(7)).c_str()) + wxS("')"));
        if (item.Has(2)) {
            const auto found = policies.find(item.Number4(2));
            std::string policy, insurer;
            // Insured and Policy are written as a pair or not at all.
            if (found != policies.end() && QhiPolicyRecord(found->second).GetPolicyTexts(policy, insurer)) {
                lines.Add(PropertyLine(id, wxS("Insured"), FileText(insurer)));
                lines.Add(PropertyLine(id, wxS("Policy"), FileText(policy)));
            }
        }
        const auto children = m_links.find(oldId);
        if (children != m_links.end()) {
            for (const int32_t child : children->second) {
                const auto found = prices.find(child);
                // A link may lead to something other than a price; such a child is passed over.
                if (found == prices.end())
                    continue;
                const QhiPriceRecord price(found->second);
                if (price.Has(1) && price.Has(2))
                    lines.Add(kNoteInsertPrefix + DecimalText(id) + wxS(", 'Price update', ")
                              + AmountOrNull(price.Number8(2)) + wxS(", '")
                              + wxString::FromAscii(DateFromBytes(price.Bytes(), price.Offset(1)).c_str())
                              + wxS("')"));
            }
        }
    }
    // Set only after the last Take, so an exception from running out of ids leaves the caller's
    // value as it was.
    nextId = ids.Next();

    // One message for the whole file, naming the first unknown type found; the items concerned
    // have been written all the same.
    if (unknownCount > 0)
        m_prompts.Message(wxString::Format(_("Unknown item type: %d"), firstUnknown)
                              + wxString::Format(_(" (%d occurrences)"), unknownCount),
                          wxASCII_STR(wxMessageBoxCaptionStr), wxOK, nullptr);
    return true;
}

bool ImportQhiFile(ImportPrompts& prompts, wxArrayString& lines, const wxString& databasePath, int& nextId,
                   const Location& target)
{
    // A new importer for each file, because loading adds to the record maps without emptying them.
    QhiImporter importer(prompts);
    // A failed load returns before Import, so lines and nextId stay unchanged.
    if (!importer.Load(databasePath))
        return false;
    return importer.Import(lines, nextId, target.GetId());
}
