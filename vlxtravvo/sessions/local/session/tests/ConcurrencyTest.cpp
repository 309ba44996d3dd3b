// Several processes on one table, in a folder and in a single-file
// database, with the engine's own lock settings (tests/peer/TableWorker.cpp):
// a writer among readers that scan without a pause gets its commits in,
// processes that open the database while another commits all get in, and
// four processes adding to counters in transactions keep the sum exact,
// also when one of them is killed, with no lock refused.
//
// Every bound is a count, never a time: the readers scan until the writer
// is done, and a writer kept out shows as lock waits the engine refused.
//
// VLX_CONCURRENCY_FIGURES=1 runs the sizes of the figures kept in the notes
// (4 x 2,000 transactions, 24 late openers, a writer making 2,000 commits
// among readers that think between scans) and prints them.
#include "CompoundBuilder.h"
#include "SpawnedChild.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool Figures()
{
    const char* value = std::getenv("VLX_CONCURRENCY_FIGURES");
    return value && *value && std::string(value) != "0";
}

bool InCi()
{
    const char* value = std::getenv("CI");
    return value && std::string(value) == "true";
}

// One worker process; its lines are read as they come.
class Worker {
public:
    explicit Worker(const std::vector<std::string>& args)
    {
        std::vector<std::string> command {VLX_TABLE_WORKER};
        command.insert(command.end(), args.begin(), args.end());
        const spawned::Child child = spawned::Start(command);
        pid_ = child.Pid;
        out_ = child.Out;
    }
    ~Worker()
    {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
        Finish();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The next line, or "" at the end of the output.
    std::string Line()
    {
        for (;;) {
            if (const size_t nl = pending_.find('\n'); nl != std::string::npos) {
                std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                lines_.push_back(line);
                return line;
            }
            char buffer[4096];
            const ssize_t n = out_ >= 0 ? read(out_, buffer, sizeof buffer) : 0;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                std::string rest;
                rest.swap(pending_);
                if (!rest.empty())
                    lines_.push_back(rest);
                return rest;
            }
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }
    // Reads on to the first line that starts with the word; "" when none comes.
    std::string LineOf(const std::string& word)
    {
        for (std::string line = Line(); !line.empty(); line = Line())
            if (line.rfind(word, 0) == 0)
                return line;
        return std::string();
    }
    // Reads to the end and waits for the process: its exit code, -1 when it
    // was killed.
    int Finish()
    {
        while (out_ >= 0 && !Line().empty()) {
        }
        if (out_ >= 0) {
            close(out_);
            out_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exitCode_;
    }
    void Kill()
    {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
    }
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : lines_)
            text += line + "\n";
        return text;
    }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int exitCode_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

// What an adder reported at its end.
struct Stats {
    int64_t Committed = -1;
    int64_t LongestMs = -1;
    int64_t Refused = -1;
};

Stats StatsOf(const std::string& line)
{
    Stats stats;
    if (line.rfind("stats ", 0) == 0)
        std::sscanf(line.c_str(), "stats %ld %ld %ld", &stats.Committed, &stats.LongestMs, &stats.Refused);
    return stats;
}

// The count of a "committed <k> <record> <new value>" line; -1 for another line.
int64_t CommitsOf(const std::string& line)
{
    return line.rfind("committed ", 0) == 0 ? std::atoll(line.c_str() + 10) : -1;
}

enum class Kind { Folder, SingleFile };

class Concurrency : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::SingleFile) {
            db_ = dir_ / "shop.vlxd";
            builder::Container().Save(db_);
        } else {
            db_ = dir_ / "db";
            fs::create_directories(db_);
        }
        Worker create({"create", db_, "20"});
        ASSERT_EQ(create.Line(), "created") << create.Text();
        ASSERT_EQ(create.Finish(), 0);
    }

    // The sum that a fresh process reads.
    int64_t Sum()
    {
        Worker open({"open", db_});
        const std::string line = open.Line();
        open.Finish();
        return line.rfind("ok ", 0) == 0 ? std::atoll(line.c_str() + 3) : -1;
    }

    std::string StopFile() const { return dir_ / "stop"; }
    void Stop() const { std::ofstream(StopFile()) << "stop\n"; }

    TempDir dir_;
    std::string db_;
};

