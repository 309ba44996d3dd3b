/*
 * Runs TkxFileSystemStream against real files and checks the codes it returns: 0 or 1 for success
 * and a negative number for each kind of failure, together with what happens to its handle and
 * lock depth afterwards. The fixture gives each test a fresh folder and a file system that can
 * fail on request. Where locks or sharing matter, two streams open the same file and act as
 * rivals. The last test puts the streams over a container instead, with one TkxCompoundFileIntf
 * for each side.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"
#include "SysExceptions.h"
#include "VlxCrypt.h"
#include "VlxStream.h"
#include "WinError.h"
#include "WinFiles.h"
#include "kxCompoundFileIntf.h"
#include "kxOSFileSystem.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t ReadWriteDenyNone = fmOpenReadWrite | fmShareDenyNone;

// The OS file system with failures on request: a short read that reports a
// lock violation, and a truncation that raises.
class FaultyFileSystem : public TkxOSFileSystem {
public:
    // Both switches start off, so the class behaves as the plain file system until a test sets
    // one.
    bool lockViolationOnRead = false;
    bool truncateRaises = false;
    int32_t ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count) override
    {
        if (!lockViolationOnRead)
            return TkxOSFileSystem::ReadAt(handle, buffer, position, count);
        // The error must be set along with the empty result: it is what makes the stream answer -9
        // and keep its handle, where a short read at the end of a file gives -2 and drops it.
        SetLastError(ERROR_LOCK_VIOLATION);
        return 0;
    }
    void Truncate(int32_t handle, int64_t size) override
    {
        // Raises before the real call, so the file keeps its size and the stream has to turn the
        // exception into a code.
        if (truncateRaises)
            throw EInOutError("Cannot set end of of file");
        TkxOSFileSystem::Truncate(handle, size);
    }
};

class VlxStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("SUITE_TEST_TMP");
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // string, and it holds the real folder afterwards. An empty SUITE_TEST_TMP counts as
        // unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vlxstream.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fileSystem_.SetRootDir(dir_.string());
        // These settings are static and shared by every stream in the process, so they are saved
        // before the change and put back in TearDown; otherwise the short values would leak into
        // later tests.
        savedRetries_ = TkxFileSystemStream::LockRetries;
        savedBase_ = TkxFileSystemStream::LockPauseBaseMs;
        savedRandom_ = TkxFileSystemStream::LockPauseRandomMs;
        // Few tries and tiny pauses let the lock calls that are expected to fail give up quickly.
        TkxFileSystemStream::LockRetries = 3;
        TkxFileSystemStream::LockPauseBaseMs = 1;
        TkxFileSystemStream::LockPauseRandomMs = 1;
    }
    void TearDown() override
    {
        TkxFileSystemStream::LockRetries = savedRetries_;
        TkxFileSystemStream::LockPauseBaseMs = savedBase_;
        TkxFileSystemStream::LockPauseRandomMs = savedRandom_;
        fs::remove_all(dir_);
    }
    std::vector<uint8_t> FileBytes(const std::string& name)
    {
        // Reads the disk directly, past the stream and its cipher, so a test sees the bytes as
        // stored.
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
    FaultyFileSystem fileSystem_;
    int32_t savedRetries_ = 0, savedBase_ = 0, savedRandom_ = 0;
};

} // namespace

TEST_F(VlxStreamTest, CreateWriteReadAndSize)
{
    TkxFileSystemStream stream(&fileSystem_);
    ASSERT_EQ(stream.Create("t.dat", ReadWriteDenyNone), 0);
    EXPECT_GE(stream.Handle(), 3);
    // The arguments are count, data, position and whether to encrypt: 5 bytes at position 3 end at
    // 8, the size expected next.
    EXPECT_EQ(stream.WriteAt(5, "hello", 3, false), 0);
    EXPECT_EQ(stream.GetSize(), 8);
    char buffer[5] = {};
    EXPECT_EQ(stream.ReadAt(5, buffer, 3, false), 0);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(stream.Truncate(4), 0);
    EXPECT_EQ(stream.GetSize(), 4);
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(stream.Handle(), -1);
    EXPECT_EQ(stream.GetSize(), 4); // opens itself again
    EXPECT_GE(stream.Handle(), 3);
}

TEST_F(VlxStreamTest, ShortReadDropsTheHandleAndReopensLater)
{
    TkxFileSystemStream stream(&fileSystem_);
    ASSERT_EQ(stream.Create("t.dat", ReadWriteDenyNone), 0);
    std::vector<uint8_t> page(8192, 7);
    ASSERT_EQ(stream.WriteAt(8192, page.data(), 0, false), 0);
    // The file is exactly 8192 bytes long, so a read starting at 8192 finds nothing and counts as
    // short.
    EXPECT_EQ(stream.ReadAt(8192, page.data(), 8192, false), -2);
    EXPECT_EQ(stream.ErrorState, TVlxStream::vsReadFailed);
    EXPECT_EQ(stream.Handle(), -1);
    // No Open comes in between: the stream still knows its file and opens it again for this read.
    EXPECT_EQ(stream.ReadAt(8192, page.data(), 0, false), 0);
    EXPECT_GE(stream.Handle(), 3);
}

TEST_F(VlxStreamTest, AStreamHoldingLocksKeepsItsHandleAfterAShortRead)
{
    TkxFileSystemStream stream(&fileSystem_);
    // Closing a handle gives up the locks taken through it, so a stream with this flag must
    // survive the same failed read without dropping its handle.
    stream.KeepsHandleOnFailure = true;
    ASSERT_EQ(stream.Create("t.dat", ReadWriteDenyNone), 0);
    const int32_t handle = stream.Handle();
    std::vector<uint8_t> page(8192, 7);
    ASSERT_EQ(stream.WriteAt(8192, page.data(), 0, false), 0);
    EXPECT_EQ(stream.ReadAt(8192, page.data(), 8192, false), -2);
    EXPECT_EQ(stream.ErrorState, TVlxStream::vsReadFailed);
    EXPECT_EQ(stream.Handle(), handle);
    EXPECT_EQ(stream.ReadAt(8192, page.data(), 0, false), 0);
}

TEST_F(VlxStreamTest, LockViolationOnReadKeepsTheHandle)
{
    TkxFileSystemStream stream(&fileSystem_);
    ASSERT_EQ(stream.Create("t.dat", ReadWriteDenyNone), 0);
    int32_t handle = stream.Handle();
    fileSystem_.lockViolationOnRead = true;
    char buffer[4];
    EXPECT_EQ(stream.ReadAt(4, buffer, 0, false), -9);
    EXPECT_EQ(stream.Handle(), handle);
}

TEST_F(VlxStreamTest, FailuresToOpenCreateAndTruncate)
{
    TkxFileSystemStream missing(&fileSystem_);
    EXPECT_EQ(missing.Open("missing.dat", ReadWriteDenyNone), -1);
    EXPECT_EQ(missing.GetSize(), -1);
    char buffer[4];
    EXPECT_EQ(missing.ReadAt(4, buffer, 0, false), -1);

    TkxFileSystemStream holder(&fileSystem_), second(&fileSystem_);
    // Opened exclusively, so the second stream's Create is refused although both use the same file
    // system object.
    ASSERT_EQ(holder.Create("held.dat", fmOpenReadWrite | fmShareExclusive), 0);
    EXPECT_EQ(second.Create("held.dat", ReadWriteDenyNone), -3);
    EXPECT_EQ(second.Handle(), -1);

    TkxFileSystemStream stream(&fileSystem_);
    ASSERT_EQ(stream.Create("t.dat", ReadWriteDenyNone), 0);
    fileSystem_.truncateRaises = true;
    EXPECT_EQ(stream.Truncate(0), -3);
    EXPECT_EQ(stream.DeleteFile(), -3); // still open through the stream: refused
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(stream.DeleteFile(), 0);
    EXPECT_FALSE(fs::exists(dir_ / "t.dat"));
}

TEST_F(VlxStreamTest, EncryptedWritesLeaveTheCallersBytesClear)
{
    TVlxRijndaelEncryption cipher(u"pw");
    TkxFileSystemStream stream(&fileSystem_);
    ASSERT_EQ(stream.Create("t.dat", ReadWriteDenyNone), 0);
    // The stream is given only a pointer, so the cipher is declared first and outlives it.
    stream.Encryption = &cipher;
    // Twenty bytes are one whole 16-byte block and a tail of 4, so both paths of the cipher are
    // used.
    const std::string clear = "twenty bytes of text";
    std::string data = clear;
    ASSERT_EQ(stream.WriteAt(20, data.data(), 0, true), 0);
    EXPECT_EQ(data, clear);
    std::vector<uint8_t> expected(clear.begin(), clear.end());
    cipher.Encrypt(expected.data(), 20);
    EXPECT_EQ(FileBytes("t.dat"), expected);

    char back[20];
    ASSERT_EQ(stream.ReadAt(20, back, 0, true), 0);
    EXPECT_EQ(std::string(back, 20), clear);
    ASSERT_EQ(stream.ReadAt(20, back, 0, false), 0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 20), expected);

    // Stores the bytes as given even though a cipher is set.
    ASSERT_EQ(stream.WriteAtPlain(20, clear.data(), 0), 0);
    EXPECT_EQ(FileBytes("t.dat"), std::vector<uint8_t>(clear.begin(), clear.end()));
    // One byte more than the work buffer holds: an encrypted write of that length is refused, not
    // split.
    std::vector<uint8_t> tooLong(TkxFileSystem::kWorkBufferSize + 1);
    EXPECT_EQ(stream.WriteAt(static_cast<int32_t>(tooLong.size()), tooLong.data(), 0, true), -3);
}

TEST_F(VlxStreamTest, WholeFileLockNestsAndFailedLockKeepsNoDepth)
{
    TkxFileSystemStream first(&fileSystem_), second(&fileSystem_);
    ASSERT_EQ(first.Create("t.dat", ReadWriteDenyNone), 0);
    ASSERT_EQ(second.Open("t.dat", ReadWriteDenyNone), 0);

    EXPECT_EQ(first.LockFile(), 1);
    EXPECT_EQ(first.LockFile(), 1);
    EXPECT_EQ(first.LockDepth(), 2);
    // A failed attempt must leave the depth at 0. If it were counted, the next LockFile would look
    // like a nested one and report success without holding the lock.
    EXPECT_EQ(second.LockFile(), -9);
    EXPECT_EQ(second.ErrorState, TVlxStream::vsLocked);
    EXPECT_EQ(second.LockDepth(), 0);
    first.UnlockFile();
    EXPECT_EQ(second.LockFile(), -9); // still held once
    first.UnlockFile();
    EXPECT_EQ(first.LockDepth(), 0);

    // After its failures the second stream really takes the lock.
    EXPECT_EQ(second.LockFile(), 1);
    EXPECT_EQ(first.LockFile(), -9);
    second.UnlockFile();
    EXPECT_EQ(first.LockFile(), 1);
    first.UnlockFile();
    first.UnlockFile(); // unbalanced: nothing happens
    EXPECT_EQ(first.LockDepth(), 0);
}

TEST_F(VlxStreamTest, RegionLocksAndTheirProbe)
{
    TkxFileSystemStream first(&fileSystem_), second(&fileSystem_);
    ASSERT_EQ(first.Create("t.net", ReadWriteDenyNone), 0);
    ASSERT_EQ(second.Open("t.net", ReadWriteDenyNone), 0);
    // Covers bytes 100 to 109, so the rival's byte 105 collides while a region starting at 110 is
    // free.
    EXPECT_TRUE(first.LockRegion(true, 100, 10));
    EXPECT_FALSE(second.LockRegion(true, 105, 1));
    EXPECT_TRUE(second.IsRegionLocked(100, 10));
    EXPECT_FALSE(second.IsRegionLocked(110, 10));
    EXPECT_FALSE(first.IsRegionLocked(100, 10)); // its own lock
    EXPECT_EQ(first.UnlockRegion(true, 100, 10), 1);
    EXPECT_FALSE(second.IsRegionLocked(100, 10));
    EXPECT_TRUE(second.LockRegion(true, 105, 1));
}

TEST_F(VlxStreamTest, WholeFileLockOverACompoundFileIsAWriteSection)
{
    CompoundTempDir dir;
    CompoundSettingsGuard settings;
    const std::string path = dir / "db.vlxd";
    builder::Container container;
    container.Root = {builder::File("t.dat", "table", {3})};
    container.PageCount = 4;
    container.Save(path);
    TkxCompoundFileIntf mine, other;
    // Two separate objects over one container stand for two independent users of it.
    mine.FileName = other.FileName = path;
    mine.Attach();
    other.Attach();

    TkxFileSystemStream stream(&mine), rival(&other);
    ASSERT_EQ(stream.Open("t.dat", ReadWriteDenyNone), 0);
    ASSERT_EQ(rival.Open("t.dat", ReadWriteDenyNone), 0);
    const int32_t otherHandle = other.OpenFile("t.dat", fmOpenRead | fmShareDenyNone);
    ASSERT_GE(otherHandle, 32);
    char buffer[5];

    // The lock reaches beyond t.dat's own stream: while it is held, even a plain read through the
    // other object fails.
    EXPECT_EQ(stream.LockFile(), 1);
    EXPECT_EQ(stream.LockFile(), 1);
    ASSERT_EQ(stream.WriteAt(5, "TABLE", 0, false), 0);
    EXPECT_EQ(other.ReadAt(otherHandle, buffer, 0, 5), -1); // the container is busy
    EXPECT_EQ(other.GetLastError(), 32);
    EXPECT_EQ(rival.LockFile(), -9);
    stream.UnlockFile();
    EXPECT_EQ(other.ReadAt(otherHandle, buffer, 0, 5), -1);
    other.GetLastError();
    stream.UnlockFile();
    // Only the unlock that matches the first lock ends the section; then the other side reads the
    // new bytes.
    EXPECT_EQ(other.ReadAt(otherHandle, buffer, 0, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "TABLE");
    EXPECT_EQ(rival.LockFile(), 1);
    rival.UnlockFile();

    other.CloseFile(otherHandle);
    // The streams work through mine and other, so they are closed before those are released.
    stream.Close();
    rival.Close();
    mine.Release();
    other.Release();
}
