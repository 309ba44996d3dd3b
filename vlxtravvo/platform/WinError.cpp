/*
 * Keeps a last error code for each thread and translates errno values into Windows-style codes and
 * codes into text. A failing operation stores its code with SetLastError or SetLastErrorFromErrno;
 * the caller then reads it with GetLastError or turns it into an exception with RaiseLastOSError.
 * ENOENT, for example, becomes ERROR_FILE_NOT_FOUND and then "The file was not found."
 */
#include "WinError.h"

#include "SysExceptions.h"
#include "SysFormat.h"

#include <cerrno>

namespace {

// One copy per thread, so a failure in one thread cannot replace the code another is about to
// read. It keeps its value until the next SetLastError in that thread.
thread_local uint32_t lastError = 0;

} // namespace

uint32_t GetLastError()
{
    return lastError;
}
void SetLastError(uint32_t code)
{
    lastError = code;
}

uint32_t WinErrorFromErrno(int error)
{
    // Several errno values share one code, so the original errno cannot be recovered from the
    // result: EACCES, EPERM and EISDIR all give ERROR_ACCESS_DENIED.
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    // EAGAIN is what a non-blocking lock request gives when the lock is already held.
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    default:
        // An errno value not listed above still gives a failure code, not ERROR_SUCCESS.
        return ERROR_GEN_FAILURE;
    }
}

uint32_t SetLastErrorFromErrno()
{
    // Another library call may change errno, so this has to run directly after the call that
    // failed.
    const uint32_t code = WinErrorFromErrno(errno);
    SetLastError(code);
    return code;
}

std::string SysErrorMessage(uint32_t code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return "The operation completed.";
    case ERROR_INVALID_FUNCTION:
        return "The function is not supported.";
    case ERROR_FILE_NOT_FOUND:
        return "The file was not found.";
    case ERROR_PATH_NOT_FOUND:
        return "The path was not found.";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "Too many files are open.";
    case ERROR_ACCESS_DENIED:
        return "Access was denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is not valid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "There is not enough memory.";
    case ERROR_INVALID_DATA:
        return "The data is invalid.";
    case ERROR_WRITE_PROTECT:
        return "The medium is write-protected.";
    case ERROR_GEN_FAILURE:
        return "The device failed.";
    case ERROR_SHARING_VIOLATION:
        return "The file is in use by another handle.";
    case ERROR_LOCK_VIOLATION:
        return "A region of the file is locked by another handle.";
    case ERROR_HANDLE_EOF:
        return "The end of the file was reached.";
    case ERROR_NO_MORE_FILES:
        return "There are no more files.";
    case ERROR_FILE_EXISTS:
        return "The file exists.";
    case ERROR_INVALID_PARAMETER:
        return "A parameter is not valid.";
    case ERROR_DISK_FULL:
        return "The disk is full.";
    case ERROR_NEGATIVE_SEEK:
        return "The file position would be negative.";
    case ERROR_DIR_NOT_EMPTY:
        return "The directory is not empty.";
    case ERROR_NOT_LOCKED:
        return "The region is not locked.";
    case ERROR_BAD_PATHNAME:
        return "The path name is not valid.";
    case ERROR_ALREADY_EXISTS:
        return "A file of that name already exists.";
    case ERROR_FILENAME_EXCED_RANGE:
        return "The file name is too long.";
    case ERROR_DIRECTORY:
        return "The directory name is not valid.";
    default:
        // Codes without a text of their own are still reported by number.
        return Format("System error %d.", {code});
    }
}

void RaiseLastOSError()
{
    // Read once, before the message is built, so the number, the text and the code stored in the
    // exception agree. There is no test for ERROR_SUCCESS: the call raises even then.
    const uint32_t code = GetLastError();
    throw EOSError(Format("System Error.  Code: %d.\n%s", {code, SysErrorMessage(code)}), code);
}
