// The page cache's own view of a cached page (private to the cache's source
// files): every TVlxStoragePage is made as one of these, so the cache keeps
// what only it reads here, out of the header every user of pages includes.
#pragma once

#include "VlxPageMan.h"

#include <cstdint>

struct TVlxCachedPage final : TVlxStoragePage {
    using TVlxStoragePage::TVlxStoragePage;

    // When the page was last marked changed, on its manager's clock of
    // changes (see TVlxPageManager::SetDirty): a flush of part of a file's
    // changes writes the pages changed least recently.
    uint64_t LastChange = 0;

    static TVlxCachedPage& Of(TVlxStoragePage& page) { return static_cast<TVlxCachedPage&>(page); }
    static const TVlxCachedPage& Of(const TVlxStoragePage& page)
    {
        return static_cast<const TVlxCachedPage&>(page);
    }
    // Pages are deleted as what they were made as.
    static void Delete(TVlxStoragePage* page) { delete static_cast<TVlxCachedPage*>(page); }
};
