#include "PageManagerSupport.h"
#include "VlxPageMan.h"
#include "kxLog.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr int32_t Block = 8192;

std::string Bytes(int32_t count, char fill)
{
    return std::string(size_t(count), fill);
}

class PageManager : public testing::TestWithParam<FileSystemKind> {
protected:
    PageTempDir dir;
    std::unique_ptr<TkxFileSystem> fs = MakeFileSystem(GetParam(), dir.Path());
    TVlxPageManager manager;

    PageManager() { manager.IncreaseCacheLimit(40960); }

    std::unique_ptr<TVlxClientStorage> Client(const std::string& name, int32_t pageSize = 0,
                                              int32_t number = 1)
    {
        auto client = std::make_unique<TVlxClientStorage>(manager, fs.get(), number);
        client->FileName = name;
        if (pageSize)
            client->SetPageSize(pageSize);
        return client;
    }

    // A file of `blocks` blocks, block i filled with the letter 'a' + i.
    void MakeFile(const std::string& name, int32_t blocks)
    {
        std::string bytes;
        for (int32_t i = 0; i < blocks; ++i)
            bytes += Bytes(Block, char('a' + i));
        WriteWholeFile(*fs, name, bytes);
    }

    static std::string ReadAt(TVlxStoragePageSite& site, int32_t offset, int32_t count)
    {
        std::string out(size_t(count), '\0');
        site.ReadBytes(offset, out.data(), count);
        return out;
    }
};

TEST_P(PageManager, CreatedFileIsWrittenByFlushOnly)
{
    auto client = Client("t.dat");
    client->CreateFile();
    EXPECT_TRUE(client->IsOpen());
    EXPECT_EQ(client->GetPageSize(), Block); // the block size when none was set
    EXPECT_EQ(client->GetPageCount(), 0);
    auto site = client->NewSite();
    site->GoToNewPage(0);
    site->WriteInteger(0, 0x01020304);
    site->WriteWord(4, 0xBEEF);
    site->GoToNewPage(1);
    site->WriteBytes("xyz!", 1, 3, 100);
    EXPECT_EQ(client->GetPageCount(), 2);
    client->Flush();
    site->Release();
    client->Close();

    const std::string file = ReadWholeFile(*fs, "t.dat");
    ASSERT_EQ(file.size(), size_t(2 * Block));
    EXPECT_EQ(file.substr(0, 6), std::string("\x04\x03\x02\x01\xEF\xBE", 6));
    EXPECT_EQ(file.substr(6, Block - 6), Bytes(Block - 6, '\0')); // new pages start zeroed
    EXPECT_EQ(file.substr(Block + 100, 3), "yz!");

    auto reader = Client("t.dat");
    TVlxStoragePageSite* own = reader->Open(true, false);
    own->GoToPage(0);
    EXPECT_EQ(own->ReadInteger(0), 0x01020304);
    EXPECT_EQ(own->ReadWord(4), 0xBEEF);
}

TEST_P(PageManager, TwoClientsOfOneNameShareOneStorageAndItsPages)
{
    MakeFile("shared.dat", 2);
    auto first = Client("shared.dat", 4096, 1);
    auto second = Client("SHARED.DAT", 0, 2);
    TVlxStoragePageSite* a = first->Open(false, false);
    TVlxStoragePageSite* b = second->Open(false, false);
    EXPECT_EQ(first->StorageNo(), second->StorageNo());
    EXPECT_EQ(manager.OpenStorageCount(), 1);
    EXPECT_EQ(second->GetPageSize(), 4096); // adopted from the first client
    EXPECT_EQ(second->GetPageCount(), 4);

    a->GoToPage(3);
    a->WriteBytes("news", 0, 4, 10);
    b->GoToPage(3);
    EXPECT_EQ(ReadAt(*b, 8, 8), std::string("bbnewsbb")); // before any flush
    EXPECT_EQ(a->Page(), b->Page());
    EXPECT_EQ(a->Page()->GetState(), 1); // dirty, changed by client 1
    b->WriteBytes("2", 0, 1, 0);
    EXPECT_EQ(a->Page()->GetState(), 2);

    first.reset(); // closing one client keeps the other's pages
    EXPECT_EQ(manager.OpenStorageCount(), 1);
    EXPECT_EQ(ReadAt(*b, 0, 1), "2");
    EXPECT_EQ(ReadAt(*b, 10, 4), "news");
    second->Flush();
    second.reset();
    EXPECT_EQ(manager.OpenStorageCount(), 0);
    const std::string file = ReadWholeFile(*fs, "shared.dat");
    EXPECT_EQ(file.substr(Block + 4096, 1), "2");
    EXPECT_EQ(file.substr(Block + 4096 + 10, 4), "news");
}

