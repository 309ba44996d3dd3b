#include "kxOSFileSystem.h"

#include "SysExceptions.h"
#include "WinError.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxUtils.h"

void TkxOSFileSystem::SetRootDir(const std::string& directory)
{
    root_ = ToInternalPath(directory);
}

std::string TkxOSFileSystem::ResolveName(const std::string& name) const
{
    const std::string internal = ToInternalPath(name);
    if (root_.empty())
        return internal;
    return kxUtils::ExpandRelativePath(root_, internal);
}

std::string TkxOSFileSystem::FileKey(const std::string& name) const
{
    return ToOsPath(ResolveName(name));
}

void TkxOSFileSystem::SetLastError(int32_t code)
{
    ::SetLastError(static_cast<uint32_t>(code));
}

int32_t TkxOSFileSystem::GetLastError()
{
    return static_cast<int32_t>(::GetLastError());
}

int32_t TkxOSFileSystem::CreateFile(const std::string& name)
{
    const THandle h = ::CreateFileA(ResolveName(name), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    return h < 0 ? -1 : h;
}

int32_t TkxOSFileSystem::OpenFile(const std::string& name, int32_t mode)
{
    const THandle h = ::FileOpen(ResolveName(name), static_cast<uint32_t>(mode));
    return h < 0 ? -1 : h;
}

int32_t TkxOSFileSystem::ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count)
{
    if (position < 0) {
        ::SetLastError(ERROR_NEGATIVE_SEEK);
        return 0;
    }
    return ::FileReadAt(handle, buffer, position, count);
}

int32_t TkxOSFileSystem::WriteAt(int32_t handle, const void* buffer, int64_t position, int32_t count)
{
    if (position < 0) {
        ::SetLastError(ERROR_NEGATIVE_SEEK);
        return 0;
    }
    return ::FileWriteAt(handle, buffer, position, count);
}

int64_t TkxOSFileSystem::GetFileSize(int32_t handle)
{
    return kxUtils::GetFileSize64(handle);
}

void TkxOSFileSystem::Truncate(int32_t handle, int64_t size)
{
    if (size >= GetFileSize(handle))
        return;
    if (!::SetFileSizeTo(handle, size))
        throw EInOutError("Cannot set end of of file", static_cast<int32_t>(::GetLastError()));
}

bool TkxOSFileSystem::IsEndOfFile(int32_t handle, int64_t position)
{
    return position >= GetFileSize(handle);
}

void TkxOSFileSystem::CloseFile(int32_t handle)
{
    ::CloseHandle(handle);
}

int32_t TkxOSFileSystem::LockRegion(int32_t handle, bool, int64_t from, int64_t to)
{
    return kxUtils::LockFileRegion(handle, static_cast<uint32_t>(from), static_cast<uint32_t>(to)) ? 1 : 0;
}

int32_t TkxOSFileSystem::UnlockRegion(int32_t handle, bool, int64_t from, int64_t to)
{
    return kxUtils::UnlockFileRegion(handle, static_cast<uint32_t>(from), static_cast<uint32_t>(to));
}

bool TkxOSFileSystem::CreateDir(const std::string& name)
{
    return ::CreateDirectoryA(ResolveName(name));
}

bool TkxOSFileSystem::RemoveDir(const std::string& name)
{
    return ::RemoveDirectoryA(ResolveName(name));
}

bool TkxOSFileSystem::FindFirst(const std::string& pattern, int32_t attributes, TkxFindFileRec& rec)
{
    return ::FindFirst(ResolveName(pattern), attributes, rec) == 0;
}

bool TkxOSFileSystem::FindNext(TkxFindFileRec& rec)
{
    return ::FindNext(rec) == 0;
}

void TkxOSFileSystem::FindClose(TkxFindFileRec& rec)
{
    ::FindClose(rec);
}

bool TkxOSFileSystem::DeleteFile(const std::string& name)
{
    return ::DeleteFileA(ResolveName(name));
}

bool TkxOSFileSystem::RenameFile(const std::string& oldName, const std::string& newName)
{
    return ::MoveFileA(ResolveName(oldName), ResolveName(newName));
}

std::string TkxOSFileSystem::ExpandFileName(const std::string& name)
{
    return ::ExpandFileName(name);
}
