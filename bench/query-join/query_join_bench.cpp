// Joins a master table of M records with a detail table of D records along
// a link (detail.Master = master.Id) through an index on the detail's link
// column: a query execution plan over two engine tables of a local session
// (the detail's index looked up once per master record), beside sqlite3
// running the same join over the same rows with an index on the same
// column. The engine's join holds the read locks of both tables for its
// run, as the engine's own callers of a plan do. Each detail record names a master drawn at random; both sides sum
// the joined rows' amounts and count them, and the figures must agree.
//
//   query_join_bench [master count] [detail count] [folder] [--sqlite-first]
#include "VlxAccessor.h"
#include "VlxDbContext.h"
#include "VlxFieldSpec.h"
#include "VlxFields.h"
#include "VlxIndexFile.h"
#include "VlxKeyCompiler.h"
#include "VlxLocalSession.h"
#include "VlxQueryExecPlan.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "VlxVariant.h"

#include <sqlite3.h>

#include "../common/BenchColumns.h"
#include "../common/BenchOrder.h"
#include "../common/MatchedSqlite.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace VlxServices;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One generated detail record. Its Id is not kept here: both loaders take it from the position in
// the vector plus one, so the two databases hold the same rows.
struct TDetail {
    int32_t Master;
    int32_t Amount;
};

// What one join gave. The sums are 64-bit because large runs pass the 32-bit range: 3,000,000
// details of amount 999 make 2,997,000,000, above 2,147,483,647.
struct TTotals {
    int64_t Rows = 0;
    int64_t Amounts = 0;
};

// Draws from a generator with a fixed seed, so the same arguments give the same records in every
// run. Each Master lies in 1..masters and so matches exactly one master record, which means the
// join must give as many rows as there are details. masters must be at least 1, as it is the
// divisor below; main checks this.
std::vector<TDetail> MakeDetails(size_t count, int32_t masters)
{
    std::mt19937 random(20261216);
    std::vector<TDetail> details(count);
    for (TDetail& detail : details) {
        // The remainder is taken unsigned, so it cannot be negative. With 100000 masters a draw of
        // 250007 leaves 50007 and names master 50008. Each record uses two draws, Master first;
        // swapping them would change the data.
        detail.Master = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(masters));
        detail.Amount = static_cast<int32_t>(random() % 1000);
    }
    return details;
}

// Prints the message held by the session's services and returns false in every case, so that a
// failing step can end RunEngine in one statement.
bool Fail(TVlxLocalSession& session, const char* what)
{
    std::fprintf(stderr, "engine %s: %s\n", what, session.GetServices()->GetErrorMessage().c_str());
    return false;
}

