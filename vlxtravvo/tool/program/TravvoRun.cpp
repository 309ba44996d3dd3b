// The exchange tool's main routine.
#include "TravvoRun.h"

#include "SysFormat.h"
#include "TravvoTexts.h"

namespace TravvoMain {

void ShowHelp(TTravvoConsole& console, int level)
{
    for (const std::string& line : HelpLines(level))
        console.WriteLine(line);
}

bool ChooseTransfer(const TTravvoSettings& settings, TTransferRequest& request)
{
    const bool sourceIsEngine = IsEngineTableName(settings.sourceName);
    const bool targetIsEngine = IsEngineTableName(settings.targetName);
    if (!sourceIsEngine && !targetIsEngine)
        return false;

    // Between two engine tables the mode decides: with -m the source is
    // copied into the target, without it the target imports the source.
    const bool exportDirection = sourceIsEngine && (!targetIsEngine || settings.mode != TTransferMode::None);
    request = TTransferRequest();
    request.engineTable = exportDirection ? settings.sourceName : settings.targetName;
    request.otherTable = exportDirection ? settings.targetName : settings.sourceName;
    request.exportDirection = exportDirection;
    request.recreate = exportDirection && (!targetIsEngine || settings.mode == TTransferMode::Create);
    request.databaseFile = settings.databaseFile;
    request.format = settings.tableFormat;
    // A target named as an engine table is written only as one: without -f
    // the format follows the names, any other format is refused before
    // anything is touched.
    if (sourceIsEngine && targetIsEngine) {
        if (!settings.formatGiven)
            request.format = tffVlx;
        else if (exportDirection && request.format != tffVlx)
            throw ECmdLineParser(Format(kEngineTargetMessage, {settings.targetName}));
    }
    request.separator = settings.separator;
    request.quote = settings.quote;
    request.assignments = settings.fieldAssignments;
    request.filter = settings.filterCondition;
    request.renewIds = settings.renewIds;
    if (request.format == tffSDF && request.separator == '\0')
        throw ECmdLineParser(kNoSeparatorMessage);
    return true;
}

int Run(const std::vector<std::string>& args, TTravvoConsole& console, int engineVersion,
        const TExchangerFactory& makeExchanger)
{
    console.WriteLine();
    console.WriteLine(BannerLine(engineVersion));
    console.WriteLine();

    int exitCode = kExitSuccess;
    try {
        TTravvoSettings settings = ParseCommandLine(args);
        if ((settings.sourceName.empty() || settings.targetName.empty()) && settings.helpLevel == 0)
            settings.helpLevel = 1;
        TTransferRequest request;
        if (settings.helpLevel != 0) {
            ShowHelp(console, settings.helpLevel);
        } else if (!ChooseTransfer(settings, request)) {
            console.PrintError(kRefusalMessage);
            exitCode = kExitCommandLine;
        } else {
            try {
                std::unique_ptr<IDataExchanger> exchanger = makeExchanger(console);
                exchanger->SetColumnNames(settings.columnNames);
                if (!exchanger->Transfer(request))
                    exitCode = kExitTransferFailed;
            } catch (const Exception& e) {
                // The message continues the line of dots when there are any.
                console.PrintError(e.Message());
                exitCode = kExitTransferFailed;
            }
        }
    } catch (const ECmdLineParser& e) {
        console.PrintError(e.Message());
        exitCode = kExitCommandLine;
    } catch (...) {
        console.PrintError(kUnknownException);
        exitCode = kExitTransferFailed;
    }
    console.WriteLine();
    console.Flush();
    return exitCode;
}

} // namespace TravvoMain
