// A private folder holding a copy of the shipped database file, with
// LUMBREL_DIRECTORY pointing at it, and isql-fb as an independent reader.
#pragma once

#include <string>

#include "DbTesting.h"

class TestDatabase {
public:
    // Copies the built lumbrel.fdb into a new folder and points
    // LUMBREL_DIRECTORY there; withFile false leaves the folder empty.
    explicit TestDatabase(bool withFile = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Folder() const { return m_folder.Path(); }
    std::string File() const { return m_folder.File("lumbrel.fdb"); }

    // Runs an SQL script with isql-fb on the file (the program must not be
    // attached), stopping at the first error, and returns what it printed;
    // exitCode receives its result.
    std::string Isql(const std::string& script, int* exitCode = nullptr) const;

    // Runs a script that must succeed; fails the test otherwise.
    void Run(const std::string& script) const;

    // The value of the one column of the first row a query returns, as
    // isql-fb prints it in list mode (trailing blanks removed); "<none>" when
    // no row comes back.
    std::string Value(const std::string& query) const;

private:
    dbtesting::TempFolder m_folder;
    std::string m_oldDirectory;
    bool m_hadDirectory = false;
};

// An isql-fb script that brings a fresh copy of the shipped file to the given
// schema version the way the program's steps would.
std::string ScriptForVersion(int version);
