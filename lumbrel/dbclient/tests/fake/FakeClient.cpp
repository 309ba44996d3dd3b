// A stand-in for the Firebird client library with scripted answers, built
// as libfbclient.so.2.  It covers what the real engine cannot produce.
#include <ibase.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "FakeControl.h"

#ifndef FAKE_IDENTITY
// Answers the client API without a server. Calls that would reach the engine go through Enter(),
// which logs the name, fills the status vector and uses up a failure set by fake_fail(). When no
// failure is due, they give out or clear handles, and the info and query calls copy a queued
// answer or a built-in one through Reply(). Selected inputs are kept by Record() for
// fake_recorded(). Scripts, recordings and the log are globals that last until fake_reset().
#define FAKE_IDENTITY "fake"
#endif

namespace {

// One scripted error. The code and the text travel in the status vector; the SQL code has no place
// there and is served by isc_sqlcode().
struct Failure {
    long engineCode;
    int sqlCode;
    std::string text;
};

// Holds one pending failure per function; scripting a second before the first has struck replaces
// it.
std::map<std::string, Failure> failures;
// Answers wait in a queue per function and are served in the order they were added.
std::map<std::string, std::deque<std::string>> replies;
std::map<std::string, std::string> recorded;
std::string calls;
// Owns the characters that a failing status vector points to. They stay valid until the next
// scripted failure overwrites them.
std::string lastText;
int lastSqlCode = 0;
// Shared by all kinds of handles, so a database and a statement never get the same number. It
// starts above zero because zero means no handle.
unsigned nextHandle = 100;

// Returns 0 for success or the engine code, and leaves the same value in status[1]. A failure
// scripted with code 0 would therefore count as success.
ISC_STATUS Enter(ISC_STATUS* status, const char* function)
{
    calls += function;
    calls += '\n';
    status[0] = 1;
    status[1] = 0;
    status[2] = isc_arg_end;
    auto it = failures.find(function);
    if (it == failures.end())
        return 0;
    // Copied out before the entry is erased below; a pointer into the map would be left dangling.
    lastText = it->second.text;
    lastSqlCode = it->second.sqlCode;
    status[1] = it->second.engineCode;
    status[2] = isc_arg_string;
    // ISC_STATUS is as wide as a pointer, so the address fits into one slot of the vector.
    status[3] = reinterpret_cast<ISC_STATUS>(lastText.c_str());
    status[4] = isc_arg_end;
    // A failure strikes once. The next call of the same function succeeds, which lets a test
    // follow the recovery.
    failures.erase(it);
    return status[1];
}

// Keeps the latest input per key. The explicit length preserves zero bytes in binary parameter
// blocks.
void Record(const char* function, const void* bytes, size_t length)
{
    recorded[function] = std::string(static_cast<const char*>(bytes), length);
}

void Reply(const char* function, ISC_SCHAR* area, int capacity, const std::string& fallback)
{
    std::string bytes = fallback;
    auto it = replies.find(function);
    // A queue that has been used up stays in the map, so finding the entry is not enough.
    if (it != replies.end() && !it->second.empty()) {
        bytes = it->second.front();
        it->second.pop_front();
    }
    // A long answer is cut to the caller's buffer. A short one leaves the rest of the buffer as it
    // was.
    if (static_cast<int>(bytes.size()) > capacity)
        bytes.resize(static_cast<size_t>(capacity));
    std::memcpy(area, bytes.data(), bytes.size());
}

} // namespace

