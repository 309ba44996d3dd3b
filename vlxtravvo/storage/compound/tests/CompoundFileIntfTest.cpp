/*
 * Tests the file operations of TkxCompoundFileIntf against a small container that is built on disk
 * anew for each test. Interfaces attached to the same path at the same time share one container,
 * which the tests on sharing and sections use to let two sessions meet in one process. Most failed
 * calls are recognised by a negative handle, -1 or false, and GetLastError then gives the code and
 * resets it. Where a test is about lasting data, it releases the interface and attaches a new one
 * before reading back.
 */
#include <gtest/gtest.h>

#include "CompoundBuilder.h"
#include "CompoundPeerProcess.h"
#include "CompoundTestSupport.h"
#include "kxCompoundFileIntf.h"

#include <atomic>
#include <fstream>
#include <thread>

using namespace builder;

namespace {

class CompoundFileSystem : public ::testing::Test {
protected:
    CompoundTempDir dir;
    CompoundSettingsGuard settings;
    // Must stay declared after dir, since members are initialised in the order of their
    // declaration and the path is made from dir.
    std::string path = dir / "db.vlxd";

    void SetUp() override
    {
        Container c;
        // The numbers in braces are the pages of each item: in.mmo has two because its 9000 bytes
        // do not fit one page of 8192. Page 1 belongs to the root directory, and the highest page
        // used is 5, hence the count of 6.
        c.Root = {File("a.dat", "alpha", {3}), Dir("d", {2}, {File("in.mmo", Pattern(9000, 7), {4, 5})})};
        c.PageCount = 6;
        c.Save(path);
    }

    std::unique_ptr<TkxCompoundFileIntf> Attached(bool readOnly = false)
    {
        auto fs = std::make_unique<TkxCompoundFileIntf>();
        fs->FileName = path;
        fs->ReadOnly = readOnly;
        fs->Attach();
        return fs;
    }

