// The direct reader of a paged old inventory file: the whole file in memory,
// a chain of 1024-byte pages from page 0, records assembled from the pieces
// on those pages, filed by type and id, and written as import lines
// (locations, categories, items with their properties and notes).  Every
// page, piece, record and value is checked against the file and its area,
// and the chain is never walked twice through one page, so a damaged file
// gives fewer lines, never a crash or a hang.  Calls the record classes of
// QhiRecords.h and the text formers of ImportLineFormat.h.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ImportPrompts;
class Location;

// The page layout.
constexpr size_t kQhiPageSize = 1024;
constexpr size_t kQhiFirstPage = 1024; // the file's first 1024 bytes are not read
constexpr size_t kQhiPageNext = 4;
constexpr size_t kQhiPagePieceCount = 14;
constexpr size_t kQhiPagePieces = 18;
constexpr unsigned kQhiFullPiece = 250;
constexpr size_t kQhiContinuationHead = 8;

class QhiImporter {
public:
    explicit QhiImporter(ImportPrompts& prompts);

    // Reads the file and files its records; false after an "Extract error"
    // box when the file cannot be opened or read.
    bool Load(const wxString& path);

    // Files the records of file bytes already in memory.
    void LoadBytes(const std::string& file);

    // Appends the lines for the filed records, numbering new locations and
    // items down from nextId (left at the next free id) and placing them
    // below target.  Field numbers that an item record does not know are
    // reported once, with their count.
    bool Import(wxArrayString& lines, int& nextId, int targetId);

    // What was filed, for tests: records by type and id, and the children
    // of each parent id in file order.
    const std::map<uint8_t, std::map<int32_t, std::string>>& Records() const { return m_records; }
    const std::map<int32_t, std::vector<int32_t>>& Links() const { return m_links; }

private:
    // Files the records completed on the page at offset; answers whether a
    // record goes on at the next page of the chain.
    bool ParsePage(const std::string& file, size_t offset, bool continuing);
    void ParseRecord();

    ImportPrompts& m_prompts;
    std::string m_record;
    std::map<int32_t, std::vector<int32_t>> m_links;
    std::map<uint8_t, std::map<int32_t, std::string>> m_records;
};

// Reads the file at databasePath and appends its lines; false when it cannot
// be opened (the reader showed why).
bool ImportQhiFile(ImportPrompts& prompts, wxArrayString& lines, const wxString& databasePath, int& nextId,
                   const Location& target);
