// The generated inventory of the start-up benchmarks: N items with 5
// properties and a note each, spread over 100 rooms in turn (so each room's
// items lie all over the tables), written into a copy of the shipped
// database; and the small helpers around it.
#pragma once

#include "DatabaseConnection.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

inline long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline DBC::Statement NewStatement(DBC::Database database, DBC::Transaction transaction)
{
    return DBC::StatementFactory(database, transaction);
}

inline DBC::Transaction Started(DBC::Database database, DBC::AccessMode access = DBC::AccessReadWrite)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database, access);
    transaction->Start();
    return transaction;
}

// The read-only snapshot the load reads in.
inline DBC::Transaction StartedReading(DBC::Database database)
{
    return Started(database, DBC::AccessReadOnly);
}

inline void Exec(DBC::Database database, const std::string& sql)
{
    DBC::Transaction transaction = Started(database);
    DBC::Statement st = NewStatement(database, transaction);
    st->Prepare(sql);
    st->Execute();
    transaction->Commit();
}

inline int Count(DBC::Database database, const std::string& table)
{
    DBC::Transaction transaction = StartedReading(database);
    DBC::Statement st = NewStatement(database, transaction);
    st->Prepare("select count(*) from " + table);
    st->Execute();
    int32_t count = 0;
    if (st->Fetch())
        st->Get(1, count);
    return count;
}

inline void Generate(DBC::Database database, int items)
{
    // 10 buildings with 10 rooms each; the items are spread over the rooms.
    Exec(database,
         "execute block as declare b integer = 0; declare r integer; begin "
         "while (b < 10) do begin "
         "  insert into location (id, type_id, name, parent_id) values (1000 + :b, 1, 'Building ' || :b, 0); "
         "  r = 0; "
         "  while (r < 10) do begin "
         "    insert into location (id, type_id, name, parent_id) "
         "      values (2000 + :b * 10 + :r, 2, 'Room ' || :r, 1000 + :b); "
         "    r = r + 1; end "
         "  b = b + 1; end end");
    Exec(database,
         "execute block as declare i integer = 1; begin "
         "while (i <= "
             + std::to_string(items)
             + ") do begin "
               "  insert into item (id, location_id) values (:i, 2000 + mod(:i, 100)); "
               "  insert into item_property values (:i, 'Name', 'Item ' || :i); "
               "  insert into item_property values (:i, 'Category', 'Category ' || mod(:i, 17)); "
               "  insert into item_property values (:i, 'Value', mod(:i * 7, 1000) || '.50'); "
               "  insert into item_property values (:i, 'Serial', 'SN-' || (:i * 31)); "
               "  insert into item_property values (:i, 'Comment', 'A comment for item ' || :i); "
               "  insert into item_note values (:i, '2020-01-01', 'bought', '10'); "
               "  i = i + 1; end end");
}


// The processor time of the whole process (every thread of the embedded
// engine included), in seconds.
inline double ProcessorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

} // namespace bench
