// The exchange tool's console output.
#include "TravvoConsole.h"

#include "TravvoTexts.h"

namespace TravvoMain {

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
    Write(".");
    ++dots_;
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
}

} // namespace TravvoMain
