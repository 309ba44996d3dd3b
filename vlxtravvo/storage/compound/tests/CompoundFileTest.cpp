/*
 * Tests the compound container on real files: the builder lays out a container page by page, a
 * ContainerClient opens it, and the test checks the client's answers, the raw bytes of the saved
 * file, or both. Direct work on the container goes between BeginRead and EndRead or BeginWrite and
 * EndWrite, with the client's Id naming the holder. Changes reach the file only at a commit, when
 * the container goes idle or is closed, so tests that check committed bytes first call FlushIfIdle
 * or Detach or let the client go out of scope. Tests of locking put a second lock holder beside
 * the client.
 */
#include <gtest/gtest.h>

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace builder;

namespace {

// The framework builds a new fixture object for each test, so a container saved by one test is not
// handed on to the next through these members.
class CompoundFile : public ::testing::Test {
protected:
    // Must be declared before path: members are initialised in the order of declaration, and path
    // is built from dir.
    CompoundTempDir dir;
    CompoundSettingsGuard settings;
    std::string path = dir / "db.vlxd";
};

// A container whose files lie in chains that jump back and forth.
Container Fragmented(const std::string& a, const std::string& b)
{
    // The twelve pages are all accounted for: 0 holds the header and page table, 1 and 9 the root
    // directory, 5, 2 and 7 a.dat, 3 Sub, 10 and 4 b.bin, 11 last.mmo, and 8 and 6 are free. A
    // change to one list must keep the others free of its page numbers.
    Container c;
    c.PageCount = 12;
    c.RootPages = {1, 9};
    std::vector<Node> root;
    root.push_back(File("a.dat", a, {5, 2, 7}));
    // Deleted entries stand before live ones here and in Sub, so a lookup has to step over them
    // instead of taking them for the end of the directory.
    root.push_back(DeletedEntry());
    root.push_back(Dir("Sub", {3}, {DeletedEntry(), File("b.bin", b, {10, 4})}));
    // Enough entries to push the root directory into its second page.
    for (int i = 0; i < 80; ++i)
        root.push_back(File("e" + std::to_string(i) + ".txt", "", {}));
    // This is entry 83. With 109 bytes to an entry, 84 entries take 9156 bytes, more than the 8192
    // of page 1, so finding this one means following the root's chain to page 9.
    root.push_back(File("last.mmo", "tail", {11}));
    c.Root = root;
    c.FreePages = {8, 6};
    return c;
}

TEST_F(CompoundFile, FragmentedChainsReadBackByteForByte)
{
    // 24476 bytes fill two pages and leave 100 bytes of the third unused, so a read must stop at
    // the file's size and not at the page's end.
    const std::string a = Pattern(3 * 8192 - 100, 1);
    // One byte more than a page: the second page of the chain, page 4, carries a single byte.
    const std::string b = Pattern(8192 + 1, 2);
    Fragmented(a, b).Save(path);
    ContainerClient c(path);
    EXPECT_EQ(c.Read("a.dat"), a);
    // Lookups ignore case, and a leading backslash makes no difference: this and the next line
    // reach the same file.
    EXPECT_EQ(c.Read("\\SUB\\B.BIN"), b);
    EXPECT_EQ(c.Read("sub\\b.bin"), b);
    EXPECT_EQ(c.Read("last.mmo"), "tail");
    EXPECT_EQ(c.Read("e79.txt"), "");
    EXPECT_EQ(c.Read("sub\\nothing"), "<missing>");
    EXPECT_EQ(c.Read("nodir\\a.dat"), "<missing>");

    // FindFile and ReadAt are used directly from here on, so the test holds the read section
    // itself until the EndRead below.
    ASSERT_TRUE(c->BeginRead(c.Id()));
    TkxVirtualFile* f = c->FindFile("a.dat");
    char buf[300];
    // Across the boundary of the first and second page (pages 5 and 2).
    ASSERT_EQ(f->ReadAt(buf, 300, 8192 - 150), 300);
    EXPECT_EQ(std::string(buf, 300), a.substr(8192 - 150, 300));
    // A read that runs over the end is cut to what is there, here 10 bytes; one that starts beyond
    // the end or before offset 0 gives 0 and raises nothing.
    EXPECT_EQ(f->ReadAt(buf, 300, int64_t(a.size()) - 10), 10);
    EXPECT_EQ(f->ReadAt(buf, 300, int64_t(a.size()) + 1), 0);
    EXPECT_EQ(f->ReadAt(buf, 300, -1), 0);
    EXPECT_TRUE(f->IsEndOfFile(int64_t(a.size())));
    EXPECT_FALSE(f->IsEndOfFile(0));
    // A directory is itself a virtual file, so both lookups return the same object. The reverse
    // does not hold: FindDirectory gives null for a plain file.
    EXPECT_EQ(c->FindFile("sub"), static_cast<TkxVirtualFile*>(c->FindDirectory("SUB\\")));
    EXPECT_EQ(c->FindDirectory("a.dat"), nullptr);
    c->EndRead(c.Id());
}

TEST_F(CompoundFile, HeaderIsChecked)
{
    // The error text is a pattern: its %s is replaced by the path before the comparison, since the
    // path differs from run to run.
    struct Case {
        uint32_t magic;
        int32_t version;
        const char* error; // nullptr: opens
    } cases[] = {
        {0x39E47581u, 0, nullptr},
        {0x39E47581u, 1, nullptr},
        {0x39E47581u, 2, "Do not support Mosslight Compound file version 2 (%s)."},
        {0x39E47582u, 1, "File %s is not a valid Mosslight Compound file."},
    };
    for (const Case& k : cases) {
        Container c;
        c.Magic = k.magic;
        c.Version = k.version;
        c.Save(path);
        if (!k.error) {
            EXPECT_NO_THROW(ContainerClient client(path)) << k.version;
            continue;
        }
        std::string expected = k.error;
        expected.replace(expected.find("%s"), 2, path);
        try {
            ContainerClient client(path);
            // Reached only if the constructor did not throw; without it, a container that opens
            // wrongly would let the case pass unnoticed.
            ADD_FAILURE() << "opened " << k.version;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), expected);
        }
    }
    try {
        ContainerClient client(dir / "none.vlxd");
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + (dir / "none.vlxd") + ".");
    }
}

