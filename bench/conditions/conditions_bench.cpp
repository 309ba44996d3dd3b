// The cost of long conditions as their length grows: for each size of a
// series (default 10,000 and 100,000 terms) the time to read and prepare a
// condition and to run it on every record of a table of R records (default
// 1,000), on three paths of the engine and in sqlite3:
//
//   language  the engine-language text compiled by the coder and run by the
//             interpreter on every record (twice: the first run writes the
//             skip markers of AND and OR into the code)
//   filter    the SQL text as a cursor filter: translated into engine-language
//             text, compiled, run on every record
//   tree      the SQL text parsed, bound and evaluated as a tree on every
//             record (a check's and a sub-query's path)
//   sqlite3   the same SQL text in "SELECT count(*) FROM t WHERE ..." over
//             the same rows in an in-memory database
//
// The shapes: an OR chain and an AND chain that no record cuts short (each
// record runs every term), an OR chain of real constants, a sub-query
// whose WHERE is an AND chain of N terms, a sub-query grouped by N
// columns, a CASE of N WHENs, a sub-query of N SELECTs
// joined by UNION, and an IN list of 10 N values (sqlite3 takes a CASE of at
// most 10,000 WHENs here: its statement compiler is quadratic in them). A
// path that refuses a text
// (too long, too deep, not supported) prints the time to its refusal and
// the error. Linear growth shows as a time ratio near the size ratio.
//
//   conditions_bench [records] [size ...] [--sqlite-first] [--only SHAPE] [--path PATH]
//
// --only runs the shapes whose name starts with SHAPE ("AND", "IN list"),
// --path one path (language, filter, tree, sqlite3), so that the peak memory
// printed is that path's.
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxDbContext.h"
#include "VlxFieldSpec.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxSqlConditionNodes.h"
#include "VlxSqlErrors.h"
#include "VlxSqlFilter.h"
#include "VlxSqlParser.h"
#include "VlxSubQueryRunner.h"
#include "VlxTable.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include "../common/BenchOrder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long PeakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The shapes of a series: the SQL text of size n, and the engine-language
// text of the same condition (empty: the shape has none).
struct TShape {
    const char* Name;
    std::function<std::string(size_t)> Sql;
    std::function<std::string(size_t)> Language;
    // sqlite3 runs the shape up to this size (its statement compiler
    // compares each WHEN with those before it).
    size_t SqliteLimit = 0;
};

std::string Chain(size_t n, const char* op, const char* comparison)
{
    std::string text;
    text.reserve(n * 20);
    for (size_t i = 1; i <= n; ++i)
        text += (i == 1 ? "" : std::string(" ") + op + " ") + "qty " + comparison + " -" + std::to_string(i);
    return text;
}

// "qty = -1.5 OR qty = -2.5 ...": constants no integer set takes.
std::string RealChain(size_t n)
{
    std::string text;
    text.reserve(n * 22);
    for (size_t i = 1; i <= n; ++i) {
        text += i == 1 ? "qty = -" : " OR qty = -";
        text += std::to_string(i);
        text += ".5";
    }
    return text;
}

const TShape kShapes[] = {
    {"OR chain", [](size_t n) { return Chain(n, "OR", "="); }, [](size_t n) { return Chain(n, "OR", "="); }},
    {"Real OR chain", RealChain, RealChain},
    {"AND chain", [](size_t n) { return Chain(n, "AND", "<>"); },
     [](size_t n) { return Chain(n, "AND", "<>"); }},
    {"CASE WHENs",
     [](size_t n) {
         std::string text = "CASE";
         for (size_t i = 1; i <= n; ++i)
             text += " WHEN qty = -" + std::to_string(i) + " THEN " + std::to_string(i);
         return text + " ELSE 0 END = 0";
     },
     nullptr, 10000},
    {"UNION chain",
     [](size_t n) {
         std::string text = "qty IN (";
         for (size_t i = 1; i <= n; ++i)
             text += std::string(i == 1 ? "" : " UNION ") + "SELECT qty FROM t";
         return text + ")";
     },
     nullptr},
    {"IN sub-query WHERE",
     [](size_t n) { return "qty IN (SELECT qty FROM t WHERE " + Chain(n, "AND", "<>") + ")"; }, nullptr},
    {"GROUP BY columns",
     [](size_t n) {
         std::string text = "qty IN (SELECT qty FROM t GROUP BY qty";
         for (size_t i = 2; i <= n; ++i)
             text += ", qty";
         return text + ")";
     },
     nullptr},
    {"IN list x10",
     [](size_t n) {
         std::string text = "qty IN (";
         for (size_t i = 1; i <= 10 * n; ++i)
             text += (i == 1 ? "-" : ", -") + std::to_string(i);
         return text + ")";
     },
     nullptr},
};

