// Lays out compound files byte by byte for the tests, from the file format
// alone (the engine itself never creates one):
//   page n at n * 8192; page 0: magic 81 75 E4 39, version, -, page count,
//   root directory size, first free page, change counter; lock bytes
//   768..777; from 1024 one 32-bit link per page (-1 ends a chain).
//   Directory entries of 109 bytes: name[80], attributes, size (64-bit),
//   created, modified (doubles), first page.
// Every page that no file uses is filled with 0xCD, so that stale bytes
// show up in a test.
#pragma once

#include "ByteFixtures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace builder {

constexpr int32_t Page = 8192;
constexpr int32_t Removed = INT32_MIN;

struct Node {
    std::string Name;
    bool Directory = false;
    std::string Data;           // a file's contents
    std::vector<int32_t> Pages; // its chain, in order
    std::vector<Node> Children; // a directory's entries
    bool Deleted = false;       // an empty (deleted) entry slot
    double Modified = 45000.5;  // 2023-03-15 12:00
};

inline Node File(std::string name, std::string data, std::vector<int32_t> pages)
{
    Node n;
    n.Name = std::move(name);
    n.Data = std::move(data);
    n.Pages = std::move(pages);
    return n;
}

inline Node Dir(std::string name, std::vector<int32_t> pages, std::vector<Node> children)
{
    Node n;
    n.Name = std::move(name);
    n.Directory = true;
    n.Pages = std::move(pages);
    n.Children = std::move(children);
    return n;
}

inline Node DeletedEntry()
{
    Node n;
    n.Deleted = true;
    return n;
}

class Container {
public:
    uint32_t Magic = 0x39E47581u;
    int32_t Version = 1;
    int32_t PageCount = 2;
    int32_t ChangeCounter = 7;
    std::vector<int32_t> AllocPages {0}; // the allocation file's chain
    std::vector<int32_t> RootPages {1};
    std::vector<Node> Root;
    std::vector<int32_t> FreePages;      // the free list in order
    std::map<int32_t, int32_t> BadLinks; // page -> link, written last

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(size_t(PageCount) * Page, 0xCD);
        std::vector<bool> used(size_t(PageCount), false);
        std::vector<int32_t> links(size_t(PageCount), Removed);
        const std::string rootData = Directory(Root, out, used, links);
        Place(RootPages, rootData, out, used, links);
        for (size_t i = 0; i < FreePages.size(); ++i)
            links.at(size_t(FreePages[i])) = i + 1 < FreePages.size() ? FreePages[i + 1] : -1;
        for (auto [page, link] : BadLinks)
            links.at(size_t(page)) = link;

        std::string alloc(size_t(1024 + 4 * PageCount), '\0');
        auto* a = reinterpret_cast<uint8_t*>(alloc.data());
        Put32(a + 0, static_cast<int32_t>(Magic));
        Put32(a + 4, Version);
        Put32(a + 12, PageCount);
        Put32(a + 16, static_cast<int32_t>(rootData.size()));
        Put32(a + 20, FreePages.empty() ? -1 : FreePages.front());
        Put32(a + 24, ChangeCounter);
        // The allocation file's own links go into the table before it is placed.
        for (size_t i = 0; i < AllocPages.size(); ++i)
            links.at(size_t(AllocPages[i])) = i + 1 < AllocPages.size() ? AllocPages[i + 1] : -1;
        for (int32_t p = 0; p < PageCount; ++p)
            Put32(a + 1024 + 4 * p, links[size_t(p)]);
        PlaceRaw(AllocPages, alloc, out, used);
        std::memset(out.data() + 768, 0, 256);
        return out;
    }

    void Save(const std::string& path, int64_t cutTo = -1) const
    {
        auto bytes = Bytes();
        if (cutTo >= 0)
            bytes.resize(size_t(cutTo));
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f)
            throw std::runtime_error("cannot write " + path);
    }

private:
    static void PlaceRaw(const std::vector<int32_t>& chain, const std::string& data,
                         std::vector<uint8_t>& out, std::vector<bool>& used)
    {
        if (chain.size() * Page < data.size())
            throw std::logic_error("chain too short for its data");
        for (size_t i = 0; i < chain.size(); ++i) {
            uint8_t* page = out.data() + size_t(chain[i]) * Page;
            if (used.at(size_t(chain[i])))
                throw std::logic_error("page used twice");
            used[size_t(chain[i])] = true;
            std::memset(page, 0, Page);
            const size_t from = i * Page;
            if (from < data.size())
                std::memcpy(page, data.data() + from, std::min<size_t>(Page, data.size() - from));
        }
    }

    static void Place(const std::vector<int32_t>& chain, const std::string& data, std::vector<uint8_t>& out,
                      std::vector<bool>& used, std::vector<int32_t>& links)
    {
        PlaceRaw(chain, data, out, used);
        for (size_t i = 0; i < chain.size(); ++i)
            links.at(size_t(chain[i])) = i + 1 < chain.size() ? chain[i + 1] : -1;
    }

    std::string Directory(const std::vector<Node>& entries, std::vector<uint8_t>& out,
                          std::vector<bool>& used, std::vector<int32_t>& links) const
    {
        std::string data;
        for (const Node& n : entries) {
            uint8_t e[109] = {};
            if (n.Deleted) {
                Put32(e + 105, Removed);
            } else {
                const std::string content = n.Directory ? Directory(n.Children, out, used, links) : n.Data;
                Place(n.Pages, content, out, used, links);
                std::memcpy(e, n.Name.data(), std::min<size_t>(79, n.Name.size()));
                e[80] = n.Directory ? 1 : 0;
                const int64_t size = int64_t(content.size());
                std::memcpy(e + 81, &size, 8);
                std::memcpy(e + 89, &n.Modified, 8);
                std::memcpy(e + 97, &n.Modified, 8);
                Put32(e + 105, n.Pages.empty() ? -1 : n.Pages.front());
            }
            data.append(reinterpret_cast<const char*>(e), 109);
        }
        return data;
    }
};

// Reads the raw file for checks from outside the engine.
inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline int32_t HeaderField(const std::vector<uint8_t>& bytes, int32_t offset)
{
    return Le32(bytes.data() + offset);
}

// The link of a page as stored (the page table may continue in further pages
// of the allocation file; `allocChain` lists them).
inline int32_t Link(const std::vector<uint8_t>& bytes, int32_t page,
                    const std::vector<int32_t>& allocChain = {0})
{
    const int64_t offset = 1024 + 4LL * page;
    const size_t index = size_t(offset / Page);
    return Le32(bytes.data() + int64_t(allocChain.at(index)) * Page + offset % Page);
}

} // namespace builder