TEST_F(CompoundFile, DamagedContainersRaiseInsteadOfGivingStaleBytes)
{
    const std::string a = Pattern(3 * 8192 - 100, 1);
    // Cut in the middle of page 2 (the second page of a.dat) and before page 7.
    Fragmented(a, "b").Save(path, 2 * 8192 + 4000);
    {
        ContainerClient c(path);
        ASSERT_TRUE(c->BeginRead(c.Id()));
        TkxVirtualFile* f = c->FindFile("a.dat");
        std::string buf(a.size(), 'x');
        // The whole file needs pages 5 and 7, and both lie beyond the cut.
        EXPECT_THROW(f->ReadAt(buf.data(), int32_t(buf.size()), 0), EkxCompoundFileError);
        // The part of page 2 that is there reads back, the rest as zeros.
        ASSERT_EQ(f->ReadAt(buf.data(), 8192, 8192), 8192);
        EXPECT_EQ(buf.substr(0, 4000), a.substr(8192, 4000));
        EXPECT_EQ(buf.substr(4000, 4192), std::string(4192, '\0'));
        c->EndRead(c.Id());
    }
    // A link out of range and a chain that runs in a circle.
    for (auto bad : std::vector<std::pair<int32_t, int32_t>> {{5, 40}, {7, 5}}) {
        Container damaged = Fragmented(a, "b");
        damaged.BadLinks[bad.first] = bad.second;
        damaged.Save(path);
        ContainerClient c(path);
        if (bad.second == 5) {
            // A circle is found when the file's chain is walked to its end.
            ASSERT_TRUE(c->BeginWrite(c.Id()));
            TkxVirtualFile* f = c->FindFile("a.dat");
            // 100000 bytes need 13 pages where the file has 3, so growing it has to look for the
            // end of a chain that has none.
            EXPECT_THROW(f->SetSize(100000), EkxCompoundFileError);
            // The exception does not end the write section, so it still has to be closed by hand.
            c->EndWrite(c.Id());
            continue;
        }
        EXPECT_THROW(c.Read("a.dat"), EkxCompoundFileError);
    }
}

