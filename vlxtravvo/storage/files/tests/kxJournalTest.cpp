// The two journals against what can be found on a disk: whole ones are
// applied, torn ones (never marked valid, never relied on) are dropped, and
// damaged ones (cut short, a bad record, a name outside their folder) are
// refused with a message naming them and change nothing. Some journals are
// made by hand, byte by byte, as a damaged disk or a forger could leave
// them.
#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"
#include "FileWriteSeam.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxByteOrder.h"
#include "kxJournalBytes.h"
#include "kxUndoJournal.h"
#include "kxWriteGroup.h"
#include "kxWriteJournal.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t Crc(const std::string& bytes, uint32_t crc = 0)
{
    return static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::string U32(uint32_t v)
{
    std::string out(4, '\0');
    kxLE::PutU32(reinterpret_cast<uint8_t*>(out.data()), v);
    return out;
}

std::string I64(int64_t v)
{
    return U32(static_cast<uint32_t>(static_cast<uint64_t>(v)))
        + U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

// An undo journal laid out by hand: header, records, one mark over them.
class HandMadeUndoJournal {
public:
    void File(uint32_t number, const std::string& name, int64_t oldSize) { Record(1, number, oldSize, name); }
    void Bytes(uint32_t number, int64_t offset, const std::string& bytes) { Record(2, number, offset, bytes); }
    std::string Made() const
    {
        std::string header = "VLXU" + U32(2) + I64(kSalt);
        const int64_t length = 48 + static_cast<int64_t>(records_.size());
        std::string mark = U32(1) + I64(length);
        mark += U32(Crc(mark, SaltCrc()));
        return header + std::string(16, '\0') + mark + records_;
    }

private:
    static constexpr int64_t kSalt = 0x1234567890ABCDEFLL;
    static uint32_t SaltCrc() { return Crc(I64(kSalt)); }
    void Record(uint8_t kind, uint32_t number, int64_t value, const std::string& data)
    {
        std::string record = std::string(1, static_cast<char>(kind)) + U32(number) + I64(value)
            + U32(static_cast<uint32_t>(data.size())) + data;
        records_ += record + U32(Crc(record, SaltCrc()));
    }
    std::string records_;
};

class Journals : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir / name; }
    std::string Folder() const { return ToInternalPath(Path("")); }

    // A table file changed by a flush whose undo journal is left behind, as
    // a process that stopped in the middle of it leaves them.
    void LeaveFlush()
    {
        original = std::string(20000, 'a') + std::string(20000, 'b');
        WriteFile(Path("t.dat"), original);
        const std::string file = ToInternalPath(Path("t.dat"));
        const THandle handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0x3, OPEN_EXISTING);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        {
            TkxUndoJournal journal(ToInternalPath(Path("t.jnl")));
            journal.Save(file, handle, 40000, 100, 300);
            journal.Save(file, handle, 40000, 30000, -1);
            journal.Sync();
            const std::string changed(300, 'X');
            ASSERT_EQ(FileWriteAt(handle, changed.data(), 100, 300), 300);
            ASSERT_TRUE(SetFileSizeTo(handle, 30000));
        }
        CloseHandle(handle);
        changedFile = ReadFile(Path("t.dat"));
        ASSERT_NE(changedFile, original);
    }

    CompoundTempDir dir;
    std::string original, changedFile;
};

} // namespace

TEST_F(Journals, AWholeUndoJournalBringsTheFilesBackAndGoes)
{
    LeaveFlush();
    const std::vector<std::string> mended = TkxUndoJournal::Restore(ToInternalPath(Path("t.jnl")));
    EXPECT_EQ(mended, std::vector<std::string> {ToInternalPath(Path("t.dat"))});
    EXPECT_EQ(ReadFile(Path("t.dat")), original);
    EXPECT_FALSE(fs::exists(Path("t.jnl")));
}

