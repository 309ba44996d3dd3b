// Structure changes survive a kill at any write, in a folder and in a
// single-file database: a writer process (tests/peer/CrashWriter.cpp)
// creates a table, or builds, drops or rebuilds an index over a table's
// records, and is ended with SIGKILL at a chosen write of the file layer
// (whole, or torn in the middle). A fresh process then does what a user would: opens the
// database, checks the table, drops what the killed writer left and makes
// it again, and checks once more. Nothing may stand in its way (no "already
// exists", no table that can be neither opened nor deleted), and the
// table's records stay as they were. A killed table creation leaves no
// table or a whole one.
//
// The first writes of a table's opening make its lock file: a kill there
// must not lock anybody out of the table.
//
// In CI a few write points spread over each run; elsewhere every one. The
// index is built over VLX_STRUCTURE_ROWS records (300 unless set).
#include "CrashRunner.h"
#include "CrashWorkload.h"
#include "TempDir.h"
#include "VlxTableCreationMark.h"
#include "kxOSFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace crashwork;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeed = 20261218;
constexpr int32_t kMaxOps = 6;

enum class Kind { Folder, SingleFile };

std::string KindName(Kind kind)
{
    return kind == Kind::Folder ? "Folder" : "SingleFile";
}

bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The writes to kill at, from `first` to one past `last` (a kill that
// never comes): every one, or in CI `sampled` of them spread evenly.
std::vector<int64_t> WritePoints(int64_t first, int64_t last, int64_t sampled)
{
    std::vector<int64_t> points;
    const int64_t count = last + 2 - first;
    if (!InCi() || count <= sampled) {
        for (int64_t w = first; w <= last + 1; ++w)
            points.push_back(w);
        return points;
    }
    for (int64_t i = 0; i < sampled; ++i)
        points.push_back(first + (count - 1) * i / (sampled - 1));
    return points;
}

const std::vector<std::string> kSkipLocks {"VLX_KILL_SKIP=.net,.mov,.rnt,.rmv"};

std::vector<std::string> KillAt(int64_t write, bool torn, bool skipLocks = true)
{
    std::vector<std::string> env {"VLX_KILL_AT_WRITE=" + std::to_string(write) + (torn ? "/2" : "")};
    if (skipLocks)
        env.push_back(kSkipLocks[0]);
    return env;
}

class StructureCrashTest : public ::testing::TestWithParam<Kind> {
protected:
    std::string Database(const std::string& folder) const
    {
        return DatabaseIn(folder, GetParam() == Kind::SingleFile);
    }

    // A base holding Stock with its two indexes and `rows` appended records.
    void MakeStock(int32_t rows)
    {
        const std::string db = Database(dir / "base");
        const ChildRun created
            = RunWriter({"create", db, std::to_string(kSeed), "3", std::to_string(kMaxOps)});
        ASSERT_TRUE(created.Has("created")) << created.Text();
        const ChildRun appended = RunWriter(
            {"append", db, std::to_string(kSeed), std::to_string(rows), "1000000000"}, kSkipLocks);
        ASSERT_TRUE(appended.Has("closed")) << appended.Text();
    }

    // A copy of the database in folder `from` (of the test's folder).
    std::string Round(const std::string& name, const std::string& from = "base")
    {
        const std::string folder = dir / name;
        fs::remove_all(folder);
        fs::copy(dir / from, folder, fs::copy_options::recursive);
        return Database(folder);
    }

    // The writer's run without a kill: the writes, deletions and syncs of
    // its opening, and the last of its change (made when the database
    // closes).
    struct Counts {
        int64_t Opened = -1, Done = -1;
        int64_t OpenedDeletes = -1, DoneDeletes = -1;
        int64_t OpenedSyncs = -1, DoneSyncs = -1;
    };
    Counts Count(const std::string& mode, const std::vector<std::string>& env = kSkipLocks,
                 const std::string& from = "base")
    {
        const ChildRun counted = RunWriter({mode, Round("counted", from)}, env);
        EXPECT_GE(counted.Number("closed"), 0) << counted.Text();
        fs::remove_all(dir / "counted");
        const std::vector<int64_t> opened = counted.Numbers("open"), closed = counted.Numbers("closed");
        EXPECT_EQ(opened.size(), 3u) << counted.Text();
        EXPECT_EQ(closed.size(), 3u) << counted.Text();
        if (opened.size() != 3 || closed.size() != 3)
            return {};
        return {opened[0], closed[0], opened[1], closed[1], opened[2], closed[2]};
    }

    // The kills and power losses at the writes, deletions and syncs of a
    // change counted so: outside CI a kill and a power loss at every write,
    // a kill at every deletion and a power loss at every sync; in CI a kill
    // or a power loss at three writes spread over the change, and one
    // deletion and one sync from its middle.
    static std::vector<std::pair<std::string, std::vector<std::string>>> StopsOf(const Counts& counts)
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> stops;
        auto seed = [](int64_t point) { return std::to_string(kSeed * 1000003u + static_cast<uint64_t>(point)); };
        const std::vector<int64_t> writes = WritePoints(counts.Opened + 1, counts.Done, 3);
        for (size_t i = 0; i < writes.size(); ++i) {
            const int64_t write = writes[i];
            if (!InCi() || i % 2 == 0)
                stops.push_back({"kill at write " + std::to_string(write) + (write % 2 == 1 ? " (torn)" : ""),
                                 KillAt(write, write % 2 == 1)});
            if (!InCi() || i % 2 == 1)
                stops.push_back({"power lost at write " + std::to_string(write),
                                 {"VLX_POWER_LOSS_AT=" + std::to_string(write) + ":" + seed(write), kSkipLocks[0]}});
        }
        auto middleInCi = [](int64_t first, int64_t last) {
            if (!InCi())
                return WritePoints(first, last, 1);
            return last >= first ? std::vector<int64_t> {(first + last) / 2} : std::vector<int64_t> {};
        };
        for (const int64_t deletion : middleInCi(counts.OpenedDeletes + 1, counts.DoneDeletes))
            stops.push_back({"kill at deletion " + std::to_string(deletion),
                             {"VLX_KILL_AT_DELETE=" + std::to_string(deletion), kSkipLocks[0]}});
        for (const int64_t sync : middleInCi(counts.OpenedSyncs + 1, counts.DoneSyncs))
            stops.push_back({"power lost at sync " + std::to_string(sync),
                             {"VLX_POWER_LOSS_AT_SYNC=" + std::to_string(sync) + ":" + seed(sync), kSkipLocks[0]}});
        return stops;
    }

    // Stops the change at each of StopsOf, lets a fresh process repair, and
    // has `sound` judge what the repair printed (and whether the change's
    // call had returned); the figures outside CI.
    void StopEach(const std::string& mode, const std::string& repair, const std::string& from,
                  const std::string& what, const std::function<bool(const Checked&, bool)>& sound)
    {
        const Counts counts = Count(mode, kSkipLocks, from);
        ASSERT_GT(counts.Done, counts.Opened) << mode;
        int points = 0, broken = 0;
        for (const auto& [stop, env] : StopsOf(counts)) {
            bool returned = false;
            const Checked checked
                = KillAndRepairWith(mode, repair, mode + std::to_string(points++), env, from, &returned);
            const bool judged = sound(checked, returned);
            broken += judged ? 0 : 1;
            EXPECT_TRUE(judged) << mode << ": " << stop << (returned ? ", the call had returned" : "") << ":\n"
                                << checked.Report;
        }
        if (!InCi())
            std::cout << KindName(GetParam()) << ": " << points << " kills and power losses in " << what << ", "
                      << broken << " not whole or not repairable\n";
    }

    // Kills the writer at the write, then lets a fresh process repair and
    // check; what the repair printed.
    Checked KillAndRepair(const std::string& mode, const std::string& repair, int64_t write, bool torn,
                          bool skipLocks = true)
    {
        return KillAndRepairWith(mode, repair, "w" + std::to_string(write), KillAt(write, torn, skipLocks));
    }

    // The same at the deletion (or rename) of a file.
    Checked KillAtDeleteAndRepair(const std::string& mode, const std::string& repair, int64_t deletion)
    {
        return KillAndRepairWith(mode, repair, "d" + std::to_string(deletion),
                                 {"VLX_KILL_AT_DELETE=" + std::to_string(deletion), kSkipLocks[0]});
    }

    // Kills a table's deletion at sampled writes and file deletions; `expect`
    // judges what the repair printed after each kill.
    void KillTableDeletion(const Counts& counts, const std::string& repair,
                           const std::function<void(const Checked&, const std::string&)>& expect)
    {
        for (const int64_t write : WritePoints(counts.Opened + 1, counts.Done, 3))
            expect(KillAndRepair("droptable", repair, write, write % 2 == 1), "write " + std::to_string(write));
        for (const int64_t deletion : WritePoints(counts.OpenedDeletes + 1, counts.DoneDeletes, 4))
            expect(KillAtDeleteAndRepair("droptable", repair, deletion), "deletion " + std::to_string(deletion));
    }

    // `returned`, when given, tells whether the change's call returned
    // before the stop.
    Checked KillAndRepairWith(const std::string& mode, const std::string& repair, const std::string& name,
                              const std::vector<std::string>& env, const std::string& from = "base",
                              bool* returned = nullptr)
    {
        const std::string db = Round(name, from);
        const ChildRun run = RunWriter({mode, db}, env);
        EXPECT_TRUE(run.Killed || run.Number("closed") >= 0) << name << ":\n" << run.Text();
        if (returned != nullptr)
            *returned = run.Number("done") >= 0;
        fs::create_directories(dir / (name + "/scratch"));
        const Checked checked = ReadCheck(RunWriter({repair, db, dir / (name + "/scratch")}));
        fs::remove_all(dir / name);
        return checked;
    }

    TempDir dir;
};

} // namespace

