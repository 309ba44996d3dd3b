/*
 * Resolves a database path to a name, a directory and a file system, and keeps them until Close. A
 * folder, or a plain file inside one, leads to an ordinary file system rooted at that folder; a
 * compound file becomes a file system of its own. The page manager holds file systems by database
 * name, so opens of the same database share one. Each open also raises the manager's cache limit,
 * and Close takes back that amount and releases the file system, but refuses while tables are in
 * use.
 */
#include "VlxDatabaseStorage.h"

#include "SysExceptions.h"
#include "VlxCommon.h"
#include "VlxPageMan.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxCompoundFileIntf.h"

TVlxDatabaseStorage::TVlxDatabaseStorage() : manager_(&VlxPageMan::GetPageManager()) {}

TVlxDatabaseStorage::TVlxDatabaseStorage(TVlxPageManager& manager) : manager_(&manager) {}

TVlxDatabaseStorage::~TVlxDatabaseStorage()
{
    try {
        Close();
    } catch (...) {
    }
}

void TVlxDatabaseStorage::Open(const std::string& path)
{
    Close();
    std::unique_ptr<TkxFileSystem> made;
    std::string directory;
    if (!path.empty() && DirectoryExists(path)) {
        directory = ExcludeTrailingPathDelimiter(ExpandFileName(path));
        databaseName_ = directory;
    } else if (!path.empty() && FileExists(path)) {
        const std::string fullName = ExpandFileName(path);
        directory = ExcludeTrailingPathDelimiter(ExtractFilePath(fullName));
        if (TkxCompoundFileIntf::IsCompoundFile(path)) {
            singleFile_ = true;
            databaseName_ = fullName;
        } else {
            databaseName_ = directory;
        }
    } else {
        RaiseEngineMessage(37, {path});
    }
    // Stripping the trailing delimiter from a root path can leave nothing; the root is put back
    // here.
    if (directory.empty())
        directory = std::string(1, '\\');
    databaseDirectory_ = IncludeTrailingPathDelimiter(directory);

    TkxFileSystem* fileSystem = manager_->AcquireFileSystem(databaseName_);
    if (!fileSystem) {
        if (singleFile_) {
            auto compound = std::make_unique<TkxCompoundFileIntf>();
            compound->FileName = databaseName_;
            compound->ReadOnly = ReadOnly;
            compound->Exclusive = Exclusive;
            try {
                compound->Attach();
            } catch (const std::exception&) {
                compound.reset();
                // Clears the name, directory and single-file flag already set above, so a failed
                // open leaves the object closed.
                Forget();
                RaiseEngineMessage(37, {path});
            }
            made = std::move(compound);
        } else {
            auto os = std::make_unique<TkxOSFileSystem>();
            os->SetRootDir(databaseDirectory_);
            made = std::move(os);
        }
        fileSystem = AcquireOrRegister(std::move(made));
    }
    fileSystem_ = fileSystem;

    osFileSystem_ = std::make_unique<TkxOSFileSystem>();
    osFileSystem_->SetRootDir(databaseDirectory_);

    manager_->IncreaseCacheLimit(CacheSizeKB);
    // The amount is kept because CacheSizeKB may change while the database is open; Close must
    // lower the limit by exactly what was added.
    cacheRaisedKB_ = CacheSizeKB;
}

TkxFileSystem* TVlxDatabaseStorage::AcquireOrRegister(std::unique_ptr<TkxFileSystem> made)
{
    // Another open of the same database may have registered one meanwhile;
    // the manager's lock keeps the look-up and the registration together.
    TCriticalSectionGuard guard(manager_->Lock());
    if (TkxFileSystem* registered = manager_->AcquireFileSystem(databaseName_)) {
        // The other open won, so the file system made here is given up and the registered one is
        // used.
        made->Release();
        return registered;
    }
    TkxFileSystem* fileSystem = made.release();
    manager_->RegisterFileSystem(databaseName_, fileSystem);
    // Registering is followed by the same acquire that a later open makes, which matches the one
    // release in Close.
    return manager_->AcquireFileSystem(databaseName_);
}

void TVlxDatabaseStorage::Close()
{
    if (users_ > 0 && fileSystem_)
        throw EInvalidOperation(
            Format("Database \"%s\" is in use by %d open tables", {databaseName_, users_}));
    TkxFileSystem* fileSystem = fileSystem_;
    const int32_t raised = cacheRaisedKB_;
    // The members are cleared before the manager is called, so an exception from it cannot lead to
    // a second release.
    Forget();
    if (raised)
        manager_->DecreaseCacheLimit(raised);
    if (fileSystem)
        manager_->ReleaseFileSystem(fileSystem);
}

void TVlxDatabaseStorage::Forget()
{
    fileSystem_ = nullptr;
    osFileSystem_.reset();
    databaseName_.clear();
    databaseDirectory_.clear();
    singleFile_ = false;
    cacheRaisedKB_ = 0;
}
