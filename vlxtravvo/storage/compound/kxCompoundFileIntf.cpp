// The compound file system: TkxFileSystem over the virtual files of one
// compound file.
#include "kxCompoundFileIntf.h"

#include "SysFormat.h"
#include "SysText.h"
#include "WinError.h"
#include "WinFiles.h"
#include "kxByteOrder.h"
#include "kxWaitOutside.h"

using namespace kxCompound;

namespace {

// The error kept for a container result code (negative) or 0.
int32_t ErrorOf(int32_t code)
{
    // The container reports failures as negated system codes, so -32 becomes 32. Zero and positive
    // codes are answers, not errors, and both give 0.
    return code < 0 ? -code : 0;
}

} // namespace

TkxCompoundFileIntf::TkxCompoundFileIntf() = default;

TkxCompoundFileIntf::~TkxCompoundFileIntf()
{
    try {
        Release();
    } catch (...) {
        // Release is called by the owner before; a late failure has nowhere to go.
    }
}

// A missing file cannot be opened either and so also answers true, which means a true result does
// not prove that the file exists.
bool TkxCompoundFileIntf::IsCompoundFile(const std::string& fileName)
{
    const THandle handle = FileOpen(fileName, fmOpenRead | fmShareDenyNone);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    uint8_t magic[4];
    // The length is tested first, so a file shorter than four bytes answers false without the
    // unfilled buffer being looked at.
    const bool isCompound = FileReadAt(handle, magic, 0, 4) == 4 && kxLE::GetU32(magic) == Magic;
    CloseHandle(handle);
    return isCompound;
}

// Runs before container_ is used: a call on a detached object or a change to a read-only one
// throws, instead of answering -1 with a last error.
void TkxCompoundFileIntf::Check(bool changing) const
{
    if (!container_)
        throw EInOutError(Format("Compound file \"%s\" not open.", {FileName}));
    if (changing && ReadOnly)
        throw EInOutError(Format("Compound file \"%s\" not open for writing.", {FileName}));
}

// The pointer leads into handles_ and holds only until that vector grows, which the next AddHandle
// may cause. Nothing but a bad or closed handle touches the last error here.
TkxCompoundFileIntf::OpenHandle* TkxCompoundFileIntf::HandleAt(int32_t handle)
{
    // The subtraction is done in 64 bits because a handle near the lowest int32 value would
    // overflow. Handle 33 gives entry 1.
    const int64_t index = int64_t(handle) - FirstHandle;
    if (index < 0 || index >= int64_t(handles_.size()) || !handles_[size_t(index)].File) {
        lastError_ = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return &handles_[size_t(index)];
}

// Sharing is checked in both directions: what this open wants against what earlier handles deny,
// and what it denies against what they already do. Two opens with fmOpenRead | fmShareDenyWrite
// live together, but a third with fmOpenReadWrite then finds DenyingWrite at 2 and fails.
int32_t TkxCompoundFileIntf::AddHandle(TkxVirtualFile* file, int32_t mode)
{
    OpenHandle h;
    h.File = file;
    const int32_t access = mode & 3;
    const int32_t share = mode & 0x70;
    h.Reads = access == fmOpenRead || access == fmOpenReadWrite;
    h.Writes = access == fmOpenWrite || access == fmOpenReadWrite;
    // Compatibility mode (0) counts as exclusive, as for files of the system.
    h.DeniesRead = share == 0 || share == fmShareExclusive || share == fmShareDenyRead;
    h.DeniesWrite = share == 0 || share == fmShareExclusive || share == fmShareDenyWrite;
    if ((h.Reads && file->DenyingRead > 0) || (h.Writes && file->DenyingWrite > 0)
        || (h.DeniesRead && file->OpenReaders > 0) || (h.DeniesWrite && file->OpenWriters > 0)) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return -1;
    }
    // The counts change only after every check has passed, so a refused open leaves nothing to
    // undo. ForgetHandle must take off the same four flags.
    file->OpenReaders += h.Reads;
    file->OpenWriters += h.Writes;
    file->DenyingRead += h.DeniesRead;
    file->DenyingWrite += h.DeniesWrite;
    ++file->OpenCount;
    // Entries of closed handles are not reused, so an old handle number stays invalid and cannot
    // come to mean another file.
    handles_.push_back(h);
    return FirstHandle + static_cast<int32_t>(handles_.size()) - 1;
}

