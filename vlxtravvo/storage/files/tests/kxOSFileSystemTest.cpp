/*
 * Runs an OS-backed file system object through creating, reading, locking, renaming and searching
 * files, checking return values and the Windows error codes left behind. Each test works in a
 * fresh temporary folder whose "db" subfolder is the root that names resolve against. Sharing and
 * lock rules have to hold between processes too, so a spawned helper tries the same file from
 * outside while the test still holds its own handles.
 */
#include "SysExceptions.h"
#include "WinError.h"
#include "WinPaths.h"
#include "kxOSFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The platform's file peer: it opens or locks a file in a process of its own
// and answers "ok" or "err <code>".
class Peer {
public:
    // Returns only after the peer has sent a line or closed its output, so the attempt is over by
    // the time Reply is read. If the pipes or the spawn fail, the reply stays empty and matches no
    // expected answer.
    explicit Peer(std::vector<std::string> args)
    {
        args.insert(args.begin(), VLX_PLATFORM_PEER);
        int in[2], out[2];
        // Close-on-exec keeps the parent's pipe ends out of the child; the copies made by adddup2
        // lose the flag and survive as its standard input and output.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The destructor waits only for a positive pid, so a failed spawn is marked with -1.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends are closed here before reading: while this process held out[1], a peer
        // that died without answering would leave the read below waiting forever.
        close(in[0]);
        close(out[1]);
        toPeer_ = in[1];
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            reply_ += c;
        close(out[0]);
    }
    ~Peer()
    {
        // Input is closed before the wait, because a peer reading until end of input would
        // otherwise never exit and waitpid would block.
        close(toPeer_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    const std::string& Reply() const { return reply_; }

private:
    pid_t pid_ = -1;
    int toPeer_ = -1;
    std::string reply_;
};

class OSFileSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("SUITE_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kxosfs.XXXXXX";
        // mkdtemp fills in the X's in place, so pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        top_ = pattern;
        // The root sits one level below top_, so a "..\\" name still lands inside the folder
        // TearDown removes.
        fs::create_directory(top_ / "db");
        fsys_.SetRootDir((top_ / "db").string());
    }
    void TearDown() override { fs::remove_all(top_); }

    void Write(const fs::path& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path top_;
    TkxOSFileSystem fsys_;
};

} // namespace

TEST_F(OSFileSystem, CreateEmptiesAndHoldsExclusively)
{
    const std::string file = (top_ / "db" / "t.dat").string();
    Write(file, "previous");
    const int32_t h = fsys_.CreateFile("t.dat");
    ASSERT_GE(h, 3);
    EXPECT_EQ(fsys_.GetFileSize(h), 0);
    EXPECT_EQ(fsys_.CreateFile("t.dat"), -1);
    EXPECT_EQ(fsys_.GetLastError(), 32);
    EXPECT_EQ(fsys_.OpenFile("t.dat", 0x40), -1);
    EXPECT_EQ(fsys_.GetLastError(), 32);
    {
        // The peer's 64 is the same mode as 0x40 above, now tried from another process.
        Peer peer({"open", file, "64"});
        EXPECT_EQ(peer.Reply(), "err 32");
    }
    {
        Peer peer({"create", file});
        EXPECT_EQ(peer.Reply(), "err 32");
    }
    fsys_.CloseFile(h);
    const int32_t again = fsys_.OpenFile("t.dat", 2 | 0x40);
    EXPECT_GE(again, 3);
    Peer peer({"open", file, "64"});
    EXPECT_EQ(peer.Reply(), "ok");
    fsys_.CloseFile(again);
}

TEST_F(OSFileSystem, ReadWriteTruncateAndEnd)
{
    const int32_t h = fsys_.CreateFile("t.dat");
    ASSERT_GE(h, 3);
    EXPECT_EQ(fsys_.WriteAt(h, "0123456789", 0, 10), 10);
    char buf[10];
    // Ten bytes are asked for, but only 10 - 4 = 6 remain, so the read is short rather than
    // failed.
    EXPECT_EQ(fsys_.ReadAt(h, buf, 4, 10), 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(fsys_.ReadAt(h, buf, 50, 4), 0);
    EXPECT_EQ(fsys_.ReadAt(h, buf, -1, 4), 0);
    // Truncate only shrinks: 100 leaves the 10-byte file as it is, 4 cuts it.
    fsys_.Truncate(h, 100);
    EXPECT_EQ(fsys_.GetFileSize(h), 10);
    fsys_.Truncate(h, 4);
    EXPECT_EQ(fsys_.GetFileSize(h), 4);
    EXPECT_TRUE(fsys_.IsEndOfFile(h, 4));
    EXPECT_FALSE(fsys_.IsEndOfFile(h, 3));
    fsys_.CloseFile(h);
    EXPECT_THROW(fsys_.GetFileSize(h), Exception);
}

TEST_F(OSFileSystem, NamesResolveAgainstTheRoot)
{
    EXPECT_EQ(fsys_.GetRootDir(), ToInternalPath((top_ / "db").string()));
    EXPECT_EQ(fsys_.TkxFileSystem::GetRootDir(), "\\");
    fsys_.CloseFile(fsys_.CreateFile("..\\x.dat"));
    fsys_.CloseFile(fsys_.CreateFile(".\\t.dat"));
    // CloseFile is handed the failed result here and must take it without throwing.
    fsys_.CloseFile(fsys_.CreateFile("sub/u.dat")); // fails: no such directory
    EXPECT_TRUE(fs::exists(top_ / "x.dat"));
    EXPECT_TRUE(fs::exists(top_ / "db" / "t.dat"));
    EXPECT_FALSE(fs::exists(top_ / "db" / "sub"));
    EXPECT_TRUE(fsys_.CreateDir("sub"));
    fsys_.CloseFile(fsys_.CreateFile("sub\\u.dat"));
    EXPECT_TRUE(fs::exists(top_ / "db" / "sub" / "u.dat"));
    // Found despite the different case, even where the disk's own file system tells cases apart.
    EXPECT_TRUE(fsys_.FileExists("SUB\\U.DAT"));
    EXPECT_FALSE(fsys_.FileExists("sub"));
    EXPECT_FALSE(fsys_.FileExists("none.dat"));
    EXPECT_FALSE(fsys_.RemoveDir("sub"));
    EXPECT_TRUE(fsys_.DeleteFile("sub\\u.dat"));
    EXPECT_TRUE(fsys_.RemoveDir("sub"));
    EXPECT_TRUE(fsys_.ForceDirectories("anything"));

    // ExpandFileName ignores the root.
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(fsys_.ExpandFileName("a.dat"), ToInternalPath(cwd + "/a.dat"));

    // With an empty root names are used as given.
    TkxOSFileSystem plain;
    EXPECT_EQ(plain.ResolveName("..\\x.dat"), "..\\x.dat");
    EXPECT_EQ(plain.ResolveName((top_ / "x.dat").string()), ToInternalPath((top_ / "x.dat").string()));
    EXPECT_TRUE(plain.FileExists((top_ / "x.dat").string()));
}

TEST_F(OSFileSystem, RenameAndDeleteFollowWindows)
{
    Write(top_ / "db" / "a.dat", "A");
    Write(top_ / "db" / "b.dat", "B");
    // Unlike POSIX rename, an existing target is not replaced.
    EXPECT_FALSE(fsys_.RenameFile("a.dat", "b.dat"));
    EXPECT_EQ(fsys_.GetLastError(), 183);
    const int32_t h = fsys_.OpenFile("b.dat", 0x40);
    // An open handle blocks deletion, where a plain unlink would succeed.
    EXPECT_FALSE(fsys_.DeleteFile("b.dat"));
    EXPECT_EQ(fsys_.GetLastError(), 32);
    fsys_.CloseFile(h);
    EXPECT_TRUE(fsys_.DeleteFile("b.dat"));
    EXPECT_TRUE(fsys_.RenameFile("a.dat", "b.dat"));
    EXPECT_FALSE(fsys_.DeleteFile("a.dat"));
    EXPECT_EQ(fsys_.GetLastError(), 2);
    // A missing folder gives 3, a missing file in an existing folder gives 2.
    EXPECT_EQ(fsys_.OpenFile("none\\x.dat", 0), -1);
    EXPECT_EQ(fsys_.GetLastError(), 3);
}

TEST_F(OSFileSystem, RegionLocks)
{
    const std::string file = (top_ / "db" / "t.dat").string();
    Write(file, std::string(64, 'x'));
    const int32_t a = fsys_.OpenFile("t.dat", 2 | 0x40);
    const int32_t b = fsys_.OpenFile("t.dat", 2 | 0x40);
    ASSERT_GE(a, 3);
    ASSERT_GE(b, 3);
    EXPECT_NE(fsys_.LockRegion(a, true, 8, 16), 0);
    // Both locks cover byte 15. The handles belong to one process, so classic per-process POSIX
    // record locks alone would not make them conflict.
    EXPECT_EQ(fsys_.LockRegion(b, true, 15, 20), 0);
    EXPECT_EQ(fsys_.GetLastError(), 33);
    {
        Peer peer({"lock", file, "10", "1"});
        EXPECT_EQ(peer.Reply(), "err 33");
    }
    EXPECT_EQ(fsys_.UnlockRegion(a, true, 8, 16), 1);
    EXPECT_EQ(fsys_.UnlockRegion(a, true, 8, 16), 0);
    EXPECT_NE(fsys_.LockRegion(b, true, 15, 20), 0);
    // Offsets are taken by their low 32 bits.
    EXPECT_EQ(fsys_.LockRegion(a, true, (int64_t(1) << 32) + 16, (int64_t(1) << 32) + 17), 0);
    fsys_.CloseFile(a);
    fsys_.CloseFile(b);
}

TEST_F(OSFileSystem, FindWithAttributes)
{
    Write(top_ / "db" / "one.dat", "1");
    Write(top_ / "db" / "two.dat", "22");
    fs::create_directory(top_ / "db" / "dir.dat");
    TkxFindFileRec rec;
    std::vector<std::string> names;
    // With attributes 0, dir.dat is left out although it fits the pattern; faDirectory below lets
    // it in.
    for (bool found = fsys_.FindFirst("*.dat", 0, rec); found; found = fsys_.FindNext(rec))
        names.push_back(rec.Name);
    fsys_.FindClose(rec);
    EXPECT_EQ(names, (std::vector<std::string> {"one.dat", "two.dat"}));
    ASSERT_TRUE(fsys_.FindFirst("dir.dat", faDirectory, rec));
    EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
    fsys_.FindClose(rec);
    EXPECT_FALSE(fsys_.FindFirst("*.xyz", faAnyFile, rec));
    EXPECT_EQ(fsys_.GetLastError(), 2);
    const auto* base = static_cast<TkxFileSystem*>(&fsys_);
    EXPECT_NE(base, nullptr);
    uint8_t* work = fsys_.WorkBuffer();
    work[TkxFileSystem::kWorkBufferSize - 1] = 1; // the whole buffer is there
}