TEST_P(PageManager, SmallClientPagesShareOneCachedPage)
{
    MakeFile("small.mmo", 3);
    auto client = Client("small.mmo", 4096);
    client->Open(false, false);
    EXPECT_EQ(client->GetPageCount(), 6);
    auto even = client->NewSite();
    auto odd = client->NewSite();
    for (int32_t k = 0; k < 3; ++k) {
        even->GoToPage(2 * k);
        odd->GoToPage(2 * k + 1);
        EXPECT_EQ(even->Page(), odd->Page()) << k;
        EXPECT_EQ(even->Offset(), 0);
        EXPECT_EQ(odd->Offset(), 4096);
        EXPECT_EQ(odd->Data(), even->Data() + 4096);
        EXPECT_EQ(even->Page()->Position, int64_t(k) * Block);
        EXPECT_EQ(ReadAt(*odd, 4095, 1), std::string(1, char('a' + k)));
    }
    // A client page ends at its own size even though the buffer goes on.
    EXPECT_THROW(even->ReadInteger(4094), EVlxPageManager);
    EXPECT_THROW(even->WriteBytes("x", 0, 1, -1), EVlxPageManager);
    EXPECT_THROW(even->ReadBytes(4000, nullptr, 200), EVlxPageManager);
}

TEST_P(PageManager, PageLimitsAndNewPages)
{
    MakeFile("lim.dat", 2);
    auto client = Client("lim.dat");
    TVlxStoragePageSite* site = client->Open(false, false);
    try {
        site->GoToPage(2);
        FAIL() << "no error";
    } catch (const EVlxPageManager& e) {
        EXPECT_STREQ(e.what(), "Loading page: Invalid page no");
    }
    EXPECT_THROW(site->GoToPage(-1), EVlxPageManager);
    EXPECT_EQ(site->PageNo(), -1);
    EXPECT_THROW(site->ReadWord(0), EVlxPageManager); // no page held

    site->GoToNewPage(2);
    EXPECT_EQ(client->GetPageCount(), 3);
    EXPECT_EQ(site->ReadInteger(0), 0);
    // A page far beyond the end: the gap reads as zeros.
    site->GoToNewPage(5);
    site->WriteInteger(0, 55);
    EXPECT_EQ(client->GetPageCount(), 6);
    client->Flush();
    site->GoToPage(4);
    EXPECT_EQ(site->ReadInteger(0), 0);
    client->Close();
    const std::string file = ReadWholeFile(*fs, "lim.dat");
    ASSERT_EQ(file.size(), size_t(6 * Block));
    EXPECT_EQ(file[5 * Block], 55);
}

TEST_P(PageManager, ShortLastBlockReadsAsZerosNotAsAnOldBuffer)
{
    MakeFile("old.dat", 1);
    WriteWholeFile(*fs, "short.dat", "0123456789");
    // A buffer full of 'a's goes back to the pool ...
    {
        auto client = Client("old.dat");
        client->Open(true, false)->GoToPage(0);
    }
    EXPECT_EQ(manager.FreePageCount(Block), 1);
    // ... and is taken again for the short file.
    auto client = Client("short.dat");
    TVlxStoragePageSite* site = client->Open(true, false);
    EXPECT_EQ(client->GetPageCount(), 1);
    site->GoToPage(0);
    EXPECT_EQ(ReadAt(*site, 0, 10), "0123456789");
    EXPECT_EQ(ReadAt(*site, 10, Block - 10), Bytes(Block - 10, '\0'));
}