// The handle is not checked here: callers make sure that its entry still has a file, and hold the
// container's lock.
bool TkxCompoundFileIntf::ForgetHandle(int32_t handle, bool commitLater)
{
    OpenHandle& h = handles_[size_t(handle - FirstHandle)];
    TkxVirtualFile* file = h.File;
    file->OpenReaders -= h.Reads;
    file->OpenWriters -= h.Writes;
    file->DenyingRead -= h.DeniesRead;
    file->DenyingWrite -= h.DeniesWrite;
    // The entry is cleared before the container closes the file, so if that throws, the handle is
    // already gone and its counts cannot be taken off twice.
    h = OpenHandle();
    return container_->CloseFile(file, commitLater);
}

// A code that is neither ResultOk nor negative answers false with a last error of 0.
bool TkxCompoundFileIntf::SetResult(int32_t code)
{
    lastError_ = ErrorOf(code);
    return code == ResultOk;
}

// While attached this only resets the last error, so a changed FileName, ReadOnly or Exclusive
// does not reach the registry until after a Release.
void TkxCompoundFileIntf::Attach()
{
    lastError_ = 0;
    if (container_)
        return;
    container_ = TkxCompoundFileRegistry::Attach(FileName, ReadOnly, Exclusive, sharing_, client_);
    blockSize_ = container_->GetPageSize();
}

// Carries on past failures: every open handle is closed and the container detached, then the first
// exception caught is thrown again.
void TkxCompoundFileIntf::Release()
{
    lastError_ = 0;
    if (!container_)
        return;
    TkxCompoundFileImpl* container = container_;
    std::exception_ptr error;
    // The unsigned index is tested before it is lowered, so three entries are visited as 2, 1, 0
    // and an empty list not at all.
    for (size_t i = handles_.size(); i-- > 0;) {
        if (!handles_[i].File)
            continue;
        try {
            TCriticalSectionGuard guard(container->Lock());
            ForgetHandle(FirstHandle + static_cast<int32_t>(i));
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    // Cleared before Detach, so that even when Detach throws, this object counts as released and a
    // second Release, such as the destructor's, returns at once.
    container_ = nullptr;
    try {
        TkxCompoundFileRegistry::Detach(container, client_);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    client_ = 0;
    if (error)
        std::rethrow_exception(error);
}

int32_t TkxCompoundFileIntf::GetLastError()
{
    const int32_t code = lastError_;
    lastError_ = 0;
    return code;
}

int32_t TkxCompoundFileIntf::CreateFile(const std::string& name)
{
    Check(true);
    TkxCompoundSection section(*container_, client_, true);
    if (!section.Begun()) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return -1;
    }
    const int32_t code = container_->CreateFile(client_, name);
    if (code != ResultOk) {
        lastError_ = ErrorOf(code);
        return -1;
    }
    TkxVirtualFile* file = container_->FindFile(name);
    if (!file) {
        lastError_ = ERROR_FILE_NOT_FOUND;
        return -1;
    }
    // Reset before AddHandle, not after, because AddHandle sets the last error only when it
    // refuses and that code must survive.
    lastError_ = 0;
    return AddHandle(file, fmOpenReadWrite | fmShareExclusive);
}

int32_t TkxCompoundFileIntf::OpenFile(const std::string& name, int32_t mode)
{
    lastError_ = 0;
    Check(false);
    TkxCompoundSection section(*container_, client_, false);
    if (!section.Begun()) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return -1;
    }
    TkxVirtualFile* file = container_->FindFile(name);
    // Directories are virtual files too, so FindFile can return one; it is turned away here before
    // it gets a handle.
    if (!file || dynamic_cast<TkxVirtualDirectory*>(file)) {
        lastError_ = ERROR_FILE_NOT_FOUND;
        return -1;
    }
    return AddHandle(file, mode);
}

int32_t TkxCompoundFileIntf::ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count)
{
    Check(false);
    TkxCompoundSection section(*container_, client_, false);
    if (!section.Begun()) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return -1;
    }
    // Looked up inside the section: a section begun may have waited with
    // the caller's lock set aside, while another thread added handles.
    OpenHandle* h = HandleAt(handle);
    if (!h)
        return -1;
    // The file takes the count before the position, the reverse of this method's order. Both are
    // integers, so a mix-up would compile.
    const int32_t done = h->File->ReadAt(buffer, count, position);
    lastError_ = 0;
    return done;
}

