// Entry point of the table exchange tool: starts the engine's units in a
// fixed order, runs the command line, ends them, and exits with the run's
// code (0 help or success, 1 a failed transfer, 2 a command-line error).
#include "TravvoExchanger.h"
#include "TravvoRun.h"
#include "VlxEng.h"
#include "VlxLanguageStartup.h"
#include "VlxSubQueryRunner.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    VlxLanguage::Initialize();
    VlxEng::InitializeUnit();
    // Sub-queries of SQL checks and calculated columns run through query
    // plans.
    TVlxSubQueryRunner::Register();
    const std::vector<std::string> args(argv + 1, argv + argc);
    TravvoMain::TTravvoConsole console(stdout);
    const int exitCode
        = TravvoMain::Run(args, console, VlxEng::GetEngineVersion(), TravvoMain::MakeDataExchanger);
    VlxEng::FinalizeUnit();
    VlxLanguage::Finalize();
    return exitCode;
}