TEST_F(CompoundFile, AllocationGrowsThePageTableInto1792)
{
    Container c;
    // Pages 0 to 1790 exist, so page 0 has one link left, that of page 1791. The write below needs
    // a page for data, and the table must grow to describe it: page 1791 goes to the table and
    // page 1792 to x.dat.
    c.PageCount = 1791; // page 0 holds the table of 1792 pages
    c.Save(path);
    {
        ContainerClient client(path);
        client.Write("x.dat", "12345");
    }
    const auto bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), size_t(1793) * Page);
    // The header fields read in these tests are the page count at offset 12, the first free page
    // at 20 and the change counter at 24.
    EXPECT_EQ(HeaderField(bytes, 12), 1793);
    EXPECT_EQ(Link(bytes, 0), 1791); // the allocation file took page 1791
    // The list in braces names the pages that hold the table. It is needed here because the link
    // of page 1792 is no longer in page 0.
    EXPECT_EQ(Link(bytes, 1791, {0, 1791}), -1);
    EXPECT_EQ(Link(bytes, 1792, {0, 1791}), -1);
    // Page 1 is the root directory, and an entry keeps its first page number 105 bytes from its
    // start, so this reads entry 0.
    EXPECT_EQ(Le32(bytes.data() + Page + 105), 1792); // x.dat's first page
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 1792 * Page, 5), "12345");
    // Containers from the builder start with the counter at 7.
    EXPECT_EQ(HeaderField(bytes, 24), 8); // one write section

    ContainerClient client(path);
    // The 8192 bytes of page 0 plus one link of 4 bytes for page 1792, the only one kept in the
    // table's second page.
    EXPECT_EQ(client->AllocationFileSize(), 8196);
    EXPECT_EQ(client.Read("x.dat"), "12345");
}

TEST_F(CompoundFile, FreePagesAreReusedAndTheEndIsGivenBack)
{
    Container c;
    c.PageCount = 8;
    c.Root = {File("keep.dat", "k", {5}), File("end.dat", Pattern(2 * Page, 3), {6, 7})};
    // The order matters: the free list is used from its head, so new.dat is expected to lie in 4,
    // 2 and 3 in that order.
    c.FreePages = {4, 2, 3};
    c.Save(path);
    {
        ContainerClient client(path);
        client.Write("new.dat", Pattern(4 * Page, 4)); // 4, 2, 3, then page 8
    }
    auto bytes = ReadAll(path);
    EXPECT_EQ(HeaderField(bytes, 12), 9);
    // No page is free any more: the three free ones were used up before the container grew from 8
    // pages to 9.
    EXPECT_EQ(HeaderField(bytes, 20), -1);
    // Skips two entries of 109 bytes, keep.dat and end.dat, to the first page number of the third,
    // new.dat.
    EXPECT_EQ(Le32(bytes.data() + Page + 2 * 109 + 105), 4);
    EXPECT_EQ(Link(bytes, 4), 2);
    EXPECT_EQ(Link(bytes, 2), 3);
    EXPECT_EQ(Link(bytes, 3), 8);
    EXPECT_EQ(Link(bytes, 8), -1);
    {
        ContainerClient client(path);
        EXPECT_EQ(client.Read("new.dat"), Pattern(4 * Page, 4));
        ASSERT_TRUE(client->BeginWrite(client.Id()));
        EXPECT_EQ(client->DeleteFile(client.Id(), "new.dat"), 0); // its last page is the last one
        // Pages 6 and 7 can be cut off only because page 8 went with new.dat just before; keep.dat
        // in page 5 then stops the cutting, which leaves 6 pages.
        EXPECT_EQ(client->DeleteFile(client.Id(), "end.dat"), 0);
        client->EndWrite(client.Id());
    }
    bytes = ReadAll(path);
    // 8 went first, then 7 and 6; 4, 2 and 3 stay free (before keep.dat's page 5).
    EXPECT_EQ(HeaderField(bytes, 12), 6);
    EXPECT_EQ(bytes.size(), size_t(6) * Page);
    // The table keeps a slot for page 7 after the page itself is gone, and marks it with a value
    // of its own, not with the -1 that ends a chain.
    EXPECT_EQ(Link(bytes, 7), Removed);
    int32_t freeCount = 0;
    // The bound of 10 ends the loop even if a faulty free list runs in a circle; the count then
    // differs from 3 and the test fails instead of hanging.
    for (int32_t p = HeaderField(bytes, 20); p != -1 && freeCount < 10; p = Link(bytes, p))
        ++freeCount;
    EXPECT_EQ(freeCount, 3);
    ContainerClient client(path);
    EXPECT_EQ(client.Read("keep.dat"), "k");
    EXPECT_EQ(client.Read("end.dat"), "<missing>");
}

