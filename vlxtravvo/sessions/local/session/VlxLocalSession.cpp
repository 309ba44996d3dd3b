// The local session's life: connecting, opening and closing the database
// (its kind, the file systems, the language objects, the control file, the
// catalogue, the cache share and the unlock thread), names and defaults.
#include "VlxLocalSession.h"

#include "SysText.h"
#include "SysTime.h"
#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxDataFile.h"
#include "VlxExternalCalls.h"
#include "VlxPageMan.h"
#include "VlxRelationList.h"
#include "VlxServices.h"
#include "VlxSessionLanguage.h"
#include "VlxTable.h"
#include "VlxUnlockThread.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxCompoundFileIntf.h"
#include "kxOSFileSystem.h"
#include "kxUtils.h"

#include <cstring>

TVlxLocalSession::TVlxLocalSession()
{
    linkModel_.ReportError = [this](int32_t code, const std::string& text) { Fail(code, text); };
}

TVlxLocalSession::~TVlxLocalSession()
{
    try {
        Disconnect();
    } catch (...) {
        // A destructor cannot report.
    }
}

int32_t TVlxLocalSession::Fail(int32_t code, const std::string& text)
{
    if (services_)
        services_->SetError(code, text);
    return -code;
}

// ---------------------------------------------------------------- session life

bool TVlxLocalSession::IsConnected()
{
    return services_ && services_->DatabaseFileSystem() != nullptr;
}

int16_t TVlxLocalSession::Connect(uint16_t sessionNo)
{
    services_ = std::make_unique<TVlxServices>(sessionNo);
    services_->SetHost(this);
    int32_t id = 0;
    while (id == 0)
        id = Random(2147483647);
    services_->ConnectionId = id;
    services_->ConnectionName = std::to_string(id);
    services_->SetLogLevel(0);
    return 0;
}

void TVlxLocalSession::Disconnect()
{
    CloseDatabase();
    context_.Clear();
    for (auto& accessor : accessors_)
        accessor.reset();
    linkModel_.Clear();
    services_.reset();
}

void TVlxLocalSession::SetOptions(int32_t options)
{
    ReadOnly = (options & kOptionReadOnly) != 0;
    Exclusive = (options & kOptionExclusive) != 0;
    SecureFlush = (options & kOptionSecureFlush) != 0;
    ReadWithoutLockFile = (options & kOptionReadWithoutLockFile) != 0;
}

uint16_t TVlxLocalSession::GetSessionNo() const
{
    return services_ ? services_->SessionNumber() : 0;
}

bool TVlxLocalSession::IsSingleFileDatabase() const
{
    return services_ && dynamic_cast<TkxCompoundFileIntf*>(services_->DatabaseFileSystem()) != nullptr;
}

char TVlxLocalSession::GetSeparatorChar() const
{
    return services_ ? services_->SeparatorChar : ',';
}

bool TVlxLocalSession::IsUnlockThreadRunning() const
{
    return unlockThread_ && unlockThread_->IsRunning();
}

uint8_t TVlxLocalSession::GetDefaultEncryption() const
{
    if (hasCatalogue_)
        if (auto* tables = dynamic_cast<TVlxTable*>(relations_[1].get()); tables && tables->GetDataFile())
            return tables->GetDataFile()->EncryptionMode;
    return temNone;
}

std::u16string TVlxLocalSession::GetDefaultPassword() const
{
    if (!services_ || services_->DatabaseFileSystem() == nullptr)
        return Password;
    if (hasCatalogue_)
        if (auto* tables = dynamic_cast<TVlxTable*>(relations_[1].get()); tables && tables->GetDataFile())
            return tables->GetDataFile()->Password;
    return std::u16string();
}

std::string TVlxLocalSession::ExpandTableFileName(const std::u16string& name) const
{
    const std::string plain = ToInternalPath(WideToUtf8(name));
    std::string file;
    if (IsSingleFileDatabase())
        file = kxUtils::ExpandRelativePath("\\", plain);
    else if (!databasePath_.empty())
        file = kxUtils::ExpandRelativePath(databasePath_, plain);
    else
        file = ExpandFileName(plain);
    if (ExtractFileExt(file).empty())
        file += VlxRelation::kDataExt;
    return file;
}

// ---------------------------------------------------------------- the database

