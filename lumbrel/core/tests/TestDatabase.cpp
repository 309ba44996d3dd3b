/*
 * Gives a test its own Firebird database in a temporary folder and points LUMBREL_DIRECTORY there,
 * so that the application code and the test's queries meet in the same file. Run and Value both go
 * through Isql, which writes a script file, runs isql-fb on it and collects the output. The
 * environment is shared by the whole process and put back by the destructor, so objects whose
 * lifetimes overlap must end in reverse order of creation.
 */
#include "TestDatabase.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "SchemaUpgrade.h"

namespace fs = std::filesystem;

namespace {

// An empty SUITE_TEST_TMP counts as unset and falls back to the system's temporary folder.
std::string TempRoot()
{
    const char* root = std::getenv("SUITE_TEST_TMP");
    return root && *root ? root : fs::temp_directory_path().string();
}

} // namespace

TestDatabase::TestDatabase(bool withFile)
{
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, which then
    // holds the real path.
    std::string pattern = TempRoot() + "/lumbrel-core-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a test folder under " + TempRoot());
    m_folder = pattern;
    if (!std::getenv("FIREBIRD_LOCK")) {
        // Outside `make test`: one lock folder for every run, outliving tests.
        const std::string lock = TempRoot() + "/lumbrel-core-firebird-lock";
        fs::create_directories(lock);
        ::setenv("FIREBIRD_LOCK", lock.c_str(), 1);
    }
    if (withFile)
        fs::copy_file(LUMBREL_BASE_DATABASE, File());
    // The old value is copied before setenv can invalidate the pointer; the flag tells an unset
    // variable from an empty one.
    if (const char* old = std::getenv("LUMBREL_DIRECTORY")) {
        m_hadDirectory = true;
        m_oldDirectory = old;
    }
    ::setenv("LUMBREL_DIRECTORY", m_folder.c_str(), 1);
}

TestDatabase::~TestDatabase()
{
    if (m_hadDirectory)
        ::setenv("LUMBREL_DIRECTORY", m_oldDirectory.c_str(), 1);
    else
        ::unsetenv("LUMBREL_DIRECTORY");
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

std::string TestDatabase::Isql(const std::string& script, int* exitCode) const
{
    const std::string scriptFile = m_folder + "/script.sql";
    {
        // The scope closes the stream, so the whole script is on disk before isql-fb reads it.
        std::ofstream out(scriptFile, std::ios::trunc);
        out << "SET LIST ON;\n" << script << "\n";
    }
    // With -b the first failing statement ends the run and shows in the exit code; 2>&1 puts its
    // message into the returned output.
    const std::string command = std::string("'") + ISQL_FB_PROGRAM + "' -q -b -i '" + scriptFile + "' '" +
                                File() + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run isql-fb");
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code itself; a program ended by a signal is
    // reported as -1.
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

void TestDatabase::Run(const std::string& script) const
{
    int exitCode = 0;
    const std::string output = Isql(script, &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
}

// Returns the first column of the first row: a line "DATABASE_VERSION   10" gives "10". EXPECT is
// used because gtest's ASSERT macros need a void function, as Run is.
std::string TestDatabase::Value(const std::string& query) const
{
    int exitCode = 0;
    const std::string output = Isql(query, &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    // List mode prints "COLUMN_NAME   value" per column.
    const size_t start = output.find_first_not_of(" \n");
    if (start == std::string::npos)
        return "<none>";
    const size_t lineEnd = output.find('\n', start);
    const std::string line = output.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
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
        // Step 3 is sent with ^ as the terminator, so semicolons inside its text do not end the
        // statement early.
        if (step == 3)
            script += std::string("SET TERM ^ ;\n") + UpgradeStepSql(step) + "^\nSET TERM ; ^\n";
        else
            script += std::string(UpgradeStepSql(step)) + ";\n";
        script += "commit;\n";
    }
    // This changes an existing row and adds none, so the row must come from one of the steps.
    script += "update current_version set database_version = " + std::to_string(version) + "; commit;\n";
    return script;
}