TEST_P(StructureCrashTest, AKillAtAnyWriteOfATableCreationLeavesNoTableOrAWholeOne)
{
    Database(dir / "base");
    const Counts counts = Count("table");
    ASSERT_GT(counts.Done, counts.Opened + 1);
    int points = 0, broken = 0, absent = 0;
    for (const int64_t write : WritePoints(counts.Opened + 1, counts.Done, 8)) {
        const bool torn = write % 2 == 0;
        const Checked checked = KillAndRepair("table", "retable", write, torn);
        ++points;
        // The table the killed creation left opens and checks clean, or
        // there is none; either way it can be deleted and made again.
        const bool whole = checked.Sound && checked.Report.find("unopened") == std::string::npos;
        absent += checked.Report.find("absent\n") != std::string::npos ? 1 : 0;
        broken += whole ? 0 : 1;
        EXPECT_TRUE(whole) << "write " << write << (torn ? " (torn)" : "") << ":\n" << checked.Report;
    }
    if (!InCi())
        std::cout << KindName(GetParam()) << ": " << points << " kills in a table creation, " << broken
                  << " left a table that was not whole (" << absent << " left no table)\n";
}

TEST_P(StructureCrashTest, AKillAtAnyWriteOfAnIndexBuildLeavesTheRecordsAndLetsTheIndexBeMadeAgain)
{
    const char* rows = std::getenv("VLX_STRUCTURE_ROWS");
    MakeStock(rows && std::atoi(rows) > 0 ? std::atoi(rows) : 300);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    const Counts counts = Count("index");
    ASSERT_GT(counts.Done, counts.Opened + 1);
    int unrepaired = 0, points = 0;
    for (const int64_t write : WritePoints(counts.Opened + 1, counts.Done, 8)) {
        const bool torn = write % 2 == 1;
        const Checked checked = KillAndRepair("index", "reindex", write, torn);
        ++points;
        const bool kept = checked.Sound && checked.Digests.size() == 2 && checked.Digests[0] == base.Digest
            && checked.Digests[1] == base.Digest;
        if (!kept)
            ++unrepaired;
        EXPECT_TRUE(kept) << "write " << write << (torn ? " (torn)" : "") << ":\n" << checked.Report;
    }
    if (!InCi())
        std::cout << KindName(GetParam()) << ": " << points << " kills in an index build over "
                  << (rows ? rows : "300") << " records, " << unrepaired
                  << " left a state the user could not open or repair\n";
}

