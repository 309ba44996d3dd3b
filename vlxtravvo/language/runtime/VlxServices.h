// TVlxServices: one per engine session.  Every relation, the compiler and
// the interpreter of a session reach the session's shared services through
// it: the value stack and sorter, the variable store, the outside calls,
// the compiler and interpreter, the database's file systems, the string
// comparison (optionally through a language driver library), the session's
// error state, a rotating debug log and a few session settings.
//
// The local session creates it when it connects and frees it when it
// disconnects.  It is used by the session's thread only.
//
// Results follow the engine's rule: 0 or positive on success, a negated
// message number on failure, with the message's argument recorded in the
// error state (SetError).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "SysObject.h"
#include "VlxRelationSets.h"

class TkxFileSystem;
class TkxOSFileSystem;
class TVlxStack;
class TVlxSorter;
class TVlxVariables;
class TExternalCalls;
class TVlxCoder;
class TVlxSolver;
class IVlxSessionHost;

// Error states.
enum : uint8_t {
    vesNone = 0,
    vesEngine = 1, // an engine error is recorded
    vesSource = 2, // an error in compiled source text is recorded
};

// Asked for a table's password when opening it fails with a wrong one:
// (session number, table name, 512-byte buffer) -> 0 when a password was
// written into the buffer.
using TVlxPasswordCallback = std::function<int32_t(int32_t session, const char* table, void* buffer)>;

class TVlxServices : public TObject {
public:
    // The name held while no language driver was chosen.
    static constexpr const char* kNoDriver = "*";

    explicit TVlxServices(uint16_t sessionNumber);
    ~TVlxServices() override;
    TVlxServices(const TVlxServices&) = delete;
    TVlxServices& operator=(const TVlxServices&) = delete;

    uint16_t SessionNumber() const { return sessionNumber_; }

    // Owned parts.
    TVlxStack& Stack() { return *stack_; }
    TVlxSorter& Sorter() { return *sorter_; }
    TVlxVariables& Variables() { return *variables_; }
    TExternalCalls& Calls() { return *calls_; }
    // The compiler and the interpreter, set by the session when it opens its
    // database (nullptr before); the services object owns and frees them.
    TVlxCoder* Coder() const { return coder_.get(); }
    TVlxSolver* Solver() const { return solver_.get(); }
    void SetCoder(std::unique_ptr<TVlxCoder> coder);
    void SetSolver(std::unique_ptr<TVlxSolver> solver);

    // What the compiler and the interpreter reach of their session: its
    // open relations, accessors and evaluation context (not owned; the local
    // session sets itself, nullptr means no tables).
    IVlxSessionHost* Host() const { return host_; }
    void SetHost(IVlxSessionHost* host) { host_ = host; }

    // File systems.  The database and directory file systems are the page
    // manager's (the session acquires and releases them); the operating
    // system's file system on the database folder is owned.
    void SetSingleFile(bool singleFile) { singleFile_ = singleFile; }
    bool IsSingleFile() const { return singleFile_; }
    void SetDatabaseFileSystem(TkxFileSystem* fileSystem) { databaseFileSystem_ = fileSystem; }
    void SetDirectoryFileSystem(TkxFileSystem* fileSystem) { directoryFileSystem_ = fileSystem; }
    void SetOSFileSystem(std::unique_ptr<TkxOSFileSystem> fileSystem);
    TkxFileSystem* DatabaseFileSystem() const { return databaseFileSystem_; }
    TkxFileSystem* DirectoryFileSystem() const { return directoryFileSystem_; }
    TkxOSFileSystem* OSFileSystem() const { return osFileSystem_.get(); }
    // The directory file system when the path without its trailing
    // delimiter is not empty, else the database file system.
    TkxFileSystem* FileSystemForPath(const std::string& path) const;

    void SetTransactionState(uint8_t state) { transactionState_ = state; }
    uint8_t GetTransactionState() const { return transactionState_; }

    // The database's folder, kept for the session; language drivers are
    // never loaded from it (see SetLanguageDriver).
    void SetDriverDirectory(const std::string& directory) { driverDirectory_ = directory; }
    const std::string& DriverDirectory() const { return driverDirectory_; }
    // Where the debug log is written, kept with a trailing delimiter.  Empty
    // chooses the user's private temporary folder: $TMPDIR when it names a
    // folder, else /tmp/vlx-<uid>/ (made with mode 0700 when needed).
    void SetPrivateDirectory(const std::string& directory);
    const std::string& PrivateDirectory() const { return privateDirectory_; }

    // n characters 127: the upper bound of string ranges.
    static std::string HighString(int32_t n);
    static std::u16string HighWideString(int32_t n);

