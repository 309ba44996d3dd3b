// The settings under which sqlite3 runs beside the engine, so that both
// sides do the same work: the engine's page cache size (a local session's
// share, 40 MiB) as sqlite3's page cache, and sqlite3's durable defaults
// spelled out (a rollback journal deleted at each commit, a full sync), as
// the engine syncs its journal and its files at every commit.
//
// A full sync still deletes the journal without syncing its folder: a
// power loss right after a commit answered can bring the journal back and
// take that commit back out. The engine's answered commit survives a power
// loss, so where single commits are timed, sqlite3 runs with
// synchronous=EXTRA (that folder sync too) as the matched setting, and FULL
// for history.
//
// The shell takes them as "-cmd" arguments; a program linking sqlite3 runs
// them right after opening the database. OldCache names sqlite3's own
// default cache (2,000 KiB), the setting of earlier figures kept for
// history.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace MatchedSqlite {

constexpr int kEngineCacheKB = 40960;

inline std::string Pragmas(int cacheKB = kEngineCacheKB, const std::string& synchronous = "FULL")
{
    return "PRAGMA cache_size=-" + std::to_string(cacheKB) + "; PRAGMA journal_mode=DELETE; PRAGMA synchronous="
        + synchronous + ";";
}

// Applies them to an open database: true, or false with sqlite3's message
// on the standard error.
inline bool Apply(sqlite3* db, int cacheKB = kEngineCacheKB, const std::string& synchronous = "FULL")
{
    if (sqlite3_exec(db, Pragmas(cacheKB, synchronous).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "sqlite3 settings: %s\n", sqlite3_errmsg(db));
    return false;
}

// The sqlite3 shell's arguments that apply them before its own work.
inline std::vector<std::string> ShellArguments(int cacheKB = kEngineCacheKB)
{
    return {"-cmd", "PRAGMA cache_size=-" + std::to_string(cacheKB), "-cmd", "PRAGMA synchronous=FULL"};
}

} // namespace MatchedSqlite