int32_t TkxCompoundFileIntf::WriteAt(int32_t handle, const void* buffer, int64_t position, int32_t count)
{
    Check(true);
    OpenHandle* h = HandleAt(handle);
    if (!h)
        return -1;
    TkxCompoundSection section(*container_, client_, true);
    if (!section.Begun()) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return -1;
    }
    const int32_t done = h->File->WriteAt(buffer, count, position);
    lastError_ = 0;
    return done;
}

// An empty file answers 0, so only a negative result means failure; Truncate depends on this.
int64_t TkxCompoundFileIntf::GetFileSize(int32_t handle)
{
    Check(false);
    TkxCompoundSection section(*container_, client_, false);
    if (!section.Begun()) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return -1;
    }
    // Looked up inside the section: a section begun may have waited with
    // the caller's lock set aside, while another thread added handles.
    OpenHandle* h = HandleAt(handle);
    if (!h)
        return -1;
    return h->File->GetSize();
}

void TkxCompoundFileIntf::Truncate(int32_t handle, int64_t size)
{
    const int64_t current = GetFileSize(handle);
    // A failed size query leaves its own last error standing. An unchanged size returns before
    // Check(true), so it needs no write section and passes even on a read-only container.
    if (current < 0 || current == size)
        return;
    Check(true);
    OpenHandle* h = HandleAt(handle);
    if (!h)
        return;
    TkxCompoundSection section(*container_, client_, true);
    if (!section.Begun()) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return;
    }
    h->File->SetSize(size);
}

// Failures answer true, so a loop that reads until the end stops instead of spinning on a bad
// handle or a busy container.
bool TkxCompoundFileIntf::IsEndOfFile(int32_t handle, int64_t position)
{
    Check(false);
    TkxCompoundSection section(*container_, client_, false);
    if (!section.Begun()) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return true;
    }
    // Looked up inside the section: a section begun may have waited with
    // the caller's lock set aside, while another thread added handles.
    OpenHandle* h = HandleAt(handle);
    if (!h)
        return true;
    return h->File->IsEndOfFile(position);
}

void TkxCompoundFileIntf::CloseFile(int32_t handle)
{
    Check(false);
    // A caller that named its lock for waits (the page manager's, closing a
    // storage) does not hold it through the commit that the last close of a
    // file may call for, nor through its syncs.
    TkxWaitOutside* outside = container_->Lock().OwnedByCurrentThread() ? nullptr : TkxWaitOutside::Current();
    // The lock is entered and left by hand, not by a guard, because a postponed commit has to run
    // after it is left.
    container_->EnterLock();
    bool commitDue = false;
    try {
        // The lookup is made under the lock. A bad handle closes nothing and leaves error 6.
        if (HandleAt(handle))
            commitDue = ForgetHandle(handle, outside != nullptr);
    } catch (...) {
        container_->Lock().Leave();
        throw;
    }
    container_->Lock().Leave();
    // The dereference relies on ForgetHandle answering true only when asked to leave the commit to
    // its caller, which happens only when outside is set.
    if (commitDue)
        container_->FlushIdleOutside(*outside);
}

// The handle is only checked for validity; the section belongs to the client, so locks on two
// regions or two files are the same lock. A bad handle answers -1, a busy container 0.
int32_t TkxCompoundFileIntf::LockRegion(int32_t handle, bool exclusive, int64_t, int64_t)
{
    Check(exclusive);
    if (!HandleAt(handle))
        return -1;
    const bool begun = exclusive ? container_->BeginWrite(client_) : container_->BeginRead(client_);
    if (!begun) {
        lastError_ = ERROR_SHARING_VIOLATION;
        return 0;
    }
    lastError_ = 0;
    return 1;
}