TEST_F(CompoundFile, WritesAppendOnlyAtTheEnd)
{
    Container().Save(path);
    ContainerClient c(path);
    ASSERT_TRUE(c->BeginWrite(c.Id()));
    ASSERT_EQ(c->CreateFile(c.Id(), "f"), 0);
    TkxVirtualFile* f = c->FindFile("f");
    const std::string page = Pattern(Page, 5);
    // The file is empty, so offset 1 would leave byte 0 undefined. The write is refused with a
    // count of 0, not with an exception.
    EXPECT_EQ(f->WriteAt("x", 1, 1), 0); // no holes
    ASSERT_EQ(f->WriteAt(page.data(), Page, 0), Page);
    EXPECT_EQ(f->GetSize(), Page);
    // Nothing committed yet: the container still has its two pages.
    EXPECT_EQ(ReadAll(path).size(), size_t(2) * Page);
    // An append at a page boundary commits the file's pages first; they
    // reach the container file with its next commit, together with all the
    // rest (never a page on its own).
    ASSERT_EQ(f->WriteAt("yz", 2, Page), 2);
    EXPECT_EQ(ReadAll(path).size(), size_t(2) * Page);
    // Changes a byte in the first page after the append has already moved on to the second, so the
    // later change must still reach the file.
    EXPECT_EQ(f->WriteAt("Q", 1, 10), 1);
    char back[3] = {};
    EXPECT_EQ(f->ReadAt(back, 3, Page - 1), 3);
    EXPECT_EQ(std::string(back, 3), page.substr(Page - 1) + "yz");
    c->EndWrite(c.Id());
    c.Detach();
    const auto bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), size_t(4) * Page);
    // Compares only bytes 0 to 9, because byte 10 now holds the Q.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 2 * Page, 10), page.substr(0, 10));
    ContainerClient again(path);
    std::string expected = page + "yz";
    expected[10] = 'Q';
    EXPECT_EQ(again.Read("f"), expected);
}

TEST_F(CompoundFile, SetSizeShrinksAndGrowsWithZeros)
{
    Container c;
    c.PageCount = 6;
    c.Root = {File("old.dat", Pattern(Page, 6), {2})};
    // Growing old.dat to four pages below takes exactly these three besides its own page 2, so
    // stale bytes in them would show in the read.
    c.FreePages = {3, 4, 5}; // hold 0xCD from an earlier life
    c.Save(path);
    ContainerClient client(path);
    ASSERT_TRUE(client->BeginWrite(client.Id()));
    TkxVirtualFile* f = client->FindFile("old.dat");
    f->SetSize(100);
    EXPECT_EQ(f->GetSize(), 100);
    // Bytes 100 to 8191 of page 2 still belonged to the old contents before the shrink, so growing
    // must clear them as well as the pages newly added.
    f->SetSize(3 * Page + 5);
    std::string back(3 * Page + 5, 'x');
    ASSERT_EQ(f->ReadAt(back.data(), int32_t(back.size()), 0), int32_t(back.size()));
    EXPECT_EQ(back.substr(0, 100), Pattern(Page, 6).substr(0, 100));
    EXPECT_EQ(back.substr(100), std::string(back.size() - 100, '\0'));
    f->SetSize(0);
    EXPECT_EQ(f->FirstPage(), -1);
    // All four pages of the file lay at the end of the container, so only page 0 and the root
    // directory remain, already before the section ends.
    EXPECT_EQ(client->PageCount(), 2);
    client->EndWrite(client.Id());
}

