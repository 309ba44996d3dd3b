// Libraries loaded at run time: LoadLibrary, GetProcAddress and FreeLibrary
// over dlopen.  A library is loaded by its full path only (never by a
// search), with its symbols bound at once and kept local to it.
#pragma once

#include <cstdint>
#include <string>

using HMODULE = void*;

enum : uint32_t {
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
};

// The library at that absolute path; nullptr (and the last error 126, or 2
// when the file does not exist) when it cannot be loaded.
HMODULE LoadLibraryA(const std::string& path);
// The address of an exported symbol; nullptr (last error 127) when absent.
void* GetProcAddress(HMODULE module, const std::string& name);
bool FreeLibrary(HMODULE module);
// The loader's text of the last failure of this thread.
std::string LibraryErrorText();