    // A failed open comes back as text with the error code, so that a comparison in a test fails
    // showing the reason.
    static std::string ReadWhole(TkxFileSystem& fs, const std::string& name)
    {
        const int32_t h = fs.OpenFile(name, fmOpenRead | fmShareDenyNone);
        if (h < 0)
            return "<error " + std::to_string(fs.GetLastError()) + ">";
        std::string text(size_t(fs.GetFileSize(h)), '\0');
        // A failed read returns -1, which as a size would be enormous; it becomes an empty string
        // instead.
        text.resize(size_t(std::max(0, fs.ReadAt(h, text.data(), 0, int32_t(text.size())))));
        fs.CloseFile(h);
        return text;
    }
};

TEST_F(CompoundFileSystem, ReadsWritesAndSizesThroughHandles)
{
    auto fs = Attached();
    EXPECT_EQ(fs->GetRootDir(), "\\");
    EXPECT_EQ(fs->GetBlockSize(), 8192);
    EXPECT_EQ(ReadWhole(*fs, "a.dat"), "alpha");
    // Names are found whatever their case: the container holds d\in.mmo.
    EXPECT_EQ(ReadWhole(*fs, "D\\IN.MMO"), Pattern(9000, 7));
    EXPECT_TRUE(fs->FileExists("d\\in.mmo"));
    EXPECT_FALSE(fs->FileExists("d"));
    EXPECT_FALSE(fs->FileExists("nothing"));

    const int32_t h = fs->CreateFile("d\\new.blb");
    ASSERT_GE(h, 32);
    const std::string text = Pattern(20000, 8);
    EXPECT_EQ(fs->WriteAt(h, text.data(), 0, int32_t(text.size())), int32_t(text.size()));
    // Position 20001 lies one past the end at 20000. Nothing is written, since it would leave a
    // gap.
    EXPECT_EQ(fs->WriteAt(h, "x", int64_t(text.size()) + 1, 1), 0);
    EXPECT_EQ(fs->GetFileSize(h), 20000);
    EXPECT_FALSE(fs->IsEndOfFile(h, 19999));
    EXPECT_TRUE(fs->IsEndOfFile(h, 20000));
    fs->Truncate(h, 30000); // grows, with zeros
    EXPECT_EQ(fs->GetFileSize(h), 30000);
    // Filled with ones, so that the zeros compared below must come from the read. Only 4 of the 10
    // bytes asked for lie before the end at 30000.
    char tail[4] = {1, 1, 1, 1};
    EXPECT_EQ(fs->ReadAt(h, tail, 29996, 10), 4);
    EXPECT_EQ(std::string(tail, 4), std::string(4, '\0'));
    fs->Truncate(h, 100);
    EXPECT_EQ(fs->GetFileSize(h), 100);
    fs->CloseFile(h);
    fs->Release();
    EXPECT_EQ(fs->Container(), nullptr);

    // The container was closed by the release, so the 100 bytes kept by Truncate are read through
    // a newly opened one.
    fs = Attached(true);
    EXPECT_EQ(ReadWhole(*fs, "d\\new.blb"), text.substr(0, 100));
}

// Handle numbers start at 32 and are not given out again after closing: ten opens yield 32 to 41.
// A closed handle and one never issued both fail with 6.
TEST_F(CompoundFileSystem, HandlesCountUpAndErrorsAreReportedOnce)
{
    auto fs = Attached();
    std::vector<int32_t> handles;
    for (int i = 0; i < 10; ++i) {
        const int32_t h = fs->OpenFile("a.dat", fmOpenRead | fmShareDenyNone);
        handles.push_back(h);
        fs->CloseFile(h);
    }
    EXPECT_EQ(handles.front(), 32);
    EXPECT_EQ(handles.back(), 41);
    char c;
    EXPECT_EQ(fs->ReadAt(32, &c, 0, 1), -1);
    EXPECT_EQ(fs->GetLastError(), 6);
    EXPECT_EQ(fs->ReadAt(99, &c, 0, 1), -1);
    EXPECT_EQ(fs->GetLastError(), 6);

    // The codes come back in order, each once.
    auto again = Attached();
    // Elements of a braced list are evaluated from left to right, so each call runs before the
    // GetLastError beside it. The order matters, because every code is fetched before the next
    // call can replace it.
    const std::vector<std::pair<bool, int32_t>> results = {
        {again->OpenFile("none", fmOpenRead) >= 0, again->GetLastError()},
        {again->OpenFile("d", fmOpenRead) >= 0, again->GetLastError()},
        {again->CreateFile("x\\a.dat") >= 0, again->GetLastError()},
        {again->CreateFile("d") >= 0, again->GetLastError()},
        {again->CreateDir("d"), again->GetLastError()},
        {again->CreateDir("x\\y"), again->GetLastError()},
        {again->RemoveDir("d"), again->GetLastError()},
        {again->DeleteFile("none"), again->GetLastError()},
        {again->RenameFile("a.dat", "d\\a.dat"), again->GetLastError()},
        {again->RenameFile("a.dat", "d"), again->GetLastError()},
    };
    // Matched to the calls above by position. A missing name gives 2, a missing parent directory 3
    // and a name already taken 183; opening d as a file or removing it while it holds a file also
    // gives 2, and renaming into another directory gives 1.
    const int32_t expected[] = {2, 2, 3, 183, 183, 3, 2, 2, 1, 183};
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_FALSE(results[i].first) << i;
        EXPECT_EQ(results[i].second, expected[i]) << i;
    }
    // Fetching a code clears it, so nothing is left after the last one.
    EXPECT_EQ(again->GetLastError(), 0);
}

