// The loader of the Firebird client library: finds libfbclient.so.2 at run
// time, loads it once and binds the entry points the layer calls.  Every call
// of the client library goes through GDS::Call() and the pointer of that name.
#pragma once

#include <ibase.h>

#include <string>
#include <vector>

namespace dbc_internals {

#define DBC_ENTRY_POINT(name) decltype(&::name) name = nullptr

class GDS {
public:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Bound in this order; the first one missing is the one reported.
    DBC_ENTRY_POINT(isc_create_database);
    DBC_ENTRY_POINT(isc_attach_database);
    DBC_ENTRY_POINT(isc_detach_database);
    DBC_ENTRY_POINT(isc_drop_database);
    DBC_ENTRY_POINT(isc_database_info);
    DBC_ENTRY_POINT(isc_open_blob2);
    DBC_ENTRY_POINT(isc_create_blob2);
    DBC_ENTRY_POINT(isc_close_blob);
    DBC_ENTRY_POINT(isc_cancel_blob);
    DBC_ENTRY_POINT(isc_get_segment);
    DBC_ENTRY_POINT(isc_put_segment);
    DBC_ENTRY_POINT(isc_blob_info);
    DBC_ENTRY_POINT(isc_array_lookup_bounds);
    DBC_ENTRY_POINT(isc_array_get_slice);
    DBC_ENTRY_POINT(isc_array_put_slice);
    DBC_ENTRY_POINT(isc_vax_integer);
    DBC_ENTRY_POINT(isc_sqlcode);
    DBC_ENTRY_POINT(isc_sql_interprete);
    DBC_ENTRY_POINT(isc_interprete);
    DBC_ENTRY_POINT(isc_que_events);
    DBC_ENTRY_POINT(isc_cancel_events);
    DBC_ENTRY_POINT(isc_start_multiple);
    DBC_ENTRY_POINT(isc_commit_transaction);
    DBC_ENTRY_POINT(isc_commit_retaining);
    DBC_ENTRY_POINT(isc_rollback_transaction);
    DBC_ENTRY_POINT(isc_rollback_retaining);
    DBC_ENTRY_POINT(isc_dsql_execute_immediate);
    DBC_ENTRY_POINT(isc_dsql_allocate_statement);
    DBC_ENTRY_POINT(isc_dsql_describe);
    DBC_ENTRY_POINT(isc_dsql_describe_bind);
    DBC_ENTRY_POINT(isc_dsql_prepare);
    DBC_ENTRY_POINT(isc_dsql_execute);
    DBC_ENTRY_POINT(isc_dsql_execute2);
    DBC_ENTRY_POINT(isc_dsql_fetch);
    DBC_ENTRY_POINT(isc_dsql_free_statement);
    DBC_ENTRY_POINT(isc_dsql_set_cursor_name);
    DBC_ENTRY_POINT(isc_dsql_sql_info);
    DBC_ENTRY_POINT(isc_service_attach);
    DBC_ENTRY_POINT(isc_service_detach);
    DBC_ENTRY_POINT(isc_service_start);
    DBC_ENTRY_POINT(isc_service_query);
    // Optional: used when the library has them, never required.
    DBC_ENTRY_POINT(fb_interpret);
    DBC_ENTRY_POINT(fb_disconnect_transaction);
#pragma GCC diagnostic pop

    bool ready = false;
    int version = 0;
    void* handle = nullptr;
    std::string searchPaths;

    // Loads and binds on the first successful call; returns this object.
    GDS* Call();

private:
    bool TryLoad(const std::string& path);
    void Bind();
    void Unbind();
};

#undef DBC_ENTRY_POINT

// The one loader of the process.
extern GDS gds;

// The library file looked for in every folder and by plain name.
extern const char* const clientLibraryName;

// The candidate files of the search-path step, in order: each non-empty
// ';'-separated entry joined with the library name by exactly one '/'.
std::vector<std::string> SearchPathCandidates(const std::string& searchPaths);

// The folder of the running executable, without a trailing '/'; empty when
// it cannot be found.
std::string ExecutableFolder();

} // namespace dbc_internals
