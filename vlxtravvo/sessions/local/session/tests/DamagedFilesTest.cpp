// A damaged or unreadable file of a table or of the database is answered by
// the session like any other failure: each call returns its code with the
// engine's message, none lets an exception out, and the table can still be
// deleted and made again. One row per damage; each starts from a database
// holding the table Items with records, an index and memo values.
#include "CompoundBuilder.h"
#include "LockTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>

using namespace sessiontest;
namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites `count` bytes from `at` with `byte`.
void Scribble(const std::string& path, int64_t at, int64_t count, char byte)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(at);
    file << std::string(static_cast<size_t>(count), byte);
}

struct Damage {
    std::string Name;
    std::function<void(const std::string& folder)> Apply;
    // The table can be deleted and made again through the session (a
    // folder where a file of the table belongs is for its owner to remove).
    bool Repairable = true;
};

class DamagedFiles : public LockTest {
protected:
    void SetUp() override
    {
        LockTest::SetUp();
        TVlxTable* items = OpenItems(session);
        ASSERT_NE(items, nullptr);
        Fill(*items, 30);
        ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0) << Message(session);
        ASSERT_EQ(session->CloseDatabase(), 0) << Message(session);
    }

    // Runs the session's calls a user makes on the damaged database; each
    // answers (a failure with a message of its own), none raises.
    void Use(const std::string& damage, bool repairable)
    {
        auto call = [&](const std::string& name, const std::function<int64_t()>& run) -> int64_t {
            session->GetServices()->ClearError();
            int64_t result = 0;
            try {
                result = run();
            } catch (const std::exception& e) {
                ADD_FAILURE() << damage << ": " << name << " raised: " << e.what();
                return -1;
            }
            if (result < 0) {
                EXPECT_FALSE(Message(session).empty())
                    << damage << ": " << name << " answered " << result << " without a message";
            }
            return result;
        };
        if (call("OpenDatabase", [&] { return session->OpenDatabase(); }) < 0)
            return;
        const bool exists = call("TableExists", [&] { return session->TableExists(u"Items") ? 1 : 0; }) == 1;
        const int64_t table
            = call("OpenTable", [&] { return session->OpenTable(u"Items", u"", false, false, true, 15); });
        if (table > 0)
            call("CloseRelation", [&] { return session->CloseRelation(static_cast<int32_t>(table), true, true); });
        const int64_t deleted = call("DeleteTable", [&] { return session->DeleteTable(u"Items", u"", {}, 1); });
        EXPECT_TRUE(deleted == 0 || !exists || !repairable)
            << damage << ": the table cannot be deleted: " << Message(session);
        const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt)};
        const int64_t made = call("CreateTable", [&] {
            return session->CreateTable(u"Items", u"", true, nullptr, nullptr, nullptr, columns, 1000, 5, u"", 0);
        });
        EXPECT_TRUE(made == 0 || !repairable) << damage << ": the table cannot be made again: " << Message(session);
        call("CloseDatabase", [&] { return session->CloseDatabase(); });
    }
};

} // namespace

TEST_F(DamagedFiles, EveryCallAnswersAndTheTableCanBeMadeAgain)
{
    const std::vector<Damage> damages {
        {"lock file a folder",
         [](const std::string& f) {
             fs::remove(f + "/Items.net");
             fs::create_directory(f + "/Items.net");
         },
         false},
        {"lock file of garbage", [](const std::string& f) { WriteFile(f + "/Items.net", std::string(26, '\xFF')); }},
        {"lock file cut short", [](const std::string& f) { WriteFile(f + "/Items.net", "VLX"); }},
        {"change file a folder",
         [](const std::string& f) {
             fs::remove(f + "/Items.mov");
             fs::create_directory(f + "/Items.mov");
         },
         false},
        {"data file cut in its header", [](const std::string& f) { fs::resize_file(f + "/Items.dat", 40); }},
        {"data file header level unknown", [](const std::string& f) { Scribble(f + "/Items.dat", 4, 1, '\x09'); }},
        {"data file cut in its records",
         [](const std::string& f) { fs::resize_file(f + "/Items.dat", fs::file_size(f + "/Items.dat") - 30); }},
        {"index file of garbage",
         [](const std::string& f) {
             WriteFile(f + "/Items!ByName.ind", std::string(static_cast<size_t>(fs::file_size(f + "/Items!ByName.ind")), 'Q'));
         }},
        {"index file empty", [](const std::string& f) { WriteFile(f + "/Items!ByName.ind", ""); }},
        {"index file a folder",
         [](const std::string& f) {
             fs::remove(f + "/Items!ByName.ind");
             fs::create_directory(f + "/Items!ByName.ind");
         },
         false},
        {"memo file of garbage",
         [](const std::string& f) { Scribble(f + "/Items.mmo", 0, 64, '\xEE'); }},
        {"memo file missing", [](const std::string& f) { fs::remove(f + "/Items.mmo"); }},
        {"journal of garbage", [](const std::string& f) { WriteFile(f + "/Items.jnl", std::string(300, 'J')); }},
        {"journal a folder", [](const std::string& f) { fs::create_directory(f + "/Items.jnl"); },
         false},
        {"creation mark a folder", [](const std::string& f) { fs::create_directory(f + "/Items.dat.making"); },
         false},
    };
    const std::string clean = folder + "-clean";
    fs::copy(folder, clean, fs::copy_options::recursive);
    for (const Damage& damage : damages) {
        fs::remove_all(folder);
        fs::copy(clean, folder, fs::copy_options::recursive);
        damage.Apply(folder);
        Use(damage.Name, damage.Repairable);
    }
}

// The same for a single-file database whose container or its journal is
// damaged: the calls answer, though the container may be beyond repair.
TEST_F(DamagedFiles, EveryCallOnADamagedContainerAnswers)
{
    const std::string container = folder + "-shop/shop.vlxd";
    fs::create_directories(folder + "-shop");
    builder::Container().Save(container);
    session = OpenSession(container);
    const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt),
                                              Column("Id", ftRecordId, 1), Column("Note", ftMemo)};
    ASSERT_EQ(session->CreateTable(u"Items", u"", true, nullptr, nullptr, nullptr, columns, 1000, 5, u"", 0), 0)
        << Message(session);
    TVlxTable* items = OpenItems(session);
    ASSERT_NE(items, nullptr);
    Fill(*items, 60);
    ASSERT_EQ(session->CloseDatabase(), 0) << Message(session);
    const std::string clean = ReadFile(container);
    const int64_t size = static_cast<int64_t>(clean.size());
    ASSERT_GT(size, 3 * 4096);
    const std::vector<Damage> damages {
        {"cut to half", [&](const std::string&) { fs::resize_file(container, static_cast<uintmax_t>(size / 2)); }},
        {"pages of garbage", [&](const std::string&) { Scribble(container, 4096, size - 8192, 'Z'); }},
        {"directory of garbage", [&](const std::string&) { Scribble(container, 16, 4000, '\x7F'); }},
        {"commit mark without journal", [&](const std::string&) { Scribble(container, 8, 4, '\x11'); }},
        {"journal of garbage", [&](const std::string&) { WriteFile(container + ".jnl", std::string(500, 'J')); }},
    };
    for (const Damage& damage : damages) {
        fs::remove(container + ".jnl");
        WriteFile(container, clean);
        damage.Apply(container);
        Use(damage.Name, false);
    }
}