// The open handle blocks deleting, renaming and creating anew although it was opened with
// fmShareDenyNone. The same calls on the file succeed once it is closed.
TEST_F(CompoundFileSystem, OpenFilesAreNotDeletedRenamedOrEmptied)
{
    auto fs = Attached();
    const int32_t h = fs->OpenFile("a.dat", fmOpenRead | fmShareDenyNone);
    ASSERT_GE(h, 32);
    EXPECT_FALSE(fs->DeleteFile("a.dat"));
    EXPECT_EQ(fs->GetLastError(), 32);
    EXPECT_FALSE(fs->RenameFile("a.dat", "b.dat"));
    EXPECT_EQ(fs->GetLastError(), 32);
    EXPECT_LT(fs->CreateFile("a.dat"), 0);
    EXPECT_EQ(fs->GetLastError(), 32);
    fs->CloseFile(h);
    EXPECT_TRUE(fs->RenameFile("a.dat", "b.dat"));
    EXPECT_TRUE(fs->DeleteFile("b.dat"));
    EXPECT_FALSE(fs->FileExists("b.dat"));
}

TEST_F(CompoundFileSystem, AHandleThatRefusesSharingKeepsOtherOpensOut)
{
    // The redo log is opened without sharing: no second session may open it.
    auto first = Attached();
    auto second = Attached();
    // Both sessions work on one container, so an open in one is checked against the handles of the
    // other.
    EXPECT_EQ(first->Container(), second->Container());
    const int32_t log = first->OpenFile("a.dat", fmOpenReadWrite | fmShareExclusive);
    ASSERT_GE(log, 32);
    EXPECT_LT(second->OpenFile("a.dat", fmOpenRead | fmShareDenyNone), 0);
    EXPECT_EQ(second->GetLastError(), 32);
    // The refusal holds within the interface that owns the exclusive handle too.
    EXPECT_LT(first->OpenFile("a.dat", fmOpenRead | fmShareDenyNone), 0);
    first->CloseFile(log);

    const int32_t reader = second->OpenFile("a.dat", fmOpenRead | fmShareDenyWrite);
    ASSERT_GE(reader, 32);
    // The reader denies writing to others, so both the exclusive and the writing open fail, while
    // a second reader is let in.
    EXPECT_LT(first->OpenFile("a.dat", fmOpenReadWrite | fmShareExclusive), 0);
    EXPECT_LT(first->OpenFile("a.dat", fmOpenWrite | fmShareDenyNone), 0);
    const int32_t alsoReading = first->OpenFile("a.dat", fmOpenRead | fmShareDenyNone);
    EXPECT_GE(alsoReading, 32);
    // A created file is held exclusively, as a created file of the system is.
    const int32_t created = first->CreateFile("c.dat");
    ASSERT_GE(created, 32);
    EXPECT_LT(second->OpenFile("c.dat", fmOpenRead | fmShareDenyNone), 0);
    EXPECT_EQ(second->GetLastError(), 32);
}