class TEngine {
public:
    bool Open(const std::string& folder, int32_t records)
    {
        auto owned = std::make_unique<TVlxLocalSession>();
        session_ = owned.get();
        std::unique_ptr<TVlxSession> base(std::move(owned));
        number_ = VlxSession::GetSessionList().Add(base);
        session_->Connect(static_cast<uint16_t>(number_));
        session_->SetLocation(folder);
        if (session_->OpenDatabase() != 0)
            return Fail("open database");
        TVlxFieldSpec id;
        std::strcpy(id.Name, "id");
        id.Type = ftLongInt;
        TVlxFieldSpec qty = id;
        std::strcpy(qty.Name, "qty");
        if (session_->CreateTable(u"t", u"", true, nullptr, nullptr, nullptr, {id, qty}, records, 5, u"", 0) != 0)
            return Fail("create table");
        table_ = session_->OpenTable(u"t", u"", false, false, true, 15);
        if (table_ <= 0)
            return Fail("open table");
        auto* table = dynamic_cast<TVlxTable*>(session_->GetRelation(table_));
        TVlxBlobDataList none;
        std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1);
        session_->StartTransaction();
        for (int32_t n = 1; n <= records; ++n) {
            std::memset(record.data(), 0, record.size());
            table->SetFieldText(record.data(), 1, false, std::to_string(n));
            table->SetFieldText(record.data(), 2, false, std::to_string(n % 100));
            if (table->InsertRecord(record.data(), none) <= 0)
                return Fail("insert");
        }
        session_->EndTransaction(true);
        records_ = records;
        return true;
    }

    void Close()
    {
        session_->CloseDatabase();
        VlxSession::GetSessionList().Remove(number_);
    }

    TVlxServices& Services() { return *session_->GetServices(); }
    TVlxCoreSolver& Solver() { return *dynamic_cast<TVlxCoreSolver*>(Services().Solver()); }
    TVlxDbContext& Context() { return session_->GetDefaultContext(); }

    // Compiles the engine-language text and runs it on every record
    // (twice); prints the times.
    void RunLanguage(const char* path, const std::u16string& text, Clock::time_point start)
    {
        std::string code;
        TVlxTableSet tables {};
        auto* coder = dynamic_cast<TVlxCoreCoder*>(Services().Coder());
        const int16_t compiled
            = coder->CompileInSession(0, static_cast<int16_t>(table_), text, tables, code);
        const double prepared = Seconds(start);
        if (compiled < 0) {
            Refused(path, prepared, -compiled);
            return;
        }
        double runs[2] = {};
        int32_t selected = 0;
        for (double& run : runs) {
            const auto begin = Clock::now();
            selected = 0;
            for (int32_t n = 1; n <= records_; ++n) {
                session_->GetAccessor(table_)->SetRecordNo(n);
                uint16_t level = 0;
                int16_t error = 0;
                if (Solver().EvaluateCondition(table_, code, level, error, emRun))
                    ++selected;
                if (error != 0) {
                    Refused(path, prepared + Seconds(begin), error);
                    return;
                }
            }
            run = Seconds(begin);
        }
        Print(path, prepared, runs[0], runs[1], selected);
    }

    void RunFilter(const std::string& sql)
    {
        const auto start = Clock::now();
        std::u16string language;
        try {
            const uint8_t strict = Solver().SetStrictTypes(1);
            language = VlxSqlFilter::TranslateFilter(Services(), Context(), Wide(sql), 0);
            Solver().SetStrictTypes(strict);
        } catch (const ESqlParser& e) {
            Refused("filter", Seconds(start), e.ErrorCode);
            return;
        } catch (const EVlxEngine& e) {
            Refused("filter", Seconds(start), e.ErrorCode());
            return;
        }
        const uint8_t strict = Solver().SetStrictTypes(1);
        RunLanguage("filter", language, start);
        Solver().SetStrictTypes(strict);
    }

    void RunTree(const std::string& sql)
    {
        const auto start = Clock::now();
        double prepared = 0;
        try {
            TSqlParser parser;
            parser.Text = Wide(sql);
            parser.RefuseUnterminated = true;
            // As a check's condition: the registered runner refuses set
            // operators in sub-queries.
            parser.RefuseSetOperators = true;
            std::unique_ptr<TVlxSearchCondition> condition = parser.ParseCondition(&Services());
            parser.ExpectEnd();
            Context().SetCurrentRelation(static_cast<int16_t>(table_));
            condition->Bind({Services(), Context(), 0, nullptr});
            prepared = Seconds(start);
            const auto begin = Clock::now();
            int32_t selected = 0;
            for (int32_t n = 1; n <= records_; ++n) {
                session_->GetAccessor(table_)->SetRecordNo(n);
                if (condition->IsTrue())
                    ++selected;
            }
            const double run = Seconds(begin);
            Print("tree", prepared, run, -1, selected);
        } catch (const ESqlParser& e) {
            Refused("tree", Seconds(start), e.ErrorCode);
        } catch (const EVlxEngine& e) {
            Refused("tree", Seconds(start), e.ErrorCode());
        }
    }

    static void Print(const char* path, double prepared, double run, double again, int32_t selected)
    {
        std::printf("  %-8s prepare %8.3f s  run %8.3f s", path, prepared, run);
        if (again >= 0)
            std::printf("  again %8.3f s", again);
        std::printf("  rows %d  peak %ld MB\n", selected, PeakMegabytes());
    }

    static void Refused(const char* path, double seconds, int32_t code)
    {
        std::printf("  %-8s refused with %d after %.3f s  peak %ld MB\n", path, code, seconds, PeakMegabytes());
    }

