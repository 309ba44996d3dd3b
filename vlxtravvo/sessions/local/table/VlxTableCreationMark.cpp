#include "VlxTableCreationMark.h"

#include "SysExceptions.h"
#include "SysText.h"
#include "VlxRelation.h"
#include "WinError.h"
#include "WinPaths.h"
#include "kxFileSystem.h"
#include "kxOSFileSystem.h"

#include <utility>

namespace {

// The mark's first byte once the table counts as made.
constexpr uint8_t kMade = 1;

[[noreturn]] void RaiseIo(const std::string& what, const std::string& name)
{
    const uint32_t code = GetLastError();
    throw EInOutError(what + " " + name + ": " + SysErrorMessage(code), static_cast<int32_t>(code));
}

// Makes the file's bytes durable; a file that is not there has none.
void SyncFile(const std::string& resolved)
{
    const THandle handle = CreateFileA(resolved, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (handle < 0) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return;
        RaiseIo("Cannot open", resolved);
    }
    const bool synced = FlushFileBuffers(handle);
    CloseHandle(handle);
    if (!synced)
        RaiseIo("Cannot sync", resolved);
}

} // namespace

TVlxCreationMark::TVlxCreationMark(TkxFileSystem* fileSystem, std::string dataFile)
    : fileSystem_(fileSystem), folder_(dynamic_cast<TkxOSFileSystem*>(fileSystem)), dataFile_(std::move(dataFile))
{
    if (folder_ != nullptr)
        mark_ = folder_->ResolveName(MarkName(dataFile_));
}

TVlxCreationMark::~TVlxCreationMark()
{
    if (handle_ >= 0)
        CloseHandle(handle_);
    if (grouped_) {
        try {
            fileSystem_->EndWriteGroup(true);
        } catch (const std::exception&) {
            // Nothing of the group was committed.
        }
    }
}

std::string TVlxCreationMark::MarkName(const std::string& dataFile)
{
    return dataFile + ".making";
}

TVlxCreationMark::Taken TVlxCreationMark::Take()
{
    if (folder_ == nullptr) {
        if (fileSystem_ != nullptr) {
            fileSystem_->BeginWriteGroup(ChangeFileExt(dataFile_, ".jnl"));
            grouped_ = true;
        }
        return Taken::Yes;
    }
    // A mark that is there is a stopped maker's (settled, then ours made)
    // or a living one's (left to it).
    for (int attempt = 0; attempt < 2 && handle_ < 0; ++attempt) {
        handle_ = CreateFileA(mark_, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
        if (handle_ >= 0)
            break;
        const uint32_t error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_SHARING_VIOLATION)
            RaiseIo("Cannot create", mark_);
        if (attempt == 0)
            Settle(folder_, dataFile_);
    }
    if (handle_ < 0)
        return Taken::Busy;
    if (folder_->FileExists(dataFile_)) {
        // A maker that stopped once its table counted as made.
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        DeleteFileA(mark_);
        return Taken::Exists;
    }
    if (!SyncDirectory(ExtractFilePath(mark_)))
        RaiseIo("Cannot sync the folder of", mark_);
    // What a deletion left behind its data file would be taken for the new
    // table's (a journal would even be restored over it).
    DeleteTableFiles(*folder_, dataFile_);
    return Taken::Yes;
}

void TVlxCreationMark::Made()
{
    if (grouped_) {
        grouped_ = false;
        fileSystem_->EndWriteGroup(true);
        return;
    }
    if (handle_ < 0)
        return;
    for (const std::string& file : FilesOf(*folder_, dataFile_))
        SyncFile(folder_->ResolveName(file));
    if (!SyncDirectory(ExtractFilePath(mark_)))
        RaiseIo("Cannot sync the folder of", mark_);
    if (FileWriteAt(handle_, &kMade, 0, 1) != 1 || !FlushFileBuffers(handle_))
        RaiseIo("Cannot write", mark_);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    // A mark that stays (another process looks at it now) says made: the
    // next look deletes it.
    DeleteFileA(mark_);
}

void TVlxCreationMark::Undo()
{
    if (grouped_) {
        // The deletions and the creation reach the container in one commit.
        DeleteTableFiles(*fileSystem_, dataFile_);
        grouped_ = false;
        fileSystem_->EndWriteGroup(true);
        return;
    }
    if (handle_ < 0)
        return;
    DeleteTableFiles(*folder_, dataFile_);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!DeleteFileA(mark_) && GetLastError() != ERROR_FILE_NOT_FOUND)
        RaiseIo("Cannot delete", mark_);
    SyncDirectory(ExtractFilePath(mark_));
}

void TVlxCreationMark::Settle(TkxFileSystem* fileSystem, const std::string& dataFile)
{
    auto* osFileSystem = dynamic_cast<TkxOSFileSystem*>(fileSystem);
    if (osFileSystem == nullptr)
        return;
    const std::string mark = osFileSystem->ResolveName(MarkName(dataFile));
    if (!::FileExists(mark))
        return;
    // No sharing: a maker at work holds the mark, and this open fails.
    const THandle handle = CreateFileA(mark, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    if (handle < 0)
        return;
    uint8_t state = 0;
    const bool made = FileReadAt(handle, &state, 0, 1) == 1 && state == kMade;
    try {
        if (!made)
            DeleteTableFiles(*osFileSystem, dataFile);
    } catch (const std::exception&) {
        // What stays is undone by a later look.
        CloseHandle(handle);
        return;
    }
    CloseHandle(handle);
    if (DeleteFileA(mark) && !made)
        SyncDirectory(ExtractFilePath(mark));
}

std::vector<std::string> TVlxCreationMark::FilesOf(TkxFileSystem& fileSystem, const std::string& dataFile)
{
    const std::string base = ChangeFileExt(dataFile, "");
    std::vector<std::string> names {dataFile,
                                    ChangeFileExt(dataFile, SameText(ExtractFileExt(dataFile),
                                                                     VlxRelation::kRelationTableExt)
                                                                ? ".rjn"
                                                                : ".jnl"),
                                    ChangeFileExt(dataFile, VlxRelation::kMemoExt),
                                    ChangeFileExt(dataFile, VlxRelation::kBlobExt),
                                    ChangeFileExt(dataFile, ".cin"),
                                    base + VlxRelation::kRecordNoIndexExt,
                                    base + VlxRelation::kRecordIdIndexExt};
    for (char n = '1'; n <= '9'; ++n)
        names.push_back(base + VlxRelation::kNumberedIndexExt + n);
    std::vector<std::string> files;
    for (const std::string& name : names)
        if (fileSystem.FileExists(name))
            files.push_back(name);
    // Index and full-text files carry the table's name.
    TkxFindFileRec found;
    const std::string folder = ExtractFilePath(dataFile);
    if (fileSystem.FindFirst(base + "!*", 0, found)) {
        do
            files.push_back(folder + found.Name);
        while (fileSystem.FindNext(found));
        fileSystem.FindClose(found);
    }
    return files;
}

void TVlxCreationMark::DeleteTableFiles(TkxFileSystem& fileSystem, const std::string& dataFile)
{
    for (const std::string& file : FilesOf(fileSystem, dataFile))
        if (!fileSystem.DeleteFile(file) && fileSystem.FileExists(file))
            throw EInOutError("Cannot delete " + file + ": " + SysErrorMessage(static_cast<uint32_t>(
                                                            fileSystem.GetLastError())));
}