// A write section makes other interfaces wait or fail, depending on the thread that asks. The
// thread that holds the section gets an error at once, since waiting for itself would never end.
TEST_F(CompoundFileSystem, AWriteSectionOfOneInterfaceHoldsOffTheOther)
{
    auto first = Attached();
    auto second = Attached();
    const int32_t h1 = first->OpenFile("a.dat", fmOpenReadWrite | fmShareDenyNone);
    const int32_t h2 = second->OpenFile("a.dat", fmOpenRead | fmShareDenyNone);
    ASSERT_EQ(first->LockRegion(h1, true, 0, 10), 1);
    ASSERT_EQ(first->WriteAt(h1, "ALPHA", 0, 5), 5);
    // From the same thread: busy at once.
    char buf[5];
    EXPECT_EQ(second->ReadAt(h2, buf, 0, 5), -1);
    EXPECT_EQ(second->GetLastError(), 32);
    EXPECT_LT(second->OpenFile("a.dat", fmOpenRead | fmShareDenyNone), 0);
    EXPECT_EQ(second->GetLastError(), 32);
    EXPECT_EQ(second->LockRegion(h2, false, 0, 10), 0);
    // From another thread: waits until the section ends. The thread holds
    // a lock named for waits, so that its wait shows when it sets it aside.
    SetAsideCount setAside;
    // Atomic because the main thread reads it while the other one runs; the string needs no such
    // care, as it is read after the join.
    std::atomic<bool> done {false};
    std::string seen;
    std::thread other([&] {
        TCriticalSection callers;
        TCriticalSectionGuard held(callers);
        TkxWaitOutside outside(callers);
        char b[5];
        if (second->ReadAt(h2, b, 0, 5) == 5)
            seen.assign(b, 5);
        done = true;
        setAside.WaiterEnded();
    });
    EXPECT_TRUE(setAside.WaitFor(1)) << "the read did not wait for the section";
    // The read has not returned while the section is open.
    EXPECT_FALSE(done);
    // Has to come before the join, as the other thread cannot finish until the section ends.
    first->UnlockRegion(h1, true, 0, 10);
    other.join();
    EXPECT_EQ(seen, "ALPHA");
    // Nested read sections of one interface are counted.
    ASSERT_EQ(second->LockRegion(h2, false, 0, 1), 1);
    ASSERT_EQ(second->LockRegion(h2, false, 0, 1), 1);
    EXPECT_EQ(second->ReadAt(h2, buf, 0, 5), 5);
    second->UnlockRegion(h2, false, 0, 1);
    second->UnlockRegion(h2, false, 0, 1);
    // Two sections were opened and two closed, so a third unlock has no partner and raises.
    EXPECT_THROW(second->UnlockRegion(h2, false, 0, 1), EkxCompoundFileError);
}

TEST_F(CompoundFileSystem, SearchesReportNamesSizesAndDirectories)
{
    auto fs = Attached();
    TkxFindFileRec rec;
    std::vector<std::string> found;
    // Each hit becomes name, size and attributes: a.dat holds the 5 bytes of "alpha", and 16 marks
    // a directory.
    for (bool ok = fs->FindFirst("*", faAnyFile, rec); ok; ok = fs->FindNext(rec))
        found.push_back(rec.Name + ":" + std::to_string(rec.Size) + ":" + std::to_string(rec.Attr));
    fs->FindClose(rec);
    EXPECT_EQ(found, (std::vector<std::string> {"a.dat:5:0", "d:109:16"}));
    EXPECT_TRUE(fs->FindFirst("d\\*.MMO", 0, rec));
    EXPECT_EQ(rec.Name, "in.mmo");
    EXPECT_FALSE(fs->FindNext(rec));
    // Running out of matches is the normal end of a search and leaves no error code.
    EXPECT_EQ(fs->GetLastError(), 0);
    EXPECT_TRUE(fs->FindFirst("", faDirectory, rec));
    EXPECT_EQ(rec.Attr, 16);
    // A bare name is placed in the root directory, while a name with a directory stays as it is.
    EXPECT_EQ(fs->ExpandFileName("t.dat"), "\\t.dat");
    EXPECT_EQ(fs->ExpandFileName("d\\t.dat"), "d\\t.dat");
}

// Using an interface that is not attached, or writing through a read-only one, raises an exception
// instead of returning an error code. ADD_FAILURE after each call catches the case that nothing is
// raised.
TEST_F(CompoundFileSystem, UnattachedAndReadOnlyInterfacesRefuse)
{
    TkxCompoundFileIntf fs;
    fs.FileName = "none.vlxd";
    try {
        fs.OpenFile("a.dat", 0);
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Compound file \"none.vlxd\" not open.");
    }
    EXPECT_EQ(fs.GetRootDir(), "\\");
    fs.Release(); // nothing to release
    auto readOnly = Attached(true);
    EXPECT_EQ(ReadWhole(*readOnly, "a.dat"), "alpha");
    try {
        readOnly->CreateFile("b.dat");
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Compound file \"" + path + "\" not open for writing.");
    }
}

