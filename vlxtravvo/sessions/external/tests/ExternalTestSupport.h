// Support of the external-table tests: whole-file bytes, one-column tables,
// outside programs run from an argument list, and streams that fail after a
// number of bytes (installed as the text and XML tables' stream factory).
#pragma once

#include "TFileStream.h"
#include "TempDir.h"
#include "VlxExtTable.h"
#include "VlxTableColumns.h"
#include "VlxExtFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace exttest {

inline std::string ReadBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& name)
{
    return std::filesystem::exists(name);
}

// Runs a program from an argument list (looked up in PATH unless the name
// holds a "/"); answers its standard output and error, the exit code in code.
inline std::string RunProgram(const std::vector<std::string>& argv, int& code)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        code = -1;
        return std::string();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFd[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// Declares one String column "A" and opens the table for writing.
inline void OpenOneColumn(TFileTable& table, const std::string& file)
{
    table.SetFileName(file);
    table.AddColumn("A", ftString, 40);
    table.Writing = 1;
    table.Open();
}

// Posts count rows whose one value is the text.
inline void PostRows(TFileTable& table, int count, const std::u16string& text)
{
    for (int i = 0; i < count; ++i) {
        table.Append();
        table.SetFieldText(0, text);
        table.Post();
    }
}

// Debian's own interpreter, with the packages of the Debian package list.
inline std::string DebianPython()
{
    return "/usr/bin/python3";
}

// A file stream whose reads or writes fail once a number of bytes passed.
class FailingStream : public TFileStream {
public:
    FailingStream(const std::string& name, bool create, int64_t failReadAt, int64_t failWriteAt)
        : TFileStream(name, create ? fmCreate : fmOpenRead | fmShareExclusive), failReadAt_(failReadAt),
          failWriteAt_(failWriteAt)
    {
    }
    int32_t Read(void* buffer, int32_t count) override
    {
        const int64_t position = GetPosition();
        if (failReadAt_ >= 0 && position + count > failReadAt_) {
            if (position >= failReadAt_)
                return 0;
            count = static_cast<int32_t>(failReadAt_ - position);
        }
        return TFileStream::Read(buffer, count);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        const int64_t position = GetPosition();
        if (failWriteAt_ >= 0 && position + count > failWriteAt_) {
            if (position >= failWriteAt_)
                return 0;
            count = static_cast<int32_t>(failWriteAt_ - position);
        }
        return TFileStream::Write(buffer, count);
    }

private:
    int64_t failReadAt_;
    int64_t failWriteAt_;
};

// Installs failing streams for the text and XML tables while it lives.
class FailingStreams {
public:
    FailingStreams(int64_t failReadAt, int64_t failWriteAt) : saved_(TExtFile::StreamFactory())
    {
        TExtFile::StreamFactory() = [failReadAt, failWriteAt](const std::string& name, bool create) {
            return std::unique_ptr<TStream>(new FailingStream(name, create, failReadAt, failWriteAt));
        };
    }
    ~FailingStreams() { TExtFile::StreamFactory() = saved_; }
    FailingStreams(const FailingStreams&) = delete;
    FailingStreams& operator=(const FailingStreams&) = delete;

private:
    TExtFile::TStreamFactory saved_;
};

} // namespace exttest
