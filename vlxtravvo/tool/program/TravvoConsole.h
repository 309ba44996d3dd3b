// TravvoConsole: the exchange tool's console output. Every text goes to one
// stream (standard output in the program, a memory stream in tests) with
// fwrite. Progress dots are flushed as they come, but at most once in
// 50 ms: a caller watching the output sees the transfer move without a
// write to the stream for every one of a million rows; the last dots go out
// with the next flush or line. Line ends are "\n".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace TravvoMain {

class TTravvoConsole {
public:
    explicit TTravvoConsole(FILE* out) : out_(out) {}

    void Write(const std::string& text);
    void WriteLine(const std::string& text = std::string());
    // One "." without a line end; flushed unless the last flush was less
    // than 50 ms ago.
    void WriteDot();
    // The message as one line, then "Type vlxtravvo -h for help".
    void PrintError(const std::string& message);
    void Flush();

    int64_t DotCount() const { return dots_; }

private:
    FILE* out_;
    int64_t dots_ = 0;
    // GetCoarseTickCount at the last flush.
    uint32_t lastFlush_ = 0;
    bool flushed_ = false;
};

} // namespace TravvoMain
