// The services object: construction, file systems, directories and the
// session's error state.
#include "VlxServices.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "SysFormat.h"
#include "SysUnicode.h"
#include "VlxCoder.h"
#include "VlxExternalCalls.h"
#include "VlxLanguageDriver.h"
#include "VlxLanguageStartup.h"
#include "VlxMessages.h"
#include "VlxSolver.h"
#include "VlxSorter.h"
#include "VlxStack.h"
#include "VlxVariables.h"
#include "WinPaths.h"
#include "kxOSFileSystem.h"

namespace {

// SetError returns on this number without touching the recorded error.
constexpr int32_t kIgnoredError = 9999;
// Recorded like other errors but kept out of the log.
constexpr int32_t kRecordNotFound = 19;

// Messages whose argument is a file name: the engine keeps names in its
// internal form ("\" between folders), users read them with "/".
bool NamesAFile(int32_t number)
{
    static constexpr int32_t kFileMessages[]
        = {1, 2, 3, 10, 12, 22, 31, 37, 72, 103, 111, 141, 142, 155, 185};
    return std::find(std::begin(kFileMessages), std::end(kFileMessages), number) != std::end(kFileMessages);
}

// An unset or empty TMPDIR, or one that does not name an existing folder, leads to the per-user
// path. The folder is only named here, not created; isDefault tells the caller which of the two
// was chosen.
std::string DefaultPrivateDirectory(bool& isDefault)
{
    const char* tmp = std::getenv("TMPDIR");
    struct stat info;
    if (tmp && *tmp && stat(tmp, &info) == 0 && S_ISDIR(info.st_mode)) {
        isDefault = false;
        return tmp;
    }
    isDefault = true;
    return "/tmp/vlx-" + std::to_string(getuid());
}

} // namespace

TVlxServices::TVlxServices(uint16_t sessionNumber) : sessionNumber_(sessionNumber)
{
    VlxLanguage::Initialize();
    // The order matters: the sorter is given the stack's raw pointer, and the variable store those
    // of both.
    stack_ = std::make_unique<TVlxStack>();
    sorter_ = std::make_unique<TVlxSorter>(stack_.get());
    variables_ = std::make_unique<TVlxVariables>(stack_.get(), sorter_.get());
    calls_ = std::make_unique<TExternalCalls>();
    SetPrivateDirectory("");
}

TVlxServices::~TVlxServices()
{
    osFileSystem_.reset();
    SetLogLevel(0);
    // Object variables hand their objects back to the interpreter.
    variables_->Reset();
    // The interpreter may go only after the variables were reset above, since they hand objects
    // back to it.
    solver_.reset();
    coder_.reset();
    calls_.reset();
    // The store goes before the sorter and the stack, whose raw pointers it was given.
    variables_.reset();
    sorter_.reset();
    stack_.reset();
    UnloadLanguageDriver();
}

void TVlxServices::SetCoder(std::unique_ptr<TVlxCoder> coder)
{
    coder_ = std::move(coder);
}

void TVlxServices::SetSolver(std::unique_ptr<TVlxSolver> solver)
{
    solver_ = std::move(solver);
}

void TVlxServices::SetOSFileSystem(std::unique_ptr<TkxOSFileSystem> fileSystem)
{
    osFileSystem_ = std::move(fileSystem);
}

TkxFileSystem* TVlxServices::FileSystemForPath(const std::string& path) const
{
    // Only delimiters at the end are dropped: "data\" selects the directory file system, while "",
    // "\" and "//" select the database's.
    std::string directory = path;
    while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
        directory.pop_back();
    return directory.empty() ? databaseFileSystem_ : directoryFileSystem_;
}

void TVlxServices::SetPrivateDirectory(const std::string& directory)
{
    std::string folder = directory;
    privateDirectoryIsDefault_ = false;
    // The helper sets the flag to true only for the per-user path; a folder named by the caller or
    // by TMPDIR leaves it false.
    if (folder.empty())
        folder = DefaultPrivateDirectory(privateDirectoryIsDefault_);
    privateDirectory_ = IncludeTrailingPathDelimiter(ToInternalPath(folder));
}

std::string TVlxServices::HighString(int32_t n)
{
    // A negative n gives an empty string; cast to size_t unclamped, it would ask for an enormous
    // length.
    return std::string(static_cast<size_t>(std::max(n, 0)), '\x7F');
}

std::u16string TVlxServices::HighWideString(int32_t n)
{
    return std::u16string(static_cast<size_t>(std::max(n, 0)), u'\x7F');
}

void TVlxServices::ClearError()
{
    errorState_ = vesNone;
    errorNumber_ = 0;
    errorText_.clear();
    sourceText_.clear();
    sourcePosition_ = 0;
}

void TVlxServices::SetError(int32_t number, const std::string& text)
{
    if (number == kIgnoredError)
        return;
    // Message 3 is stored as -3, which is why GetErrorMessage negates it again and treats 0 or
    // more as no error.
    errorNumber_ = static_cast<int16_t>(-number);
    errorText_ = text;
    if (NamesAFile(number))
        std::replace(errorText_.begin(), errorText_.end(), '\\', '/');
    errorState_ = vesEngine;
    // Logging comes last because GetErrorMessage formats the number and text stored just above.
    if (number != kRecordNotFound)
        WriteLog(2, Format("Error %d", {number}), GetErrorMessage());
}

void TVlxServices::SetError(int32_t number, const std::u16string& text)
{
    SetError(number, WideToAnsi(text));
}

void TVlxServices::SetSourceError(int32_t number, const std::string& text, bool force,
                                  const std::string& source, uint16_t position)
{
    // Must be read before SetError, which changes the state to vesEngine.
    const bool sourceErrorKept = errorState_ == vesSource;
    // Without force, an engine error recorded earlier keeps its number and text, yet the source
    // and position below are still added to it.
    if ((force || errorState_ == vesNone) && number != kIgnoredError)
        SetError(number, text);
    // An earlier source error stays whole: number, text, source and position.
    if (!force && sourceErrorKept)
        return;
    sourceText_ = source;
    std::replace(sourceText_.begin(), sourceText_.end(), '\t', ' ');
    sourcePosition_ = position;
    // Set after SetError, which would otherwise leave the state at vesEngine.
    errorState_ = vesSource;
    // The interpreter may not be set yet; when it is, its error variable gets at most 255 bytes of
    // the text.
    if (solver_)
        solver_->SetErrorVariable(number, text.substr(0, 255));
}

std::string TVlxServices::GetErrorMessage() const
{
    if (errorNumber_ >= 0)
        return {};
    return FormatEngineMessage(-errorNumber_, {errorText_});
}
