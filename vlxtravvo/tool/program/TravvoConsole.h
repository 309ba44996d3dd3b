// TravvoConsole: the exchange tool's console output. Every text goes to one
// stream (standard output in the program, a memory stream in tests) with
// fwrite; each progress dot is flushed at once so a caller watching the
// output sees the transfer move. Line ends are "\n".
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
    // One "." without a line end, flushed.
    void WriteDot();
    // The message as one line, then "Type vlxtravvo -h for help".
    void PrintError(const std::string& message);
    void Flush();

    int64_t DotCount() const { return dots_; }

private:
    FILE* out_;
    int64_t dots_ = 0;
};

} // namespace TravvoMain
