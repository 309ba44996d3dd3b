// Run-time libraries over dlopen.
#include "WinLibraries.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "WinError.h"

namespace {

// Per thread, like the last error. A success does not clear it, so read it right after a failure.
thread_local std::string lastLibraryError;

void Remember(unsigned code)
{
    // dlerror hands out its message once and owns the text, hence the copy.
    const char* text = dlerror();
    lastLibraryError = text ? text : "";
    SetLastError(code);
}

} // namespace

HMODULE LoadLibraryA(const std::string& path)
{
    if (path.empty() || path[0] != '/') {
        lastLibraryError = "not an absolute path: " + path;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        lastLibraryError = "no such file: " + path;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Discards an older message, so that the one remembered belongs to this call.
    dlerror();
    HMODULE module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        Remember(ERROR_MOD_NOT_FOUND);
    return module;
}

void* GetProcAddress(HMODULE module, const std::string& name)
{
    // dlsym would take a null handle as a search through the global symbols.
    if (!module)
        return nullptr;
    dlerror();
    void* address = dlsym(module, name.c_str());
    if (!address)
        Remember(ERROR_PROC_NOT_FOUND);
    return address;
}

bool FreeLibrary(HMODULE module)
{
    return module && dlclose(module) == 0;
}

std::string LibraryErrorText()
{
    return lastLibraryError;
}