// A kill inside a drop or a rebuild of an index leaves the records, the
// indexes listed whole, and no index file that no index names once the
// table is opened again; the index can be dropped and built again. With
// 300 records a rebuild writes other bytes than the indexes held.
TEST_P(StructureCrashTest, AKillAtAnyWriteOfAnIndexDropOrRebuildLeavesTheRecordsAndNoStrayIndexFile)
{
    MakeStock(300);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    for (const std::string mode : {"dropindex", "rebuild"}) {
        const Counts counts = Count(mode);
        ASSERT_GT(counts.Done, counts.Opened) << mode;
        int unrepaired = 0, points = 0;
        auto expectKept = [&](const Checked& checked, const std::string& point) {
            ++points;
            const bool kept = checked.Sound && checked.Digests.size() == 2
                && checked.Digests[0] == base.Digest && checked.Digests[1] == base.Digest;
            unrepaired += kept ? 0 : 1;
            EXPECT_TRUE(kept) << mode << " " << point << ":\n" << checked.Report;
        };
        for (const int64_t write : WritePoints(counts.Opened + 1, counts.Done, 4)) {
            const bool torn = write % 2 == 1;
            expectKept(KillAndRepair(mode, "redrop", write, torn),
                       "write " + std::to_string(write) + (torn ? " (torn)" : ""));
        }
        // A drop's file deletions come after its list of indexes is saved.
        for (const int64_t deletion : WritePoints(counts.OpenedDeletes + 1, counts.DoneDeletes, 2))
            expectKept(KillAtDeleteAndRepair(mode, "redrop", deletion),
                       "deletion " + std::to_string(deletion));
        if (!InCi())
            std::cout << KindName(GetParam()) << ": " << points << " kills in " << mode << ", " << unrepaired
                      << " left a state the user could not open or repair\n";
    }
}