// A writer keeps its journal's file from one epoch to the next: a finished
// epoch leaves a journal that restores nothing, and the next epoch's records
// written over it restore that epoch alone; nobody else writes over it
// while it holds an epoch to restore.
TEST_F(Journals, AFinishedJournalStaysVoidAndServesTheNextEpoch)
{
    original = std::string(4000, 'a');
    WriteFile(Path("t.dat"), original);
    const std::string file = ToInternalPath(Path("t.dat"));
    const std::string path = ToInternalPath(Path("t.jnl"));
    const THandle handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0x3, OPEN_EXISTING);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const TkxUndoJournal::Resolver resolve = [&](const std::string&) { return handle; };
    // What the journal holds at a moment, restored from a copy of it.
    auto restoreCopy = [&] {
        WriteFile(Path("u.jnl"), ReadFile(Path("t.jnl")));
        return TkxUndoJournal::Restore(ToInternalPath(Path("u.jnl")));
    };
    {
        TkxUndoJournal journal(path);
        journal.Save(file, handle, 4000, 100, 300);
        journal.Sync();
        ASSERT_EQ(FileWriteAt(handle, std::string(300, 'X').data(), 100, 300), 300);
        journal.Finish(resolve);
        ASSERT_TRUE(fs::exists(Path("t.jnl")));
        const std::string first = ReadFile(Path("t.dat"));
        EXPECT_TRUE(restoreCopy().empty()) << "a finished epoch is made";
        EXPECT_EQ(ReadFile(Path("t.dat")), first);
        EXPECT_FALSE(fs::exists(Path("u.jnl"))) << "a void journal is deleted by whoever finds it";

        journal.Save(file, handle, 4000, 200, 100);
        journal.Sync();
        ASSERT_EQ(FileWriteAt(handle, std::string(100, 'Y').data(), 200, 100), 100);
        {
            TkxUndoJournal other(path);
            other.Save(file, handle, 4000, 0, 10);
            EXPECT_THROW(other.Sync(), EInOutError) << "the journal holds an epoch to restore";
        }
        EXPECT_EQ(restoreCopy(), std::vector<std::string> {file});
        EXPECT_EQ(ReadFile(Path("t.dat")), first) << "the second epoch alone is undone";
        journal.Finish(resolve);
        journal.Discard();
    }
    CloseHandle(handle);
    EXPECT_FALSE(fs::exists(Path("t.jnl")));
}

// Flushes of one epoch through write groups, their tiles changed in several
// ranges and changed again after the flush before: each tile goes to the
// file in one write (the blocks between its changes that equal the disk's
// written again as they are), and whatever part of a flush's writes
// reached the disk (any mix of the blocks before and after them, a write
// torn anywhere) the journal brings back the file of the epoch's start.
TEST_F(Journals, AWriteGroupWritesEachTileOnceAndItsJournalTakesBackAnyPartOfIt)
{
    constexpr int64_t kTile = 8192, kBlock = 512, kTiles = 4;
    std::mt19937 random(7);
    original.resize(kTile * kTiles);
    for (char& byte : original)
        byte = static_cast<char>('a' + random() % 26);
    WriteFile(Path("t.dat"), original);
    const std::string file = ToInternalPath(Path("t.dat"));
    const THandle handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0x3, OPEN_EXISTING);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const TkxUndoJournal::Resolver resolve = [&](const std::string&) { return handle; };
    // Per flush, the tiles and the blocks of each changed: new to the epoch,
    // then again with blocks saved and blocks not, then a tile whose change
    // sets a block back to its old bytes.
    const std::vector<std::vector<std::pair<int64_t, std::vector<int64_t>>>> flushes {
        {{0, {0, 9}}, {2, {3, 4, 15}}},
        {{0, {5}}, {2, {3}}, {1, {1, 14}}},
        {{0, {0, 9, 12}}, {3, {0, 15}}, {1, {1}}},
    };
    std::string now = original;
    TkxUndoJournal journal(ToInternalPath(Path("t.jnl")));
    int round = 0;
    for (const auto& flush : flushes) {
        SCOPED_TRACE("flush " + std::to_string(++round));
        const std::string before = now;
        for (const auto& [tile, blocks] : flush)
            for (const int64_t block : blocks) {
                // The third flush sets the byte the second changed in tile 1
                // back to what it held.
                const bool back = round == 3 && tile == 1;
                const auto at = static_cast<size_t>(tile * kTile + block * kBlock + 7 * (back ? 2 : round));
                now[at] = back ? original[at] : static_cast<char>('A' + round);
            }
        TkxWriteGroup group(ToInternalPath(Path("t.jnl")));
        group.TakeUp(handle, file);
        for (const auto& [tile, blocks] : flush)
            ASSERT_EQ(group.WriteAt(handle, now.data() + tile * kTile, tile * kTile, static_cast<int32_t>(kTile)),
                      kTile);
        const int64_t writes = FileWriteSeam::Count();
        group.Commit(journal);
        // The journal's records and its mark, then one write a tile.
        EXPECT_EQ(FileWriteSeam::Count() - writes, 2 + static_cast<int64_t>(flush.size()));
        ASSERT_EQ(ReadFile(Path("t.dat")), now);
        // The flush's writes stopped anywhere: each block as before them or
        // as after them.
        for (int mix = 0; mix < 12; ++mix) {
            std::string torn = before;
            for (int64_t block = 0; block < kTile * kTiles / kBlock; ++block)
                if (mix == 1 || (mix > 1 && random() % 2 == 0))
                    torn.replace(static_cast<size_t>(block * kBlock), kBlock, now, static_cast<size_t>(block * kBlock),
                                 kBlock);
            WriteFile(Path("t.dat"), torn);
            WriteFile(Path("u.jnl"), ReadFile(Path("t.jnl")));
            EXPECT_EQ(TkxUndoJournal::Restore(ToInternalPath(Path("u.jnl"))), std::vector<std::string> {file});
            ASSERT_EQ(ReadFile(Path("t.dat")), original) << "mix " << mix;
        }
        WriteFile(Path("t.dat"), now);
    }
    journal.Finish(resolve);
    journal.Discard();
    CloseHandle(handle);
    EXPECT_EQ(ReadFile(Path("t.dat")), now);
}