private:
    bool Fail(const char* what)
    {
        std::fprintf(stderr, "engine %s: %s\n", what, Services().GetErrorMessage().c_str());
        return false;
    }

    TVlxLocalSession* session_ = nullptr;
    int32_t number_ = 0;
    int32_t table_ = 0;
    int32_t records_ = 0;
};

class TSqlite {
public:
    explicit TSqlite(int32_t records)
    {
        sqlite3_open(":memory:", &db_);
        sqlite3_exec(db_, "CREATE TABLE t (id INTEGER, qty INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        for (int32_t n = 1; n <= records; ++n)
            sqlite3_exec(db_,
                         ("INSERT INTO t VALUES (" + std::to_string(n) + ", " + std::to_string(n % 100) + ")").c_str(),
                         nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~TSqlite() { sqlite3_close(db_); }

    void Run(const std::string& condition)
    {
        const std::string query = "SELECT count(*) FROM t WHERE " + condition;
        const auto start = Clock::now();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, query.c_str(), static_cast<int>(query.size()), &statement, nullptr)
            != SQLITE_OK) {
            std::printf("  sqlite3  refused after %.3f s: %s\n", Seconds(start), sqlite3_errmsg(db_));
            return;
        }
        const double prepared = Seconds(start);
        const auto begin = Clock::now();
        int32_t selected = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            selected = sqlite3_column_int(statement, 0);
        else
            std::printf("  sqlite3  failed: %s\n", sqlite3_errmsg(db_));
        sqlite3_finalize(statement);
        TEngine::Print("sqlite3", prepared, Seconds(begin), -1, selected);
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

// The value of "--name VALUE" taken out of the arguments; empty without.
std::string TakeOption(int& argc, char** argv, const char* name)
{
    std::string value;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0 && i + 1 < argc)
            value = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool sqliteFirst = TakeSqliteFirst(argc, argv);
    const std::string only = TakeOption(argc, argv, "--only");
    const std::string path = TakeOption(argc, argv, "--path");
    auto runs = [&path](const char* name) { return path.empty() || path == name; };
    const int32_t records = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::vector<size_t> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(static_cast<size_t>(std::atoll(argv[i])));
    if (sizes.empty())
        sizes = {10000, 100000};
    TVlxSubQueryRunner::Register();
    const std::string folder
        = (std::filesystem::temp_directory_path() / ("conditions_bench_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TEngine engine;
    if (!engine.Open(folder, records))
        return 1;
    TSqlite sqlite(records);
    std::printf("%d records\n", records);
    for (const TShape& shape : kShapes) {
        if (std::strncmp(shape.Name, only.c_str(), only.size()) != 0)
            continue;
        for (size_t n : sizes) {
            const std::string sql = shape.Sql(n);
            std::printf("%s, %zu terms (%zu characters)\n", shape.Name, n, sql.size());
            const bool withSqlite = (shape.SqliteLimit == 0 || n <= shape.SqliteLimit) && runs("sqlite3");
            if (!withSqlite && runs("sqlite3"))
                std::printf("  sqlite3  not run above %zu terms\n", shape.SqliteLimit);
            if (sqliteFirst && withSqlite)
                sqlite.Run(sql);
            if (shape.Language && runs("language")) {
                // The text is made before the clock starts.
                const std::u16string language = Wide(shape.Language(n));
                engine.RunLanguage("language", language, Clock::now());
            }
            if (runs("filter"))
                engine.RunFilter(sql);
            if (runs("tree"))
                engine.RunTree(sql);
            if (!sqliteFirst && withSqlite)
                sqlite.Run(sql);
        }
    }
    engine.Close();
    std::filesystem::remove_all(folder);
    return 0;
}
