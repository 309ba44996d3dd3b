// A process of the tests of several processes on one table: it adds to
// counters in transactions, scans them, or opens the database once, with the
// engine's own lock settings (pauses of 5 ms, 4000 rounds).
//
// The table "Counter" holds Id LongInt and Qty LongInt; every transaction
// adds 1 to the Qty of one record, so the sum of Qty is the number of
// transactions committed by everyone.
//
//   table_worker create <db> <rows>
//       creates the table with that many records of Qty 0; prints "created"
//   table_worker add <db> <count> <seed> [stop file]
//       makes count transactions (fewer when the stop file appears), each
//       under the write lock: read a record, add 1, commit. A transaction
//       refused (-104 or a failed commit) is rolled back and made again, at
//       most 100 times. Prints "committed <k> <record> <new Qty>" after
//       each commit,
//       "refused <k> <step> <code>: <message>" after each refusal, then
//       "stats <committed> <longest ms> <refused>" at the end
//   table_worker scan <db> <target> <stop file> [pause]
//       sums Qty over every record under one read lock per scan, back to
//       back or (with pause) after giving the processor up a random 0 to
//       pause x 100 times (think time that no clock measures); stops
//       when the sum reaches target ("reached <scans>") or when the stop
//       file appears ("stopped <scans>")
//   table_worker reopen <db> <stop file>
//       opens and closes the table until the stop file appears; prints
//       "reopened <times>"
//   table_worker open <db>
//       opens the database and the table and sums Qty: "ok <sum>", or
//       "fail <step> <code>: <message>"
// A failure of another kind prints "fail <text>" and ends with exit code 2.
#include "PeerSession.h"
#include "VlxFieldSpec.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxTable.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

constexpr int32_t kId = 1, kQty = 2;
constexpr uint32_t kTurnsPerPause = 100;

TVlxFieldSpec Column(const char* name, int16_t type)
{
    TVlxFieldSpec spec;
    std::snprintf(spec.Name, sizeof(spec.Name), "%s", name);
    spec.Type = type;
    return spec;
}

using peer::Fail;
using peer::NewSession;

TVlxTable* OpenCounter(TVlxLocalSession* session)
{
    const int32_t n = session->OpenTable(u"Counter", u"", false, false, true, 15);
    return n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr;
}

int32_t Qty(TVlxTable* table, const uint8_t* record)
{
    std::string text;
    table->GetFieldAsText(record, kQty, text);
    return std::atoi(text.c_str());
}

// The database and its table, or the end of the process.
TVlxTable* OpenOrFail(const std::string& db, TVlxLocalSession*& session)
{
    int32_t code = 0;
    session = NewSession(db, code);
    if (code != 0)
        Fail("open " + db, session);
    TVlxTable* table = OpenCounter(session);
    if (!table)
        Fail("open table", session);
    return table;
}

