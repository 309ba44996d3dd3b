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
// The line that ends the list a maker or deleter begins with.
const std::string kBegun = ".\n";
// A mark longer than this is no mark of ours: its list is not read.
constexpr int64_t kMaxMark = 1 << 20;

// A name a mark may list: a file in the mark's own folder.
bool IsListable(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:", 0) == std::string::npos
        && name.find('\0') == std::string::npos;
}

[[noreturn]] void RaiseIo(const std::string& what, const std::string& name)
{
    const uint32_t code = GetLastError();
    throw EInOutError(what + " " + name + ": " + SysErrorMessage(code), static_cast<int32_t>(code));
}

// Makes the file's bytes durable; a file that is not there has none.
void SyncFile(const std::string& resolved)
{
    const THandle handle
        = CreateFileA(resolved, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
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

std::function<void()> TVlxCreationMark::BeforeSettled;

TVlxCreationMark::TVlxCreationMark(TkxFileSystem* fileSystem, std::string dataFile)
    : fileSystem_(fileSystem), folder_(dynamic_cast<TkxOSFileSystem*>(fileSystem)),
      dataFile_(std::move(dataFile))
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

bool TVlxCreationMark::Create()
{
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
    size_ = 0;
    listed_ = {};
    return handle_ >= 0;
}

std::string TVlxCreationMark::Lines(char kind, const std::vector<std::string>& names)
{
    const std::string folder = ExtractFilePath(dataFile_);
    std::string lines;
    for (const std::string& name : names) {
        // Only names in the table's folder: the others are not the table's.
        if (ExtractFilePath(name) != folder || !IsListable(ExtractFileName(name)))
            continue;
        lines += std::string(1, kind) + " " + ExtractFileName(name) + "\n";
        (kind == 'T' ? listed_.Tables : listed_.Files).push_back(name);
    }
    return lines;
}

void TVlxCreationMark::Write(const std::string& bytes)
{
    const int32_t count = static_cast<int32_t>(bytes.size());
    if (FileWriteAt(handle_, bytes.data(), size_, count) != count || !FlushFileBuffers(handle_))
        RaiseIo("Cannot write", mark_);
    size_ += count;
}

void TVlxCreationMark::Begin(const std::string& lines)
{
    // The state (not made), the list and its end in one write: a mark
    // without the end says that nothing was begun.
    Write(std::string(1, '\0') + lines + kBegun);
    if (!SyncDirectory(ExtractFilePath(mark_)))
        RaiseIo("Cannot sync the folder of", mark_);
}

void TVlxCreationMark::Remove()
{
    // Held, the mark is still the one under its name.
    const bool removed = DeleteHeldFile(handle_, mark_);
    const uint32_t error = GetLastError();
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!removed && error != ERROR_FILE_NOT_FOUND) {
        SetLastError(error);
        RaiseIo("Cannot delete", mark_);
    }
}

TVlxCreationMark::Taken TVlxCreationMark::Take(const std::vector<std::string>& tables)
{
    if (folder_ == nullptr) {
        if (fileSystem_ != nullptr) {
            fileSystem_->BeginWriteGroup(ChangeFileExt(dataFile_, ".jnl"));
            grouped_ = true;
        }
        return Taken::Yes;
    }
    if (!Create())
        return Taken::Busy;
    if (folder_->FileExists(dataFile_)) {
        // A maker that stopped once its table counted as made.
        Remove();
        return Taken::Exists;
    }
    Begin(Lines('T', tables));
    // What a deletion left behind its data file would be taken for the new
    // table's (a journal would even be restored over it).
    DeleteTableFiles(*folder_, dataFile_);
    return Taken::Yes;
}

void TVlxCreationMark::Cover(const std::vector<std::string>& files)
{
    if (handle_ < 0)
        return;
    if (const std::string lines = Lines('F', files); !lines.empty())
        Write(lines);
}

void TVlxCreationMark::Made()
{
    if (EndGroup() || handle_ < 0)
        return;
    // The listed tables were made under marks of their own, which synced them.
    std::vector<std::string> files = FilesOf(*folder_, dataFile_);
    files.insert(files.end(), listed_.Files.begin(), listed_.Files.end());
    for (const std::string& file : files)
        SyncFile(folder_->ResolveName(file));
    if (!SyncDirectory(ExtractFilePath(mark_)))
        RaiseIo("Cannot sync the folder of", mark_);
    if (FileWriteAt(handle_, &kMade, 0, 1) != 1 || !FlushFileBuffers(handle_))
        RaiseIo("Cannot write", mark_);
    // A mark that stays says made: the next look deletes it.
    Remove();
}

bool TVlxCreationMark::EndGroup()
{
    if (!grouped_)
        return false;
    grouped_ = false;
    fileSystem_->EndWriteGroup(true);
    return true;
}

void TVlxCreationMark::Undo()
{
    if (grouped_) {
        // The deletions and the creation reach the container in one commit.
        DeleteTableFiles(*fileSystem_, dataFile_);
        EndGroup();
        return;
    }
    if (handle_ < 0)
        return;
    DeleteTableFiles(*folder_, dataFile_);
    DeleteListed(*folder_, listed_, true);
    Remove();
    SyncDirectory(ExtractFilePath(mark_));
}

bool TVlxCreationMark::TakeToDelete(const std::vector<std::string>& files,
                                    const std::vector<std::string>& tables)
{
    if (folder_ == nullptr) {
        if (fileSystem_ != nullptr) {
            fileSystem_->BeginWriteGroup(ChangeFileExt(dataFile_, ".jnl"));
            grouped_ = true;
        }
        return true;
    }
    if (!Create())
        return false;
    Begin(Lines('F', files) + Lines('T', tables));
    return true;
}

void TVlxCreationMark::Deleted()
{
    if (EndGroup() || handle_ < 0)
        return;
    Remove();
    if (!SyncDirectory(ExtractFilePath(mark_)))
        RaiseIo("Cannot sync the folder of", mark_);
}

void TVlxCreationMark::Settle(TkxFileSystem* fileSystem, const std::string& dataFile)
{
    if (auto* osFileSystem = dynamic_cast<TkxOSFileSystem*>(fileSystem))
        SettleMark(*osFileSystem, dataFile, true);
}

void TVlxCreationMark::SettleMark(TkxOSFileSystem& fileSystem, const std::string& dataFile, bool withTables)
{
    const std::string mark = fileSystem.ResolveName(MarkName(dataFile));
    if (!::FileExists(mark))
        return;
    // No sharing: a maker at work holds the mark, and this open fails.
    const THandle handle = CreateFileA(mark, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    if (handle < 0)
        return;
    uint8_t state = 0;
    const bool made = FileReadAt(handle, &state, 0, 1) == 1 && state == kMade;
    const TListed listed = ReadListed(handle, dataFile);
    try {
        // A mark whose list did not end: nothing was begun.
        if (!made && listed.Begun) {
            DeleteTableFiles(fileSystem, dataFile);
            DeleteListed(fileSystem, listed, withTables);
        }
    } catch (const std::exception&) {
        // What stays is undone by a later look.
        CloseHandle(handle);
        return;
    }
    if (BeforeSettled)
        BeforeSettled();
    // Held, the mark is still the one under its name.
    const bool removed = DeleteHeldFile(handle, mark);
    CloseHandle(handle);
    if (removed && !made)
        SyncDirectory(ExtractFilePath(mark));
}

TVlxCreationMark::TListed TVlxCreationMark::ReadListed(THandle handle, const std::string& dataFile)
{
    TListed listed;
    const int64_t size = GetFileSize64(handle);
    if (size <= 1 || size > kMaxMark)
        return listed;
    std::string bytes(static_cast<size_t>(size - 1), '\0');
    if (FileReadAt(handle, bytes.data(), 1, static_cast<int32_t>(bytes.size()))
        != static_cast<int32_t>(bytes.size()))
        return listed;
    const std::string folder = ExtractFilePath(dataFile);
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = bytes.substr(start, end - start);
        if (line + "\n" == kBegun)
            listed.Begun = true;
        if (line.size() < 3 || line[1] != ' ' || !IsListable(line.substr(2)))
            continue;
        if (line[0] == 'F')
            listed.Files.push_back(folder + line.substr(2));
        else if (line[0] == 'T' && !SameText(line.substr(2), ExtractFileName(dataFile)))
            listed.Tables.push_back(folder + line.substr(2));
    }
    return listed;
}

void TVlxCreationMark::DeleteListed(TkxFileSystem& fileSystem, const TListed& listed, bool withTables)
{
    for (const std::string& file : listed.Files)
        if (!fileSystem.DeleteFile(file) && fileSystem.FileExists(file))
            throw EInOutError("Cannot delete " + file + ": "
                              + SysErrorMessage(static_cast<uint32_t>(fileSystem.GetLastError())));
    for (const std::string& table : listed.Tables) {
        // A listed table's own making stopped too, perhaps.
        if (auto* osFileSystem = dynamic_cast<TkxOSFileSystem*>(&fileSystem); osFileSystem && withTables)
            SettleMark(*osFileSystem, table, false);
        DeleteTableFiles(fileSystem, table);
    }
}

std::vector<std::string> TVlxCreationMark::FilesOf(TkxFileSystem& fileSystem, const std::string& dataFile)
{
    const std::string base = ChangeFileExt(dataFile, "");
    std::vector<std::string> names {
        dataFile,
        ChangeFileExt(dataFile,
                      SameText(ExtractFileExt(dataFile), VlxRelation::kRelationTableExt) ? ".rjn" : ".jnl"),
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
            throw EInOutError("Cannot delete " + file + ": "
                              + SysErrorMessage(static_cast<uint32_t>(fileSystem.GetLastError())));
}