// Neither handle is closed by the caller, so Release has to do it without losing what was written.
TEST_F(CompoundFileSystem, ReleaseClosesEveryHandleAndKeepsTheData)
{
    auto fs = Attached();
    const int32_t a = fs->CreateFile("one.dat");
    const int32_t b = fs->CreateFile("two.dat");
    fs->WriteAt(a, "1", 0, 1);
    fs->WriteAt(b, "22", 0, 2);
    fs->Release();
    fs = Attached();
    EXPECT_EQ(ReadWhole(*fs, "one.dat"), "1");
    EXPECT_EQ(ReadWhole(*fs, "two.dat"), "22");
}

// The second interface keeps the container open, so the section has to be ended by the first one's
// Release and not by closing the container. Otherwise the read in the other thread would wait for
// it.
TEST_F(CompoundFileSystem, ReleaseWithASectionStillOpenLetsOtherThreadsIn)
{
    auto first = Attached();
    auto second = Attached();
    const int32_t h = first->OpenFile("a.dat", fmOpenReadWrite | fmShareDenyNone);
    ASSERT_EQ(first->LockRegion(h, true, 0, 1), 1);
    ASSERT_EQ(first->WriteAt(h, "ALP", 0, 3), 3);
    first->Release(); // the caller forgot UnlockRegion
    std::string seen;
    // A separate thread is needed, as this one opened the section and would not be held up by it
    // in the same way.
    std::thread other([&] { seen = ReadWhole(*second, "a.dat"); });
    other.join();
    EXPECT_EQ(seen, "ALPha");
}

TEST_F(CompoundFileSystem, LongFilesWrittenPieceByPieceReadBack)
{
    // Fills 300 whole pages and 77 bytes of another, 301 in all. Neither piece size divides 8192,
    // so pieces cross page boundaries: the ninth write covers 8000 to 9000.
    const std::string text = Pattern(300 * 8192 + 77, 9);
    {
        auto fs = Attached();
        const int32_t h = fs->CreateFile("long.dat");
        for (size_t at = 0; at < text.size(); at += 1000) {
            const int32_t n = int32_t(std::min<size_t>(1000, text.size() - at));
            ASSERT_EQ(fs->WriteAt(h, text.data() + at, int64_t(at), n), n);
        }
        fs->CloseFile(h);
    }
    auto fs = Attached();
    const int32_t h = fs->OpenFile("long.dat", fmOpenRead | fmShareDenyNone);
    std::string back(text.size(), '\0');
    for (size_t at = 0; at < text.size(); at += 3000)
        ASSERT_EQ(fs->ReadAt(h, back.data() + at, int64_t(at), 3000),
                  int32_t(std::min<size_t>(3000, text.size() - at)));
    // Compared as a truth value, so that a failure does not print two texts of more than two
    // million bytes.
    EXPECT_TRUE(back == text);
    fs->CloseFile(h);
    // The 6 pages of the fixture plus 301 for the file: writing in small pieces takes no page more
    // than the size needs.
    EXPECT_EQ(fs->Container()->PageCount(), 6 + 301);
}

TEST_F(CompoundFileSystem, RecognisesCompoundFiles)
{
    EXPECT_TRUE(TkxCompoundFileIntf::IsCompoundFile(path));
    {
        std::ofstream(dir / "short") << "abc";
        std::ofstream(dir / "text") << "not a container";
    }
    EXPECT_FALSE(TkxCompoundFileIntf::IsCompoundFile(dir / "short"));
    EXPECT_FALSE(TkxCompoundFileIntf::IsCompoundFile(dir / "text"));
    // A file that cannot be opened counts as a compound file; the answer is false just for one
    // that was read and does not look like one.
    EXPECT_TRUE(TkxCompoundFileIntf::IsCompoundFile(dir / "missing"));
    // Held without sharing by another process: cannot be opened, taken as one.
    CompoundPeerProcess holder;
    ASSERT_EQ(holder.Ask("holdfile " + (dir / "text")), "ok");
    // The same file gave false a moment ago, so the different answer comes from its being held.
    EXPECT_TRUE(TkxCompoundFileIntf::IsCompoundFile(dir / "text"));
    EXPECT_EQ(holder.Stop(), 0);
}

} // namespace
