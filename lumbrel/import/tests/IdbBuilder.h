// Writes paged old inventory files byte by byte, as the format allows: the
// 1024-byte header, pages with their next links and piece counts, records
// cut into a first piece and continuation pieces (with their 8-byte heads),
// and pages placed in any order in the file.  Damaged files are made from
// the low-level page writer or by patching built files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace idb {

inline std::string Le16(int16_t value)
{
    const auto v = static_cast<uint16_t>(value);
    return std::string {char(v & 0xFF), char(v >> 8)};
}

inline std::string Le32(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return std::string {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

inline std::string Le64Double(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(char((bits >> (8 * i)) & 0xFF));
    return bytes;
}

// The field list of a record of type 1, 6 or 19.
class Fields {
public:
    Fields& Number(int16_t field, int32_t value)
    {
        m_bytes += Le16(field) + Le32(value);
        return *this;
    }
    Fields& Date(int16_t field, int day, int month, int yearSince1900)
    {
        m_bytes += Le16(field) + std::string {char(day), char(month), char(yearSince1900), '\0'};
        return *this;
    }
    Fields& Amount(int16_t field, double value)
    {
        m_bytes += Le16(field) + Le64Double(value);
        return *this;
    }
    Fields& Text(int16_t field, const std::string& cp1252)
    {
        m_bytes += Le16(field) + cp1252 + std::string(1, '\0');
        return *this;
    }
    // Raw bytes, for damaged lists.
    Fields& Raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    std::string End() const { return m_bytes + Le16(-1); }
    std::string Open() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A whole record; byte 0 (the first piece's length) is set when laid out.
inline std::string Record(uint8_t type, int32_t id, const std::string& from13, int32_t parent = 0)
{
    return std::string(1, '\0') + char(type) + '\0' + Le32(id) + '\0' + Le32(parent) + '\0' + from13;
}

inline std::string Named(uint8_t type, int32_t id, const std::string& cp1252)
{
    return Record(type, id, std::string(2, '\0') + cp1252 + std::string(1, '\0'));
}

inline std::string Category(int32_t id, const std::string& name)
{
    return Named(4, id, name);
}
inline std::string Location(int32_t id, const std::string& name)
{
    return Named(5, id, name);
}
inline std::string Item(int32_t id, const Fields& fields)
{
    return Record(1, id, fields.End());
}
inline std::string Policy(int32_t id, const Fields& fields)
{
    return Record(6, id, fields.End());
}
inline std::string Price(int32_t id, const Fields& fields)
{
    return Record(19, id, fields.End());
}
inline std::string Link(int32_t parent, int32_t child)
{
    return Record(3, child, "", parent);
}

// One page: next link, piece count and the pieces' bytes, padded to 1024.
inline std::string Page(int32_t next, int16_t count, const std::string& pieces)
{
    std::string page = std::string(4, '\x55') + Le32(next) + std::string(6, '\x55') + Le16(count)
        + std::string(2, '\x55') + pieces;
    page.resize(1024, '\0');
    return page;
}

// A file of pages in file order, after the header.
inline std::string File(const std::vector<std::string>& pages)
{
    std::string file(1024, '\0');
    for (const std::string& page : pages)
        file += page;
    return file;
}

// Lays records out on pages in order, cutting them into pieces where the
// page is full, and writes the file with the chain's pages at the given
// file positions (position[0] must be 0: the chain starts at page 0).
class Builder {
public:
    explicit Builder(size_t pageSpace = 1024 - 18) : m_pageSpace(pageSpace) { NewPage(); }

    Builder& Add(std::string record)
    {
        const size_t size = record.size();
        size_t done = 0;
        bool started = false;
        for (;;) {
            const size_t space = m_pageSpace - m_pages.back().pieces.size();
            if (!started) {
                if (size <= 250 && size <= space) {
                    record[0] = char(size - 1);
                    Piece(record);
                    return *this;
                }
                if (space < 251) {
                    NewPage();
                    continue;
                }
                record[0] = char(250);
                Piece(record.substr(0, 251));
                done = 251;
                started = true;
                continue;
            }
            const size_t rest = size - done;
            if (rest <= 242 && 8 + rest <= space) {
                Piece(std::string(1, char(rest + 7)) + std::string(7, '\x77') + record.substr(done));
                return *this;
            }
            if (space < 251) {
                NewPage();
                continue;
            }
            const size_t take = std::min<size_t>(243, rest);
            Piece(std::string(1, char(250)) + std::string(7, '\x77') + record.substr(done, take));
            done += take; // a record ending with a full piece gets an empty last one
        }
    }

    size_t PageCount() const { return m_pages.size(); }

    std::string Build(std::vector<int32_t> positions = {}) const
    {
        if (positions.empty()) {
            for (size_t i = 0; i < m_pages.size(); ++i)
                positions.push_back(int32_t(i));
        }
        std::vector<std::string> file(m_pages.size());
        for (size_t k = 0; k < m_pages.size(); ++k) {
            const int32_t next = k + 1 < m_pages.size() ? positions[k + 1] : -1;
            file[size_t(positions[k])] = Page(next, int16_t(m_pages[k].count), m_pages[k].pieces);
        }
        return File(file);
    }

private:
    struct PageText {
        std::string pieces;
        int count = 0;
    };

    void NewPage() { m_pages.push_back({}); }
    void Piece(const std::string& bytes)
    {
        m_pages.back().pieces += bytes;
        ++m_pages.back().count;
    }

    size_t m_pageSpace;
    std::vector<PageText> m_pages;
};

} // namespace idb