// An epoch made by its only flush (TkxWriteGroup::Commit with `last`): the
// flush writes and syncs the files one after the other, and the journal
// keeps its marks and says what the files hold once made. A recovery that
// finds every file holding all of it keeps them; one that finds a write or
// the growth missing takes them back; the writer's own undo takes them
// back either way, and leaves a journal of an epoch made before its own as
// it is. The next epoch's records follow, and void it once synced.
TEST_F(Journals, AnEpochMadeByItsOnlyFlushIsKeptWhereTheFilesHoldItAndTakenBackElsewhere)
{
    const std::string a(9000, 'a'), b(5000, 'b');
    WriteFile(Path("t.dat"), a);
    WriteFile(Path("t.ind"), b);
    const std::string fileA = ToInternalPath(Path("t.dat")), fileB = ToInternalPath(Path("t.ind"));
    const THandle ha = CreateFileA(fileA, GENERIC_READ | GENERIC_WRITE, 0x3, OPEN_EXISTING);
    const THandle hb = CreateFileA(fileB, GENERIC_READ | GENERIC_WRITE, 0x3, OPEN_EXISTING);
    ASSERT_NE(ha, INVALID_HANDLE_VALUE);
    ASSERT_NE(hb, INVALID_HANDLE_VALUE);
    const TkxUndoJournal::Resolver resolve = [&](const std::string& path) { return path == fileA ? ha : hb; };
    const std::string path = ToInternalPath(Path("t.jnl"));
    TkxUndoJournal journal(path);
    TkxWriteGroup group(path);
    group.TakeUp(ha, fileA);
    group.TakeUp(hb, fileB);
    group.WriteAt(ha, "XYZ", 1000, 3);
    group.WriteAt(ha, std::string(600, 'N').data(), 8900, 600); // the file grows
    group.WriteAt(hb, std::string(10, 'Q').data(), 4096, 10);
    group.Commit(journal, true);
    const uint64_t salt = journal.Salt();
    journal.Finish(resolve);
    const std::string madeA = ReadFile(Path("t.dat")), madeB = ReadFile(Path("t.ind"));
    ASSERT_EQ(madeA.size(), 9500u);
    ASSERT_EQ(madeA.substr(1000, 3), "XYZ");
    const std::string left = ReadFile(Path("t.jnl"));
    auto leave = [&](const std::string& dat) {
        WriteFile(Path("t.dat"), dat);
        WriteFile(Path("t.ind"), madeB);
        WriteFile(Path("u.jnl"), left);
    };

    leave(madeA);
    EXPECT_TRUE(TkxUndoJournal::Restore(ToInternalPath(Path("u.jnl"))).empty());
    EXPECT_EQ(ReadFile(Path("t.dat")), madeA) << "files holding the made epoch are kept";
    EXPECT_EQ(ReadFile(Path("t.ind")), madeB);
    EXPECT_FALSE(fs::exists(Path("u.jnl")));

    struct Missing {
        const char* What;
        std::string Dat;
    };
    for (const Missing& missing : {Missing {"a write", madeA.substr(0, 1000) + "aaa" + madeA.substr(1003)},
                                   Missing {"the growth", madeA.substr(0, 9000)},
                                   Missing {"part of the appended bytes", madeA.substr(0, 9400) + std::string(100, '\0')}}) {
        SCOPED_TRACE(missing.What);
        leave(missing.Dat);
        EXPECT_EQ(TkxUndoJournal::Restore(ToInternalPath(Path("u.jnl"))).size(), 2u);
        EXPECT_EQ(ReadFile(Path("t.dat")), a);
        EXPECT_EQ(ReadFile(Path("t.ind")), b);
        EXPECT_FALSE(fs::exists(Path("u.jnl")));
    }

    leave(madeA);
    EXPECT_TRUE(TkxUndoJournal::Undo(ToInternalPath(Path("u.jnl")), salt + 1, {}).empty());
    EXPECT_EQ(ReadFile(Path("u.jnl")), left) << "another epoch's journal is left as it is";
    EXPECT_EQ(TkxUndoJournal::Undo(ToInternalPath(Path("u.jnl")), salt, {}).size(), 2u);
    EXPECT_EQ(ReadFile(Path("t.dat")), a) << "the writer's undo takes a made epoch back";
    EXPECT_FALSE(fs::exists(Path("u.jnl")));

    // The next epoch of the same journal: its records after the made ones.
    leave(madeA);
    {
        TkxWriteGroup next(path);
        next.TakeUp(hb, fileB);
        next.WriteAt(hb, "R", 0, 1);
        next.Commit(journal);
    }
    const std::string second = ReadFile(Path("t.jnl"));
    EXPECT_EQ(second.substr(64, 64), left.substr(64, 64)) << "the made epoch's records are not written over";
    WriteFile(Path("u.jnl"), second);
    EXPECT_EQ(TkxUndoJournal::Restore(ToInternalPath(Path("u.jnl"))), std::vector<std::string> {fileB});
    EXPECT_EQ(ReadFile(Path("t.dat")), madeA) << "only the second epoch is taken back";
    EXPECT_EQ(ReadFile(Path("t.ind")), madeB);
    journal.Finish(resolve);
    journal.Discard();
    EXPECT_FALSE(fs::exists(Path("t.jnl")));
    CloseHandle(ha);
    CloseHandle(hb);
}