std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Folder ? "Folder" : "SingleFile";
}

} // namespace

// The readers scan back to back, each under one read lock, with no limit
// of their own: a writer kept out would see its lock waits refused (the
// engine's own budget) and report them. Once the writer is done, the stop
// file ends the readers; the sum each reads by then shows every commit.
// (A count of scans would race with the writer's start on a loaded machine.)
TEST_P(Concurrency, AWriterAmongReadersThatScanWithoutPauseCommits)
{
    constexpr int32_t kCommits = 20;
    std::vector<std::unique_ptr<Worker>> readers;
    for (int i = 0; i < 4; ++i)
        readers.push_back(std::make_unique<Worker>(std::vector<std::string> {
            "scan", db_, std::to_string(kCommits), StopFile()}));
    Worker writer({"add", db_, std::to_string(kCommits), "7"});
    const Stats stats = StatsOf(writer.LineOf("stats"));
    Stop();
    EXPECT_EQ(writer.Finish(), 0) << writer.Text();
    EXPECT_EQ(stats.Committed, kCommits) << writer.Text();
    EXPECT_EQ(stats.Refused, 0) << "no lock refused while every holder lives\n" << writer.Text();
    for (auto& reader : readers) {
        const std::string line = reader->LineOf("reached");
        EXPECT_FALSE(line.empty()) << reader->Text();
        EXPECT_EQ(reader->Finish(), 0) << reader->Text();
    }
    EXPECT_EQ(Sum(), kCommits);
}

// The figure kept in the notes (VLX_CONCURRENCY_FIGURES=1 only): a writer
// among four readers that think between scans (each gives the processor up
// 0 to 300 times, never waiting on the clock) makes 2,000 commits; its
// time, its longest transaction and the waits refused. The run ends when
// the writer reports.
TEST_P(Concurrency, FigureOfAWriterAmongReadersThatPause)
{
    if (!Figures())
        GTEST_SKIP() << "a figure of the notes: VLX_CONCURRENCY_FIGURES=1";
    constexpr int32_t kCommits = 2000;
    std::vector<std::unique_ptr<Worker>> readers;
    for (int i = 0; i < 4; ++i)
        readers.push_back(std::make_unique<Worker>(
            std::vector<std::string> {"scan", db_, std::to_string(kCommits), StopFile(), "3"}));
    const auto start = std::chrono::steady_clock::now();
    Worker writer({"add", db_, std::to_string(kCommits), "7"});
    const Stats stats = StatsOf(writer.LineOf("stats"));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
        1000.0;
    Stop();
    EXPECT_EQ(writer.Finish(), 0) << writer.Text();
    EXPECT_EQ(stats.Committed, kCommits) << writer.Text();
    for (auto& reader : readers)
        EXPECT_EQ(reader->Finish(), 0) << reader->Text();
    EXPECT_EQ(Sum(), kCommits);
    std::cout << "[figures] " << KindName({GetParam(), 0}) << ": a writer among 4 readers thinking 0-300 turns: "
              << stats.Committed << " commits in " << seconds << " s, longest " << stats.LongestMs
              << " ms, refused " << stats.Refused << std::endl;
}

