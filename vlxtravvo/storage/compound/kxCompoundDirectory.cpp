// Directories of the compound file: entries, paths, and the operations that
// create, delete, rename and find files and directories.
#include "kxCompoundFile.h"

#include "FindFiles.h"
#include "SysDateTime.h"
#include "SysFormat.h"
#include "SysNumbers.h"
#include "SysText.h"
#include "kxByteOrder.h"

#include <cmath>
#include <cstring>

using namespace kxCompound;

namespace {

// Names are cut both when stored and when looked up, so an overlong name finds its own entry
// again. Two names that differ only after the cut mean the same entry.
std::string CutName(const std::string& name)
{
    return name.size() > static_cast<size_t>(MaxNameLength) ? name.substr(0, MaxNameLength) : name;
}

bool HasWildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

// Takes off one backslash only; a second one stays and makes FindDirectory fail on an empty
// component.
std::string StripLeading(const std::string& path)
{
    return !path.empty() && path.front() == '\\' ? path.substr(1) : path;
}

// A single backslash is left as it is, since it names the root.
std::string StripTrailing(const std::string& path)
{
    return path.size() > 1 && path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
}

int32_t DosTime(double value)
{
    // The value comes straight from the entry's bytes and may be no number at all; such values,
    // and those out of range, give 0 instead of reaching the conversion.
    if (!std::isfinite(value) || value < 0 || value > 2958465.0)
        return 0;
    return DateTimeToFileDate(value);
}

} // namespace

bool TkxCompoundFileImpl::IsRoot(const std::string& path) const
{
    return path.empty() || path == "\\";
}

// Returns false for a missing directory, a negative index or an entry past the end, and then
// leaves entry untouched. A deleted entry still reads as true, with an empty name, so callers must
// test the name themselves.
bool TkxCompoundFileImpl::ReadEntry(TkxVirtualDirectory* directory, int32_t index, TkxDirEntry& entry)
{
    uint8_t bytes[EntrySize];
    if (!directory || index < 0
        || directory->ReadAt(bytes, EntrySize, int64_t(index) * EntrySize) != EntrySize)
        return false;
    // If no zero byte turns up, the name is taken at its full length, so the read stays inside the
    // name field.
    const void* zero = std::memchr(bytes, 0, MaxNameLength + 1);
    const size_t length
        = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : MaxNameLength;
    entry.Name.assign(reinterpret_cast<const char*>(bytes), length);
    entry.Attr = bytes[EntryOffAttr];
    entry.Size = kxLE::GetI64(bytes + EntryOffSize);
    entry.Created = kxLE::GetDouble(bytes + EntryOffCreated);
    entry.Modified = kxLE::GetDouble(bytes + EntryOffModified);
    entry.FirstPage = kxLE::GetI32(bytes + EntryOffFirstPage);
    return true;
}

void TkxCompoundFileImpl::WriteEntry(TkxVirtualDirectory* directory, int32_t index, const TkxDirEntry& entry)
{
    // Starting from zeros ends the name and leaves nothing of a longer name that stood in the slot
    // before.
    uint8_t bytes[EntrySize] = {};
    const std::string name = CutName(entry.Name);
    std::memcpy(bytes, name.data(), name.size());
    bytes[EntryOffAttr] = entry.Attr;
    kxLE::PutI64(bytes + EntryOffSize, entry.Size);
    kxLE::PutDouble(bytes + EntryOffCreated, entry.Created);
    kxLE::PutDouble(bytes + EntryOffModified, entry.Modified);
    kxLE::PutI32(bytes + EntryOffFirstPage, entry.FirstPage);
    if (directory->WriteAt(bytes, EntrySize, int64_t(index) * EntrySize) != EntrySize)
        RaiseDamaged(Format("directory entry %d cannot be written", {index}));
}