// Loads both tables, indexes the detail and runs the plan, restarting one clock for each of the
// three printed times. The joined rows are added to totals, so the caller passes it zeroed. The
// first step that fails ends the run with false.
bool RunEngine(const std::string& folder, int32_t masters, const std::vector<TDetail>& details,
               TTotals& totals)
{
    // The reference is taken while owned still holds the session. Moving the pointer into base
    // leaves owned null but does not move the object, so the reference stays good. The number
    // given by the list is used to connect here and to remove the session at the end.
    auto owned = std::make_unique<TVlxLocalSession>();
    TVlxLocalSession& session = *owned;
    std::unique_ptr<TVlxSession> base(std::move(owned));
    const int32_t number = VlxSession::GetSessionList().Add(base);
    session.Connect(static_cast<uint16_t>(number));
    session.SetLocation(folder);
    if (session.OpenDatabase() != 0)
        return Fail(session, "open database");

    const auto detailCount = static_cast<int32_t>(details.size());
    if (session.CreateTable(u"Master", u"", true, nullptr, nullptr, nullptr,
                            {BenchColumn("Id", ftLongInt), BenchColumn("Name", ftString, 16)}, masters, 5,
                            u"", 0)
            != 0
        || session.CreateTable(u"Detail", u"", true, nullptr, nullptr, nullptr,
                               {BenchColumn("Id", ftLongInt), BenchColumn("Master", ftLongInt),
                                BenchColumn("Amount", ftLongInt)},
                               detailCount, 5, u"", 0)
            != 0)
        return Fail(session, "create table");
    // A result of zero or less counts as a failure. The numbers returned identify the tables from
    // here on: in the relation lookups, the link model, the context's bindings and the relation
    // sets.
    const int32_t masterNo = session.OpenTable(u"Master", u"", false, false, true, 15);
    const int32_t detailNo = session.OpenTable(u"Detail", u"", false, false, true, 15);
    if (masterNo <= 0 || detailNo <= 0)
        return Fail(session, "open table");
    auto* master = dynamic_cast<TVlxTable*>(session.GetRelation(masterNo));
    auto* detail = dynamic_cast<TVlxTable*>(session.GetRelation(detailNo));

    auto start = Clock::now();
    TVlxBlobDataList none;
    TVlxVariant value;
    // Both loads share one transaction, as they do on the sqlite3 side, and its commit falls
    // inside the insert time.
    if (session.StartTransaction() != 0)
        return Fail(session, "start transaction");
    std::vector<uint8_t> record(static_cast<size_t>(master->GetRecordSize()) + 1);
    for (int32_t id = 1; id <= masters; ++id) {
        // The buffer is reused, so it is cleared to keep the previous record's bytes out of the
        // next one.
        std::memset(record.data(), 0, record.size());
        // Typed values, as sqlite3 binds them.
        VlxVariant::SetInteger(value, false, id);
        master->SetFieldValue(record.data(), 1, value);
        master->SetFieldText(record.data(), 2, false, "master " + std::to_string(id));
        if (master->InsertRecord(record.data(), none) <= 0)
            return Fail(session, "insert master");
    }
    // The same buffer now serves the detail table, so it is sized again from that table's own
    // record size.
    record.assign(static_cast<size_t>(detail->GetRecordSize()) + 1, 0);
    for (int32_t n = 0; n < detailCount; ++n) {
        std::memset(record.data(), 0, record.size());
        const TDetail& row = details[static_cast<size_t>(n)];
        VlxVariant::SetInteger(value, false, n + 1);
        detail->SetFieldValue(record.data(), 1, value);
        VlxVariant::SetInteger(value, false, row.Master);
        detail->SetFieldValue(record.data(), 2, value);
        VlxVariant::SetInteger(value, false, row.Amount);
        detail->SetFieldValue(record.data(), 3, value);
        if (detail->InsertRecord(record.data(), none) <= 0)
            return Fail(session, "insert detail");
    }
    if (session.EndTransaction(true) != 0)
        return Fail(session, "commit");
    std::printf("Vellox     insert  %9d records in %7.3f s\n", masters + detailCount, Seconds(start));

    start = Clock::now();
    TVlxKeyDescription byMaster {};
    // The two calls report failure differently: compiling the key fails on any result but zero,
    // creating the index only on a negative one. The index is built after the load, so its time
    // stands apart from the insert time, as with sqlite3.
    if (VlxKeyCompiler::CompileKeyFields(*detail, "Master", byMaster) != 0
        || detail->CreateIndex("byMaster", byMaster.data(), nullptr, detailCount, false) < 0)
        return Fail(session, "create index");
    std::printf("Vellox     index   %9d keys    in %7.3f s\n", detailCount, Seconds(start));

    // The link: Detail.Master -> Master.Id, as the session's link model
    // would give it.
    TVlxQueryLinkModel model;
    model.Root = masterNo;
    TVlxQueryLink link;
    link.Master = masterNo;
    // The field numbers are column positions from CreateTable, counted from 1: Id is 1 in Master,
    // and Master is 2 in Detail. A change in the column order must be followed here, in the
    // SetFieldValue calls and in the GetFieldValue of the join.
    VlxIndexFile::SetKeyField(link.MasterKey.data(), 1, 1, 4, ftLongInt);
    VlxIndexFile::SetKeyField(link.DetailKey.data(), 1, 2, 4, ftLongInt);
    model.SetLink(detailNo, link);
    TVlxDbContext context(&session);
    context.Bind(masterNo, session.GetAccessor(masterNo));
    context.Bind(detailNo, session.GetAccessor(detailNo));
    TVlxRelationSet set {};
    // Only the detail is included, since the master is already the model's root. The lock set
    // below needs both.
    RelSetInclude(set, detailNo);

    // The read locks of both tables for the whole join, as the engine's own
    // callers of a plan (a cursor's linked records, a result set) take them.
    TVlxRelationSet involved {};
    RelSetInclude(involved, masterNo);
    RelSetInclude(involved, detailNo);
    // The engine's join time takes in the locks and the building of the plan, while the sqlite3
    // clock starts after its statement is prepared.
    start = Clock::now();
    if (session.BeginReadRelations(involved) < 0)
        return Fail(session, "read locks");
    TVlxQueryExecutionPlan plan(session.GetServices());
    plan.Build(model, &context, set);
    plan.First();
    IVlxAccessor* amounts = plan.GetAccessor(detailNo);
    // A row is counted only when Next returns 1; the call to First adds nothing to the totals.
    while (plan.Next() == 1) {
        ++totals.Rows;
        amounts->GetFieldValue(emRun, 3, value);
        totals.Amounts += value.Int;
    }
    std::string description;
    // Puts the plan's text on one line for the report: carriage returns are dropped and line feeds
    // become spaces.
    for (char c : plan.Describe())
        if (c != '\r')
            description += c == '\n' ? ' ' : c;
    // The plan is finished before the locks are given back, so its whole run lies under them.
    plan.Finish();
    session.EndReadRelations(involved);
    const double seconds = Seconds(start);
    std::printf(
        "Vellox     join    %9lld rows    in %7.3f s: %11.0f rows/s  (%s; %d combinations examined)\n",
        static_cast<long long>(totals.Rows), seconds, double(totals.Rows) / seconds, description.c_str(),
        plan.RowCount);
    session.CloseDatabase();
    VlxSession::GetSessionList().Remove(number);
    return true;
}