bool Exists(const std::string& path)
{
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

// The sum of Qty under one read lock; -1 when the lock is refused.
int64_t Sum(TVlxTable* table, std::vector<uint8_t>& record)
{
    if (table->BeginRead() < 0)
        return -1;
    int64_t sum = 0;
    const int32_t count = table->GetRecordCount();
    for (int32_t n = 1; n <= count; ++n) {
        if (table->ReadRecord(n, record.data()) < 0) {
            table->EndRead();
            return -1;
        }
        sum += Qty(table, record.data());
    }
    table->EndRead();
    return sum;
}

void Create(const std::string& db, int32_t rows)
{
    int32_t code = 0;
    TVlxLocalSession* session = NewSession(db, code);
    if (code != 0)
        Fail("open " + db, session);
    if (session->CreateTable(u"Counter", u"", true, nullptr, nullptr, nullptr,
                             {Column("Id", ftLongInt), Column("Qty", ftLongInt)}, 1000, 5, u"", 0)
        != 0)
        Fail("create", session);
    TVlxTable* table = OpenCounter(session);
    if (!table)
        Fail("open table", session);
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    for (int32_t id = 1; id <= rows; ++id) {
        if (const int32_t init = table->InitRecord(record.data()); init < 0 && init != -64)
            Fail("init", session);
        table->SetFieldText(record.data(), kId, false, std::to_string(id));
        table->SetFieldText(record.data(), kQty, false, "0");
        TVlxBlobDataList none;
        if (table->InsertRecord(record.data(), none) != id)
            Fail("insert", session);
    }
    if (session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "created" << std::endl;
}

// One transaction: 0, or the failure (rolled back); `step` names what failed.
int32_t AddOne(TVlxLocalSession* session, TVlxTable* table, int32_t recordNo, std::vector<uint8_t>& record,
               const char*& step)
{
    step = "start";
    if (const int32_t started = session->StartTransaction(); started != 0)
        return started;
    step = "lock";
    int32_t result = table->BeginWrite();
    if (result == 0) {
        std::vector<uint8_t> old(record.size(), 0);
        step = "read";
        result = table->ReadRecord(recordNo, old.data());
        if (result >= 0) {
            record = old;
            table->SetFieldText(record.data(), kQty, false, std::to_string(Qty(table, old.data()) + 1));
            TVlxBlobDataList none;
            step = "modify";
            result = table->ModifyRecord(record.data(), old.data(), recordNo, none);
        }
        table->EndWrite();
    }
    if (result < 0) {
        session->EndTransaction(false);
        return result;
    }
    step = "commit";
    return session->EndTransaction(true);
}

void Add(const std::string& db, int32_t count, uint64_t seed, const std::string& stop)
{
    TVlxLocalSession* session = nullptr;
    TVlxTable* table = OpenOrFail(db, session);
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    std::mt19937_64 random(seed);
    int32_t committed = 0, refused = 0;
    int64_t longest = 0;
    for (int32_t k = 0; k < count && !Exists(stop); ++k) {
        const int32_t rows = table->GetRecordCount();
        if (rows < 1)
            Fail("no records", session);
        const auto recordNo = static_cast<int32_t>(1 + random() % static_cast<uint64_t>(rows));
        for (int32_t attempt = 0;; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            const char* step = "";
            const int32_t result = AddOne(session, table, recordNo, record, step);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
            longest = std::max<int64_t>(longest, took);
            if (result == 0)
                break;
            ++refused;
            std::cout << "refused " << k + 1 << " " << step << " " << result << ": "
                      << session->GetServices()->GetErrorMessage() << std::endl;
            if (attempt >= 100)
                Fail("transaction " + std::to_string(k) + " refused " + std::to_string(result), session);
        }
        std::cout << "committed " << ++committed << " " << recordNo << " " << Qty(table, record.data()) << std::endl;
    }
    if (session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "stats " << committed << " " << longest << " " << refused << std::endl;
}

void Scan(const std::string& db, int64_t target, const std::string& stop, int32_t pause)
{
    TVlxLocalSession* session = nullptr;
    TVlxTable* table = OpenOrFail(db, session);
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    std::mt19937 random(static_cast<uint32_t>(getpid()));
    for (int64_t scans = 1;; ++scans) {
        // The reader's think time between scans, counted in turns of the
        // processor given up, never on the clock.
        if (pause > 0)
            for (uint32_t turns = random() % (static_cast<uint32_t>(pause) * kTurnsPerPause + 1); turns > 0; --turns)
                sched_yield();
        const int64_t sum = Sum(table, record);
        if (sum < 0)
            Fail("scan", session);
        if (sum >= target) {
            std::cout << "reached " << scans << std::endl;
            break;
        }
        if (Exists(stop)) {
            std::cout << "stopped " << scans << std::endl;
            break;
        }
    }
    if (session->CloseDatabase() != 0)
        Fail("close", session);
}

void Open(const std::string& db)
{
    int32_t code = 0;
    TVlxLocalSession* session = NewSession(db, code);
    if (code != 0) {
        std::cout << "fail database " << code << ": " << session->GetServices()->GetErrorMessage() << std::endl;
        return;
    }
    TVlxTable* table = OpenCounter(session);
    if (!table) {
        std::cout << "fail table: " << session->GetServices()->GetErrorMessage() << std::endl;
        return;
    }
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    const int64_t sum = Sum(table, record);
    if (sum < 0) {
        std::cout << "fail read: " << session->GetServices()->GetErrorMessage() << std::endl;
        return;
    }
    if (const int16_t closed = session->CloseDatabase(); closed != 0) {
        std::cout << "fail close " << closed << ": " << session->GetServices()->GetErrorMessage() << std::endl;
        return;
    }
    std::cout << "ok " << sum << std::endl;
}

// Opens and closes the table in one session until the stop file appears.
void Reopen(const std::string& db, const std::string& stop)
{
    int32_t code = 0;
    TVlxLocalSession* session = NewSession(db, code);
    if (code != 0)
        Fail("open " + db, session);
    int64_t opens = 0;
    while (!Exists(stop)) {
        const int32_t n = session->OpenTable(u"Counter", u"", false, false, true, 15);
        if (n <= 0)
            Fail("open table", session);
        ++opens;
        if (session->CloseRelation(n, true, true) != 0)
            Fail("close table", session);
    }
    if (session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "reopened " << opens << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto number = [&](size_t i) { return i < args.size() ? std::strtoll(args[i].c_str(), nullptr, 10) : 0; };
    auto text = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
    if (args.size() >= 3 && args[0] == "create") {
        Create(args[1], static_cast<int32_t>(number(2)));
        return 0;
    }
    if (args.size() >= 4 && args[0] == "add") {
        Add(args[1], static_cast<int32_t>(number(2)), static_cast<uint64_t>(number(3)), text(4));
        return 0;
    }
    if (args.size() >= 4 && args[0] == "scan") {
        Scan(args[1], number(2), text(3), static_cast<int32_t>(number(4)));
        return 0;
    }
    if (args.size() >= 2 && args[0] == "open") {
        Open(args[1]);
        return 0;
    }
    if (args.size() >= 3 && args[0] == "reopen") {
        Reopen(args[1], args[2]);
        return 0;
    }
    std::cerr << "usage: table_worker create|add|scan|open|reopen ...\n";
    return 1;
}