// Brings the entry up to date with the open file. The entry is read first so that its name,
// attributes and creation time survive; only size, first page and modification time change.
void TkxCompoundFileImpl::WriteFileEntry(TkxVirtualFile* file)
{
    TkxDirEntry entry;
    if (!ReadEntry(file->directory_, file->entryIndex_, entry) || entry.Name.empty())
        RaiseDamaged(Format("the directory entry %d of an open file is gone", {file->entryIndex_}));
    entry.Size = file->size_;
    entry.FirstPage = file->firstPage_;
    entry.Modified = Now();
    WriteEntry(file->directory_, file->entryIndex_, entry);
    // Noted only after the write went through, so these two fields match what the entry holds.
    file->storedSize_ = file->size_;
    file->storedFirstPage_ = file->firstPage_;
}

// Marks the slot as deleted and leaves it in place: open files and searches remember entries by
// index, so the others must not move. It gives back no pages; DeleteFile and RemoveDir set the
// size to 0 beforehand.
void TkxCompoundFileImpl::DeleteEntry(TkxVirtualDirectory* directory, int32_t index)
{
    TkxDirEntry entry;
    if (!ReadEntry(directory, index, entry) || entry.Name.empty())
        throw EInOutError(Format("File %s not found.", {IntToStr(index)}));
    TkxDirEntry deleted;
    deleted.FirstPage = NoPage;
    WriteEntry(directory, index, deleted);
}