    // Error state.
    void ClearError();
    // Records -number and the text (the message's argument), state 1, and
    // logs the message at level 2 unless the number is 19; 9999 is ignored.
    void SetError(int32_t number, const std::string& text);
    void SetError(int32_t number, const std::u16string& text);
    // An error of a compiled source text: recorded unless an earlier one is
    // kept (force replaces it); the source (tabs as blanks) and the position
    // are kept, and the language's error variable is set.
    void SetSourceError(int32_t number, const std::string& text, bool force, const std::string& source,
                        uint16_t position);
    // The engine message of the recorded number formatted with the text;
    // empty when none is recorded or the number has no message.
    std::string GetErrorMessage() const;
    uint8_t ErrorState() const { return errorState_; }
    int16_t ErrorNumber() const { return errorNumber_; } // stored negated
    const std::string& ErrorText() const { return errorText_; }
    const std::string& SourceText() const { return sourceText_; }
    uint16_t SourcePosition() const { return sourcePosition_; }

    // Collation: negative, 0 or positive.  Through the language driver when
    // one is loaded (flags and 3), else the engine's own collation.
    int CompareShortStr(const std::string& a, const std::string& b, int32_t flags) const;
    int CompareAnsi(const char* a, int32_t lengthA, const char* b, int32_t lengthB, int32_t flags) const;
    int CompareWide(const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB,
                    int32_t flags) const;
    int CompareWideStr(const std::u16string& a, const std::u16string& b, int32_t flags) const;

    // Language drivers: the library "VlxLDr60.<name>" of the configured
    // driver folder (the program's folder by default; see
    // VlxLibraryFolders).  A name is 1 to 3 letters or digits.  0 on
    // success; -138 when the library cannot be found, is older than version
    // 600 or lacks an entry point; -147 when another driver is loaded; -159
    // when its comparisons answer below -1.  An empty name fixes the
    // engine's own collation for the session.  Failures are recorded with
    // the name.
    int32_t SetLanguageDriver(const std::string& name);
    void UnloadLanguageDriver();
    // Loads and frees a driver: the load's result.
    int32_t TestLanguageDriver(const std::string& name);
    const std::string& LanguageDriverName() const { return driverName_; }
    bool HasLanguageDriver() const { return driver_ != nullptr; }

    // Debug log "VlxLog<connection id>_<generation>.txt" in the private
    // folder; level 0 closes it.  Opening keeps five generations.  0, or -3
    // when the file cannot be created (message 3 with its name).
    int32_t SetLogLevel(int32_t level);
    int16_t LogLevel() const { return logLevel_; }
    // One line when the log is open at level or above: the date and time
    // right-aligned in 12, the level in 2, the category in 20, the message.
    void WriteLog(int32_t level, const std::string& category, const std::string& message);
    // The log file's name of a generation (1..5).
    std::string LogFileName(int32_t generation) const;

    // Session settings.
    uint8_t ExactColumnNames = 0; // column names matched exactly, not by collation
    uint8_t CaretSwap = 0;        // "^" swaps the parts of text values when converted
    char SeparatorChar = ',';     // default separator of built-in and SQL functions
    int32_t ConnectionId = 0;     // drawn by the session at connect; names the log files
    std::string ConnectionName;   // the id in decimal unless set otherwise
    std::string ConnectionText1;
    std::string ConnectionText2;
    uint8_t CompareFlags = 1; // flags of the relations' string comparisons
    uint8_t ReadRecords = 1;  // 0: tables answer zero-filled records
    uint8_t ColumnResolution = 0;
    int32_t RecordLockWait = 0;  // milliseconds a record lock is retried
    int32_t BlobBlockSize = 512; // for tables the session creates
    int32_t IndexPageSize = 4096;
    TVlxPasswordCallback PasswordCallback;

private:
    struct LanguageDriver;
    int32_t LoadLanguageDriver(const std::string& name, std::unique_ptr<LanguageDriver>& driver);
    void ReportDriverError(int32_t result, const std::string& name);
    bool OpenLogFile();
    void CloseLogFile();

    uint16_t sessionNumber_;
    std::unique_ptr<TVlxStack> stack_;
    std::unique_ptr<TVlxSorter> sorter_;
    std::unique_ptr<TVlxVariables> variables_;
    std::unique_ptr<TExternalCalls> calls_;
    std::unique_ptr<TVlxCoder> coder_;
    std::unique_ptr<TVlxSolver> solver_;
    IVlxSessionHost* host_ = nullptr;

    bool singleFile_ = false;
    TkxFileSystem* databaseFileSystem_ = nullptr;
    TkxFileSystem* directoryFileSystem_ = nullptr;
    std::unique_ptr<TkxOSFileSystem> osFileSystem_;
    uint8_t transactionState_ = 0;
    std::string driverDirectory_;
    std::string privateDirectory_;
    bool privateDirectoryIsDefault_ = true;

    std::string driverName_ = kNoDriver;
    std::unique_ptr<LanguageDriver> driver_;

    uint8_t errorState_ = vesNone;
    int16_t errorNumber_ = 0;
    std::string errorText_;
    std::string sourceText_;
    uint16_t sourcePosition_ = 0;

    int logFile_ = -1;
    int16_t logLevel_ = 0;
};
