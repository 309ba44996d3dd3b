// Test support for every lumbrel part whose tests need a real embedded
// Firebird database.  Link the target `lumbrel_dbtesting` into a test binary.
//
//   dbtesting::TestDatabase db("create table T (ID integer);");
//   db.Path();                         // /tmp/.../test.fdb, a fresh UTF8 database
//   dbtesting::RunIsql(db.Path(), "select count(*) from T;");
//
// - TempFolder makes a private folder (under $SUITE_TEST_TMP when set, else
//   the system temporary folder) and removes it with everything in it.
// - Every helper first makes sure FIREBIRD_LOCK names a writable folder: when
//   the variable is unset, one lock folder is made for the process.  Call
//   EnsureLockFolder() before the first attach if a test attaches otherwise.
// - TestDatabase creates the file with isql-fb (embedded, user SYSDBA, dialect
//   3, default character set UTF8 unless another is given) and runs the
//   script in the same session, followed by a commit; a failing script throws.
// - RunIsql and RunProgram start a child process from an argument list (no
//   shell) and return what it printed on stdout and stderr.  With the default
//   engine mode a database file can be open in one process at a time: run
//   isql-fb or gbak on a file only after the test has detached from it.
// - Linking this library turns LeakSanitizer off for the test binary (see
//   __asan_default_options in DbTesting.cpp): its exit-time tracer crashes now
//   and again while the engine's threads run.  Declare NO_LEAK_CHECK too.
#pragma once

#include <string>
#include <vector>

namespace dbtesting {

void EnsureLockFolder();

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    // Path of a file inside the folder.
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

class TestDatabase : public TempFolder {
public:
    explicit TestDatabase(const std::string& script = std::string(), const std::string& charset = "UTF8");
    const std::string& Path() const { return database; }

private:
    std::string database;
};

// Runs argv[0] (looked up in PATH) and returns its stdout and stderr.
std::string RunProgram(const std::vector<std::string>& argv, int* exitCode = nullptr);

// Runs the SQL text with isql-fb -q on the database; returns its output.
std::string RunIsql(const std::string& database, const std::string& sql, int* exitCode = nullptr);

// The text as an SQL string literal: in single quotes, each quote doubled.
std::string QuoteSql(const std::string& text);

// Writes bytes to a file; throws on failure.
void WriteFile(const std::string& path, const std::string& bytes);

bool FileExists(const std::string& path);

} // namespace dbtesting
