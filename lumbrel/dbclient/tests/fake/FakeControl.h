// Control functions of the fake client library used by the tests: they
// script failures and replies and read back what the layer sent.  Tests reach
// them with dlsym on the already loaded fake (see FakeLibrary.h).
#pragma once

extern "C" {
// Forgets every script and record.
void fake_reset();
// The next call of the named entry point fails: status {1, engineCode,
// isc_arg_string, text, end}, and isc_sqlcode then answers sqlCode.
void fake_fail(const char* function, long engineCode, int sqlCode, const char* text);
// The next call of the named information entry point (isc_database_info,
// isc_dsql_sql_info, isc_blob_info, isc_service_query) copies these bytes
// into the reply area.  Several calls queue several replies.
void fake_reply(const char* function, const void* bytes, int length);
// The bytes last given to the named entry point (parameter buffer, SQL
// text, attach name with "name:" prefix), or null.
const void* fake_recorded(const char* function, int* length);
// Names of the entry points called so far, one per line.
const char* fake_calls();
// Which fake this is.
const char* fake_identity();
}
