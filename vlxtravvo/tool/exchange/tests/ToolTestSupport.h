// Support of the exchange layer's tests: the flat interface's fixture (a
// temporary folder, short lock waits) with a database component "ToolDB"
// connected to a directory database in it, and dataset tables on it.
#pragma once

#include "FlatTestSupport.h"
#include "VlxDataSetTable.h"
#include "VlxDatabase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tooltest {

class ToolTest : public flattest::FlatTest {
protected:
    ToolTest()
    {
        database = std::make_unique<TVlxDatabase>(nullptr);
        database->SetDatabaseName("ToolDB");
        database->SetLocation(Folder("db"));
        database->SetConnected(true);
    }
    ~ToolTest() override
    {
        tables_.clear();
        database.reset();
    }

    // A dataset table of ToolDB, freed with the fixture.
    VlxDataSet::TVlxTable& Table(const std::string& tableName)
    {
        tables_.push_back(std::make_unique<VlxDataSet::TVlxTable>());
        VlxDataSet::TVlxTable& table = *tables_.back();
        table.SetDatabaseName("ToolDB");
        table.SetTableName(tableName);
        return table;
    }

    std::string DbPath(const std::string& file) { return Folder("db") + "/" + file; }

    // The records of a table, each as its field texts joined by "|", read
    // through a dataset table; the table is let go afterwards, so that
    // another process may delete it.
    std::vector<std::string> Rows(const std::string& tableName)
    {
        VlxDataSet::TVlxTable& table = Table(tableName);
        table.Open();
        std::vector<std::string> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            std::string row;
            for (int32_t i = 0; i < table.FieldCount(); ++i)
                row += (i ? "|" : "") + table.Fields().Fields(i)->AsString();
            rows.push_back(row);
        }
        table.Close();
        database->CloseUnusedTables();
        return rows;
    }

    std::unique_ptr<TVlxDatabase> database;

private:
    std::vector<std::unique_ptr<VlxDataSet::TVlxTable>> tables_;
};

inline std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

} // namespace tooltest