TEST_P(PageManager, TruncatingLeavesPinnedPagesStaleAndUnwritten)
{
    MakeFile("tr.dat", 4);
    auto client = Client("tr.dat");
    client->Open(false, false);
    auto kept = client->NewSite();
    auto beyond = client->NewSite();
    kept->GoToPage(1);
    kept->WriteBytes("K", 0, 1, 0);
    beyond->GoToPage(3);
    beyond->WriteBytes("LOST", 0, 4, 0);
    TVlxStoragePage* page = beyond->Page();

    client->SetPageCount(2);
    EXPECT_EQ(client->GetPageCount(), 2);
    EXPECT_TRUE(page->IsStale());
    EXPECT_FALSE(kept->Page()->IsStale());
    client->Flush();
    EXPECT_THROW(beyond->ReadBytes(0, nullptr, 1), EVlxPageManager); // past the end now

    const std::string file = ReadWholeFile(*fs, "tr.dat");
    ASSERT_EQ(file.size(), size_t(2 * Block));
    EXPECT_EQ(file[Block], 'K');
    // Created again, the page is empty: the stale changes never reach the
    // file, and a flush makes the file as long as the page count.
    beyond->GoToNewPage(3);
    EXPECT_EQ(ReadAt(*beyond, 0, 4), std::string(4, '\0'));
    client->Flush();
    EXPECT_EQ(ReadWholeFile(*fs, "tr.dat"),
              Bytes(Block, 'a') + "K" + Bytes(Block - 1, 'b') + Bytes(2 * Block, '\0'));
}

TEST_P(PageManager, RefreshAndDiscardDropCachedPages)
{
    MakeFile("r.dat", 2);
    auto client = Client("r.dat");
    TVlxStoragePageSite* site = client->Open(false, false);
    site->GoToPage(0);
    site->WriteBytes("zz", 0, 2, 0);
    client->DiscardChanges();
    EXPECT_EQ(ReadAt(*site, 0, 2), "aa"); // the pinned page was re-read

    // A change made through another handle is seen after a refresh.
    auto other = client->NewSite();
    other->GoToPage(1);
    const int32_t h = fs->OpenFile("r.dat", fmOpenReadWrite | fmShareDenyNone);
    ASSERT_GE(h, 1);
    ASSERT_EQ(fs->WriteAt(h, "QQ", Block, 2), 2);
    ASSERT_EQ(fs->WriteAt(h, "E", 2 * Block, 1), 1);
    fs->CloseFile(h);
    EXPECT_EQ(ReadAt(*other, 0, 2), "bb"); // still the cached copy
    EXPECT_EQ(client->GetPageCount(), 2);
    client->Refresh();
    EXPECT_EQ(client->GetPageCount(), 3);
    EXPECT_EQ(ReadAt(*other, 0, 2), "QQ");
    other->GoToPage(2);
    EXPECT_EQ(ReadAt(*other, 0, 1), "E");
}

TEST_P(PageManager, FlushWritesEveryClientsChangesAndNothingElse)
{
    MakeFile("f.dat", 3);
    auto one = Client("f.dat", 0, 1);
    auto two = Client("f.dat", 0, 2);
    one->Open(false, false);
    two->Open(false, false);
    auto s1 = one->NewSite();
    auto s2 = two->NewSite();
    s1->GoToPage(0);
    s1->WriteBytes("11", 0, 2, 0);
    s2->GoToPage(2);
    s2->WriteBytes("22", 0, 2, 0);
    s2->GoToPage(1); // read only
    one->Flush();
    EXPECT_FALSE(s1->Page()->IsDirty());
    const std::string file = ReadWholeFile(*fs, "f.dat");
    EXPECT_EQ(file.substr(0, 3), "11a");
    EXPECT_EQ(file.substr(2 * Block, 3), "22c");
    EXPECT_EQ(file.substr(Block, Block), Bytes(Block, 'b'));
}

TEST_P(PageManager, WritingTheOldestChangesWritesThePagesChangedLeastRecently)
{
    // Pages changed in the order 0, 1, 2, 3, then 0 again: the two changed
    // least recently are 1 and 2, whatever page 0's first change was.
    MakeFile("w.dat", 4);
    auto client = Client("w.dat");
    client->Open(false, false);
    auto site = client->NewSite();
    for (const int32_t n : {0, 1, 2, 3, 0}) {
        site->GoToPage(n);
        site->WriteBytes("x", 0, 1, 0);
    }
    EXPECT_EQ(client->UnwrittenBytes(), 4 * Block);
    client->WriteOldest(2 * Block);
    EXPECT_EQ(client->UnwrittenBytes(), 2 * Block);
    std::string file = ReadWholeFile(*fs, "w.dat");
    EXPECT_EQ(file.substr(0, 2), "aa");
    EXPECT_EQ(file.substr(Block, 2), "xb");
    EXPECT_EQ(file.substr(2 * Block, 2), "xc");
    EXPECT_EQ(file.substr(3 * Block, 2), "dd");

    // A page written stays clean until changed again; the rest reach the file
    // with the next flush.
    site->GoToPage(1);
    EXPECT_FALSE(site->Page()->IsDirty());
    site->GoToPage(3);
    EXPECT_TRUE(site->Page()->IsDirty());
    client->Flush();
    EXPECT_EQ(client->UnwrittenBytes(), 0);
    file = ReadWholeFile(*fs, "w.dat");
    EXPECT_EQ(file.substr(0, 2), "xa");
    EXPECT_EQ(file.substr(3 * Block, 2), "xd");
}