// Pass the same exclusive flag as to LockRegion, since it picks which section ends. A closed
// handle answers 0 without ending anything, so unlock before closing.
int32_t TkxCompoundFileIntf::UnlockRegion(int32_t handle, bool exclusive, int64_t, int64_t)
{
    Check(exclusive);
    if (!HandleAt(handle))
        return 0;
    if (exclusive)
        container_->EndWrite(client_);
    else
        container_->EndRead(client_);
    return 1;
}

bool TkxCompoundFileIntf::CreateDir(const std::string& name)
{
    Check(true);
    return SetResult(container_->CreateDir(client_, name));
}

bool TkxCompoundFileIntf::RemoveDir(const std::string& name)
{
    Check(true);
    return SetResult(container_->RemoveDir(client_, name));
}

bool TkxCompoundFileIntf::FindFirst(const std::string& pattern, int32_t attributes, TkxFindFileRec& rec)
{
    Check(false);
    TkxCompoundSearch search;
    const int32_t code = container_->FindFirst(client_, pattern, attributes, search);
    lastError_ = ErrorOf(code);
    // The record is filled even when nothing matched. EntryIndex, Directory and Pattern are the
    // state from which FindNext goes on, so the caller must hand them back unchanged.
    rec.Time = search.Time;
    rec.Size = search.Size;
    rec.Attr = search.Attr;
    rec.Name = search.Name;
    rec.EntryIndex = search.EntryIndex;
    rec.Directory = search.Directory;
    rec.Pattern = search.Pattern;
    return code == 1;
}

bool TkxCompoundFileIntf::FindNext(TkxFindFileRec& rec)
{
    lastError_ = 0;
    Check(false);
    TkxCompoundSearch search;
    search.EntryIndex = rec.EntryIndex;
    search.Directory = rec.Directory;
    search.Pattern = rec.Pattern;
    const int32_t code = container_->FindNext(client_, search);
    lastError_ = ErrorOf(code);
    // Only a found entry is copied, so at the end of the search the record still shows the last
    // match. Directory and Pattern stay the same throughout.
    if (code == 1) {
        rec.Time = search.Time;
        rec.Size = search.Size;
        rec.Attr = search.Attr;
        rec.Name = search.Name;
        rec.EntryIndex = search.EntryIndex;
    }
    return code == 1;
}

// The search state lies wholly in the caller's record, so there is nothing to free.
void TkxCompoundFileIntf::FindClose(TkxFindFileRec&)
{
    lastError_ = 0;
}

bool TkxCompoundFileIntf::DeleteFile(const std::string& name)
{
    Check(true);
    return SetResult(container_->DeleteFile(client_, name));
}

bool TkxCompoundFileIntf::RenameFile(const std::string& oldName, const std::string& newName)
{
    Check(true);
    return SetResult(container_->RenameFile(client_, oldName, newName));
}

std::string TkxCompoundFileIntf::ExpandFileName(const std::string& name)
{
    lastError_ = 0;
    return kxCompound::RootedName(name);
}

// "a.dat" and "\A.DAT" both give "\A.DAT", so different spellings of one file share a key. No
// attached container is needed.
std::string TkxCompoundFileIntf::FileKey(const std::string& name) const
{
    return UpperCase(kxCompound::RootedName(name));
}

// Call EndWrites only after a true result; false means that no write section was begun.
bool TkxCompoundFileIntf::BeginWrites()
{
    Check(true);
    return container_->BeginWrite(client_);
}

void TkxCompoundFileIntf::EndWrites()
{
    Check(true);
    container_->EndWrite(client_);
}

void TkxCompoundFileIntf::BeginWriteGroup(const std::string&)
{
    Check(false);
    container_->BeginGroup();
}

bool TkxCompoundFileIntf::EndWriteGroup(bool keep)
{
    Check(false);
    return container_->EndGroup(keep);
}

void TkxCompoundFileIntf::BeginEpoch(const std::string&)
{
    Check(false);
    container_->BeginEpoch();
}

// The list is empty whatever the container did, and the journal name is ignored.
std::vector<std::string> TkxCompoundFileIntf::EndEpoch(const std::string&, bool commit)
{
    Check(false);
    container_->EndEpoch(commit);
    return {};
}
