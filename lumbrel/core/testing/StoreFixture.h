// A test on a copy of the shipped database, attached and upgraded through the
// program's own connection holder, with the model settings reset.
#pragma once

#include "ModelFixture.h"
#include "TestDatabase.h"

#include "DatabaseConnection.h"
#include "Item.h"
#include "StoredRows.h"
#include "dbc.h"

#include <cstdint>
#include <memory>
#include <string>

class StoreTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_files = std::make_unique<TestDatabase>();
        Attach();
    }

    void TearDown() override
    {
        Detach();
        m_files.reset();
        ModelTest::TearDown();
    }

    static void Attach() { OpenDatabase(GetDatabaseConnection()); }

    static void Detach()
    {
        DisconnectDatabase(GetDatabaseConnection());
        GetDatabaseConnection().database = DBC::Database();
    }

    static DBC::Database Db() { return GetDatabaseConnection().database; }

    // Runs one statement in a transaction of its own.
    static void Exec(const std::string& sql)
    {
        DBC::Transaction transaction = DBC::TransactionFactory(Db());
        transaction->Start();
        DBC::Statement st = DBC::StatementFactory(Db(), transaction);
        st->Prepare(sql);
        st->Execute();
        transaction->Commit();
    }

    // The whole number in the first column of the first row, -999 for none.
    static int Number(const std::string& sql)
    {
        DBC::Transaction transaction = DBC::TransactionFactory(Db());
        transaction->Start();
        DBC::Statement st = DBC::StatementFactory(Db(), transaction);
        st->Prepare(sql);
        st->Execute();
        int32_t value = -999;
        if (st->Fetch())
            st->Get(1, value);
        return value;
    }

    static int Rows(const std::string& table) { return Number("select count(*) from " + table); }

    // The item made by hand takes its stored rows as its own, as if loaded.
    static void TakeStoredRows(Item& item)
    {
        DBC::Transaction transaction = DBC::TransactionFactory(Db());
        transaction->Start();
        uint64_t stored = 0;
        StoredItemReader(Db(), transaction).Read(item.GetId(), stored);
        transaction->Commit();
        item.SetStoredRows(stored);
    }

    // A value read by isql-fb, an independent reader, while the program is
    // detached.
    std::string IsqlValue(const std::string& query)
    {
        Detach();
        std::string value = m_files->Value(query);
        Attach();
        return value;
    }

    std::unique_ptr<TestDatabase> m_files;
};