TEST_P(PageManager, CopyingPagesAndBytes)
{
    auto client = Client("c.dat", 4096);
    client->CreateFile();
    auto a = client->NewSite();
    a->GoToNewPage(0);
    for (int32_t i = 0; i < 4096; i += 4)
        a->WriteInteger(i, i);
    a->CopyPageTo(3);
    EXPECT_EQ(a->PageNo(), 3);
    EXPECT_EQ(a->ReadInteger(4092), 4092);
    EXPECT_EQ(client->GetPageCount(), 4);
    a->CopyPageTo(1); // the other half of the same cached page
    EXPECT_EQ(a->ReadInteger(400), 400);
    client->OwnSite()->CopyPageTo(2); // the own site copies through a site of its own
    a->MoveBytes(0, 2, 8);
    EXPECT_EQ(a->ReadWord(2), 0);
    EXPECT_EQ(a->ReadInteger(6), 4);
    auto b = client->NewSite();
    b->GoToPage(0);
    b->CopyFrom(*a, 6, 4, 0);
    EXPECT_EQ(b->ReadInteger(0), 4);
    EXPECT_THROW(b->CopyFrom(*a, 4090, 8, 0), EVlxPageManager);
    client->Flush();
    client->Close();
    EXPECT_TRUE(a->Page() == nullptr && b->Page() == nullptr); // closing detaches the sites
    const std::string file = ReadWholeFile(*fs, "c.dat");
    ASSERT_EQ(file.size(), size_t(2 * Block));
    EXPECT_EQ(file.substr(3 * 4096 + 4092, 4), std::string("\xFC\x0F\0\0", 4));
    EXPECT_EQ(file.substr(2 * 4096 + 400, 4), std::string("\x90\x01\0\0", 4));
}

TEST_P(PageManager, ChangesReachTheFileWhenThePageSizeChanges)
{
    MakeFile("ps.dat", 4);
    auto client = Client("ps.dat", Block);
    TVlxStoragePageSite* site = client->Open(false, false);
    site->GoToPage(1);
    site->WriteBytes("kept", 0, 4, 8);
    client->SetPageSize(2 * Block); // two blocks a page from now on
    EXPECT_EQ(ReadWholeFile(*fs, "ps.dat").substr(Block + 8, 4), "kept");
    EXPECT_EQ(client->GetPageCount(), 2);
    site->GoToPage(0);
    EXPECT_EQ(site->Page()->Size, 2 * Block);
    EXPECT_EQ(ReadAt(*site, Block + 8, 4), "kept");
    EXPECT_EQ(ReadAt(*site, 2 * Block - 1, 1), "b");
    // Another tile size drops the cached pages (a pinned one goes stale) ...
    TVlxStoragePage* page = site->Page();
    client->SetPageSize(2 * Block + 100);
    EXPECT_TRUE(page->IsStale());
    EXPECT_EQ(ReadAt(*site, Block + 8, 4), "kept");
    // ... one that keeps the tiles (a divisor of the block) drops nothing.
    client->SetPageSize(Block);
    site->GoToPage(0);
    page = site->Page();
    client->SetPageSize(Block / 4);
    EXPECT_FALSE(page->IsStale());
    site->GoToPage(3);
    EXPECT_EQ(site->Page(), page);
}

