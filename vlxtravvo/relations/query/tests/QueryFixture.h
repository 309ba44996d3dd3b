// The fixture of the query tests: a local session with engine tables
// Customer <- Orders <- Items (linked by Cust and OrderNo) and the unlinked
// Colors, and the same rows in an in-memory sqlite3 database as the
// reference for the rows a plan or a result set yields.
#pragma once

#include "VlxLocalSession.h"
#include "VlxQueryExecPlan.h"
#include "VlxRelationTesting.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

class TVlxDbContext;
class TVlxTable;

// One combination: the Id text of each relation in the order asked for,
// "-" where a relation has no record.
using TQueryRow = std::vector<std::string>;

class QueryFixture : public ::testing::Test {
protected:
    QueryFixture();
    ~QueryFixture() override;

    std::string Message();
    // Creates and opens a table of (name, type, size) columns: its number.
    int32_t MakeTable(const std::u16string& name,
                      const std::vector<std::tuple<std::string, int16_t, int32_t>>& columns);
    // Inserts a record given as column texts ("" for NULL): its number.
    int32_t Insert(int32_t relationNo, const std::vector<std::string>& values);
    // The key over one column of a relation.
    TVlxHeaderKeyDescription KeyOf(int32_t relationNo, int32_t column);
    // The standard links: Orders.Cust -> Customer.Id, Items.OrderNo ->
    // Orders.Id; the optional flags say which of them are optional.
    TVlxQueryLinkModel Links(bool ordersOptional = false, bool itemsOptional = false);
    TVlxDbContext& Context() { return *context_; }
    // Binds the default accessor of each relation in the context.
    void Bind(const std::vector<int32_t>& relations);
    TVlxRelationSet SetOf(const std::vector<int32_t>& relations);

    // The plan's combinations from First, column 1 of each relation given.
    std::vector<TQueryRow> Rows(TVlxQueryExecutionPlan& plan, const std::vector<int32_t>& relations);
    // The rows of a query of sqlite3 (NULL as "-").
    std::vector<TQueryRow> Sqlite(const std::string& query);
    static std::vector<TQueryRow> Sorted(std::vector<TQueryRow> rows);

    TVlxTestFolder folder;
    TVlxLocalSession* session = nullptr;
    int32_t number = 0;
    int32_t Customer = 0, Orders = 0, Items = 0, Colors = 0;

private:
    std::unique_ptr<TVlxDbContext> context_;
    sqlite3* db_ = nullptr;
};
