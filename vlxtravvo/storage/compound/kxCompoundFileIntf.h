// The file system of a single-file database: handles, byte reads and writes,
// region locks, directories and searches on the virtual files of one
// compound file. Every interface object is one client of its container;
// objects of the process that open the same container file share it.
//
// Failures answer -1 or false and keep a positive last error: 2 not found
// (also a directory that is not empty, a directory given to OpenFile),
// 3 path not found, 6 invalid handle, 32 container busy or file open,
// 183 already exists, 1 a rename across directories.
#pragma once

#include "kxCompoundFile.h"
#include "kxFileSystem.h"

#include <vector>

class TkxCompoundFileIntf : public TkxFileSystem {
public:
    TkxCompoundFileIntf();
    ~TkxCompoundFileIntf() override;

    // True when the file starts with the compound file's magic, and also when
    // it cannot be opened at all (another process may hold it exclusively).
    static bool IsCompoundFile(const std::string& fileName);

    // Set before Attach.
    std::string FileName;
    bool ReadOnly = false;
    bool Exclusive = false;

    std::string GetRootDir() override { return "\\"; }
    // The directory compares names without regard to case.
    std::string FileKey(const std::string& name) const override;
    int32_t GetBlockSize() override { return kxCompound::PageSize; }
    void SetBlockSize(int32_t size) override { blockSize_ = size; }
    void SetLastError(int32_t code) override { lastError_ = code; }
    void Attach() override;
    void Release() override;
    // The last error, once: it is reset to 0.
    int32_t GetLastError() override;
    // Creates or empties a file; its handle holds it exclusively.
    int32_t CreateFile(const std::string& name) override;
    // The share bits of the mode are kept: a handle that refuses sharing
    // keeps every other open of the file out, as other handles keep it out.
    int32_t OpenFile(const std::string& name, int32_t mode) override;
    int32_t ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count) override;
    int32_t WriteAt(int32_t handle, const void* buffer, int64_t position, int32_t count) override;
    int64_t GetFileSize(int32_t handle) override;
    // Shrinks or grows the file.
    void Truncate(int32_t handle, int64_t size) override;
    bool IsEndOfFile(int32_t handle, int64_t position) override;
    void CloseFile(int32_t handle) override;
    // A write section of the whole container (exclusive) or a read section;
    // 1, or 0 when the container is busy. The region is not used. The
    // calling thread holds the container until UnlockRegion.
    int32_t LockRegion(int32_t handle, bool exclusive, int64_t from, int64_t to) override;
    int32_t UnlockRegion(int32_t handle, bool exclusive, int64_t from, int64_t to) override;
    bool CreateDir(const std::string& name) override;
    bool RemoveDir(const std::string& name) override;
    bool FindFirst(const std::string& pattern, int32_t attributes, TkxFindFileRec& rec) override;
    bool FindNext(TkxFindFileRec& rec) override;
    void FindClose(TkxFindFileRec& rec) override;
    bool DeleteFile(const std::string& name) override;
    bool RenameFile(const std::string& oldName, const std::string& newName) override;
    // The name itself when it has a directory part, else "\" and the name.
    std::string ExpandFileName(const std::string& name) override;
    // The container's write group (the journal name is not used: the
    // container keeps one journal of its own).
    bool BeginWrites() override;
    void EndWrites() override;
    void BeginWriteGroup(const std::string& journal) override;
    bool EndWriteGroup(bool keep) override;
    void BeginEpoch(const std::string& journal) override;
    // Commits the container with `commit`; it brings nothing back without.
    std::vector<std::string> EndEpoch(const std::string& journal, bool commit) override;

    // For tests: the container attached (nil when none) and this client's number.
    TkxCompoundFileImpl* Container() const { return container_; }
    int32_t ClientNumber() const { return client_; }

private:
    struct OpenHandle {
        TkxVirtualFile* File = nullptr;
        bool Reads = false;
        bool Writes = false;
        bool DeniesRead = false;
        bool DeniesWrite = false;
    };
    static constexpr int32_t FirstHandle = 32;

    void Check(bool changing) const;
    OpenHandle* HandleAt(int32_t handle);
    int32_t AddHandle(TkxVirtualFile* file, int32_t mode);
    // Closes the handle's open of its file; with `commitLater`, whether
    // the caller is to make the idle commit (TkxCompoundFileImpl::CloseFile).
    bool ForgetHandle(int32_t handle, bool commitLater = false);
    bool SetResult(int32_t code);

    TkxCompoundFileImpl* container_ = nullptr;
    int32_t client_ = 0;
    std::vector<OpenHandle> handles_; // handle h is entry h - 32; closed: no file
    int32_t lastError_ = 0;
    int32_t blockSize_ = 0;
    bool sharing_ = true;
};
