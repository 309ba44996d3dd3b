// A stand-in for the exchange tool, written at test time: it records its
// arguments, the mode of its target's folder, whether an earlier packet was
// there, whether its database exists and the database's mode; leaves a lock file beside the
// database as the engine does; copies the packet prepared for its table (if
// any) to the target; and ends with the exit code prepared for its table
// (0 by default), or killed by a signal.
#pragma once

#include "ImportTestSupport.h"

#include "DbTesting.h"

#include <wx/string.h>

#include <string>
#include <vector>

class SpyTool {
public:
    SpyTool()
    {
        WriteScript(
            Program(),
            "rec='" + m_folder.Path()
                + "'\n"
                  "{ echo '---'; for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \"$rec/calls\"\n"
                  "target=\"$2\"\n"
                  "folder=$(dirname \"$target\")\n"
                  "stat -c '%a' \"$folder\" >> \"$rec/modes\"\n"
                  "echo \"$folder\" >> \"$rec/folders\"\n"
                  "if [ -e \"$target.xml\" ]; then echo present; else echo absent; fi >> \"$rec/earlier\"\n"
                  "db=\"${3#-d}\"\n"
                  "if [ -f \"$db\" ]; then echo yes; else echo no; fi >> \"$rec/databases\"\n"
                  "stat -c '%a' \"$db\" 2>/dev/null >> \"$rec/databaseModes\"\n"
                  "touch \"$db!$1.net\"\n"
                  "if [ -f \"$rec/packets/$1\" ]; then cp \"$rec/packets/$1\" \"$target.xml\"; fi\n"
                  "code=0\n"
                  "if [ -f \"$rec/exit/$1\" ]; then code=$(cat \"$rec/exit/$1\"); fi\n"
                  "if [ \"$code\" = killed ]; then kill -KILL $$; fi\n"
                  "exit $code\n");
    }

    std::string Program() const { return m_folder.File("vlxtravvo"); }
    wxString ProgramPath() const { return wxString::FromUTF8(Program()); }
    std::string Folder() const { return m_folder.Path(); }

    void SetPacket(const std::string& table, const std::string& packet)
    {
        WriteTextFile(m_folder.File("packets/" + table), packet);
    }
    void SetExitCode(const std::string& table, int code)
    {
        WriteTextFile(m_folder.File("exit/" + table), std::to_string(code));
    }
    // The run for the table ends killed by a signal, after writing its packet.
    void SetKilled(const std::string& table) { WriteTextFile(m_folder.File("exit/" + table), "killed"); }

    // The argument lists of the runs, argv[0] first.
    std::vector<std::vector<std::string>> Calls() const
    {
        std::vector<std::vector<std::string>> calls;
        for (const std::string& line : TextLines(ReadTextFile(m_folder.File("calls")))) {
            if (line == "---")
                calls.emplace_back();
            else if (!calls.empty())
                calls.back().push_back(line);
        }
        return calls;
    }
    std::vector<std::string> Record(const std::string& name) const
    {
        return TextLines(ReadTextFile(m_folder.File(name)));
    }

private:
    dbtesting::TempFolder m_folder;
};