TEST_P(PageManager, ClientPagesOfEverySizeLieWholeInOneCachedPage)
{
    for (const int32_t size : {256, 1000, 3000, 5000, 12000, 12288, 65768, 100000}) {
        SCOPED_TRACE(size);
        const std::string name = "any" + std::to_string(size) + ".dat";
        auto client = Client(name, size);
        client->CreateFile();
        auto site = client->NewSite();
        std::string expected;
        for (int32_t n = 0; n < 5; ++n) {
            site->GoToNewPage(n);
            // The whole client page inside the buffer, from Data() on.
            ASSERT_LE(site->Offset() + size, site->Page()->Size);
            ASSERT_EQ(site->Data(), site->Page()->Buffer + site->Offset());
            const std::string bytes = Bytes(size, char('A' + n));
            site->WriteBytes(bytes.data(), 0, size, 0);
            expected += bytes;
            EXPECT_THROW(site->WriteBytes("x", 0, 1, size), EVlxPageManager);
            EXPECT_THROW(site->ReadInteger(size - 3), EVlxPageManager);
        }
        client->Flush();
        client->Close();
        std::string file = ReadWholeFile(*fs, name);
        // Page n at n * size; the file is padded to whole blocks.
        ASSERT_EQ(file.size(), size_t((5 * int64_t(size) + Block - 1) / Block * Block));
        EXPECT_EQ(file.substr(0, expected.size()), expected);

        // The same pages from a file that ends inside the last page: the
        // missing bytes read as zeros, and a change there is written whole.
        file = expected.substr(0, expected.size() - 10);
        WriteWholeFile(*fs, name, file);
        auto reader = Client(name, size);
        TVlxStoragePageSite* own = reader->Open(false, false);
        own->GoToPage(4);
        EXPECT_EQ(ReadAt(*own, size - 11, 11), std::string(1, 'E') + Bytes(10, '\0'));
        own->WriteBytes("Z", 0, 1, size - 1);
        reader->Flush();
        reader->Close();
        file = ReadWholeFile(*fs, name);
        ASSERT_GE(file.size(), size_t(5 * int64_t(size)));
        EXPECT_EQ(file.substr(size_t(5 * int64_t(size) - 11), 11), "E" + Bytes(9, '\0') + "Z");
    }
}

TEST_P(PageManager, ClientPagesAcrossTheCachedPagesOfAnotherPageSizeAreRefused)
{
    auto one = Client("mixed.dat", 3000);
    one->CreateFile();
    auto site = one->NewSite();
    site->GoToNewPage(2);
    site->WriteBytes("abc", 0, 3, 0);
    one->Flush();
    // A second client sets 4096: the storage's cached pages become blocks,
    // and the first client's page 2 (bytes 6000 to 9000) spans two of them.
    auto two = Client("mixed.dat");
    two->Open(false, false);
    two->SetPageSize(4096);
    site->GoToPage(2);
    EXPECT_THROW(site->Data(), EVlxPageManager);
    EXPECT_THROW(site->WriteBytes("x", 0, 1, 2999), EVlxPageManager);
    EXPECT_EQ(ReadAt(*site, 0, 3), "abc"); // inside one cached page
}

TEST_P(PageManager, ReopenKeepsTheOpenMode)
{
    MakeFile("ro.dat", 1);
    MakeFile("ex.dat", 1);
    auto reader = Client("ro.dat");
    TVlxStoragePageSite* site = reader->Open(true, false);
    reader->Reopen();
    EXPECT_TRUE(reader->IsReadOnly());
    // A read-only handle leaves room for one that refuses other writers.
    const int32_t denyWrite = fs->OpenFile("ro.dat", fmOpenRead | fmShareDenyWrite);
    EXPECT_GE(denyWrite, 1);
    fs->CloseFile(denyWrite);
    site->GoToPage(0);
    EXPECT_EQ(ReadAt(*site, 0, 1), "a");

    auto owner = Client("ex.dat");
    owner->Open(false, true);
    owner->Reopen();
    EXPECT_LT(fs->OpenFile("ex.dat", fmOpenRead | fmShareDenyNone), 0);
    EXPECT_EQ(fs->GetLastError(), 32);
}

