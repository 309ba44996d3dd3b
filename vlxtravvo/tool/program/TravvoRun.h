// TravvoRun: the whole run of the exchange tool from its arguments to its
// exit code: banner, parsing, help, choosing the case (export, import,
// engine to engine, refusal) and handing one transfer to an exchanger.
//
// The exchanger is made by a factory so that the program wires the real one
// (TDataExchanger, over the dataset components and the batch move) and this
// unit stays free of the engine's components.
//
// Exit codes: 0 for help and for a completed transfer, 1 when a transfer
// failed, wrote values otherwise than they were given, or an unexpected
// exception ended the run, 2 for a command-line error or a refusal. The console texts are the same whatever the code.
#pragma once

#include "TravvoConsole.h"
#include "TravvoSettings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TravvoMain {

constexpr int kExitSuccess = 0;
constexpr int kExitTransferFailed = 1;
constexpr int kExitCommandLine = 2;

// One transfer as the command line chose it. The names are as typed.
struct TTransferRequest {
    std::string engineTable;
    std::string otherTable;
    std::string databaseFile;
    TVlxTableFormat format = tffDBase;
    char separator = 0;
    char quote = 0;
    std::string assignments;
    std::string filter;
    bool exportDirection = false;
    // Only for another engine table (format vlx): recreate it from the
    // engine table's definitions first.
    bool recreate = false;
    // Records added to an engine table get new record ids (-n); else they
    // keep the source's.
    bool renewIds = false;
};

class IDataExchanger {
public:
    virtual ~IDataExchanger() = default;
    virtual void SetColumnNames(bool flag) = 0;
    // Writes the "Exporting"/"Importing" line, the dots and the closing
    // count; raises any Exception of the transfer. False when the file it
    // wrote holds values otherwise than they were given (reported on the
    // console by field and count).
    virtual bool Transfer(const TTransferRequest& request) = 0;
};

using TExchangerFactory = std::function<std::unique_ptr<IDataExchanger>(TTravvoConsole& console)>;

// The help text of level 1 or 2.
void ShowHelp(TTravvoConsole& console, int level);

// The transfer the settings ask for; false for the refusal (neither name is
// an engine table). Between two engine table names the format is vlx
// unless -f names it; a target of such a name written in another format
// raises ECmdLineParser, and so does a text file without a separator.
bool ChooseTransfer(const TTravvoSettings& settings, TTransferRequest& request);

// The whole run; the arguments come without the program name.
int Run(const std::vector<std::string>& args, TTravvoConsole& console, int engineVersion,
        const TExchangerFactory& makeExchanger);

} // namespace TravvoMain
