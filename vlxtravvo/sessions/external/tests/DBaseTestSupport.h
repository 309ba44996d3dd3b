// dBase files built byte by byte for the reader tests (data files of every
// version the reader takes, dBase III and IV memo files, FoxPro memo files),
// and a table opened for reading with its rows collected.
#pragma once

#include "ExternalTestSupport.h"
#include "VlxDBaseTable.h"
#include "kxByteOrder.h"
#include "kxOSFileSystem.h"

#include <string>
#include <vector>

namespace exttest {

struct DbfField {
    std::string name;
    char type;
    int length;
    int decimals = 0;
};

inline std::string Le32Bytes(uint32_t v)
{
    std::string b(4, '\0');
    kxLE::PutU32(b.data(), v);
    return b;
}

inline std::string Be32Bytes(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A record: the deletion flag and each value in its field, numbers
// right-aligned, everything else left-aligned (cut to the field's length).
inline std::string Row(char flag, const std::vector<DbfField>& fields, const std::vector<std::string>& values)
{
    std::string r(1, flag);
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t length = static_cast<size_t>(fields[i].length);
        std::string v = i < values.size() ? values[i].substr(0, length) : std::string();
        const std::string pad(length - v.size(), ' ');
        r += (fields[i].type == 'N' || fields[i].type == 'F') ? pad + v : v + pad;
    }
    return r;
}

// A data file: header, descriptors, 0x0D, the records (each with its
// deletion flag) and 0x1A.
inline std::string BuildDbf(uint8_t version, const std::vector<DbfField>& fields,
                            const std::vector<std::string>& records)
{
    int recordSize = 1;
    for (const DbfField& f : fields)
        recordSize += f.length;
    const int headerSize = 32 * (static_cast<int>(fields.size()) + 1) + 1;
    std::string b(32, '\0');
    b[0] = static_cast<char>(version);
    b[1] = 124, b[2] = 1, b[3] = 2;
    kxLE::PutU32(&b[4], static_cast<uint32_t>(records.size()));
    kxLE::PutU16(&b[8], static_cast<uint16_t>(headerSize));
    kxLE::PutU16(&b[10], static_cast<uint16_t>(recordSize));
    int offset = 1;
    for (const DbfField& f : fields) {
        std::string d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        kxLE::PutU32(&d[12], static_cast<uint32_t>(offset));
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        b += d;
        offset += f.length;
    }
    b += '\x0D';
    for (const std::string& r : records)
        b += r;
    b += '\x1A';
    return b;
}

// A dBase III memo file: block 0, then each memo from a block boundary,
// ended by 0x1A and padded to its last block's end.
inline std::string BuildDbt3(const std::vector<std::string>& memos, std::vector<int>& blocks)
{
    std::string b(512, '\0');
    blocks.clear();
    for (const std::string& m : memos) {
        blocks.push_back(static_cast<int>(b.size() / 512));
        std::string body = m + '\x1A';
        body.resize((body.size() + 511) / 512 * 512, '\x1A');
        b += body;
    }
    kxLE::PutU32(&b[0], static_cast<uint32_t>(b.size() / 512));
    return b;
}

// A dBase IV memo file: each memo starts with FF FF 08 00 and its length
// (little-endian, counting those 8 bytes); storedLength overrides it.
inline std::string BuildDbt4(const std::vector<std::string>& memos, std::vector<int>& blocks,
                             int64_t storedLength = -1)
{
    std::string b(512, '\0');
    blocks.clear();
    for (const std::string& m : memos) {
        blocks.push_back(static_cast<int>(b.size() / 512));
        std::string body = std::string("\xFF\xFF\x08\x00", 4)
            + Le32Bytes(static_cast<uint32_t>(storedLength >= 0 ? storedLength : int64_t(m.size()) + 8)) + m;
        body.resize((body.size() + 511) / 512 * 512, '\0');
        b += body;
    }
    kxLE::PutU32(&b[0], static_cast<uint32_t>(b.size() / 512));
    return b;
}

// A FoxPro memo file: a 512-byte header with the next free block and the
// block size (big-endian), then each memo with its type and length
// (big-endian) from a block boundary.  headerBlockSize 0 leaves the size out.
inline std::string BuildFpt(const std::vector<std::string>& memos, int blockSize, int headerBlockSize,
                            std::vector<int>& blocks, int64_t storedLength = -1)
{
    std::string b(512, '\0');
    b[6] = static_cast<char>(headerBlockSize >> 8);
    b[7] = static_cast<char>(headerBlockSize & 0xFF);
    blocks.clear();
    for (const std::string& m : memos) {
        if (b.size() % static_cast<size_t>(blockSize) != 0)
            b.resize((b.size() / blockSize + 1) * blockSize, '\0');
        blocks.push_back(static_cast<int>(b.size() / blockSize));
        b += Be32Bytes(1)
            + Be32Bytes(static_cast<uint32_t>(storedLength >= 0 ? storedLength : int64_t(m.size()))) + m;
    }
    b.resize((b.size() + blockSize - 1) / blockSize * blockSize, '\0');
    const std::string next = Be32Bytes(static_cast<uint32_t>(b.size() / blockSize));
    b.replace(0, 4, next);
    return b;
}

// A memo field: the block number right-aligned in 10 characters.
inline std::string MemoRef(int block)
{
    std::string n = std::to_string(block);
    return std::string(10 - n.size(), ' ') + n;
}

// A field descriptor of 32 bytes, by hand.
inline std::string Descriptor(const std::string& name, char type, int offset, int length, int decimals = 0)
{
    std::string d(32, '\0');
    d.replace(0, name.size(), name);
    d[11] = type;
    d.replace(12, 4, Le32Bytes(static_cast<uint32_t>(offset)));
    d[16] = static_cast<char>(length);
    d[17] = static_cast<char>(decimals);
    return d;
}

// The data file of the fixture with the sample record, by hand.
inline std::string ExpectedFixtureDbf()
{
    // Byte 29 marks the code page: Windows-1252.
    std::string b = std::string("\x83\x5A\x06\x1A", 4) + Le32Bytes(1) + std::string("\xC1\x00\x24\x00", 4)
        + std::string(17, '\0') + std::string("\x03\0\0", 3);
    b += Descriptor("NAME", 'C', 1, 10) + Descriptor("QTY", 'N', 11, 6) + Descriptor("OK", 'L', 17, 1)
        + Descriptor("BORN", 'D', 18, 8) + Descriptor("NOTE", 'M', 26, 10);
    b += '\x0D';
    b += " Apple          5T20240131         1";
    b += '\x1A';
    return b;
}

inline std::string ExpectedFixtureDbt()
{
    std::string b = Le32Bytes(2) + std::string(508, '\0');
    b += "hi" + std::string(510, '\x1A');
    return b;
}

// The operating-system file system a session hands to dBase tables.
inline TkxOSFileSystem& OsFileSystem()
{
    static TkxOSFileSystem fileSystem;
    return fileSystem;
}

using TextRows = std::vector<std::vector<std::u16string>>;

// Every row a dBase table delivers, as wide texts.
inline TextRows ReadDbfRows(const std::string& file, TVlxCharSet charSet = tcsAnsi,
                            std::vector<std::string>* names = nullptr)
{
    TDBaseTable table(&OsFileSystem());
    table.CharSet = charSet;
    table.SetFileName(file);
    table.Writing = 0;
    table.Open();
    if (names) {
        names->clear();
        for (int32_t c = 0; c < table.GetColumnCount(); ++c)
            names->push_back(table.GetColumnName(c));
    }
    TextRows rows;
    for (table.First(); !table.Eof(); table.Next()) {
        std::vector<std::u16string> row;
        for (int32_t c = 0; c < table.GetColumnCount(); ++c)
            row.push_back(table.GetFieldText(c));
        rows.push_back(row);
    }
    table.Close();
    return rows;
}

} // namespace exttest
