/*
 * Exercises the file layer on real files: share modes, region locks, renaming and deleting, reads
 * and writes at positions, name lookup, directory search and file streams, and also the date
 * conversions. Each test that touches files works in its own TempDir. Conflicts are tried between
 * handles of this process and, through PeerProcess, against a second process that is given a
 * command and replies "ok" or "err" with the error number. Where the error number matters,
 * GetLastError is read directly after the failing call, before another call can replace it.
 */
#include "FindFiles.h"
#include "PeerProcess.h"
#include "SysDateTime.h"
#include "SysExceptions.h"
#include "TFileStream.h"
#include "TStringList.h"
#include "TempDir.h"
#include "WinError.h"
#include "WinFiles.h"
#include "WinPaths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

void WriteFile(const std::string& path, const std::string& content)
{
    // The temporary stream closes at the end of the statement, so the content is written and no
    // handle is left open when the test goes on.
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens with the mode bits and closes again; the Windows error or 0.
uint32_t TryOpen(const std::string& path, uint32_t mode)
{
    const THandle h = FileOpen(path, mode);
    // The error is read before any other call can change it. On success the handle is closed
    // again, so the attempt holds nothing that could disturb the next one.
    if (h < 0)
        return GetLastError();
    CloseHandle(h);
    return 0;
}

} // namespace

TEST(ShareModes, SecondOpenInThisProcessFollowsTheWindowsTable)
{
    TempDir dir;
    const std::string f = dir / "t.dat";
    WriteFile(f, "data");
    struct Case {
        uint32_t first;
        uint32_t second;
        uint32_t error; // 0: admitted
    };
    const uint32_t R = fmOpenRead, W = fmOpenWrite, RW = fmOpenReadWrite;
    // The check runs both ways: each open's access must be allowed by the other's share mode. In
    // the row with RW and DenyNone first and R and DenyWrite second, the first open permits
    // everything, but the second denies the writing that the first already has, so the answer is
    // 32.
    const Case cases[] = {
        {R | fmShareDenyNone, RW | fmShareDenyNone, 0},
        {R | fmShareDenyWrite, R | fmShareDenyWrite, 0},
        {R | fmShareDenyWrite, RW | fmShareDenyNone, 32},
        {R | fmShareDenyWrite, R | fmShareDenyNone, 0}, // nobody writes: admitted
        {RW | fmShareDenyNone, R | fmShareDenyWrite, 32},
        {R | fmShareExclusive, R | fmShareDenyNone, 32},
        {R | fmShareDenyNone, R | fmShareExclusive, 32},
        {R | fmShareCompat, R | fmShareDenyNone, 32},
        {W | fmShareDenyRead, R | fmShareDenyNone, 32},
        {W | fmShareDenyRead, W | fmShareDenyNone, 0},
        {RW | fmShareDenyNone, RW | fmShareDenyNone, 0},
    };
    for (const Case& c : cases) {
        const THandle first = FileOpen(f, c.first);
        ASSERT_GE(first, 3);
        EXPECT_EQ(TryOpen(f, c.second), c.error) << std::hex << c.first << " then " << c.second;
        CloseHandle(first);
        // Once the first handle is closed every second mode must succeed, which shows that the
        // refusals came from sharing and not from the mode itself.
        EXPECT_EQ(TryOpen(f, c.second), 0u);
    }
}

TEST(ShareModes, CreateEmptiesAndHoldsExclusivelyAgainstAnotherProcess)
{
    TempDir dir;
    const std::string f = dir / "t.dat";
    WriteFile(f, "old content");
    const THandle h = FileCreate(f);
    ASSERT_GE(h, 3);
    EXPECT_EQ(GetFileSize64(h), 0);
    {
        // The handle from FileCreate shares nothing, so opening and creating are both refused to
        // another process while h is open.
        PeerProcess peer({"open", f, "0x40"});
        EXPECT_EQ(peer.Reply(), "err 32");
    }
    {
        PeerProcess peer({"create", f});
        EXPECT_EQ(peer.Reply(), "err 32");
    }
    EXPECT_EQ(FileCreate(f), -1);
    EXPECT_EQ(GetLastError(), 32u);
    ASSERT_EQ(FileWriteAt(h, "abc", 0, 3), 3);
    CloseHandle(h);
    // A refused create did not empty the file.
    EXPECT_EQ(ReadFile(f), "abc");
    // The exclusive hold ends with the handle, so the peer is now admitted.
    PeerProcess peer({"open", f, "0x40"});
    EXPECT_EQ(peer.Reply(), "ok");
}