TEST_F(CompoundFile, DirectoryOperationsAnswerTheirCodes)
{
    Container c;
    c.PageCount = 5;
    c.Root = {File("a.dat", "A", {2}), File("b.mmo", "B", {3}), Dir("d", {4}, {File("in.dat", "", {})})};
    c.Save(path);
    ContainerClient client(path);
    const int32_t id = client.Id();
    struct Case {
        const char* what;
        int32_t code;
    };
    // The elements of a braced list are evaluated from left to right, so the calls run in this
    // order and build on each other: e is created by the fourth and removed by the twelfth. Moving
    // a row changes the results of others.
    const Case cases[] = {
        {"mkdir d", client->CreateDir(id, "d")},
        {"mkdir \\", client->CreateDir(id, "\\")},
        {"mkdir x\\y", client->CreateDir(id, "x\\y")},
        {"mkdir e\\", client->CreateDir(id, "e\\")},
        {"create in missing dir", client->CreateFile(id, "x\\f")},
        {"create on a directory", client->CreateFile(id, "d")},
        {"delete missing", client->DeleteFile(id, "nothing")},
        {"delete a directory", client->DeleteFile(id, "d")},
        {"rmdir not empty", client->RemoveDir(id, "d")},
        {"rmdir root", client->RemoveDir(id, "\\")},
        {"rmdir a file", client->RemoveDir(id, "a.dat")},
        {"rmdir e", client->RemoveDir(id, "e\\")},
        {"rename across", client->RenameFile(id, "a.dat", "d\\a.dat")},
        {"rename missing", client->RenameFile(id, "zz", "yy")},
        {"rename onto another", client->RenameFile(id, "a.dat", "B.MMO")},
        {"rename case only", client->RenameFile(id, "a.dat", "A.DAT")},
        {"rename in dir", client->RenameFile(id, "d\\in.dat", "\\d\\out.dat")},
    };
    // In the order of the rows: -183 when the name is taken, -3 when the parent directory is
    // missing, -2 when there is nothing that can be deleted, removed or renamed, -1 for a rename
    // into another directory. A rename that only changes case does not collide with itself.
    const int32_t expected[] = {-183, -183, -3, 0, -3, -183, -2, -2, -2, -2, -2, 0, -1, -2, -183, 0, 0};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].code, expected[i]) << cases[i].what;
    EXPECT_EQ(client.Read("d\\out.dat"), "");
    EXPECT_EQ(client.Read("A.DAT"), "A");
    EXPECT_EQ(client.Read("b.mmo"), "B");
    // A file name that ends in a backslash raises an exception instead of returning a code.
    EXPECT_THROW(client->CreateFile(id, "d\\"), EInOutError);
    // Only a bare name gets a leading backslash; a name with a directory part stays as it is.
    EXPECT_EQ(client->ExpandFileName("t.dat"), "\\t.dat");
    EXPECT_EQ(client->ExpandFileName("d\\t.dat"), "d\\t.dat");

    // Searches: *.dat matches .dat names only; the attributes do not filter.
    std::vector<std::string> found;
    TkxCompoundSearch s;
    // A search returns 1 for each hit and another value when it is over; s carries its position
    // from call to call.
    for (int32_t r = client->FindFirst(id, "*.dat", 0, s); r == 1; r = client->FindNext(id, s))
        found.push_back(s.Name);
    EXPECT_EQ(found, std::vector<std::string> {"A.DAT"});
    found.clear();
    for (int32_t r = client->FindFirst(id, "*", 0, s); r == 1; r = client->FindNext(id, s))
        found.push_back(s.Name + (s.Attr == 16 ? "/" : ""));
    EXPECT_EQ(found, (std::vector<std::string> {"A.DAT", "b.mmo", "d/"}));
    EXPECT_EQ(client->FindFirst(id, "x\\*", 0, s), -3);
    // The root has no entry that a search could list, so here the attribute does count: the root
    // is reported only when 16, the directory attribute, is asked for.
    EXPECT_EQ(client->FindFirst(id, "\\", 0, s), 0);
    EXPECT_EQ(client->FindFirst(id, "\\", 16, s), 1);
    EXPECT_EQ(s.Attr, 16);
    EXPECT_EQ(client->FindFirst(id, "d\\OUT.DAT", 0, s), 1);
    EXPECT_EQ(s.Size, 0);
    EXPECT_NE(s.Time, 0);

    // Emptied, the directory goes; its entry slot is taken by the next file.
    EXPECT_EQ(client->DeleteFile(id, "d\\out.dat"), 0);
    EXPECT_EQ(client->RemoveDir(id, "d\\"), 0);
    EXPECT_EQ(client->CreateFile(id, "new"), 0);
    ASSERT_EQ(client->FindFirst(id, "*", 0, s), 1);
    EXPECT_EQ(client->FindNext(id, s), 1);
    EXPECT_EQ(client->FindNext(id, s), 1);
    EXPECT_EQ(s.Name, "new");
    // Slots count from 0: A.DAT has 0, b.mmo has 1, and new took slot 2, which the removed d had
    // left, so it is the third hit.
    EXPECT_EQ(s.EntryIndex, 2);
}