// The power lost at any write of an index build, drop or rebuild, of a
// build inside a transaction, or of the build of a foreign key's index
// that a table's open makes (its file gone), or as the writer ends: what was not synced is dropped or torn, names not synced
// in their folder are lost in order (PowerLoss.h). A fresh process then
// opens the table with the records as they were; every index it lists
// holds exactly their keys; a change whose call returned is there (a built
// index listed, a dropped one not); and the user can drop and build the
// index again. In CI a few points of each change; elsewhere every one.
TEST_P(StructureCrashTest, APowerLossAtAnyWriteOfAnIndexChangeLeavesItWholeOrAbsent)
{
    // Enough records for indexes of several pages.
    MakeStock(300);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    // Parts: a copy of Stock's records whose foreign key has lost its
    // index's file, which the next open of Parts builds.
    const ChildRun parts = RunWriter({"parts", Round("parts")}, kSkipLocks);
    ASSERT_TRUE(parts.Has("made parts")) << parts.Text();
    struct Case {
        std::string Mode, Repair, Index;
        bool Listed; // once the call returned
        std::string From = "base";
        int64_t Sampled = 4; // write points in CI
    };
    // A rebuild writes over indexes that stay listed: each must hold the
    // keys after it, whether its old bytes or its new ones are there. An
    // index built inside a transaction is listed once the commit returned.
    const std::vector<Case> cases {{"index", "reindex", "ByQty", true, "base", 6},
                                   {"dropindex", "redrop", "ByName", false, "base", 6},
                                   {"rebuild", "redrop", "ByName", true},
                                   {"txindex", "reindex", "ByQty", true},
                                   {"fkopen", "refk", "sys_FKPartStock", true, "parts"}};
    int points = 0;
    for (const Case& c : cases) {
        int tried = 0, broken = 0;
        const Counts counts = Count(c.Mode, kSkipLocks, c.From);
        // A rebuild of these few records makes the index's bytes as they
        // were, and a flush writes no block that stays the same: nothing is
        // written or synced, so nothing can fail (rebuilds that change the
        // index are killed and lose the power in the tests above).
        if (c.Mode == "rebuild" && counts.Done == counts.Opened && counts.DoneSyncs == counts.OpenedSyncs)
            continue;
        ASSERT_GT(counts.Done, counts.Opened) << c.Mode;
        for (const int64_t write : WritePoints(counts.Opened + 1, counts.Done, c.Sampled)) {
            const uint64_t seed = kSeed * 1000003u + static_cast<uint64_t>(write);
            const std::string name = "p" + std::to_string(points++);
            ++tried;
            const std::string db = Round(name, c.From);
            const ChildRun run = RunWriter(
                {c.Mode, db}, {"VLX_POWER_LOSS_AT=" + std::to_string(write) + ":" + std::to_string(seed), kSkipLocks[0]});
            fs::create_directories(dir / (name + "/scratch"));
            const Checked checked = ReadCheck(RunWriter({c.Repair, db, dir / (name + "/scratch")}));
            fs::remove_all(dir / name);
            // The indexes the table listed when it was opened again.
            bool listed = false;
            for (size_t line = 0; line < checked.Report.size();) {
                const size_t end = checked.Report.find('\n', line);
                const std::string text = checked.Report.substr(line, end - line);
                if (text.rfind("rows ", 0) == 0)
                    break;
                listed = listed || text == "listed " + c.Index;
                line = end == std::string::npos ? end : end + 1;
            }
            const bool kept = checked.Sound && checked.Digests.size() == 2 && checked.Digests[0] == base.Digest
                && checked.Digests[1] == base.Digest;
            const bool reported = run.Number("done") >= 0;
            const bool sound = kept && (!reported || listed == c.Listed);
            broken += sound ? 0 : 1;
            EXPECT_TRUE(sound) << c.Mode << ": power lost at write " << write << " (seed " << seed << ")"
                               << (reported ? ", the call had returned" : "") << ":\n"
                               << run.Text() << checked.Report;
        }
        if (!InCi())
            std::cout << KindName(GetParam()) << ": " << tried << " power-loss states in " << c.Mode << ", "
                      << broken << " not whole or not repairable\n";
    }
}

// The numbers after the lines "key <index> " of a report, in order.
std::vector<int> KeyFields(const std::string& report, const std::string& index)
{
    std::vector<int> fields;
    const std::string start = "key " + index + " ";
    for (size_t at = report.find(start); at != std::string::npos; at = report.find(start, at + 1))
        if (at == 0 || report[at - 1] == '\n')
            fields.push_back(std::atoi(report.c_str() + at + start.size()));
    return fields;
}

// A relation table's link index rebuilt with a longer key (the full-text
// scanner's rebuild), stopped by a kill or a power loss at any write,
// deletion or sync: the next open finds the index with its old key or its
// new one, holding exactly the records' keys (or makes it again), the
// records as they were and no file left over; once the call returned, with
// its new key. The user can rebuild it again.
TEST_P(StructureCrashTest, AStopInALinkIndexRebuildLeavesItOldOrNewAndRebuildable)
{
    const ChildRun made = RunWriter({"lines", Database(dir / "base"), "300"}, kSkipLocks);
    ASSERT_TRUE(made.Has("made lines")) << made.Text();
    fs::create_directories(dir / "scratch");
    const Checked base = ReadCheck(RunWriter({"rerelink", Round("before"), dir / "scratch"}));
    ASSERT_TRUE(base.Sound && base.Digests.size() == 2) << base.Report;
    ASSERT_EQ(KeyFields(base.Report, "sys_In1"), (std::vector<int> {1, 2})) << base.Report;
    StopEach("relink", "rerelink", "base", "a link index rebuild", [&](const Checked& checked, bool returned) {
        const std::vector<int> keys = KeyFields(checked.Report, "sys_In1");
        return checked.Sound && checked.Digests.size() == 2 && checked.Digests[0] == base.Digests[0]
            && checked.Digests[1] == base.Digests[0] && keys.size() == 2
            && (keys[0] == 2 || (keys[0] == 1 && !returned)) && keys[1] == 2;
    });
}