TEST(ShareModes, PeerHoldingTheFileRefusesUsUntilItEnds)
{
    TempDir dir;
    const std::string f = dir / "t.dat";
    WriteFile(f, "x");
    PeerProcess peer({"open", f, std::to_string(fmOpenReadWrite | fmShareExclusive)});
    // Waiting for the reply makes sure the peer has the file open before this process tries to use
    // it.
    ASSERT_EQ(peer.Reply(), "ok");
    EXPECT_EQ(TryOpen(f, fmOpenRead | fmShareDenyNone), 32u);
    // Deleting is refused with the same sharing error as opening while the peer holds the file.
    EXPECT_FALSE(DeleteFileA(f));
    EXPECT_EQ(GetLastError(), 32u);
    peer.Stop();
    EXPECT_EQ(TryOpen(f, fmOpenRead | fmShareDenyNone), 0u);
    EXPECT_TRUE(DeleteFileA(f));
}

TEST(RegionLocks, ConflictBetweenHandlesAndProcesses)
{
    TempDir dir;
    const std::string f = dir / "t.dat";
    WriteFile(f, std::string(100, 'x'));
    const THandle a = FileOpen(f, fmOpenReadWrite | fmShareDenyNone);
    const THandle b = FileOpen(f, fmOpenReadWrite | fmShareDenyNone);
    ASSERT_GE(a, 3);
    ASSERT_GE(b, 3);
    // This locks bytes 10 to 14: byte 12 lies inside, byte 14 is the last one held and byte 15 the
    // first one free.
    ASSERT_TRUE(LockFile(a, 10, 5));
    // Another handle of this process.
    EXPECT_FALSE(LockFile(b, 12, 1));
    EXPECT_EQ(GetLastError(), 33u);
    EXPECT_TRUE(IsRegionLockedByOthers(b, 14, 1));
    // A handle's own locks do not count as locks of others.
    EXPECT_FALSE(IsRegionLockedByOthers(a, 10, 5));
    EXPECT_TRUE(LockFile(b, 15, 5)); // adjacent bytes are free
    // The same handle twice.
    EXPECT_FALSE(LockFile(a, 10, 1));
    EXPECT_EQ(GetLastError(), 33u);
    {
        PeerProcess peer({"lock", f, "11", "2"});
        EXPECT_EQ(peer.Reply(), "err 33");
    }
    // Unlock needs the region exactly as locked.
    EXPECT_FALSE(UnlockFile(a, 10, 4));
    // 158 means that no such lock is held: four bytes at 10 are not the five that were locked. The
    // lock itself remains, as the exact unlock that follows shows.
    EXPECT_EQ(GetLastError(), 158u);
    EXPECT_TRUE(UnlockFile(a, 10, 5));
    {
        PeerProcess peer({"lock", f, "11", "2"});
        EXPECT_EQ(peer.Reply(), "ok");
        // The peer holds bytes 11 and 12 until this block ends, so byte 12 is now refused to this
        // process.
        EXPECT_FALSE(LockFile(a, 12, 1));
        EXPECT_EQ(GetLastError(), 33u);
    }
    // Closing another handle of the file keeps b's locks.
    CloseHandle(a);
    // With plain POSIX record locks, closing any descriptor of a file drops all locks the process
    // holds on it. Closing a must not do this to b's bytes 15 to 19.
    EXPECT_TRUE(IsRegionLockedByOthers(FileOpen(f, fmOpenRead | fmShareDenyNone), 15, 1));
    CloseHandle(b);
}

TEST(RegionLocks, PeerKilledReleasesItsLocks)
{
    TempDir dir;
    const std::string f = dir / "t.dat";
    WriteFile(f, "x");
    const THandle a = FileOpen(f, fmOpenReadWrite | fmShareDenyNone);
    {
        PeerProcess peer({"lock", f, "0", "1"});
        ASSERT_EQ(peer.Reply(), "ok");
        EXPECT_FALSE(LockFile(a, 0, 1));
    }
    // The peer object ended with the block and its process with it, so the byte can be locked here
    // at once.
    EXPECT_TRUE(LockFile(a, 0, 1));
    CloseHandle(a);
}