TEST_F(CompoundFile, OpenFilesAreNeitherEmptiedNorDeletedNorRenamed)
{
    Container c;
    c.PageCount = 3;
    c.Root = {File("a.dat", "A", {2})};
    c.Save(path);
    ContainerClient client(path);
    const int32_t id = client.Id();
    ASSERT_TRUE(client->BeginRead(id));
    TkxVirtualFile* f = client->FindFile("a.dat");
    // Raised by hand to stand for an open handle; CloseFile below takes it back. The count
    // outlives the read section, which is why the three calls after it still meet an open file.
    ++f->OpenCount;
    client->EndRead(id);
    EXPECT_EQ(client->CreateFile(id, "a.dat"), -32);
    EXPECT_EQ(client->DeleteFile(id, "a.dat"), -32);
    EXPECT_EQ(client->RenameFile(id, "a.dat", "b.dat"), -32);
    client->CloseFile(f);
    // On a file that exists and is not open, CreateFile succeeds and empties it, as the read below
    // shows.
    EXPECT_EQ(client->CreateFile(id, "a.dat"), 0);
    EXPECT_EQ(client.Read("a.dat"), "");
}

TEST_F(CompoundFile, PagesOfAWriteSectionSurviveClosingTheLastHandle)
{
    Container().Save(path);
    {
        ContainerClient client(path);
        const int32_t id = client.Id();
        ASSERT_TRUE(client->BeginWrite(id));
        ASSERT_EQ(client->CreateFile(id, "w.dat"), 0);
        TkxVirtualFile* f = client->FindFile("w.dat");
        ++f->OpenCount;
        f->WriteAt("written", 7, 0);
        // The file's open count is back at zero while its data is still uncommitted, so closing
        // must not drop the pages. The client below opens only after the first is gone and
        // therefore reads what was committed.
        client->CloseFile(f); // still inside the write section
        client->EndWrite(id);
    }
    ContainerClient client(path);
    EXPECT_EQ(client.Read("w.dat"), "written");
}

TEST_F(CompoundFile, ChangeCounterRisesOncePerWriteSectionTaken)
{
    Container().Save(path);
    ContainerClient client(path);
    const int32_t id = client.Id();
    // Held here, the background thread cannot go idle in between.
    TCriticalSectionGuard hold(client->Lock());
    ASSERT_TRUE(client->BeginRead(id));
    EXPECT_EQ(client->ChangeCounter(), 7);
    // The lock states are 0 for none, 1 for shared and 2 for exclusive.
    EXPECT_EQ(client->LockState(), 1);
    ASSERT_TRUE(client->BeginWrite(id)); // upgrade
    ASSERT_TRUE(client->BeginWrite(id)); // nested
    // The counter rises when the container goes over to the exclusive lock, so the upgrade takes
    // it from 7 to 8 and the nested section leaves it there.
    EXPECT_EQ(client->ChangeCounter(), 8);
    EXPECT_EQ(client->LockState(), 2);
    client->EndWrite(id);
    client->EndWrite(id);
    client->EndRead(id);
    // Begin and end must balance: an end without an open section of its kind raises an exception.
    EXPECT_THROW(client->EndRead(id), EkxCompoundFileError);
    EXPECT_THROW(client->EndWrite(id), EkxCompoundFileError);
    // Still exclusive until the container is idle.
    ASSERT_TRUE(client->BeginWrite(id));
    client->EndWrite(id);
    EXPECT_EQ(client->ChangeCounter(), 8);
    {
        // This thread already holds the same lock through hold, so the lock has to be re-entrant.
        TCriticalSectionGuard guard(client->Lock());
        client->FlushIfIdle();
        EXPECT_EQ(client->LockState(), 0);
    }
    // FlushIfIdle let the exclusive lock go, so this section has to take it anew and the counter
    // moves on to 9.
    ASSERT_TRUE(client->BeginWrite(id));
    client->EndWrite(id);
    EXPECT_EQ(client->ChangeCounter(), 9);
    client->FlushIfIdle();
    EXPECT_EQ(HeaderField(ReadAll(path), 24), 9);
}