// A system index whose file cannot be read is made anew by the open that
// needs it (a foreign key's index), or by a rebuild of a relation table's
// link index: a kill or a power loss at any write, deletion or sync of
// that leaves the index whole for the next open, which makes it when it is
// still unreadable, with no file left over. (A user index's key is known
// only from its file: such an index is dropped and built again.)
TEST_P(StructureCrashTest, AStopInMakingAnUnreadableIndexAnewLeavesItToTheNextOpen)
{
    MakeStock(300);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    const ChildRun parts = RunWriter({"parts", Round("parts")}, kSkipLocks);
    ASSERT_TRUE(parts.Has("made parts")) << parts.Text();
    const ChildRun lines = RunWriter({"lines", Database(dir / "lines"), "300"}, kSkipLocks);
    ASSERT_TRUE(lines.Has("made lines")) << lines.Text();
    // Parts' foreign key index made by its next open; each index is spoiled
    // once whole.
    fs::create_directories(dir / "scratch-made");
    const Checked made = ReadCheck(RunWriter({"refk", Database(dir / "parts"), dir / "scratch-made"}));
    ASSERT_TRUE(made.Sound) << made.Report;
    struct Case {
        std::string Mode, Repair, From, Table, Index;
    };
    for (const Case& c : {Case {"fkopen", "refk", "parts", "Parts", "sys_FKPartStock"},
                          Case {"relink", "rerelink", "lines", "Lines.rel", "sys_In1"}}) {
        fs::create_directories(dir / ("scratch-" + c.From));
        const Checked whole = ReadCheck(RunWriter({c.Repair, Round("whole", c.From), dir / ("scratch-" + c.From)}));
        ASSERT_TRUE(whole.Sound && !whole.Digests.empty()) << whole.Report;
        const ChildRun spoiled = RunWriter({"spoilindex", Round("un" + c.From, c.From), c.Table, c.Index});
        ASSERT_TRUE(spoiled.Has("spoiled")) << spoiled.Text();
        StopEach(c.Mode, c.Repair, "un" + c.From, "making " + c.Index + " anew",
                 [&](const Checked& checked, bool) {
                     return checked.Sound && checked.Digests.size() == 2 && checked.Digests[0] == whole.Digests[0]
                         && checked.Digests[1] == whole.Digests[0];
                 });
    }
}

// A full-text index rebuilt from the records (its dictionary taking the
// words it lacks, its tree written anew), stopped by a kill or a power loss
// at any write, deletion or sync: the next open finds the table as it was
// and a search for each name finds exactly its records; the user can
// rebuild the index again.
TEST_P(StructureCrashTest, AStopInAFulltextRebuildLeavesTheIndexFindingTheRecords)
{
    MakeStock(300);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    const ChildRun words = RunWriter({"words", Round("words")}, kSkipLocks);
    ASSERT_TRUE(words.Has("made words")) << words.Text();
    StopEach("ftrebuild", "reft", "words", "a full-text rebuild", [&](const Checked& checked, bool) {
        return checked.Sound && checked.Digests.size() == 2 && checked.Digests[0] == base.Digest
            && checked.Digests[1] == base.Digest && checked.Report.find("\nwords ") != std::string::npos;
    });
}

// Emptying a table writes its records, memos and indexes over: the power
// lost at any of its writes leaves the table as it was or empty, each
// index holding the keys of the records there; once the call returned,
// empty.
TEST_P(StructureCrashTest, APowerLossAtAnyWriteOfEmptyingATableLeavesItWholeOrEmpty)
{
    MakeStock(300);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    const uint64_t empty = Digest(Model());
    const Counts counts = Count("empty");
    ASSERT_GT(counts.Done, counts.Opened);
    int points = 0, broken = 0;
    for (const int64_t write : WritePoints(counts.Opened + 1, counts.Done, 4)) {
        const uint64_t seed = kSeed * 1000003u + static_cast<uint64_t>(write);
        const std::string name = "e" + std::to_string(points++);
        const std::string db = Round(name);
        const ChildRun run = RunWriter(
            {"empty", db}, {"VLX_POWER_LOSS_AT=" + std::to_string(write) + ":" + std::to_string(seed), kSkipLocks[0]});
        fs::create_directories(dir / (name + "/scratch"));
        const Checked checked = ReadCheck(RunWriter({"redrop", db, dir / (name + "/scratch")}));
        fs::remove_all(dir / name);
        const bool reported = run.Number("done") >= 0;
        const bool sound = checked.Sound && checked.Digests.size() == 2 && checked.Digests[0] == checked.Digests[1]
            && (checked.Digest == empty || (!reported && checked.Digest == base.Digest));
        broken += sound ? 0 : 1;
        EXPECT_TRUE(sound) << "power lost at write " << write << " (seed " << seed << ")"
                           << (reported ? ", the call had returned" : "") << ":\n"
                           << run.Text() << checked.Report;
    }
    if (!InCi())
        std::cout << KindName(GetParam()) << ": " << points << " power-loss states in emptying a table, " << broken
                  << " not whole or not repairable\n";
}

