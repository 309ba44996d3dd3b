/*
 * Gives a test its own database folder by pointing LUMBREL_DIRECTORY at it for the lifetime of the
 * object, and runs SQL on the file there through isql-fb. Run and Value both go through Isql,
 * which stops at the first error, and they turn a failed script into a test failure.
 * ScriptForVersion only builds SQL text from the upgrade steps.
 */
#include "TestDatabase.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "SchemaUpgrade.h"

TestDatabase::TestDatabase(bool withFile)
{
    if (withFile)
        std::filesystem::copy_file(LUMBREL_BASE_DATABASE, File());
    // The old value is copied because setenv may invalidate the pointer from getenv; the flag
    // keeps an unset variable apart from an empty one.
    if (const char* old = std::getenv("LUMBREL_DIRECTORY")) {
        m_hadDirectory = true;
        m_oldDirectory = old;
    }
    ::setenv("LUMBREL_DIRECTORY", Folder().c_str(), 1);
}

TestDatabase::~TestDatabase()
{
    if (m_hadDirectory)
        ::setenv("LUMBREL_DIRECTORY", m_oldDirectory.c_str(), 1);
    else
        ::unsetenv("LUMBREL_DIRECTORY");
}

std::string TestDatabase::Isql(const std::string& script, int* exitCode) const
{
    return dbtesting::RunIsql(File(), "SET BAIL ON;\nSET LIST ON;\n" + script + "\n", exitCode);
}

void TestDatabase::Run(const std::string& script) const
{
    int exitCode = 0;
    const std::string output = Isql(script, &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
}

std::string TestDatabase::Value(const std::string& query) const
{
    int exitCode = 0;
    const std::string output = Isql(query, &exitCode);
    // ASSERT_EQ needs a void function, so a failed query is recorded here and the output is still
    // parsed.
    EXPECT_EQ(exitCode, 0) << output;
    // List mode prints "COLUMN_NAME   value" per column.
    const size_t start = output.find_first_not_of(" \n");
    if (start == std::string::npos)
        return "<none>";
    const size_t lineEnd = output.find('\n', start);
    const std::string line
        = output.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    // The line "NAME   Desk  " gives "Desk"; a name with nothing behind it gives an empty string.
    const size_t nameEnd = line.find(' ');
    if (nameEnd == std::string::npos)
        return "";
    const size_t valueStart = line.find_first_not_of(' ', nameEnd);
    if (valueStart == std::string::npos)
        return "";
    std::string value = line.substr(valueStart);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

std::string ScriptForVersion(int version)
{
    std::string script = "CREATE TABLE current_version ( database_version integer ); commit;\n";
    for (int step = 1; step <= version; ++step) {
        // With ^ as the terminator, semicolons inside step 3 do not end its statement early.
        if (step == 3)
            script += std::string("SET TERM ^ ;\n") + UpgradeStepSql(step) + "^\nSET TERM ; ^\n";
        else
            script += std::string(UpgradeStepSql(step)) + ";\n";
        script += "commit;\n";
    }
    script += "update current_version set database_version = " + std::to_string(version) + "; commit;\n";
    return script;
}