// What a disk can hold where the journal should be: each case is whole
// (applied), torn (never marked valid: dropped, and the file left as it is,
// since no write of its flush had begun) or damaged (refused; the file and
// the journal stay as they are).
TEST_F(Journals, TornUndoJournalsAreDroppedAndDamagedOnesRefusedWithoutAChange)
{
    enum class Outcome { Applied, Dropped, Refused };
    struct Case {
        const char* What;
        std::function<void(std::string&)> Spoil;
        Outcome Expected;
    };
    const std::vector<Case> cases {
        {"records added after the mark", [](std::string& j) { j += std::string(40, '\x07'); }, Outcome::Applied},
        {"no mark (torn before it was marked)", [](std::string& j) { j.replace(16, 48, std::string(48, '\0')); },
         Outcome::Dropped},
        {"cut before its header ends", [](std::string& j) { j.resize(20); }, Outcome::Dropped},
        {"empty", [](std::string& j) { j.clear(); }, Outcome::Dropped},
        {"cut one byte short of its mark", [](std::string& j) { j.pop_back(); }, Outcome::Refused},
        {"cut in its middle", [](std::string& j) { j.resize(j.size() / 2); }, Outcome::Refused},
        {"a bit flipped in a saved byte", [](std::string& j) { j[j.size() / 2] ^= 0x10; }, Outcome::Refused},
        {"a bit flipped in a record's head", [](std::string& j) { j[64 + 2] ^= 0x01; }, Outcome::Refused},
        {"a wrong magic", [](std::string& j) { j[0] = 'X'; }, Outcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        LeaveFlush();
        std::string journal = ReadFile(Path("t.jnl"));
        c.Spoil(journal);
        WriteFile(Path("t.jnl"), journal);
        if (c.Expected == Outcome::Refused) {
            try {
                TkxUndoJournal::Restore(ToInternalPath(Path("t.jnl")));
                ADD_FAILURE() << "a damaged journal was applied";
            } catch (const EkxJournalDamaged& e) {
                EXPECT_NE(std::string(e.what()).find("t.jnl"), std::string::npos) << e.what();
            }
            EXPECT_EQ(ReadFile(Path("t.dat")), changedFile) << "nothing is changed";
            EXPECT_TRUE(fs::exists(Path("t.jnl")));
        } else {
            TkxUndoJournal::Restore(ToInternalPath(Path("t.jnl")));
            EXPECT_FALSE(fs::exists(Path("t.jnl")));
            EXPECT_EQ(ReadFile(Path("t.dat")), c.Expected == Outcome::Applied ? original : changedFile);
        }
        fs::remove(Path("t.jnl"));
    }
}

// A journal names files of its own folder only: one that names anything
// else is refused whole, and nothing outside the folder is touched.
TEST_F(Journals, JournalsNamingFilesOutsideTheirFolderAreRefused)
{
    fs::create_directories(Path("db"));
    WriteFile(Path("victim.txt"), "untouched");
    WriteFile(Path("db/t.dat"), "0123456789");
    for (const std::string& name : {std::string("..\\victim.txt"), std::string("../victim.txt"),
                                    ToInternalPath(Path("victim.txt")), std::string("C:victim.txt"),
                                    std::string("sub\\..\\..\\victim.txt")}) {
        SCOPED_TRACE(name);
        HandMadeUndoJournal journal;
        journal.File(0, "t.dat", 10);
        journal.Bytes(0, 0, "ABCDEFGHIJ");
        journal.File(1, name, 9);
        journal.Bytes(1, 0, "OVERWRITE");
        WriteFile(Path("db/t.jnl"), journal.Made());
        EXPECT_THROW(TkxUndoJournal::Restore(ToInternalPath(Path("db/t.jnl"))), EkxJournalDamaged);
        EXPECT_EQ(ReadFile(Path("victim.txt")), "untouched");
        EXPECT_EQ(ReadFile(Path("db/t.dat")), "0123456789");

        TkxWriteJournal redo(ToInternalPath(Path("db/c.jnl")));
        EXPECT_THROW(redo.Target(ToInternalPath(Path("victim.txt"))), EInOutError)
            << "a journal never takes such a name";
    }
    // The hand-made journal itself is sound: with a name of its folder it
    // is applied.
    HandMadeUndoJournal journal;
    journal.File(0, "t.dat", 10);
    journal.Bytes(0, 0, "ABCDEFGHIJ");
    WriteFile(Path("db/t.jnl"), journal.Made());
    TkxUndoJournal::Restore(ToInternalPath(Path("db/t.jnl")));
    EXPECT_EQ(ReadFile(Path("db/t.dat")), "ABCDEFGHIJ");
}

// Cutting a long sparse file saves only the stretches that hold data: the
// journal stays small, and restoring brings back the data and the holes.
TEST_F(Journals, CuttingASparseFileSavesOnlyItsData)
{
    constexpr int64_t kSize = int64_t(1) << 30;
    const std::string file = ToInternalPath(Path("t.ind"));
    const THandle handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0x3, CREATE_NEW);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const std::string head(8192, 'h'), far(4096, 'f');
    ASSERT_TRUE(SetFileSizeTo(handle, kSize));
    ASSERT_EQ(FileWriteAt(handle, head.data(), 0, 8192), 8192);
    ASSERT_EQ(FileWriteAt(handle, far.data(), kSize / 2, 4096), 4096);
    {
        TkxUndoJournal journal(ToInternalPath(Path("t.jnl")));
        journal.Save(file, handle, kSize, 4096, -1);
        journal.Sync();
        ASSERT_TRUE(SetFileSizeTo(handle, 4096));
    }
    EXPECT_LT(fs::file_size(Path("t.jnl")), 64u * 1024) << "only the data beyond the cut is saved";
    TkxUndoJournal::Restore(ToInternalPath(Path("t.jnl")));
    EXPECT_EQ(GetFileSize64(handle), kSize);
    std::string back(8192, '\0');
    ASSERT_EQ(FileReadAt(handle, back.data(), 0, 8192), 8192);
    EXPECT_EQ(back, head);
    back.assign(4096, '\0');
    ASSERT_EQ(FileReadAt(handle, back.data(), kSize / 2, 4096), 4096);
    EXPECT_EQ(back, far);
    ASSERT_EQ(FileReadAt(handle, back.data(), kSize / 4, 4096), 4096);
    EXPECT_EQ(back, std::string(4096, '\0'));
    CloseHandle(handle);
}

