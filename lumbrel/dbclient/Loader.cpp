// Finding, loading and binding the Firebird client library.
#include "Loader.h"

#include "Exceptions.h"
#include "dbc.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace dbc_internals {

// Finds the client library at run time and fills a table of function pointers from it. The rest of
// the layer reaches the library through this one object: Call searches a fixed order of places,
// binds the entry points on first use and returns the object, so users write
// gds.Call()->isc_...(). The ready flag is set last, and a failed search or bind throws and leaves
// it unset, so the next Call starts over. Search paths must therefore be set before the first
// successful Call.
GDS gds;

const char* const clientLibraryName = "libfbclient.so.2";

// Splits on ';' and skips empty entries: "/opt/fb;;/usr/lib/" gives "/opt/fb/libfbclient.so.2" and
// "/usr/lib/libfbclient.so.2".
std::vector<std::string> SearchPathCandidates(const std::string& searchPaths)
{
    std::vector<std::string> candidates;
    std::string::size_type pos = 0;
    while (pos < searchPaths.size()) {
        std::string::size_type end = searchPaths.find(';', pos);
        if (end == std::string::npos)
            end = searchPaths.size();
        std::string entry = searchPaths.substr(pos, end - pos);
        if (!entry.empty()) {
            if (entry.back() != '/')
                entry += '/';
            candidates.push_back(entry + clientLibraryName);
        }
        // After the last entry end is the string's size, so pos passes it and the loop stops.
        pos = end + 1;
    }
    return candidates;
}

std::string ExecutableFolder()
{
    std::string path(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error, so a completely filled buffer is treated as a
    // failure. It adds no terminator either, hence the resize to n.
    if (n <= 0 || static_cast<size_t>(n) >= path.size())
        return std::string();
    path.resize(static_cast<size_t>(n));
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash);
}

// RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
// library's symbols out of the lookup of other libraries. A failed try leaves handle null, which
// Call uses to go on to the next place.
bool GDS::TryLoad(const std::string& path)
{
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr;
}

GDS* GDS::Call()
{
    if (ready)
        return this;

    handle = nullptr;

    // 1. The folders set by the program.
    for (const std::string& candidate : SearchPathCandidates(searchPaths))
        if (TryLoad(candidate))
            break;

    // 2. Beside the executable.
    if (handle == nullptr) {
        std::string folder = ExecutableFolder();
        if (!folder.empty())
            TryLoad(folder + "/" + clientLibraryName);
    }

    // 3. An installation named by $FIREBIRD.
    if (handle == nullptr) {
        const char* root = std::getenv("FIREBIRD");
        // An empty variable counts as unset; otherwise the path would become "/lib/".
        if (root != nullptr && *root != '\0') {
            std::string path(root);
            if (path.back() != '/')
                path += '/';
            TryLoad(path + "lib/" + clientLibraryName);
        }
    }

    // 4. Plain names through the dynamic linker's own search.
    if (handle == nullptr && !TryLoad(clientLibraryName))
        TryLoad("libfbclient.so");

    if (handle == nullptr)
        throw LogicExceptionImpl("GDS::Call()", "Can't find or load FBCLIENT.DLL or GDS32.DLL");

    // A constant, not asked of the library; GDSVersion returns it.
    version = 60;
    try {
        Bind();
    } catch (...) {
        // Leave no half-bound table behind: the next call searches afresh.
        Unbind();
        // Unbind keeps the handle, because it is still needed here to close the library.
        dlclose(handle);
        handle = nullptr;
        throw;
    }
    ready = true;
    return this;
}

// #name is the symbol looked up, so a member must be spelled exactly like the library's export;
// decltype gives the pointer its type. The do-while makes the macro one statement.
#define DBC_BIND(name)                                                                                       \
    do {                                                                                                     \
        void* address = dlsym(handle, #name);                                                                \
        if (address == nullptr)                                                                              \
            throw LogicExceptionImpl("GDS:gds()", "Entry-point " #name " not found");                        \
        name = reinterpret_cast<decltype(name)>(address);                                                    \
    } while (false)

// Stays null when the library lacks the function, so callers must test the pointer before using
// it.
#define DBC_BIND_OPTIONAL(name) name = reinterpret_cast<decltype(name)>(dlsym(handle, #name))

// Needs a loaded handle. The first missing entry point throws, with the earlier pointers already
// set, which is why Call then runs Unbind.
void GDS::Bind()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    DBC_BIND(isc_create_database);
    DBC_BIND(isc_attach_database);
    DBC_BIND(isc_detach_database);
    DBC_BIND(isc_drop_database);
    DBC_BIND(isc_database_info);
    DBC_BIND(isc_open_blob2);
    DBC_BIND(isc_create_blob2);
    DBC_BIND(isc_close_blob);
    DBC_BIND(isc_cancel_blob);
    DBC_BIND(isc_get_segment);
    DBC_BIND(isc_put_segment);
    DBC_BIND(isc_blob_info);
    DBC_BIND(isc_array_lookup_bounds);
    DBC_BIND(isc_array_get_slice);
    DBC_BIND(isc_array_put_slice);
    DBC_BIND(isc_vax_integer);
    DBC_BIND(isc_sqlcode);
    DBC_BIND(isc_sql_interprete);
    DBC_BIND(isc_interprete);
    DBC_BIND(isc_que_events);
    DBC_BIND(isc_cancel_events);
    DBC_BIND(isc_start_multiple);
    DBC_BIND(isc_commit_transaction);
    DBC_BIND(isc_commit_retaining);
    DBC_BIND(isc_rollback_transaction);
    DBC_BIND(isc_rollback_retaining);
    DBC_BIND(isc_dsql_execute_immediate);
    DBC_BIND(isc_dsql_allocate_statement);
    DBC_BIND(isc_dsql_describe);
    DBC_BIND(isc_dsql_describe_bind);
    DBC_BIND(isc_dsql_prepare);
    DBC_BIND(isc_dsql_execute);
    DBC_BIND(isc_dsql_execute2);
    DBC_BIND(isc_dsql_fetch);
    DBC_BIND(isc_dsql_free_statement);
    DBC_BIND(isc_dsql_set_cursor_name);
    DBC_BIND(isc_dsql_sql_info);
    DBC_BIND(isc_service_attach);
    DBC_BIND(isc_service_detach);
    DBC_BIND(isc_service_start);
    DBC_BIND(isc_service_query);
    DBC_BIND_OPTIONAL(fb_interpret);
    DBC_BIND_OPTIONAL(fb_disconnect_transaction);
#pragma GCC diagnostic pop
}

// Resets the table by assigning a fresh object, so newly added pointers are covered without a
// change here. The search paths, version and handle are carried over first, as the assignment
// would lose them.
void GDS::Unbind()
{
    GDS empty;
    empty.searchPaths.swap(searchPaths);
    empty.version = version;
    empty.handle = handle;
    *this = empty;
}

} // namespace dbc_internals

bool DBC::CheckVersion(uint32_t appVersion)
{
    // The mask drops the lowest byte: 0x02050200 to 0x020502FF match, 0x02050300 does not.
    return (appVersion & 0xFFFFFF00u) == 0x02050200u;
}

int DBC::GDSVersion()
{
    // Loads the library if that has not happened yet, so it can throw.
    return dbc_internals::gds.Call()->version;
}

void DBC::SetClientLibrarySearchPaths(const std::string& paths)
{
    // Read by Call during a search; once the library is loaded, a change has no effect.
    dbc_internals::gds.searchPaths = paths;
}