// The writes of a table's opening, lock files counted too: the lock and
// change files are made there. A kill at any of them leaves the table open
// to the next process.
TEST_P(StructureCrashTest, AKillWhileALockFileIsMadeLocksNobodyOut)
{
    MakeStock(20);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    const int64_t opened = Count("index", {}).Opened;
    ASSERT_GT(opened, 1);
    for (int64_t write = 1; write <= opened; ++write) {
        const Checked checked = KillAndRepair("index", "check", write, write % 2 == 0, false);
        ASSERT_TRUE(checked.Sound) << "write " << write << ":\n" << checked.Report;
        EXPECT_EQ(checked.Digest, base.Digest) << "write " << write;
    }
}

// A kill at any write or file deletion of a table's deletion leaves the
// table whole or gone: a fresh process opens it with its records, or finds
// none; either way it can be made again.
TEST_P(StructureCrashTest, AKillAtAnyWriteOrDeletionOfATableDeletionLeavesTheTableWholeOrGone)
{
    MakeStock(40);
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    const Counts counts = Count("droptable");
    ASSERT_GT(counts.DoneDeletes, counts.OpenedDeletes);
    int points = 0, broken = 0;
    auto expectWholeOrGone = [&](const Checked& checked, const std::string& point) {
        ++points;
        const bool gone = checked.Report.find("absent\n") != std::string::npos;
        const bool whole = checked.Sound && checked.Report.find("unopened") == std::string::npos
            && (gone ? checked.Digests.size() == 1
                     : checked.Digests.size() == 2 && checked.Digests[0] == base.Digest);
        broken += whole ? 0 : 1;
        EXPECT_TRUE(whole) << point << ":\n" << checked.Report;
    };
    KillTableDeletion(counts, "retable", expectWholeOrGone);
    if (!InCi())
        std::cout << KindName(GetParam()) << ": " << points << " kills in a table deletion, " << broken
                  << " left a table neither whole nor gone\n";
}

// A table with a Relation column is made and deleted with its relation
// table as one: a kill at any write or file deletion of either leaves both
// or neither, and the table can be made again.
TEST_P(StructureCrashTest, AKillInATableWithARelationTableLeavesBothOrNeither)
{
    Database(dir / "base");
    for (const std::string mode : {"reltable", "dropreltable"}) {
        if (mode == "dropreltable") {
            const ChildRun made = RunWriter({"reltable", Database(dir / "base")}, kSkipLocks);
            ASSERT_GE(made.Number("closed"), 0) << made.Text();
        }
        const Counts counts = Count(mode);
        ASSERT_GE(counts.Done, counts.Opened) << mode;
        int points = 0, broken = 0;
        auto expectBothOrNeither = [&](const Checked& checked, const std::string& point) {
            ++points;
            const bool sound = checked.Report.find("\nend\n") != std::string::npos
                && checked.Report.find("unopened") == std::string::npos
                && checked.Report.find("left ") == std::string::npos;
            broken += sound ? 0 : 1;
            EXPECT_TRUE(sound) << mode << " " << point << ":\n" << checked.Report;
        };
        for (const int64_t write : WritePoints(counts.Opened + 1, counts.Done, 4))
            expectBothOrNeither(KillAndRepair(mode, "rereltable", write, write % 2 == 0),
                                "write " + std::to_string(write));
        for (const int64_t deletion : WritePoints(counts.OpenedDeletes + 1, counts.DoneDeletes, 3))
            expectBothOrNeither(KillAtDeleteAndRepair(mode, "rereltable", deletion),
                                "deletion " + std::to_string(deletion));
        if (!InCi())
            std::cout << KindName(GetParam()) << ": " << points << " kills in " << mode << ", " << broken
                      << " left a table without its relation table\n";
    }
}

