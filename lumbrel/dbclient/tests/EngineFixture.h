// A fresh embedded database for each test, attached through the layer.
#pragma once

#include "DbTesting.h"
#include "dbc_internals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace enginetest {

inline DBC::Database Open(const std::string& path, const std::string& charset = "UTF8")
{
    DBC::Database db = DBC::DatabaseFactory("", path, "SYSDBA", "masterkey", "", charset, "");
    db->Connect();
    return db;
}

// Runs one SQL statement in a started transaction straight through the
// client library (for tests of parts that come before statements).
inline void Exec(DBC::Database& db, DBC::Transaction& tr, const std::string& sql)
{
    auto* database = dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer());
    auto* transaction = dynamic_cast<dbc_internals::TransactionImpl*>(tr.Pointer());
    dbc_internals::StatusVector status;
    dbc_internals::gds.Call()->isc_dsql_execute_immediate(status, &database->handle, &transaction->handle, 0,
                                                          sql.c_str(), 3, nullptr);
    if (status.HasErrors())
        throw dbc_internals::SQLExceptionImpl(status, "Exec", "%s", sql.c_str());
}

// "context / message" of the DBC exception that call raises.
inline std::string Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DBC::Exception& e) {
        std::string text = e.what();
        std::string::size_type m = text.find("Message: ");
        std::string message = m == std::string::npos ? "" : text.substr(m + 9, text.find('\n', m) - m - 9);
        return std::string(e.Context()) + " / " + message;
    }
    return "no exception";
}

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(const std::string& script = std::string()) : file(script) {}
    dbtesting::TestDatabase file;
};

} // namespace enginetest