TEST(Files, DeleteRenameAndErrors)
{
    TempDir dir;
    const std::string a = dir / "a.dat", b = dir / "b.dat";
    WriteFile(a, "A");
    WriteFile(b, "B");
    // Renaming does not replace an existing target: it fails with 183 and the target keeps its
    // content.
    EXPECT_FALSE(MoveFileA(a, b));
    EXPECT_EQ(GetLastError(), 183u);
    EXPECT_EQ(ReadFile(b), "B");
    // An open handle blocks renaming even when it denies nothing to other opens.
    const THandle h = FileOpen(a, fmOpenRead | fmShareDenyNone);
    EXPECT_FALSE(MoveFileA(a, dir / "c.dat"));
    EXPECT_EQ(GetLastError(), 32u);
    CloseHandle(h);
    EXPECT_TRUE(MoveFileA(a, dir / "c.dat"));
    EXPECT_EQ(ReadFile(dir / "c.dat"), "A");

    EXPECT_EQ(FileOpen(dir / "missing.dat", fmOpenRead), -1);
    EXPECT_EQ(GetLastError(), 2u);
    // A missing folder gives 3, while a missing file in an existing folder gives 2.
    EXPECT_EQ(FileOpen(dir / "nodir/x.dat", fmOpenRead), -1);
    EXPECT_EQ(GetLastError(), 3u);
    EXPECT_FALSE(DeleteFileA(dir / "missing.dat"));
    EXPECT_EQ(GetLastError(), 2u);
    // CREATE_NEW insists on making the file, so an existing one is an error, 80.
    EXPECT_EQ(CreateFileA(b, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW), -1);
    EXPECT_EQ(GetLastError(), 80u);
    // Opening a directory as a file is refused with 5, access denied.
    EXPECT_EQ(FileOpen(dir.Path(), fmOpenRead), -1);
    EXPECT_EQ(GetLastError(), 5u);
    EXPECT_FALSE(CloseHandle(12345));
    EXPECT_EQ(GetLastError(), 6u);
}

