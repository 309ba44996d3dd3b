// The exchange tool's console output.
#include "TravvoConsole.h"

#include "TravvoTexts.h"

namespace TravvoMain {

namespace {

constexpr std::chrono::milliseconds kDotFlushInterval {50};

} // namespace

void TTravvoConsole::Write(const std::string& text)
{
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), out_);
}

void TTravvoConsole::WriteLine(const std::string& text)
{
    Write(text);
    Write("\n");
}

void TTravvoConsole::WriteDot()
{
    std::fputc('.', out_);
    ++dots_;
    const auto now = std::chrono::steady_clock::now();
    if (!flushed_ || now - lastFlush_ >= kDotFlushInterval)
        Flush();
}

void TTravvoConsole::PrintError(const std::string& message)
{
    WriteLine(message);
    WriteLine(kHelpHint);
}

void TTravvoConsole::Flush()
{
    std::fflush(out_);
    lastFlush_ = std::chrono::steady_clock::now();
    flushed_ = true;
}

} // namespace TravvoMain