// Returns the index of the first match from start on, or -1, with the entry filled in on a match.
// An empty name asks for a deleted slot. Wildcards count only if the caller allows them; otherwise
// an asterisk is an ordinary character.
int32_t TkxCompoundFileImpl::FindEntry(TkxVirtualDirectory* directory, const std::string& name, int32_t start,
                                       TkxDirEntry& entry, bool wildcard)
{
    const int64_t count = directory->GetSize() / EntrySize;
    const bool mask = wildcard && HasWildcard(name);
    const std::string wanted = CutName(name);
    for (int64_t i = start < 0 ? 0 : start; i < count; ++i) {
        if (!ReadEntry(directory, static_cast<int32_t>(i), entry))
            break;
        bool match;
        // The test for a deleted entry comes before the mask, so that a pattern such as "*" does
        // not match empty slots. RemoveDir relies on this to tell whether a directory is empty.
        if (name.empty())
            match = entry.Name.empty(); // the first deleted entry
        else if (entry.Name.empty())
            match = false;
        else if (mask)
            match = MatchesFileMask(entry.Name, name);
        else
            match = SameText(entry.Name, wanted);
        if (match)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Reuses the first deleted slot, else appends: with 5 slots of which slot 2 is deleted it takes 2,
// with none deleted it takes 5. It does not look for an entry of the same name; callers do that
// first.
int32_t TkxCompoundFileImpl::CreateEntry(TkxVirtualDirectory* directory, const std::string& name,
                                         uint8_t attr)
{
    TkxDirEntry entry;
    int32_t index = FindEntry(directory, std::string(), 0, entry, false);
    if (index < 0)
        index = static_cast<int32_t>(directory->GetSize() / EntrySize);
    TkxDirEntry created;
    created.Name = CutName(name);
    created.Attr = attr;
    created.Created = created.Modified = Now();
    // A new entry owns no pages, which OpenEntry accepts only together with size 0.
    created.FirstPage = EndOfChain;
    WriteEntry(directory, index, created);
    return index;
}

TkxVirtualFile* TkxCompoundFileImpl::OpenEntry(TkxVirtualDirectory* directory, int32_t index,
                                               const TkxDirEntry& entry)
{
    // There must be one object for each entry, since size and first page live in the object and
    // two of them would overwrite each other's entry. This comes before the checks below because
    // the entry may lag behind an open file.
    for (auto& file : openFiles_)
        if (file && file->directory_ == directory && file->entryIndex_ == index)
            return file.get();
    if (entry.FirstPage != EndOfChain && (entry.FirstPage < 0 || entry.FirstPage >= PageCount()))
        RaiseDamaged(
            Format("the first page %d of %s lies outside the container", {entry.FirstPage, entry.Name}));
    // No file can be larger than the container, a file without pages must be empty, and a
    // directory must hold whole entries.
    if (entry.Size < 0 || entry.Size > int64_t(PageCount()) * PageSize
        || (entry.FirstPage == EndOfChain && entry.Size > 0)
        || (entry.IsDirectory() && entry.Size % EntrySize != 0))
        RaiseDamaged(Format("the size of %s does not fit its pages", {entry.Name}));
    std::unique_ptr<TkxVirtualFile> file;
    if (entry.IsDirectory())
        file = std::make_unique<TkxVirtualDirectory>(this, directory, index, entry.FirstPage, entry.Size);
    else
        file = std::make_unique<TkxVirtualFile>(this, directory, index, entry.FirstPage, entry.Size);
    return AddOpenFile(std::move(file));
}

// Opens one directory after another from the root down. A component that is missing, empty or a
// file gives nullptr; a damaged entry on the way raises.
TkxVirtualDirectory* TkxCompoundFileImpl::FindDirectory(const std::string& path)
{
    CheckOpen();
    if (IsRoot(path))
        return rootDir_;
    const std::string rest = StripTrailing(StripLeading(path));
    TkxVirtualDirectory* directory = rootDir_;
    size_t from = 0;
    // For "a\b" from takes the values 0 and 2, and 4 ends the loop. The equals sign matters for
    // "a\\": one backslash is stripped, from reaches 2, the length of the rest, and the empty
    // component is refused.
    while (from <= rest.size()) {
        size_t to = rest.find('\\', from);
        if (to == std::string::npos)
            to = rest.size();
        const std::string component = rest.substr(from, to - from);
        if (component.empty())
            return nullptr;
        TkxDirEntry entry;
        const int32_t index = FindEntry(directory, component, 0, entry, false);
        if (index < 0 || !entry.IsDirectory())
            return nullptr;
        directory = dynamic_cast<TkxVirtualDirectory*>(OpenEntry(directory, index, entry));
        if (!directory)
            return nullptr;
        from = to + 1;
    }
    return directory;
}

// Splits at the last backslash: "\a\b" gives the directory "\a\" and the name "b", while a plain
// "b" belongs to the root. An empty path, or one that ends in a backslash, has no name and throws,
// so callers that accept a trailing backslash strip it first. The name is set even if the
// directory is not found.
TkxVirtualDirectory* TkxCompoundFileImpl::ResolveParent(const std::string& path, std::string& name)
{
    const size_t slash = path.rfind('\\');
    const std::string directoryPart = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (directoryPart == path)
        throw EInOutError(Format("\"%s\" is an invalid directory name", {path}));
    name = path.substr(directoryPart.size());
    return FindDirectory(directoryPart);
}

// The result may also be a directory, the root included; callers that need a plain file must
// check.
TkxVirtualFile* TkxCompoundFileImpl::FindFile(const std::string& path)
{
    CheckOpen();
    if (IsRoot(path))
        return rootDir_;
    std::string name;
    TkxVirtualDirectory* directory = ResolveParent(path, name);
    if (!directory)
        return nullptr;
    TkxDirEntry entry;
    const int32_t index = FindEntry(directory, name, 0, entry, false);
    return index < 0 ? nullptr : OpenEntry(directory, index, entry);
}

std::string TkxCompoundFileImpl::ExpandFileName(const std::string& path) const
{
    return kxCompound::RootedName(path);
}

int32_t TkxCompoundFileImpl::CreateDir(int32_t client, const std::string& path)
{
    CheckWritable();
    TkxCompoundSection section(*this, client, true);
    if (!section.Begun())
        return ResultBusy;
    // Lets "\a\" create "a"; ResolveParent would throw on the trailing backslash.
    const std::string target = StripTrailing(path);
    if (IsRoot(target))
        return ResultExists;
    std::string name;
    TkxVirtualDirectory* directory = ResolveParent(target, name);
    if (!directory)
        return ResultPathNotFound;
    TkxDirEntry entry;
    // A file of that name stands in the way just as a directory does.
    if (FindEntry(directory, name, 0, entry, false) >= 0)
        return ResultExists;
    CreateEntry(directory, name, AttrDirectory);
    return ResultOk;
}

// Creates the file, or empties one that exists. An existing file that is open is left alone and
// reported as busy.
int32_t TkxCompoundFileImpl::CreateFile(int32_t client, const std::string& path)
{
    CheckWritable();
    TkxCompoundSection section(*this, client, true);
    if (!section.Begun())
        return ResultBusy;
    std::string name;
    TkxVirtualDirectory* directory = ResolveParent(path, name);
    if (!directory)
        return ResultPathNotFound;
    TkxDirEntry entry;
    int32_t index = FindEntry(directory, name, 0, entry, false);
    if (index < 0) {
        index = CreateEntry(directory, name, 0);
        // CreateEntry returns only the index, and entry still holds whatever the failed search
        // read last, so it is loaded again for OpenEntry.
        ReadEntry(directory, index, entry);
        OpenEntry(directory, index, entry);
        return ResultOk;
    }
    if (entry.IsDirectory())
        return ResultExists; // never empty a directory
    TkxVirtualFile* file = OpenEntry(directory, index, entry);
    if (file->OpenCount > 0)
        return ResultBusy;
    file->SetSize(0);
    return ResultOk;
}

int32_t TkxCompoundFileImpl::DeleteFile(int32_t client, const std::string& path)
{
    CheckWritable();
    TkxCompoundSection section(*this, client, true);
    if (!section.Begun())
        return ResultBusy;
    if (IsRoot(path))
        return ResultNotFound;
    std::string name;
    TkxVirtualDirectory* directory = ResolveParent(path, name);
    if (!directory)
        return ResultNotFound;
    TkxDirEntry entry;
    const int32_t index = FindEntry(directory, name, 0, entry, false);
    if (index < 0 || entry.IsDirectory())
        return ResultNotFound;
    TkxVirtualFile* file = OpenEntry(directory, index, entry);
    if (file->OpenCount > 0)
        return ResultBusy;
    // The order matters: the size is set through the open object, the object then goes, and the
    // slot is cleared last. An object that outlived its entry would raise in WriteFileEntry, or
    // write into a slot that CreateEntry had given to another file. The file pointer must not be
    // used after DropFile.
    file->SetSize(0);
    DropFile(file);
    DeleteEntry(directory, index);
    return ResultOk;
}

int32_t TkxCompoundFileImpl::RemoveDir(int32_t client, const std::string& path)
{
    CheckWritable();
    TkxCompoundSection section(*this, client, true);
    if (!section.Begun())
        return ResultBusy;
    const std::string target = StripTrailing(path);
    if (IsRoot(target))
        return ResultNotFound;
    std::string name;
    TkxVirtualDirectory* parent = ResolveParent(target, name);
    if (!parent)
        return ResultNotFound;
    TkxDirEntry entry;
    const int32_t index = FindEntry(parent, name, 0, entry, false);
    if (index < 0 || !entry.IsDirectory())
        return ResultNotFound;
    auto* directory = dynamic_cast<TkxVirtualDirectory*>(OpenEntry(parent, index, entry));
    TkxDirEntry inside;
    // A directory that still has an entry is refused with the same result as a missing one.
    // Deleted slots do not count, so it may have a size above 0 here, which SetSize then takes
    // away.
    if (!directory || FindEntry(directory, "*", 0, inside, true) >= 0)
        return ResultNotFound;
    directory->SetSize(0);
    DropFile(directory);
    DeleteEntry(parent, index);
    return ResultOk;
}

int32_t TkxCompoundFileImpl::RenameFile(int32_t client, const std::string& oldPath,
                                        const std::string& newPath)
{
    CheckWritable();
    TkxCompoundSection section(*this, client, true);
    if (!section.Begun())
        return ResultBusy;
    // The leading backslash is dropped, so "\a\x" and "a\y" both give "a\" and count as the same
    // directory.
    const auto directoryOf = [](const std::string& path) {
        const size_t slash = path.rfind('\\');
        return StripLeading(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    };
    if (!SameText(directoryOf(oldPath), directoryOf(newPath)))
        return ResultAcrossDirectories;
    if (IsRoot(oldPath) || IsRoot(newPath))
        return ResultNotFound;
    std::string oldName, newName;
    TkxVirtualDirectory* directory = ResolveParent(oldPath, oldName);
    // Called for the new name alone: the directory is known to be the same, so its result is not
    // needed.
    ResolveParent(newPath, newName);
    if (!directory)
        return ResultNotFound;
    TkxDirEntry entry;
    const int32_t index = FindEntry(directory, oldName, 0, entry, false);
    if (index < 0)
        return ResultNotFound;
    TkxVirtualFile* file = OpenEntry(directory, index, entry);
    if (file->OpenCount > 0)
        return ResultBusy;
    TkxDirEntry existing;
    const int32_t clash = FindEntry(directory, newName, 0, existing, false);
    // A clash with the entry itself is allowed, as when the new name equals the old one.
    if (clash >= 0 && clash != index)
        return ResultExists; // never replace another file
    FlushFile(file);         // the entry must hold the file's own size before it is renamed
    // FlushFile may have rewritten the entry; the copy read earlier would put the old size and
    // first page back.
    ReadEntry(directory, index, entry);
    entry.Name = CutName(newName);
    WriteEntry(directory, index, entry);
    // A directory stays: files below it may still be open.
    if (!entry.IsDirectory())
        DropFile(file);
    return ResultOk;
}

// Returns 1 for a hit, 0 for none, or a result code. The root has no entry of its own, so it is
// answered here, and only if the caller asks for directories (16).
int32_t TkxCompoundFileImpl::FindFirst(int32_t client, const std::string& pattern, int32_t attributes,
                                       TkxCompoundSearch& search)
{
    CheckOpen();
    TkxCompoundSection section(*this, client, false);
    if (!section.Begun())
        return ResultBusy;
    search = TkxCompoundSearch();
    if (IsRoot(pattern)) {
        if (!(attributes & 16))
            return 0;
        search.Time = 0;
        search.Size = rootDir_->GetSize();
        search.Attr = 16;
        return 1;
    }
    std::string name;
    TkxVirtualDirectory* directory = ResolveParent(pattern, name);
    if (!directory)
        return ResultPathNotFound;
    search.Directory = directory;
    search.Pattern = name.substr(0, 259);
    // FindNext starts one behind this index, so the first search begins at entry 0. It also opens
    // a section of its own while this one is still alive.
    search.EntryIndex = -1;
    return FindNext(client, search);
}

int32_t TkxCompoundFileImpl::FindNext(int32_t client, TkxCompoundSearch& search)
{
    CheckOpen();
    TkxCompoundSection section(*this, client, false);
    if (!section.Begun())
        return ResultBusy;
    // The search holds a plain pointer, and RemoveDir may have dropped that directory since the
    // last call; so it is looked up among the open files before it is used, and the search simply
    // ends if it is gone.
    if (!search.Directory || !IsOpenFile(search.Directory))
        return 0;
    TkxDirEntry entry;
    // Goes on by position: with matches at entries 2 and 5, the calls start at 0, 3 and 6, and the
    // third returns 0. A file created meanwhile in an earlier deleted slot is not seen.
    const int32_t index = FindEntry(search.Directory, search.Pattern, search.EntryIndex + 1, entry, true);
    if (index < 0)
        return 0;
    search.EntryIndex = index;
    search.Time = DosTime(entry.Modified);
    search.Size = entry.Size;
    search.Attr = entry.IsDirectory() ? 16 : 0;
    search.Name = entry.Name;
    return 1;
}