// A table that no longer opens (its header names a level no engine knows)
// is deleted under a mark as any other: a kill at any write or file
// deletion leaves, once anybody looks for the table, all of its files or
// none of them.
TEST_P(StructureCrashTest, AKillInTheDeletionOfAnUnreadableTableLeavesItWholeOrGoneAtTheNextLook)
{
    MakeStock(20);
    const ChildRun spoiled = RunWriter({"spoil", Database(dir / "base")});
    ASSERT_TRUE(spoiled.Has("spoiled")) << spoiled.Text();
    const ChildRun looked = RunWriter({"look", Database(dir / "base")});
    ASSERT_TRUE(looked.Has("exists")) << looked.Text();
    const int64_t files = looked.Number("files");
    ASSERT_GT(files, 2) << looked.Text();
    const Counts counts = Count("droptable");
    ASSERT_GT(counts.Done, counts.Opened);
    if (GetParam() == Kind::Folder) {
        ASSERT_GT(counts.DoneDeletes, counts.OpenedDeletes + 2);
    }
    int points = 0, broken = 0;
    auto expectWholeOrGone = [&](const Checked& checked, const std::string& point) {
        ++points;
        const bool gone = checked.Report.find("absent\nfiles 0\n") != std::string::npos;
        const bool whole
            = checked.Report.find("exists\nfiles " + std::to_string(files) + "\n") != std::string::npos;
        broken += checked.Sound && (gone || whole) ? 0 : 1;
        EXPECT_TRUE(checked.Sound && (gone || whole)) << point << ":\n" << checked.Report;
    };
    KillTableDeletion(counts, "look", expectWholeOrGone);
    if (!InCi())
        std::cout << KindName(GetParam()) << ": " << points << " kills in an unreadable table's deletion, "
                  << broken << " left part of it\n";
}

// A write or a sync that fails inside a structure change (a full disk, a
// device error) is the change's answer: the call fails with the engine's
// message and no exception leaves the session; a fresh process finds the
// change made or not made, opens what is there and can make the change
// again. A change reported made (its database closed without a failure) is
// there.
TEST_P(StructureCrashTest, AFailedWriteOrSyncOfAStructureChangeIsAnsweredWithItsMessage)
{
    Database(dir / "empty");
    MakeStock(40);
    const ChildRun orders = RunWriter({"reltable", Database(dir / "base")}, kSkipLocks);
    ASSERT_GE(orders.Number("closed"), 0) << orders.Text();
    const Checked base = CheckDatabase(Database(dir / "base"), dir / "scratch");
    ASSERT_TRUE(base.Sound) << base.Report;
    struct Case {
        std::string Mode, Repair, From;
        int Made; // the repair finds the table after the change: 1, does not: 0, either: -1
    };
    const std::vector<Case> cases {
        {"table", "retable", "empty", 1},        {"reltable", "rereltable", "empty", 1},
        {"index", "reindex", "base", -1},        {"dropindex", "redrop", "base", -1},
        {"rebuild", "redrop", "base", -1},       {"droptable", "retable", "base", 0},
        {"dropreltable", "rereltable", "base", 0}};
    int runs = 0, wrong = 0;
    for (const Case& c : cases) {
        // CI takes a table's creation and deletion, an index build and a
        // rebuild; elsewhere every change runs.
        if (InCi() && c.Mode != "table" && c.Mode != "index" && c.Mode != "rebuild" && c.Mode != "droptable")
            continue;
        const Counts counts = Count(c.Mode, kSkipLocks, c.From);
        // A rebuild of these few records makes the index's bytes as they
        // were, and a flush writes no block that stays the same: nothing is
        // written or synced, so nothing can fail (rebuilds that change the
        // index are killed and lose the power in the tests above).
        if (c.Mode == "rebuild" && counts.Done == counts.Opened && counts.DoneSyncs == counts.OpenedSyncs)
            continue;
        ASSERT_GT(counts.Done, counts.Opened) << c.Mode;
        // From the change's first write (sync) to its last: WritePoints
        // adds one past the end it is given.
        std::vector<std::string> failures;
        for (const int64_t write : WritePoints(counts.Opened + 1, counts.Done - 1, 3))
            failures.push_back("VLX_FAIL_AT_WRITE=" + std::to_string(write));
        for (const int64_t sync : WritePoints(counts.OpenedSyncs + 1, counts.DoneSyncs - 1, 3))
            failures.push_back("VLX_FAIL_AT_SYNC=" + std::to_string(sync));
        for (const std::string& failure : failures) {
            const std::string name = "f" + std::to_string(runs++);
            const std::string db = Round(name, c.From);
            const ChildRun run = RunWriter({c.Mode, db}, {failure, kSkipLocks[0]});
            std::string message;
            for (const std::string& line : run.Lines)
                if (line.rfind("fail ", 0) == 0 && line.find(": ") != std::string::npos)
                    message = line.substr(line.find(": ") + 2);
            const bool answered = !run.Killed
                && (run.ExitCode == 0 || (run.ExitCode == 2 && message.find_first_not_of(' ') != std::string::npos));
            fs::create_directories(dir / (name + "/scratch"));
            const Checked repaired = ReadCheck(RunWriter({c.Repair, db, dir / (name + "/scratch")}));
            fs::remove_all(dir / name);
            const bool reported = run.Number("closed") >= 0;
            const bool absent = repaired.Report.find("absent\n") != std::string::npos;
            bool kept = true;
            if (c.Made < 0)
                for (const uint64_t digest : repaired.Digests)
                    kept = kept && digest == base.Digest;
            const bool sound = answered && repaired.Sound && kept
                && repaired.Report.find("unopened") == std::string::npos
                && (!reported || c.Made < 0 || absent == (c.Made == 0));
            wrong += sound ? 0 : 1;
            EXPECT_TRUE(sound) << c.Mode << " " << failure << ":\n"
                               << run.Text() << "(exit " << run.ExitCode << ")\n"
                               << repaired.Report;
        }
    }
    if (!InCi())
        std::cout << KindName(GetParam()) << ": " << runs << " failed writes and syncs in structure changes, "
                  << wrong << " not answered or not repairable\n";
}

