// The budget of a wait for the container's file lock: only rounds in which
// nothing moved count. The other side is a descriptor of the test's own,
// moved on at each of the waiter's pauses, so that no case waits for time.
#include <gtest/gtest.h>

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"

#include <functional>

using namespace builder;
using namespace kxCompound;

namespace {

constexpr int32_t kRounds = 4;

// What the other side does at the waiter's pause number n (from 1).
struct Scene {
    OtherProcessLock* Other = nullptr;
    std::function<void(OtherProcessLock& other, int32_t n)> Step;
    int32_t Pauses = 0;
};

Scene* scene = nullptr;

void MoveScene(uint32_t)
{
    ++scene->Pauses;
    scene->Step(*scene->Other, scene->Pauses);
}

struct WaitCase {
    const char* Name;
    // The other side's locks when the reader comes.
    std::function<void(OtherProcessLock& other)> Start;
    std::function<void(OtherProcessLock& other, int32_t n)> Step;
    bool Taken;
    int32_t Pauses;
};

class CompoundLockWait : public ::testing::TestWithParam<WaitCase> {
protected:
    CompoundTempDir dir;
    CompoundSettingsGuard settings {kRounds};
    std::string path = dir / "db.vlxd";
};

TEST_P(CompoundLockWait, AReaderGivesUpOnlyWhenNothingMovesForItsBudget)
{
    const WaitCase& c = GetParam();
    Container().Save(path);
    ContainerClient client(path);
    OtherProcessLock other(path);
    c.Start(other);
    Scene moving {&other, c.Step};
    scene = &moving;
    TkxCompoundFileSettings::LockPause = MoveScene;
    const bool taken = client->BeginRead(client.Id());
    TkxCompoundFileSettings::LockPause = nullptr;
    scene = nullptr;
    EXPECT_EQ(taken, c.Taken);
    EXPECT_EQ(moving.Pauses, c.Pauses);
    if (taken)
        client->EndRead(client.Id());
}

void Commit(OtherProcessLock& other)
{
    other.Set(F_WRLCK, LockBytesStart, LockBytesCount);
}

void Nothing(OtherProcessLock&, int32_t) {}

const WaitCase kWaitCases[] = {
    // An older reader keeps a waiting writer out; the newcomer stays behind
    // the writer, which then gets in and commits for a while: the rounds
    // spent behind it and beside its commit are not still ones.
    {"BehindAWaitingWriterThatGetsIn",
     [](OtherProcessLock& other) {
         other.Set(F_RDLCK, LockBytesStart, 1);
         other.Set(F_RDLCK, WriterWaitsByte, 1);
     },
     [](OtherProcessLock& other, int32_t n) {
         if (n == kRounds - 1) {
             other.Set(F_UNLCK, 0, 0);
             Commit(other);
         } else if (n == kRounds + 2) {
             other.Set(F_UNLCK, 0, 0);
         }
     },
     true, kRounds + 2},
    // A writer that keeps its lock: the budget's rounds, then the refusal.
    {"AHolderThatKeepsItsLock", Commit, Nothing, false, kRounds},
    // A writer that commits again and again without ever letting go: every
    // round moves, and the wait ends after eight budgets.
    {"CommitsWithoutEnd", Commit,
     [](OtherProcessLock& other, int32_t n) { other.WriteChangeCounter(1000 + n); }, false, 8 * kRounds},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompoundLockWait, ::testing::ValuesIn(kWaitCases),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.Name; });

} // namespace