// Accepts the success codes of all the calls made here: OK from exec and prepare, DONE from the
// step of an insert, and ROW from a step that yields a record.
bool Check(sqlite3* db, int rc, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "sqlite3 %s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// cacheKB: the engine's page cache size (the matched figure) or sqlite3's
// own default (the setting of earlier figures, for history); the label
// names the run in the lines printed.
bool RunSqlite(const std::string& file, int32_t masters, const std::vector<TDetail>& details, TTotals& totals,
               int cacheKB, const char* label)
{
    // A database left from before would make CREATE TABLE fail. Removing a file that does not
    // exist is no error.
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    if (!Check(db, sqlite3_open(file.c_str(), &db), "open"))
        return false;
    bool ok = MatchedSqlite::Apply(db, cacheKB);
    ok = ok
        && Check(db,
                 sqlite3_exec(db,
                              "CREATE TABLE master(id INTEGER, name TEXT);"
                              "CREATE TABLE detail(id INTEGER, master INTEGER, amount INTEGER)",
                              nullptr, nullptr, nullptr),
                 "create");
    // The statements start as null, and each step runs only while ok holds. After a failure
    // control falls through to the finalize calls, which do nothing for a null statement.
    sqlite3_stmt* insertMaster = nullptr;
    sqlite3_stmt* insertDetail = nullptr;
    sqlite3_stmt* join = nullptr;
    ok = ok
        && Check(db, sqlite3_prepare_v2(db, "INSERT INTO master VALUES (?, ?)", -1, &insertMaster, nullptr),
                 "prepare");
    ok = ok
        && Check(db,
                 sqlite3_prepare_v2(db, "INSERT INTO detail VALUES (?, ?, ?)", -1, &insertDetail, nullptr),
                 "prepare");
    if (ok) {
        auto start = Clock::now();
        ok = Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        for (int32_t id = 1; ok && id <= masters; ++id) {
            const std::string name = "master " + std::to_string(id);
            sqlite3_bind_int(insertMaster, 1, id);
            // sqlite3 takes its own copy of the text, because the binding outlives name, which
            // ends with this pass of the loop.
            sqlite3_bind_text(insertMaster, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            ok = Check(db, sqlite3_step(insertMaster), "insert master");
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insertMaster);
        }
        for (size_t n = 0; ok && n < details.size(); ++n) {
            sqlite3_bind_int(insertDetail, 1, static_cast<int>(n + 1));
            sqlite3_bind_int(insertDetail, 2, details[n].Master);
            sqlite3_bind_int(insertDetail, 3, details[n].Amount);
            ok = Check(db, sqlite3_step(insertDetail), "insert detail");
            sqlite3_reset(insertDetail);
        }
        ok = ok && Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        std::printf("%-10s insert  %9zu records in %7.3f s\n", label,
                    static_cast<size_t>(masters) + details.size(), Seconds(start));

        start = Clock::now();
        ok = ok
            && Check(db,
                     sqlite3_exec(db, "CREATE INDEX byMaster ON detail(master)", nullptr, nullptr, nullptr),
                     "index");
        std::printf("%-10s index   %9zu keys    in %7.3f s\n", label, details.size(), Seconds(start));
        // The same plan as the engine's: each master row looks its details
        // up in the index (CROSS JOIN keeps sqlite3 to that order).
        ok = ok
            && Check(db,
                     sqlite3_prepare_v2(db,
                                        "SELECT d.amount FROM master m CROSS JOIN detail d"
                                        " INDEXED BY byMaster ON d.master = m.id",
                                        -1, &join, nullptr),
                     "prepare");
        start = Clock::now();
        while (ok && sqlite3_step(join) == SQLITE_ROW) {
            ++totals.Rows;
            totals.Amounts += sqlite3_column_int(join, 0);
        }
        const double seconds = Seconds(start);
        std::printf("%-10s join    %9lld rows    in %7.3f s: %11.0f rows/s\n", label,
                    static_cast<long long>(totals.Rows), seconds, double(totals.Rows) / seconds);
        // For scale: the join as sqlite3's planner chooses to run it.
        sqlite3_stmt* free = nullptr;
        // Counts its rows in a local variable and leaves totals alone, so this run stays out of
        // the comparison with the engine.
        ok = ok
            && Check(db,
                     sqlite3_prepare_v2(db, "SELECT d.amount FROM master m JOIN detail d ON d.master = m.id",
                                        -1, &free, nullptr),
                     "prepare");
        start = Clock::now();
        int64_t rows = 0;
        while (ok && sqlite3_step(free) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(free);
        std::printf("%-10s join    %9lld rows    in %7.3f s (its own plan)\n", label,
                    static_cast<long long>(rows), Seconds(start));
    }
    // Statements go before the connection: sqlite3_close refuses to close while one is still open.
    sqlite3_finalize(insertMaster);
    sqlite3_finalize(insertDetail);
    sqlite3_finalize(join);
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const bool sqliteFirst = TakeSqliteFirst(argc, argv);
    const auto masters = static_cast<int32_t>(argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000);
    const size_t detailCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
    const std::string folder
        = argc > 3 ? argv[3] : (std::filesystem::temp_directory_path() / "query_join_bench").string();
    // Text that is no number reads as 0 and also ends here, before any folder is touched.
    if (masters < 1)
        return 2;
    // The whole folder is deleted here and again after the runs, so it must be one that holds
    // nothing else.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/engine");
    std::printf("%d master records joined with %zu detail records through an index on the link column\n",
                masters, detailCount);
    const std::vector<TDetail> details = MakeDetails(detailCount, masters);
    TTotals engine, reference, old;
    // sqlite3 with the engine's cache (the matched figure), then with its
    // own default cache (earlier figures' setting, for history).
    auto runReference = [&]() {
        // Each run adds to its own totals. Only reference is compared with the engine, and the
        // second run is skipped when the first fails.
        return RunSqlite(folder + "/reference.sqlite", masters, details, reference,
                         MatchedSqlite::kEngineCacheKB, "sqlite3")
            && RunSqlite(folder + "/old.sqlite", masters, details, old, 2000, "sqlite3-2M");
    };
    // Exactly one of the two runReference calls is made, before or after the engine, on the same
    // details.
    bool referenceOk = sqliteFirst && runReference();
    const bool engineOk = RunEngine(folder + "/engine", masters, details, engine);
    if (!sqliteFirst)
        referenceOk = runReference();
    std::filesystem::remove_all(folder);
    const bool same = engine.Rows == reference.Rows && engine.Amounts == reference.Amounts;
    std::printf("joined rows %lld and %lld, amounts %lld and %lld: %s\n", static_cast<long long>(engine.Rows),
                static_cast<long long>(reference.Rows), static_cast<long long>(engine.Amounts),
                static_cast<long long>(reference.Amounts), same ? "equal" : "DIFFER");
    // Equal totals are not enough: if both sides failed before joining, zero would equal zero. So
    // both runs must also have succeeded.
    return engineOk && referenceOk && same ? 0 : 1;
}