TEST_P(PageManager, FailuresRaiseTheirMessages)
{
    auto missing = Client("x.dat");
    try {
        missing->Open(false, false);
        FAIL() << "no error";
    } catch (const EVlxPMStorageNotFound& e) {
        EXPECT_STREQ(e.what(), "Storage \"x.dat\" not found");
    }
    EXPECT_FALSE(missing->IsOpen());

    auto nowhere = Client("no\\such\\dir\\x.dat");
    try {
        nowhere->CreateFile();
        FAIL() << "no error";
    } catch (const EVlxPageManager& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create storage no\\such\\dir\\x.dat: Error ", 0), 0u)
            << e.what();
    }

    // A change to a file opened for reading cannot be saved; the change stays.
    MakeFile("r.dat", 1);
    auto reader = Client("r.dat");
    TVlxStoragePageSite* site = reader->Open(true, false);
    site->GoToPage(0);
    site->WriteBytes("w", 0, 1, 0);
    try {
        reader->Flush();
        FAIL() << "no error";
    } catch (const EVlxPageManager& e) {
        EXPECT_STREQ(e.what(), "Saving tile: Cannot write tile to storage");
    }
    EXPECT_TRUE(site->Page()->IsDirty());
}

TEST_P(PageManager, CacheLimitZeroKeepsOnlyPinnedAndDirtyPages)
{
    MakeFile("big.dat", 8);
    manager.DecreaseCacheLimit(1 << 20);
    EXPECT_EQ(manager.CacheLimit(), 0);
    PageTempDir logDir;
    TkxLog log;
    log.FileName = logDir / "pm.log";
    log.Level = 4;
    manager.SetLog(&log);

    auto client = Client("big.dat");
    client->Open(false, false);
    auto pinned = client->NewSite();
    auto dirty = client->NewSite();
    auto roaming = client->NewSite();
    pinned->GoToPage(0);
    dirty->GoToPage(1);
    dirty->WriteBytes("d", 0, 1, 0);
    dirty->Release();
    for (int32_t n = 2; n < 8; ++n)
        roaming->GoToPage(n);
    // Each load gave the clean page before it back: three pages remain.
    EXPECT_EQ(manager.CacheSize(), 3 * Block);
    EXPECT_EQ(manager.FreePageCount(Block), 0);
    EXPECT_EQ(ReadAt(*pinned, 0, 1), "a");
    dirty->GoToPage(1);
    EXPECT_EQ(ReadAt(*dirty, 0, 1), "d");
    manager.SetLog(nullptr);
    log.Close();
    std::ifstream in(log.NumberedName(1), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Cache size is over limit (0) but cannot be reduced\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Storage \"big.dat\" opened.\r\n"), std::string::npos) << text;
}

TEST_P(PageManager, ChangedPagesOverTheLimitAreSweptPastOnlyNowAndThen)
{
    // A limit of 16 blocks and 20 changed pages: the cache cannot go back
    // under it, so a sweep for clean pages waits until the cache has grown
    // by a quarter of the limit (4 blocks) since the last one.
    manager.DecreaseCacheLimit(40960 - 16 * 8);
    MakeFile("over.dat", 30);
    auto client = Client("over.dat");
    client->Open(false, false);
    auto site = client->NewSite();
    for (int32_t n = 0; n < 20; ++n) {
        site->GoToPage(n);
        site->WriteBytes("x", 0, 1, 0);
    }
    EXPECT_EQ(client->UnwrittenBytes(), 20 * Block);
    site->GoToPage(20); // sweeps: nothing to give back
    const int64_t swept = manager.CacheSize();
    for (int32_t n = 21; n < 24; ++n)
        site->GoToPage(n);
    EXPECT_EQ(manager.CacheSize(), swept + 3 * Block) << "no sweep for each page";
    site->GoToPage(24);
    EXPECT_LE(manager.CacheSize(), swept + Block) << "the clean pages given back";

    // Once written, the changed pages are clean and go at the next load.
    client->Flush();
    EXPECT_EQ(client->UnwrittenBytes(), 0);
    site->GoToPage(25);
    EXPECT_LE(manager.CacheSize(), 16 * Block);
    site->GoToPage(3);
    EXPECT_EQ(ReadAt(*site, 0, 2), "xd");
}