INSTANTIATE_TEST_SUITE_P(Databases, StructureCrashTest, ::testing::Values(Kind::Folder, Kind::SingleFile),
                         [](const ::testing::TestParamInfo<Kind>& info) { return KindName(info.param); });

// Two processes settle and make again the same half-made table at one
// moment: the one that settles deletes the mark it judged while it holds it,
// never a mark the other made since under the name. The settler stops while
// it holds the mark until this process has tried to make the table.
TEST(CreationMarkRace, ASettlerDeletesOnlyTheMarkItJudged)
{
    TempDir dir;
    const std::string db = DatabaseIn(dir / "base", false);
    const std::string markFile = db + "/Stock.dat.making";
    // A maker that stopped once it began: its mark (not made, an empty list
    // ended), and a data file without a header.
    std::ofstream(markFile, std::ios::binary) << std::string(1, '\0') << ".\n";
    std::ofstream(db + "/Stock.dat", std::ios::binary) << "half";

    const spawned::Child settler = spawned::Start({VLX_CRASH_WRITER, "settle", db}, nullptr, true);
    ASSERT_GE(settler.Pid, 0) << settler.Failure;
    auto nextLine = [&] {
        std::string line;
        char c = 0;
        while (read(settler.Out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    };
    ASSERT_EQ(nextLine(), "settling");
    EXPECT_FALSE(fs::exists(db + "/Stock.dat")) << "the stopped maker's files are deleted first";

    TkxOSFileSystem folder;
    folder.SetRootDir(db);
    TVlxCreationMark mark(&folder, "Stock.dat");
    const TVlxCreationMark::Taken taken = mark.Take();
    const bool told = write(settler.In, "go\n", 3) == 3;
    close(settler.In);
    EXPECT_TRUE(told);
    EXPECT_EQ(nextLine(), "absent");
    EXPECT_EQ(nextLine(), "settled");
    close(settler.Out);
    int status = 0;
    waitpid(settler.Pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The settler held the mark it judged, so this process could not make
    // one meanwhile; once it is done the table can be made, and the mark
    // made for it stays as long as its maker holds it.
    EXPECT_EQ(taken, TVlxCreationMark::Taken::Busy);
    if (taken == TVlxCreationMark::Taken::Yes) {
        EXPECT_TRUE(fs::exists(markFile)) << "the settler deleted the new maker's mark";
        return;
    }
    TVlxCreationMark again(&folder, "Stock.dat");
    ASSERT_EQ(again.Take(), TVlxCreationMark::Taken::Yes);
    EXPECT_TRUE(fs::exists(markFile));
    again.Undo();
    EXPECT_FALSE(fs::exists(markFile));
}

// A mark without its "." line says that nothing was begun, whether it is
// empty (its maker or deleter stopped right after making it, or a build
// that wrote no list made it) or torn in its first write: the look deletes
// the mark and leaves a table that is there as it is.
TEST(CreationMarkWithoutItsList, LeavesTheTableAndGoes)
{
    TempDir dir;
    const std::string db = DatabaseIn(dir / "base", false);
    const ChildRun created = RunWriter({"create", db, std::to_string(kSeed), "2", std::to_string(kMaxOps)});
    ASSERT_TRUE(created.Has("created")) << created.Text();
    const ChildRun before = RunWriter({"look", db});
    ASSERT_TRUE(before.Has("exists")) << before.Text();
    for (const std::string& bytes : {std::string(), std::string(1, '\0'), std::string("\0T Lines.r", 10)}) {
        std::ofstream(db + "/Stock.dat.making", std::ios::binary) << bytes;
        const ChildRun looked = RunWriter({"look", db});
        EXPECT_TRUE(looked.Has("exists")) << bytes.size() << " bytes:\n" << looked.Text();
        EXPECT_EQ(looked.Number("files"), before.Number("files")) << bytes.size() << " bytes";
        EXPECT_FALSE(fs::exists(db + "/Stock.dat.making")) << bytes.size() << " bytes";
    }
}
