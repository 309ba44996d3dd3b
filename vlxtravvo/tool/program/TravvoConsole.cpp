// The exchange tool's console output.
#include "TravvoConsole.h"

#include "TravvoTexts.h"

#include "SysTime.h"

namespace TravvoMain {

namespace {

// Milliseconds; the coarse clock, read once per dot, is precise enough.
constexpr uint32_t kDotFlushInterval = 50;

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
    if (!flushed_ || GetCoarseTickCount() - lastFlush_ >= kDotFlushInterval)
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
    lastFlush_ = GetCoarseTickCount();
    flushed_ = true;
}

} // namespace TravvoMain