TEST(Files, NoHandleBelowThree)
{
    TempDir dir;
    const std::string f = dir / "t.dat";
    WriteFile(f, "x");
    int saved[3];
    // The standard streams are copied to descriptors from 10 upwards and then closed, so the
    // system would hand out 0, 1 and 2 to the next opens.
    for (int fd = 0; fd < 3; ++fd)
        saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    for (int fd = 0; fd < 3; ++fd)
        close(fd);
    const THandle a = FileOpen(f, fmOpenRead | fmShareDenyNone);
    const THandle b = FileCreate(dir / "n.dat");
    // The streams are put back before the checks, since a failing check needs them to print its
    // message.
    for (int fd = 0; fd < 3; ++fd) {
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    EXPECT_GE(a, 3);
    EXPECT_GE(b, 3);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Files, ReadWriteAtPositionsAndSize)
{
    TempDir dir;
    const THandle h = FileCreate(dir / "t.dat");
    ASSERT_GE(h, 3);
    // Writing at 10 in an empty file leaves a gap of ten zero bytes, so the size becomes 10 + 5 =
    // 15.
    EXPECT_EQ(FileWriteAt(h, "hello", 10, 5), 5);
    EXPECT_EQ(GetFileSize64(h), 15);
    char buf[20] = {};
    // Only 15 - 8 = 7 bytes are left to read: two zeros of the gap and "hello". The expected
    // string needs its explicit length because it starts with zero bytes.
    EXPECT_EQ(FileReadAt(h, buf, 8, 20), 7);
    EXPECT_EQ(std::string(buf, 7), std::string("\0\0hello", 7));
    // Reading beyond the end is no error; it gives 0 bytes.
    EXPECT_EQ(FileReadAt(h, buf, 100, 4), 0);
    EXPECT_TRUE(SetFileSizeTo(h, 3));
    EXPECT_EQ(GetFileSize64(h), 3);
    CloseHandle(h);
}

TEST(Paths, CaseInsensitiveLookupAndForms)
{
    TempDir dir;
    ASSERT_TRUE(CreateDirectoryA(dir / "Data"));
    WriteFile(dir / "Data/Item.DAT", "i");
    // Neither name exists as written, so ToOsPath walks the components: "data" finds "Data", and
    // "item.dat" then finds "Item.DAT" inside it.
    EXPECT_EQ(ToOsPath(ToInternalPath(dir / "data/item.dat")), dir / "Data/Item.DAT");
    EXPECT_TRUE(FileExists(ToInternalPath(dir.Path()) + "\\DATA\\ITEM.dat"));
    // A new name in a directory given in another case.
    EXPECT_EQ(ToOsPath(dir / "DATA/new.dat"), dir / "Data/new.dat");
    // A name in another case, and a new one, in a directory given as it is.
    EXPECT_EQ(ToOsPath(dir / "Data/ITEM.dat"), dir / "Data/Item.DAT");
    EXPECT_EQ(ToOsPath(dir / "Data/new.dat"), dir / "Data/new.dat");
    EXPECT_TRUE(ForceDirectories(dir / "x/y/z"));
    EXPECT_TRUE(DirectoryExists(dir / "x/y/z"));
    // x still holds y, and a folder that is not empty is not removed; the error is 145.
    EXPECT_FALSE(RemoveDirectoryA(dir / "x"));
    EXPECT_EQ(GetLastError(), 145u);

    EXPECT_EQ(ExpandFileName("/a/b/../c/./d.dat"), "\\a\\c\\d.dat");
    // The second ".." meets the root, where nothing is left to remove.
    EXPECT_EQ(ExpandFileName("\\a\\..\\..\\x"), "\\x");
    EXPECT_EQ(ExtractFilePath("c:\\db\\t.dat"), "c:\\db\\");
    EXPECT_EQ(ExtractFileName("db/t.dat"), "t.dat");
    EXPECT_EQ(ExtractFileExt("a.b\\t.dat"), ".dat");
    EXPECT_EQ(ExtractFileExt("a.b\\t"), "");
    EXPECT_EQ(ChangeFileExt("t.dat", ".mmo"), "t.mmo");
    EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a\\");
}

TEST(FindFiles, AttributesPatternsAndOrder)
{
    TempDir dir;
    WriteFile(dir / "b.dat", "12345");
    WriteFile(dir / "A.DAT", "1");
    WriteFile(dir / "c.txt", "");
    ASSERT_TRUE(CreateDirectoryA(dir / "sub.dat"));
    TSearchRec rec;
    std::vector<std::string> names;
    // With attribute 0 the folder sub.dat is left out. The files come in name order although b.dat
    // was made first, and the mask ignores case.
    for (int r = FindFirst(dir / "*.dat", 0, rec); r == 0; r = FindNext(rec))
        names.push_back(rec.Name);
    FindClose(rec);
    EXPECT_EQ(names, (std::vector<std::string> {"A.DAT", "b.dat"}));

    names.clear();
    // faDirectory adds folders to the plain files; it does not limit the search to folders.
    for (int r = FindFirst(ToInternalPath(dir / "*.DAT"), faDirectory, rec); r == 0; r = FindNext(rec))
        names.push_back(rec.Name + (rec.Attr & faDirectory ? "/" : ""));
    FindClose(rec);
    EXPECT_EQ(names, (std::vector<std::string> {"A.DAT", "b.dat", "sub.dat/"}));

    ASSERT_EQ(FindFirst(dir / "B.dat", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, "b.dat");
    EXPECT_EQ(rec.Size, 5);
    EXPECT_NE(rec.Time, 0);
    // 18 reports that there are no more matches, which ends a search normally.
    EXPECT_EQ(FindNext(rec), 18);
    FindClose(rec);
    // A search without any match gives 2, but one in a missing folder gives 3.
    EXPECT_EQ(FindFirst(dir / "*.xyz", faAnyFile, rec), 2);
    EXPECT_EQ(FindFirst(dir / "none/*.*", faAnyFile, rec), 3);

    EXPECT_TRUE(MatchesFileMask("report.txt", "r?port*"));
    // "*.*" also matches a name without a dot.
    EXPECT_TRUE(MatchesFileMask("README", "*.*"));
    EXPECT_FALSE(MatchesFileMask("report.txt", "*.doc"));
}

TEST(FileStream, CreateOpenAndErrors)
{
    TempDir dir;
    const std::string f = dir / "s.txt";
    {
        TFileStream s(f, fmCreate);
        s.WriteBuffer("line1\r\nline2\r\n", 14);
        // The created file is held exclusively while s lives, so a second open in the same process
        // raises.
        EXPECT_THROW(TFileStream(f, fmOpenRead | fmShareDenyNone), EFOpenError);
        // Seven bytes keep "line1" and its line end, so the list below reads one line.
        s.SetSize(7);
    }
    TStringList lines;
    lines.LoadFromFile(f);
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines[0], "line1");
    try {
        TFileStream s(dir / "none/x", fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create file \""), std::string::npos);
    }
}

TEST(DateTime, EncodingAndDosTimes)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    int y, m, d, h, n, s, ms;
    // The date is the whole part and the time the fraction, so they can simply be added. The
    // decoded fields are packed into one number to be compared at once: 2024, 2 and 29 give
    // 20240229.
    DecodeDate(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    DecodeTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250), h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 134530250);
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1); // a Sunday
    const TDateTime t = EncodeDate(2010, 6, 15) + EncodeTime(8, 30, 12, 0);
    const int32_t dos = DateTimeToFileDate(t);
    // The DOS form packs the year since 1980, month and day above the hour, minute and halved
    // seconds: 2010 is stored as 30 and 12 seconds as 6. An odd second would not survive the way
    // back.
    EXPECT_EQ(static_cast<uint32_t>(dos), ((30u << 9 | 6u << 5 | 15u) << 16) | (8u << 11 | 30u << 5 | 6u));
    EXPECT_DOUBLE_EQ(FileDateToDateTime(dos), t);
    // Tests run in UTC.
    EXPECT_DOUBLE_EQ(UnixToDateTime(0), EncodeDate(1970, 1, 1));
    EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
}