// Another open file description of the container stands for another process:
// open-file-description locks conflict between descriptions as between processes.
TEST_F(CompoundFile, AFailedUpgradeKeepsTheReadersSharedLock)
{
    Container().Save(path);
    ContainerClient client(path);
    const int32_t id = client.Id();
    ASSERT_TRUE(client->BeginRead(id));
    // One shared byte inside the range 768 to 777 is enough to refuse the upgrade, while it does
    // not disturb the container's own shared lock.
    OtherProcessLock reader(path, F_RDLCK, 775, 1);
    ASSERT_TRUE(reader.Ok());
    EXPECT_FALSE(client->BeginWrite(id));
    EXPECT_EQ(client->LockState(), 1);
    EXPECT_TRUE(reader.ContainerHoldsLock());
    EXPECT_EQ(client.Read(""), ""); // reads go on
    client->EndRead(id);
    {
        TCriticalSectionGuard guard(client->Lock());
        client->FlushIfIdle();
    }
    EXPECT_EQ(client->LockState(), 0);
    EXPECT_FALSE(reader.ContainerHoldsLock());
}

TEST_F(CompoundFile, AWriterElsewhereKeepsReadersOut)
{
    Container().Save(path);
    ContainerClient client(path);
    // Covers the whole range of ten bytes exclusively, so not even a shared lock can be had.
    OtherProcessLock writer(path, F_WRLCK, 768, 10);
    ASSERT_TRUE(writer.Ok());
    EXPECT_FALSE(client->BeginRead(client.Id()));
    EXPECT_FALSE(client->BeginWrite(client.Id()));
    EXPECT_EQ(client->LockState(), 0);
}

// A commit empties the journal it wrote; the close deletes it unless
// another process holds a lock of the container. A journal left empty, or
// cut short before its header, is nothing to finish.
TEST_F(CompoundFile, ALeftoverEmptyOrHeaderlessJournalIsNone)
{
    Container().Save(path);
    const std::string journal = path + ".jnl";
    {
        ContainerClient c(path);
        c.Write("a.txt", "made");
    }
    EXPECT_FALSE(std::filesystem::exists(journal));
    std::string text = "made";
    // The second text needs its length given, because it contains a zero byte at which a plain
    // literal would end.
    for (const std::string& left : {std::string(), std::string("VLXJ\1\0", 6)}) {
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before the container is opened.
        std::ofstream(journal, std::ios::binary) << left;
        {
            ContainerClient c(path);
            EXPECT_EQ(c.Read("a.txt"), text);
            // The text grows with each round, from made to made+ to made++, so a read that gave an
            // older state would be noticed.
            text += "+";
            c.Write("a.txt", text);
            {
                TCriticalSectionGuard guard(c->Lock());
                c->FlushIfIdle();
            }
            EXPECT_EQ(std::filesystem::file_size(journal), 0u);
            // Has to be taken before Detach, since the close looks for locks of others when it
            // decides about the journal.
            OtherProcessLock reader(path, F_RDLCK, 775, 1);
            ASSERT_TRUE(reader.Ok());
            c.Detach();
            EXPECT_TRUE(std::filesystem::exists(journal)) << "kept while another process holds a lock";
        }
        ContainerClient again(path);
        EXPECT_EQ(again.Read("a.txt"), text);
    }
}

TEST_F(CompoundFile, ReadOnlyAndClosedContainersRefuseChanges)
{
    Container c;
    c.PageCount = 3;
    c.Root = {File("a.dat", "A", {2})};
    c.Save(path);
    ContainerClient client(path, true);
    EXPECT_EQ(client.Read("a.dat"), "A");
    try {
        client->CreateFile(client.Id(), "b");
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Compound file \"" + path + "\" not open for writing.");
    }
    // Built directly and never opened; it has just a name, which the message needs.
    TkxCompoundFileImpl closed;
    closed.FileName = "x.vlxd";
    try {
        closed.FindFile("a");
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Compound file \"x.vlxd\" not open.");
    }
}