template <typename Make>
TkxFileSystem* TVlxLocalSession::AcquireFileSystem(const std::string& name, Make make)
{
    TVlxPageManager& manager = VlxPageMan::GetPageManager();
    if (TkxFileSystem* registered = manager.AcquireFileSystem(name))
        return registered;
    // Made without the manager's lock: opening a container may wait for
    // another process, and the other sessions of this one go on meanwhile.
    std::unique_ptr<TkxFileSystem> made = make();
    if (!made)
        return nullptr;
    // The manager's lock keeps the second look-up and the registration
    // together, so that two sessions of the process share one file system
    // per database: one that another session registered meanwhile is used.
    TCriticalSectionGuard guard(manager.Lock());
    if (TkxFileSystem* registered = manager.AcquireFileSystem(name)) {
        made->Release();
        return registered;
    }
    manager.RegisterFileSystem(name, made.release());
    return manager.AcquireFileSystem(name);
}

int16_t TVlxLocalSession::OpenDatabase()
{
    if (!services_)
        return static_cast<int16_t>(-107);
    CloseDatabase();
    services_->ClearError();

    // 1. The kind of database. A path to another file opens its folder.
    bool singleFile = false;
    std::string path;
    if (!location_.empty() && ::FileExists(location_)) {
        path = ExpandFileName(location_);
        if (TkxCompoundFileIntf::IsCompoundFile(location_))
            singleFile = true;
        else
            path = ExcludeTrailingPathDelimiter(ExtractFilePath(path));
    } else if (location_.empty() || ::DirectoryExists(location_)) {
        path = ExcludeTrailingPathDelimiter(ExpandFileName(location_.empty() ? "." : location_));
    } else {
        return static_cast<int16_t>(Fail(37, location_));
    }
    if (path.empty())
        path = "\\";
    const std::string folder = singleFile ? ExcludeTrailingPathDelimiter(ExtractFilePath(path)) : path;

    // 2. and 3. Language drivers are never loaded from this folder (see
    // VlxLibraryFolders); it is kept for the session all the same.
    services_->SetDriverDirectory(folder);
    VlxSessionLanguage::CreateLanguageObjects(*services_);

    // 4. The directory file system: the folder's, or for a single-file
    // database one that takes names as they are given.
    const std::string directoryName = singleFile ? std::string() : path;
    directoryFileSystem_ = AcquireFileSystem(directoryName, [&] {
        auto os = std::make_unique<TkxOSFileSystem>();
        os->SetRootDir(directoryName);
        return std::unique_ptr<TkxFileSystem>(std::move(os));
    });
    services_->SetDirectoryFileSystem(directoryFileSystem_);

    // 5. The database file system.
    bool attachFailed = false;
    databaseFileSystem_ = AcquireFileSystem(path, [&]() -> std::unique_ptr<TkxFileSystem> {
        if (!singleFile)
            return nullptr;
        auto compound = std::make_unique<TkxCompoundFileIntf>();
        compound->FileName = path;
        compound->ReadOnly = ReadOnly;
        compound->Exclusive = Exclusive;
        try {
            compound->Attach();
        } catch (const std::exception&) {
            attachFailed = true;
            return nullptr;
        }
        return compound;
    });
    if (attachFailed || databaseFileSystem_ == nullptr) {
        ReleaseDatabase();
        return static_cast<int16_t>(Fail(37, location_));
    }
    databasePath_ = path;

    // 6. The operating-system file system and the outside calls' folder.
    auto os = std::make_unique<TkxOSFileSystem>();
    os->SetRootDir(folder);
    services_->SetOSFileSystem(std::move(os));
    services_->SetSingleFile(singleFile);
    services_->SetDatabaseFileSystem(databaseFileSystem_);
    services_->Calls().SetBaseDirectory(IncludeTrailingPathDelimiter(folder));
    if (!singleFile)
        WriteControlFile();

    // 7. and 8. The catalogue and the tables it lists. A container too
    // damaged to be read answers like any database that cannot be opened.
    int32_t result;
    try {
        result = OpenCatalogue();
    } catch (const EVlxEngine& e) {
        result = VlxTable::RecordEngineError(services_.get(), e);
    } catch (const std::exception& e) {
        result = Fail(37, location_ + ": " + e.what());
    }

    // 9.
    if (result >= 0) {
        VlxPageMan::GetPageManager().IncreaseCacheLimit(CacheShareKB);
        cacheRaised_ = true;
        unlockThread_ = std::make_unique<TVlxUnlockThread>(*this);
        return 0;
    }
    // The file systems go; nothing opened on them may stay behind. What
    // fails while they go adds nothing to the answer.
    try {
        CloseAllRelations();
    } catch (const std::exception&) {
    }
    try {
        ReleaseDatabase();
    } catch (const std::exception&) {
        databasePath_.clear();
    }
    return static_cast<int16_t>(result);
}