// An undo journal is made only where there is none: one that is there
// waits to be restored and is never written over.
TEST_F(Journals, AJournalThatIsThereIsNeverWrittenOver)
{
    LeaveFlush();
    const std::string left = ReadFile(Path("t.jnl"));
    const std::string file = ToInternalPath(Path("t.dat"));
    const THandle handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0x3, OPEN_EXISTING);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    {
        TkxUndoJournal journal(ToInternalPath(Path("t.jnl")));
        journal.Save(file, handle, 30000, 0, 10);
        try {
            journal.Sync();
            ADD_FAILURE() << "the journal was made over another one";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("restored first"), std::string::npos) << e.what();
        }
    }
    CloseHandle(handle);
    EXPECT_EQ(ReadFile(Path("t.jnl")), left);
}

// The container's journal: a commit that began (the container carries the
// mark) is finished from a whole journal, and refused when its journal is
// damaged or gone; a torn journal of a commit that never began is removed.
TEST_F(Journals, AContainerWhoseCommitBeganIsRefusedWhenItsJournalIsNotWhole)
{
    CompoundSettingsGuard settings;
    const std::string container = Path("c.vlxd");
    const std::string journalPath = container + ".jnl";
    enum class Mark { None, Set };
    struct Case {
        const char* What;
        Mark Marked;
        std::function<void(std::string&)> Spoil;
        bool Refused;
        bool Applied;
    };
    const std::vector<Case> cases {
        {"whole, marked", Mark::Set, [](std::string&) {}, false, true},
        {"whole, not marked yet", Mark::None, [](std::string&) {}, false, true},
        {"torn, not marked", Mark::None, [](std::string& j) { j.resize(j.size() - 5); }, false, false},
        {"torn, marked", Mark::Set, [](std::string& j) { j.resize(j.size() - 5); }, true, false},
        {"one bit flipped, marked", Mark::Set, [](std::string& j) { j[j.size() / 2] ^= 0x04; }, true, false},
        {"gone, marked", Mark::Set, [](std::string& j) { j.clear(); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        builder::Container().Save(container);
        {
            ContainerClient client(container);
            client.Write("a.txt", "before");
        }
        const std::string before = ReadFile(container);
        // A commit that writes "after!" over the file's text in its page.
        const size_t at = before.find("before");
        ASSERT_NE(at, std::string::npos);
        const int64_t pageAt = static_cast<int64_t>(at / 8192 * 8192);
        std::string page = before.substr(static_cast<size_t>(pageAt), 8192);
        page.replace(at % 8192, 6, "after!");
        {
            TkxWriteJournal journal(ToInternalPath(journalPath));
            const uint32_t target = journal.Target(ToInternalPath(container));
            journal.AddWrite(target, pageAt, page.data(), 8192);
            const uint8_t cleared[4] = {};
            journal.AddWrite(target, 8, cleared, 4);
            journal.Commit(true);
        }
        std::string spoilt = ReadFile(journalPath);
        c.Spoil(spoilt);
        WriteFile(journalPath, spoilt);
        std::string marked = before;
        if (c.Marked == Mark::Set)
            marked.replace(8, 4, "\x01\x02\x03\x04");
        WriteFile(container, marked);
        if (c.Refused) {
            try {
                ContainerClient client(container);
                ADD_FAILURE() << "opened";
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find(ToInternalPath(journalPath)), std::string::npos) << e.what();
            }
            EXPECT_EQ(ReadFile(container), marked) << "left as it is";
        } else {
            ContainerClient client(container);
            EXPECT_EQ(client.Read("a.txt").substr(0, 6), c.Applied ? "after!" : "before");
            EXPECT_FALSE(fs::exists(journalPath) && fs::file_size(journalPath) > 0);
            EXPECT_EQ(ReadFile(container).substr(8, 4), std::string(4, '\0'));
        }
        fs::remove(journalPath);
    }
}
