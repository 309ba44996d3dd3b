// Windows error numbers: the calling thread's last error, the mapping from
// Linux errno values, and a fixed English text per number.
#pragma once

#include <cstdint>
#include <string>

enum : uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DATA = 13,
    ERROR_WRITE_PROTECT = 19,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_HANDLE_EOF = 38,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_DISK_FULL = 112,
    ERROR_NEGATIVE_SEEK = 131,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_NOT_LOCKED = 158,
    ERROR_BAD_PATHNAME = 161,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_NO_MORE_FILES = 18,
    ERROR_DIRECTORY = 267,
};

// The calling thread's last error (each thread has its own).
uint32_t GetLastError();
void SetLastError(uint32_t code);

// The Windows number of a Linux errno value (ENOENT 2, EACCES 5, EEXIST 183 ...).
uint32_t WinErrorFromErrno(int error);
// Sets the last error from errno and answers it.
uint32_t SetLastErrorFromErrno();

// A fixed English text for the number: "The file is in use by another
// handle." and the like; an unknown number gives "System error %d.".
std::string SysErrorMessage(uint32_t code);

// Raises EOSError with the text of the calling thread's last error.
[[noreturn]] void RaiseLastOSError();