void TVlxLocalSession::WriteControlFile()
{
    const std::string name = IncludeTrailingPathDelimiter(databasePath_)
        + ExtractFileName(ExcludeTrailingPathDelimiter(databasePath_)) + kControlFileExt;
    // Made only when missing; a failure to make it changes nothing.
    const THandle handle = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    if (handle < 0)
        return;
    const auto length = static_cast<int32_t>(std::strlen(kControlFileText));
    ::FileWriteAt(handle, kControlFileText, 0, length);
    ::CloseHandle(handle);
}

int16_t TVlxLocalSession::CloseDatabase()
{
    if (unlockThread_) {
        unlockThread_->Terminate();
        unlockThread_.reset();
    }
    if (services_ == nullptr)
        return 0;
    CloseAllRelations();
    if (cacheRaised_) {
        VlxPageMan::GetPageManager().DecreaseCacheLimit(CacheShareKB);
        cacheRaised_ = false;
    }
    try {
        ReleaseDatabase();
    } catch (const std::exception& e) {
        // The last release closes the database's files (a single-file
        // database commits its container): what fails there is this
        // close's failure.
        services_->SetError(10, databasePath_ + ": " + e.what());
        databasePath_.clear();
        return -10;
    }
    return 0;
}

void TVlxLocalSession::CloseAllRelations()
{
    CloseRelations(VlxServices::RelSetComplement(TVlxRelationSet {}));
    // A relation that another user (a cursor) still holds stays registered
    // for it, but its files close before the file systems go.
    for (int32_t n = 1; n <= kMaxRelationNo; ++n)
        if (TVlxRelation* relation = relations_[static_cast<size_t>(n)].get(); relation && relation->IsOpen())
            relation->Close();
    hasCatalogue_ = false;
}

void TVlxLocalSession::ReleaseDatabase()
{
    TVlxPageManager& manager = VlxPageMan::GetPageManager();
    std::exception_ptr failure;
    if (databaseFileSystem_) {
        TkxFileSystem* fileSystem = databaseFileSystem_;
        databaseFileSystem_ = nullptr;
        try {
            manager.ReleaseFileSystem(fileSystem);
        } catch (...) {
            failure = std::current_exception(); // the rest is released all the same
        }
    }
    services_->SetDatabaseFileSystem(nullptr);
    services_->SetOSFileSystem(nullptr);
    if (directoryFileSystem_) {
        manager.ReleaseFileSystem(directoryFileSystem_);
        directoryFileSystem_ = nullptr;
    }
    services_->SetDirectoryFileSystem(nullptr);
    VlxSessionLanguage::ReleaseLanguageObjects(*services_);
    if (failure)
        std::rethrow_exception(failure);
    databasePath_.clear();
}

void TVlxLocalSession::ReleaseIdleLocks(uint32_t tick)
{
    TCriticalSectionGuard guard(sessionLock_);
    for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
        auto* table = dynamic_cast<TVlxTable*>(relations_[static_cast<size_t>(n)].get());
        if (table == nullptr)
            continue;
        try {
            table->ReleaseIdleLock(tick);
        } catch (...) {
            // The table answers for itself at its next use.
        }
    }
}

// ---------------------------------------------------------------- lookup

namespace VlxLocSess {

TVlxLocalSession* GetLocalSession(int32_t sessionNo)
{
    return dynamic_cast<TVlxLocalSession*>(VlxSession::GetSession(sessionNo));
}

bool SameTableName(const std::string& a, const std::string& b)
{
    return CollateCompareShortStr(TVlxRelation::TableNameFromFileName(a),
                                  TVlxRelation::TableNameFromFileName(b))
        == 0;
}

} // namespace VlxLocSess