extern "C" {

// The last error text and the handle counter are left alone, so a status vector still in use keeps
// its text and handle numbers are not repeated between tests.
void fake_reset()
{
    failures.clear();
    replies.clear();
    recorded.clear();
    calls.clear();
}

// The name must equal the one the function passes to Enter(); the failure then waits until that
// function is called.
void fake_fail(const char* function, long engineCode, int sqlCode, const char* text)
{
    failures[function] = Failure {engineCode, sqlCode, text};
}

// The bytes are copied, so the caller's buffer may go away. A call that fails in Enter() does not
// use up an answer.
void fake_reply(const char* function, const void* bytes, int length)
{
    replies[function].push_back(std::string(static_cast<const char*>(bytes), static_cast<size_t>(length)));
}

// Returns null for a key that was never recorded and then leaves length untouched. Some keys are
// not function names, such as "attach name" or "isc_service_query send". The pointer holds until
// the same key is recorded again or everything is reset.
const void* fake_recorded(const char* function, int* length)
{
    auto it = recorded.find(function);
    if (it == recorded.end())
        return nullptr;
    *length = static_cast<int>(it->second.size());
    return it->second.data();
}

// One name per line in call order. The pointer is good until the next logged call.
const char* fake_calls()
{
    return calls.c_str();
}

// The build can define FAKE_IDENTITY, so a test can tell which copy of the library was loaded.
const char* fake_identity()
{
    return FAKE_IDENTITY;
}

ISC_STATUS isc_create_database(ISC_STATUS* s, short, const ISC_SCHAR*, isc_db_handle*, short,
                               const ISC_SCHAR*, short)
{
    return Enter(s, "isc_create_database");
}

ISC_STATUS isc_attach_database(ISC_STATUS* s, short length, const ISC_SCHAR* name, isc_db_handle* db,
                               short dpbLength, const ISC_SCHAR* dpb)
{
    // A length of zero means that the name ends with a zero byte. The same rule applies to SQL
    // texts and service names below.
    size_t nameLength = length != 0 ? static_cast<size_t>(length) : std::strlen(name);
    // Recorded before Enter(), so the input can be inspected even when the call is scripted to
    // fail.
    Record("isc_attach_database", dpb, static_cast<size_t>(dpbLength));
    Record("attach name", name, nameLength);
    if (Enter(s, "isc_attach_database") != 0)
        return s[1];
    *db = nextHandle++;
    return 0;
}

ISC_STATUS isc_detach_database(ISC_STATUS* s, isc_db_handle* db)
{
    // On failure the handle keeps its value, so the caller still holds an attached database, as
    // after a real failed detach.
    if (Enter(s, "isc_detach_database") != 0)
        return s[1];
    *db = 0;
    return 0;
}

ISC_STATUS isc_drop_database(ISC_STATUS* s, isc_db_handle* db)
{
    if (Enter(s, "isc_drop_database") != 0)
        return s[1];
    *db = 0;
    return 0;
}

ISC_STATUS isc_database_info(ISC_STATUS* s, isc_db_handle*, short itemsLength, const ISC_SCHAR* items,
                             short capacity, ISC_SCHAR* area)
{
    Record("isc_database_info", items, static_cast<size_t>(itemsLength));
    if (Enter(s, "isc_database_info") != 0)
        return s[1];
    // ODS 12.0, dialect 3.
    static const char standard[] = {32, 2, 0, 12, 0, 33, 2, 0, 0, 0, 62, 1, 0, 3, 1};
    // The size is passed because the answer contains zero bytes; read as a C string it would end
    // after two bytes.
    Reply("isc_database_info", area, capacity, std::string(standard, sizeof standard));
    return 0;
}

ISC_STATUS isc_open_blob2(ISC_STATUS* s, isc_db_handle*, isc_tr_handle*, isc_blob_handle* b, ISC_QUAD*,
                          ISC_USHORT, const ISC_UCHAR*)
{
    if (Enter(s, "isc_open_blob2") != 0)
        return s[1];
    *b = nextHandle++;
    return 0;
}

ISC_STATUS isc_create_blob2(ISC_STATUS* s, isc_db_handle*, isc_tr_handle*, isc_blob_handle* b, ISC_QUAD* id,
                            short, const ISC_SCHAR*)
{
    if (Enter(s, "isc_create_blob2") != 0)
        return s[1];
    *b = nextHandle++;
    id->gds_quad_high = 1;
    // The counter has already moved on, so the first blob gets handle 100 and id 101, and later
    // blobs get different ids.
    id->gds_quad_low = nextHandle;
    return 0;
}

ISC_STATUS isc_close_blob(ISC_STATUS* s, isc_blob_handle* b)
{
    if (Enter(s, "isc_close_blob") != 0)
        return s[1];
    *b = 0;
    return 0;
}

ISC_STATUS isc_cancel_blob(ISC_STATUS* s, isc_blob_handle* b)
{
    if (Enter(s, "isc_cancel_blob") != 0)
        return s[1];
    *b = 0;
    return 0;
}

ISC_STATUS isc_get_segment(ISC_STATUS* s, isc_blob_handle*, unsigned short* got, unsigned short, ISC_SCHAR*)
{
    *got = 0;
    if (Enter(s, "isc_get_segment") != 0)
        return s[1];
    // Every blob reads as empty: the first segment already reports the end, both in the vector and
    // as the return value.
    s[1] = isc_segstr_eof;
    return s[1];
}

ISC_STATUS isc_put_segment(ISC_STATUS* s, isc_blob_handle*, unsigned short, const ISC_SCHAR*)
{
    return Enter(s, "isc_put_segment");
}

ISC_STATUS isc_blob_info(ISC_STATUS* s, isc_blob_handle*, short, const ISC_SCHAR*, short capacity,
                         ISC_SCHAR* area)
{
    if (Enter(s, "isc_blob_info") != 0)
        return s[1];
    Reply("isc_blob_info", area, capacity, std::string(1, '\1'));
    return 0;
}

ISC_STATUS isc_array_lookup_bounds(ISC_STATUS* s, isc_db_handle*, isc_tr_handle*, const ISC_SCHAR*,
                                   const ISC_SCHAR*, ISC_ARRAY_DESC*)
{
    return Enter(s, "isc_array_lookup_bounds");
}

ISC_STATUS isc_array_get_slice(ISC_STATUS* s, isc_db_handle*, isc_tr_handle*, ISC_QUAD*,
                               const ISC_ARRAY_DESC*, void*, ISC_LONG*)
{
    return Enter(s, "isc_array_get_slice");
}

ISC_STATUS isc_array_put_slice(ISC_STATUS* s, isc_db_handle*, isc_tr_handle*, ISC_QUAD*,
                               const ISC_ARRAY_DESC*, void*, ISC_LONG*)
{
    return Enter(s, "isc_array_put_slice");
}

// Reads up to four bytes, lowest first, as a signed number; any other length gives 0. The single
// byte 0xFE becomes 254, its bit 7 is set, and filling the bits above it gives -2.
ISC_LONG isc_vax_integer(const ISC_SCHAR* bytes, short length)
{
    if (length <= 0 || length > 4)
        return 0;
    ISC_ULONG value = 0;
    for (int i = 0; i < length; ++i)
        value |= static_cast<ISC_ULONG>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    // Four bytes already carry their sign in the top bit, and shifting a 32-bit value by 32 would
    // be undefined.
    if (length < 4 && (value & (1u << (8 * length - 1))))
        value |= ~0u << (8 * length);
    return static_cast<ISC_LONG>(value);
}

ISC_LONG isc_sqlcode(const ISC_STATUS* status)
{
    // The vector just tells whether there was an error; the number comes from the latest scripted
    // failure.
    return status[0] == 1 && status[1] != 0 ? lastSqlCode : 0;
}

void isc_sql_interprete(short code, ISC_SCHAR* buffer, short length)
{
    std::snprintf(buffer, static_cast<size_t>(length), "fake sql message %d", code);
}

// Gives one message per call and moves the pointer on by two slots, so callers loop until it
// returns 0. For {1, 42, isc_arg_string, text, isc_arg_end} the calls yield "fake engine error
// 42", then the text, then 0.
static ISC_LONG Interpret(ISC_SCHAR* buffer, unsigned capacity, const ISC_STATUS** pointer)
{
    const ISC_STATUS* p = *pointer;
    if (p[0] == 1) {
        // A vector without an error has no message, so the loop ends at once.
        if (p[1] == 0)
            return 0;
        std::snprintf(buffer, capacity, "fake engine error %ld", static_cast<long>(p[1]));
        *pointer = p + 2;
        return static_cast<ISC_LONG>(std::strlen(buffer));
    }
    if (p[0] == isc_arg_string) {
        std::snprintf(buffer, capacity, "%s", reinterpret_cast<const char*>(p[1]));
        *pointer = p + 2;
        return static_cast<ISC_LONG>(std::strlen(buffer));
    }
    return 0;
}

ISC_LONG fb_interpret(ISC_SCHAR* buffer, unsigned int capacity, const ISC_STATUS** pointer)
{
    return Interpret(buffer, capacity, pointer);
}

ISC_LONG isc_interprete(ISC_SCHAR* buffer, ISC_STATUS** pointer)
{
    const ISC_STATUS* p = *pointer;
    // This older call passes no buffer size, so the caller has to provide at least 1024 bytes.
    ISC_LONG n = Interpret(buffer, 1024, &p);
    *pointer = const_cast<ISC_STATUS*>(p);
    return n;
}

ISC_STATUS isc_que_events(ISC_STATUS* s, isc_db_handle*, ISC_LONG* id, short, const ISC_UCHAR*,
                          ISC_EVENT_CALLBACK, void*)
{
    // The callback is never called; a queued event merely gets an id.
    if (Enter(s, "isc_que_events") != 0)
        return s[1];
    *id = static_cast<ISC_LONG>(nextHandle++);
    return 0;
}

ISC_STATUS isc_cancel_events(ISC_STATUS* s, isc_db_handle*, ISC_LONG*)
{
    return Enter(s, "isc_cancel_events");
}

ISC_STATUS isc_start_multiple(ISC_STATUS* s, isc_tr_handle* tr, short count, void* teb)
{
    // The API passes this block as void*, so the members must match the caller's layout in order
    // and type.
    struct Teb {
        isc_db_handle* db;
        int length;
        const char* tpb;
    };
    const Teb* block = static_cast<const Teb*>(teb);
    std::string tpbs;
    for (int i = 0; i < count; ++i)
        tpbs += std::string(block[i].tpb, static_cast<size_t>(block[i].length)) + "|";
    // The buffers of all databases are joined with a bar after each: "ab" and "c" are recorded as
    // "ab|c|".
    Record("isc_start_multiple", tpbs.data(), tpbs.size());
    if (Enter(s, "isc_start_multiple") != 0)
        return s[1];
    *tr = nextHandle++;
    return 0;
}

// The retaining calls pass false for ends and so keep the handle, because the transaction goes on
// after them.
static ISC_STATUS EndTransaction(ISC_STATUS* s, isc_tr_handle* tr, const char* name, bool ends)
{
    if (Enter(s, name) != 0)
        return s[1];
    if (ends)
        *tr = 0;
    return 0;
}

ISC_STATUS isc_commit_transaction(ISC_STATUS* s, isc_tr_handle* tr)
{
    return EndTransaction(s, tr, "isc_commit_transaction", true);
}
ISC_STATUS isc_commit_retaining(ISC_STATUS* s, isc_tr_handle* tr)
{
    return EndTransaction(s, tr, "isc_commit_retaining", false);
}
ISC_STATUS isc_rollback_transaction(ISC_STATUS* s, isc_tr_handle* tr)
{
    return EndTransaction(s, tr, "isc_rollback_transaction", true);
}
ISC_STATUS isc_rollback_retaining(ISC_STATUS* s, isc_tr_handle* tr)
{
    return EndTransaction(s, tr, "isc_rollback_retaining", false);
}
ISC_STATUS fb_disconnect_transaction(ISC_STATUS* s, isc_tr_handle* tr)
{
    return EndTransaction(s, tr, "fb_disconnect_transaction", true);
}

ISC_STATUS isc_dsql_execute_immediate(ISC_STATUS* s, isc_db_handle* db, isc_tr_handle*, unsigned short length,
                                      const ISC_SCHAR* sql, unsigned short, const XSQLDA*)
{
    Record("isc_dsql_execute_immediate", sql, length != 0 ? length : std::strlen(sql));
    if (Enter(s, "isc_dsql_execute_immediate") != 0)
        return s[1];
    // Creating a database goes through this call with no handle yet, so a new one is given out.
    // The text must start with exactly these 15 capital characters; other statements leave the
    // handle alone.
    if (std::strncmp(sql, "CREATE DATABASE", 15) == 0)
        *db = nextHandle++;
    return 0;
}

ISC_STATUS isc_dsql_allocate_statement(ISC_STATUS* s, isc_db_handle*, isc_stmt_handle* st)
{
    if (Enter(s, "isc_dsql_allocate_statement") != 0)
        return s[1];
    *st = nextHandle++;
    return 0;
}

ISC_STATUS isc_dsql_describe(ISC_STATUS* s, isc_stmt_handle*, unsigned short, XSQLDA* da)
{
    // Reports no columns, even when the call then fails, so a prepared statement looks as if it
    // returned nothing. The bind variant does the same for parameters.
    if (da != nullptr)
        da->sqld = 0;
    return Enter(s, "isc_dsql_describe");
}

ISC_STATUS isc_dsql_describe_bind(ISC_STATUS* s, isc_stmt_handle*, unsigned short, XSQLDA* da)
{
    if (da != nullptr)
        da->sqld = 0;
    return Enter(s, "isc_dsql_describe_bind");
}

ISC_STATUS isc_dsql_prepare(ISC_STATUS* s, isc_tr_handle*, isc_stmt_handle*, unsigned short length,
                            const ISC_SCHAR* sql, unsigned short, XSQLDA* da)
{
    Record("isc_dsql_prepare", sql, length != 0 ? length : std::strlen(sql));
    if (da != nullptr)
        da->sqld = 0;
    return Enter(s, "isc_dsql_prepare");
}

ISC_STATUS isc_dsql_execute(ISC_STATUS* s, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*)
{
    return Enter(s, "isc_dsql_execute");
}

ISC_STATUS isc_dsql_execute2(ISC_STATUS* s, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*,
                             const XSQLDA*)
{
    return Enter(s, "isc_dsql_execute2");
}

ISC_STATUS isc_dsql_fetch(ISC_STATUS* s, isc_stmt_handle*, unsigned short, const XSQLDA*)
{
    if (Enter(s, "isc_dsql_fetch") != 0)
        return s[1];
    // 100 is the API's end-of-cursor result. It is not an error, so status[1] stays 0 and every
    // result set is empty.
    return 100;
}

ISC_STATUS isc_dsql_free_statement(ISC_STATUS* s, isc_stmt_handle* st, unsigned short option)
{
    if (Enter(s, "isc_dsql_free_statement") != 0)
        return s[1];
    // Other options, such as closing the cursor, leave the statement allocated and its handle
    // valid.
    if (option == DSQL_drop)
        *st = 0;
    return 0;
}

ISC_STATUS isc_dsql_set_cursor_name(ISC_STATUS* s, isc_stmt_handle*, const ISC_SCHAR*, unsigned short)
{
    return Enter(s, "isc_dsql_set_cursor_name");
}

#ifndef FAKE_WITHOUT_SQL_INFO
// Building with FAKE_WITHOUT_SQL_INFO leaves this symbol out, giving a client library that lacks
// the function.
ISC_STATUS isc_dsql_sql_info(ISC_STATUS* s, isc_stmt_handle*, short, const ISC_SCHAR*, short capacity,
                             ISC_SCHAR* area)
{
    if (Enter(s, "isc_dsql_sql_info") != 0)
        return s[1];
    Reply("isc_dsql_sql_info", area, capacity, std::string(1, '\1'));
    return 0;
}
#endif

ISC_STATUS isc_service_attach(ISC_STATUS* s, unsigned short length, const ISC_SCHAR* name,
                              isc_svc_handle* svc, unsigned short spbLength, const ISC_SCHAR* spb)
{
    Record("isc_service_attach", spb, spbLength);
    Record("service name", name, length != 0 ? length : std::strlen(name));
    if (Enter(s, "isc_service_attach") != 0)
        return s[1];
    *svc = nextHandle++;
    return 0;
}

ISC_STATUS isc_service_detach(ISC_STATUS* s, isc_svc_handle* svc)
{
    if (Enter(s, "isc_service_detach") != 0)
        return s[1];
    *svc = 0;
    return 0;
}

ISC_STATUS isc_service_start(ISC_STATUS* s, isc_svc_handle*, isc_resv_handle*, unsigned short length,
                             const ISC_SCHAR* spb)
{
    Record("isc_service_start", spb, length);
    return Enter(s, "isc_service_start");
}

ISC_STATUS isc_service_query(ISC_STATUS* s, isc_svc_handle*, isc_resv_handle*, unsigned short sendLength,
                             const ISC_SCHAR* send, unsigned short requestLength, const ISC_SCHAR* request,
                             unsigned short capacity, ISC_SCHAR* area)
{
    // The two input blocks are recorded under separate keys, so a test can check either one alone.
    Record("isc_service_query send", send, sendLength);
    Record("isc_service_query", request, requestLength);
    if (Enter(s, "isc_service_query") != 0)
        return s[1];
    // The length is given because the bytes contain zeros; without it the string would stop after
    // the first byte.
    Reply("isc_service_query", area, capacity, std::string("\x3e\x00\x00\x01", 4));
    return 0;
}

} // extern "C"
