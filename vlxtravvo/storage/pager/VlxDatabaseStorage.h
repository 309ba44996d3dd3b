// The storage side of an open database: the file system the page manager
// serves the database's files through, and the operating-system folder of
// the database.
//
// A database path names a folder (a directory database), a single-file
// database (a compound ".vlxd" file), or any other file, whose folder is
// then the database. The file system is shared through the page manager's
// registry under the database name: every open of the same database in the
// process uses one file system, which goes when the last of them closes.
// While open, the page cache limit is raised by the cache size.
//
// Table files count themselves as users of the database while they exist;
// the database cannot be closed under them.
#pragma once

#include "SysObject.h"
#include "kxOSFileSystem.h"

#include <cstdint>
#include <memory>
#include <string>

class TVlxPageManager;

class TVlxDatabaseStorage : public TObject {
public:
    static constexpr int32_t DefaultCacheSizeKB = 40960;

    // The process-wide page manager unless another is given.
    TVlxDatabaseStorage();
    explicit TVlxDatabaseStorage(TVlxPageManager& manager);
    // Closes quietly.
    ~TVlxDatabaseStorage() override;
    TVlxDatabaseStorage(const TVlxDatabaseStorage&) = delete;
    TVlxDatabaseStorage& operator=(const TVlxDatabaseStorage&) = delete;

    // Set before Open. The two flags reach a single-file database's
    // container when this open is its first client in the process.
    bool ReadOnly = false;
    bool Exclusive = false;
    int32_t CacheSizeKB = DefaultCacheSizeKB;

    // Raises EVlxEngine 37 "File not found or access denied" with the path
    // when nothing is found there or the container cannot be attached (the
    // open is then undone). An open database is closed first.
    void Open(const std::string& path);
    // Releases the file system and lowers the cache limit again. Raises
    // EInvalidOperation while table files still use the database (the
    // destructor then keeps the file system registered rather than free it
    // under them).
    void Close();

    bool IsOpen() const { return fileSystem_ != nullptr; }
    bool IsSingleFile() const { return singleFile_; }
    // The file system the database's files are read and written through.
    TkxFileSystem* FileSystem() const { return fileSystem_; }
    // The operating-system folder of the database (for a single-file
    // database, the folder that holds the container).
    TkxOSFileSystem* OSFileSystem() const { return osFileSystem_.get(); }
    // The name the file system is registered under: the absolute path of the
    // container or of the folder.
    const std::string& DatabaseName() const { return databaseName_; }
    // The database folder, absolute, with a trailing backslash.
    const std::string& DatabaseDirectory() const { return databaseDirectory_; }
    TVlxPageManager& Manager() const { return *manager_; }

    // Table files on the database.
    void AddUser() { ++users_; }
    void RemoveUser() { --users_; }
    int32_t UserCount() const { return users_; }

private:
    // The registered file system of the name, else the one made by `make`.
    TkxFileSystem* AcquireOrRegister(std::unique_ptr<TkxFileSystem> made);
    void Forget();

    TVlxPageManager* manager_;
    TkxFileSystem* fileSystem_ = nullptr;
    std::unique_ptr<TkxOSFileSystem> osFileSystem_;
    std::string databaseName_;
    std::string databaseDirectory_;
    bool singleFile_ = false;
    int32_t cacheRaisedKB_ = 0;
    int32_t users_ = 0;
};