// Processes that open the database while another commits to it wait for
// the commit and get in: none is told that a file is missing.
TEST_P(Concurrency, LateOpenersDuringCommitsAllGetIn)
{
    const int32_t openers = Figures() ? 24 : 8;
    Worker writer({"add", db_, "1000000", "11", StopFile()});
    ASSERT_EQ(CommitsOf(writer.LineOf("committed")), 1) << writer.Text();
    std::vector<std::unique_ptr<Worker>> late;
    for (int32_t i = 0; i < openers; ++i)
        late.push_back(std::make_unique<Worker>(std::vector<std::string> {"open", db_}));
    int32_t refused = 0;
    for (auto& opener : late) {
        const std::string line = opener->Line();
        opener->Finish();
        if (line.rfind("ok ", 0) != 0) {
            ++refused;
            ADD_FAILURE() << line << opener->Text();
        }
    }
    Stop();
    const Stats stats = StatsOf(writer.LineOf("stats"));
    EXPECT_EQ(writer.Finish(), 0) << writer.Text();
    EXPECT_GE(stats.Committed, 1);
    // Opening the table looks for a log that a stopped writer left; the
    // look never gets in the way of the living writer making its own.
    EXPECT_EQ(stats.Refused, 0) << writer.Text();
    EXPECT_EQ(Sum(), stats.Committed);
    if (Figures())
        std::cout << "[figures] " << KindName({GetParam(), 0}) << ": " << openers << " late openers, " << refused
                  << " refused, " << stats.Committed << " commits meanwhile" << std::endl;
}

// Four processes add to the counters; in the second run one of them is
// killed half way. The sum is every transaction committed, and the
// survivors were never refused a lock.
TEST_P(Concurrency, FourProcessesKeepTheSumExactAlsoWhenOneIsKilled)
{
    const int32_t each = Figures() ? 2000 : InCi() ? 30 : 60;
    for (const bool killOne : {false, true}) {
        const int64_t before = Sum();
        ASSERT_GE(before, 0);
        std::vector<std::unique_ptr<Worker>> adders;
        for (int i = 0; i < 4; ++i)
            adders.push_back(std::make_unique<Worker>(
                std::vector<std::string> {"add", db_, std::to_string(each), std::to_string(100 + i)}));
        // The commits the killed one reported; the one it was making may
        // have gone in as well, or be rolled back.
        int64_t reported = 0;
        if (killOne) {
            ASSERT_EQ(CommitsOf(adders[0]->LineOf("committed")), 1) << adders[0]->Text();
            const int64_t half = each / 2;
            for (reported = 1; reported < half;) {
                const int64_t commits = CommitsOf(adders[0]->LineOf("committed"));
                ASSERT_GT(commits, 0) << adders[0]->Text();
                reported = commits;
            }
            adders[0]->Kill();
            for (std::string line = adders[0]->LineOf("committed"); !line.empty(); line = adders[0]->LineOf("committed"))
                reported = CommitsOf(line);
            adders[0]->Finish();
        }
        int64_t expected = before;
        int64_t longest = 0, refused = 0;
        for (size_t i = killOne ? 1 : 0; i < adders.size(); ++i) {
            const Stats stats = StatsOf(adders[i]->LineOf("stats"));
            EXPECT_EQ(adders[i]->Finish(), 0) << adders[i]->Text();
            EXPECT_EQ(stats.Committed, each) << adders[i]->Text();
            EXPECT_EQ(stats.Refused, 0) << "no lock refused while every holder lives\n" << adders[i]->Text();
            expected += stats.Committed;
            longest = std::max(longest, stats.LongestMs);
            refused += stats.Refused;
        }
        const int64_t sum = Sum();
        if (killOne) {
            EXPECT_TRUE(sum == expected + reported || sum == expected + reported + 1)
                << sum << " against " << expected << " + " << reported;
        } else {
            EXPECT_EQ(sum, expected);
        }
        if (Figures())
            std::cout << "[figures] " << KindName({GetParam(), 0}) << (killOne ? ", one killed" : "") << ": 4 x "
                      << each << " transactions, sum " << sum << " (expected " << expected
                      << (killOne ? " + the killed one's " + std::to_string(reported) + " or 1 more" : std::string())
                      << "), longest " << longest << " ms, refused " << refused << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, Concurrency, ::testing::Values(Kind::Folder, Kind::SingleFile), KindName);
