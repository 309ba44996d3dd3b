// Packs files of a folder into a new compound container with the test
// builder (the engine never creates containers): the allocation file from
// page 0, the root directory on the next page, then each file's pages in
// order.
#pragma once

#include "CompoundBuilder.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string ReadWholeOsFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void PackIntoContainer(const std::string& folder, const std::vector<std::string>& names,
                              const std::string& containerPath)
{
    std::vector<std::string> contents;
    int32_t filePages = 0;
    for (const std::string& name : names) {
        contents.push_back(ReadWholeOsFile(folder + "/" + name));
        filePages += int32_t((contents.back().size() + builder::Page - 1) / builder::Page);
    }
    // The page table grows with the page count; it may need further pages.
    int32_t allocPages = 1;
    int32_t pageCount = 0;
    for (;;) {
        pageCount = allocPages + 1 + filePages;
        const int32_t needed = (1024 + 4 * pageCount + builder::Page - 1) / builder::Page;
        if (needed <= allocPages)
            break;
        allocPages = needed;
    }
    builder::Container c;
    c.PageCount = pageCount;
    c.AllocPages.clear();
    for (int32_t p = 0; p < allocPages; ++p)
        c.AllocPages.push_back(p);
    c.RootPages = {allocPages};
    int32_t next = allocPages + 1;
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<int32_t> pages;
        const size_t count = (contents[i].size() + builder::Page - 1) / builder::Page;
        for (size_t k = 0; k < count; ++k)
            pages.push_back(next++);
        c.Root.push_back(builder::File(names[i], contents[i], pages));
    }
    c.Save(containerPath);
}