TEST_F(CompoundFile, GrowthStopsAtTheLimitWithoutChangingTheContainer)
{
    Container().Save(path);
    ContainerClient client(path);
    TkxCompoundFileSettings::MaxPageCount = 4;
    const int32_t id = client.Id();
    ASSERT_TRUE(client->BeginWrite(id));
    ASSERT_EQ(client->CreateFile(id, "big"), 0);
    TkxVirtualFile* f = client->FindFile("big");
    // Three pages on top of the two present would make five, over the limit of four. The check
    // comes before any page is taken, so the count stays at 2 and the next SetSize can use both
    // remaining pages.
    EXPECT_THROW(f->SetSize(3 * Page), EkxCompoundFileError);
    EXPECT_EQ(client->PageCount(), 2);
    f->SetSize(2 * Page);
    EXPECT_EQ(client->PageCount(), 4);
    const std::string more(Page, 'm');
    EXPECT_EQ(f->WriteAt(more.data(), Page, 2 * Page), Page); // a new page gets its number later
    client->EndWrite(id);
    TCriticalSectionGuard hold(client->Lock());
    // Only the commit gives the appended page its number, which would be the fifth page, so the
    // limit is met here and not at WriteAt.
    EXPECT_THROW(client->FlushIfIdle(), EkxCompoundFileError);
    EXPECT_EQ(client->PageCount(), 4);
}

TEST_F(CompoundFile, ACommitFailureInTheBackgroundThreadIsRaisedAtClose)
{
    CompoundSettingsGuard fast(3, 5);
    Container().Save(path);
    ContainerClient client(path);
    const int32_t id = client.Id();
    ASSERT_TRUE(client->BeginWrite(id));
    ASSERT_EQ(client->CreateFile(id, "f"), 0);
    client->FindFile("f")->WriteAt("data", 4, 0);
    // Lowered only after the file was created and written, so that those calls succeed and the
    // commit is the first to meet the limit.
    TkxCompoundFileSettings::MaxPageCount = 2; // the commit needs a third page
    client->EndWrite(id);
    // Until the background thread's idle commit has failed, however late.
    while (!client->BackgroundFailed())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    try {
        // The background thread has no caller to raise its error to, so the error is kept and
        // comes out here.
        client.Detach();
        ADD_FAILURE();
    } catch (const EkxCompoundFileError& e) {
        EXPECT_NE(e.Message().find("cannot grow beyond 2 pages"), std::string::npos) << e.Message();
    }
}

TEST_F(CompoundFile, ClosingWithASectionOpenKeepsTheDataAndSaysSo)
{
    Container().Save(path);
    ContainerClient client(path);
    ASSERT_TRUE(client->BeginWrite(client.Id()));
    ASSERT_EQ(client->CreateFile(client.Id(), "f"), 0);
    client->FindFile("f")->WriteAt("kept", 4, 0);
    try {
        client->Close();
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Closing compound file with active lock.");
    }
    // The refused Close leaves the container usable: the section can still be ended, and Detach
    // then closes and commits as usual.
    client->EndWrite(client.Id());
    client.Detach();
    ContainerClient again(path);
    EXPECT_EQ(again.Read("f"), "kept");
}

TEST_F(CompoundFile, ClientsOfOneFileShareTheContainer)
{
    Container().Save(path);
    ContainerClient first(path);
    // The same file under another spelling: containers are shared by the file meant, not by the
    // text of the path.
    ContainerClient second(dir / "./db.vlxd");
    EXPECT_EQ(&*first, &*second);
    EXPECT_NE(first.Id(), second.Id());
    ASSERT_TRUE(first->BeginWrite(first.Id()));
    // Waiting here could never end, because the thread that would have to close the first client's
    // section is the one asking.
    EXPECT_FALSE(second->BeginRead(second.Id())); // same thread: busy
    EXPECT_FALSE(second->BeginWrite(second.Id()));
    // Another thread waits for the section's end; it holds a lock named for
    // waits, so that its wait shows when it sets it aside.
    SetAsideCount setAside;
    // Needs no atomic: the other thread writes it, and this one reads it only after join.
    bool otherThreadRead = false;
    std::thread other([&] {
        TCriticalSection callers;
        TCriticalSectionGuard held(callers);
        TkxWaitOutside outside(callers);
        otherThreadRead = second->BeginRead(second.Id());
        if (otherThreadRead)
            second->EndRead(second.Id());
        setAside.WaiterEnded();
    });
    // Must not be an ASSERT: leaving the test here would destroy a thread that is still joinable,
    // which ends the whole program.
    EXPECT_TRUE(setAside.WaitFor(1)) << "the read did not wait for the section";
    // Has to come before join, because the other thread waits for this section to end.
    first->EndWrite(first.Id());
    other.join();
    EXPECT_TRUE(otherThreadRead);
}

} // namespace