TEST_P(PageManager, PagesAskedForAgainOutlastTheSweepsForCleanPages)
{
    if (GetParam() != FileSystemKind::OS)
        GTEST_SKIP() << "the file is written over behind the cache through a handle of its own";
    // A limit of 16 blocks and 40 pages read by a roaming site: the cache
    // is swept for clean pages again and again. Page 0, asked for again
    // after every third page, is spared each time; a page read once goes.
    manager.DecreaseCacheLimit(40960 - 16 * 8);
    MakeFile("hot.dat", 40);
    auto client = Client("hot.dat");
    client->Open(false, false);
    auto hot = client->NewSite();
    auto roaming = client->NewSite();
    for (int32_t i = 0; i < 2; ++i) {
        hot->GoToPage(0);
        hot->Release();
    }
    // What is read from the file from now on is "Z"; what the cache kept
    // is still the letter of its block.
    {
        std::fstream file(dir.Path() + "/hot.dat", std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes = Bytes(40 * Block, 'Z');
        ASSERT_TRUE(file.write(bytes.data(), std::streamsize(bytes.size())));
    }
    for (int32_t n = 1; n < 40; ++n) {
        SCOPED_TRACE(n);
        roaming->GoToPage(n);
        ASSERT_EQ(ReadAt(*roaming, 0, 1), "Z");
        if (n % 3 == 0) {
            hot->GoToPage(0);
            ASSERT_EQ(ReadAt(*hot, 0, 1), "a") << "page 0 was read again";
            hot->Release();
        }
    }
    EXPECT_LE(manager.CacheSize(), 16 * Block) << "the pages read once went";
}

TEST_P(PageManager, AReclaimGivesBackNoMoreThanTheLimitAsks)
{
    if (GetParam() != FileSystemKind::OS)
        GTEST_SKIP() << "the file is written over behind the cache through a handle of its own";
    // A limit of 16 blocks and 20 pages read once each: a load at the limit
    // gives back a page or two read earliest, not every page read once, so
    // the pages read last are still the cache's.
    manager.DecreaseCacheLimit(40960 - 16 * 8);
    MakeFile("once.dat", 20);
    auto client = Client("once.dat");
    client->Open(false, false);
    auto roaming = client->NewSite();
    for (int32_t n = 0; n < 20; ++n)
        roaming->GoToPage(n);
    roaming->Release();
    EXPECT_GE(manager.CacheSize(), 14 * Block);
    EXPECT_LE(manager.CacheSize(), 16 * Block);
    {
        std::fstream file(dir.Path() + "/once.dat", std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes = Bytes(20 * Block, 'Z');
        ASSERT_TRUE(file.write(bytes.data(), std::streamsize(bytes.size())));
    }
    for (int32_t n = 19; n >= 8; --n) {
        SCOPED_TRACE(n);
        roaming->GoToPage(n);
        ASSERT_EQ(ReadAt(*roaming, 0, 1), std::string(1, char('a' + n))) << "page read again";
    }
}

TEST_P(PageManager, PagesAReclaimGivesBackServeTheLoadsAfterIt)
{
    // A limit of 64 blocks and 160 pages read once each by a roaming site:
    // a load at the limit gives back the pages read earliest (a sixteenth
    // of the limit), which stay in the pool; the loads after it take them,
    // without a buffer of their own, until the pool is empty. The cache
    // never passes its limit.
    manager.DecreaseCacheLimit(40960 - 64 * 8);
    MakeFile("reuse.dat", 160);
    auto client = Client("reuse.dat");
    client->Open(false, false);
    auto roaming = client->NewSite();
    int32_t reclaims = 0;
    int32_t taken = 0;
    int32_t pooled = 0;
    for (int32_t n = 0; n < 160; ++n) {
        SCOPED_TRACE(n);
        const int64_t before = manager.CacheSize();
        roaming->GoToPage(n);
        ASSERT_EQ(ReadAt(*roaming, 0, 1), std::string(1, char('a' + n)));
        ASSERT_LE(manager.CacheSize(), 64 * Block);
        const int32_t now = manager.FreePageCount(Block);
        if (now > pooled) {
            ++reclaims; // the load found the pool empty and reclaimed
        } else if (pooled > 0) {
            ASSERT_EQ(now, pooled - 1) << "the load took a page of the pool";
            ASSERT_EQ(manager.CacheSize(), before) << "no new buffer";
            ++taken;
        }
        pooled = now;
    }
    EXPECT_GE(reclaims, 2);
    EXPECT_GE(taken, 2 * reclaims);
}

TEST_P(PageManager, TrimmingHalvesTheFullestPoolClass)
{
    MakeFile("pool.dat", 10);
    {
        auto client = Client("pool.dat");
        auto site = client->Open(true, false);
        for (int32_t n = 0; n < 10; ++n)
            site->GoToPage(n);
        auto two = Client("pool2.dat", 2 * Block);
        MakeFile("pool2.dat", 4);
        auto site2 = two->Open(true, false);
        site2->GoToPage(0);
        site2->GoToPage(1);
    }
    EXPECT_EQ(manager.FreePageCount(Block), 10);
    EXPECT_EQ(manager.FreePageCount(2 * Block), 2);
    EXPECT_EQ(manager.CacheSize(), 14 * Block);
    // Trimming starts once the cache reaches the limit and goes on while
    // it holds 70% of the limit or more, halving the fullest class.
    manager.DecreaseCacheLimit(40960 - 20 * 8); // 20 blocks
    EXPECT_EQ(manager.CacheLimit(), 20 * Block);
    EXPECT_EQ(manager.CacheSize(), 14 * Block); // below the limit: nothing trimmed
    manager.DecreaseCacheLimit(6 * 8);          // 14 blocks: 10 small pages -> 5
    EXPECT_EQ(manager.FreePageCount(Block), 5);
    EXPECT_EQ(manager.FreePageCount(2 * Block), 2);
    EXPECT_EQ(manager.CacheSize(), 9 * Block);
    manager.DecreaseCacheLimit(5 * 8); // 9 blocks: 5 -> 2
    EXPECT_EQ(manager.FreePageCount(Block), 2);
    EXPECT_EQ(manager.CacheSize(), 6 * Block);
    manager.DecreaseCacheLimit(3 * 8); // 6 blocks: a tie goes to the smaller size first
    EXPECT_EQ(manager.FreePageCount(Block), 1);
    EXPECT_EQ(manager.FreePageCount(2 * Block), 1);
    EXPECT_EQ(manager.CacheSize(), 3 * Block);
}

TEST_P(PageManager, FileSystemsAreSharedByName)
{
    auto owned = MakeFileSystem(GetParam(), dir.Path());
    TkxFileSystem* raw = owned.release();
    manager.RegisterFileSystem("/data/Inventory", raw);
    // Database names are the system's paths: a name in other letter case is
    // another folder.
    EXPECT_EQ(manager.AcquireFileSystem("/data/inventory"), nullptr);
    EXPECT_EQ(manager.AcquireFileSystem("/data/other"), nullptr);
    EXPECT_EQ(manager.AcquireFileSystem("/data/Inventory"), raw);
    EXPECT_EQ(manager.AcquireFileSystem("/data/Inventory"), raw);
    manager.ReleaseFileSystem(raw);
    manager.ReleaseFileSystem(raw); // the last use: released and freed
    EXPECT_EQ(manager.AcquireFileSystem("/data/Inventory"), nullptr);
    try {
        manager.ReleaseFileSystem(fs.get());
        FAIL() << "no error";
    } catch (const EVlxPageManager& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Releasing file system: File system \"" + fs->GetRootDir() + "\" not fond");
    }
}

TEST_P(PageManager, StorageNamesFollowTheFileSystemsCase)
{
    MakeFile("Stock.dat", 1);
    auto first = Client("Stock.dat", Block);
    first->Open(false, false);
    // One file under another letter case: one storage, never two caches.
    auto same = Client("STOCK.DAT", Block);
    same->Open(false, false);
    EXPECT_EQ(same->StorageNo(), first->StorageNo());
    if (GetParam() == FileSystemKind::OS) {
        // Once a second file differs only by case, each name is its own file.
        const std::string other = dir.Path() + "/stock.dat";
        ASSERT_TRUE(
            std::ofstream(other, std::ios::binary).write(Bytes(2 * Block, 'b').data(), 2 * Block).good());
        auto second = Client("stock.dat", Block);
        TVlxStoragePageSite* site = second->Open(false, false);
        EXPECT_NE(second->StorageNo(), first->StorageNo());
        EXPECT_EQ(second->GetPageCount(), 2);
        site->GoToPage(0);
        EXPECT_EQ(ReadAt(*site, 0, 1), "b");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PageManager, testing::Values(FileSystemKind::OS, FileSystemKind::Compound),
                         KindName);

TEST(PageManagerUnit, OneManagerPerProcessAndTheOpenModes)
{
    EXPECT_EQ(&VlxPageMan::GetPageManager(), &VlxPageMan::GetPageManager());
    EXPECT_EQ(VlxPageMan::OpenMode(true, true), 16);
    EXPECT_EQ(VlxPageMan::OpenMode(false, true), 18);
    EXPECT_EQ(VlxPageMan::OpenMode(true, false), 64);
    EXPECT_EQ(VlxPageMan::OpenMode(false, false), 66);
}

} // namespace
