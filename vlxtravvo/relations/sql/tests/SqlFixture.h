// The fixture of the SQL tests that bind and evaluate: a session with the
// engine language installed and a host over in-memory relations, the table
// "Items" holding the rows of the oracle table, and the same rows in an
// in-memory sqlite3 database that serves as the reference for three-valued
// results and values.
#pragma once

#include "LanguageTestHost.h"
#include "SqlTestSupport.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

// One row of the fixture; std::nullopt is NULL.
struct TItemRow {
    int32_t Id;
    std::string Name;
    std::optional<std::string> City;
    std::optional<int32_t> Qty;
    std::optional<double> Price;
    std::optional<std::string> Born; // ISO date
    std::optional<bool> Ok;
    std::optional<std::string> Note;
};

const std::vector<TItemRow>& ItemRows();

// A value as the tests compare it: NULL, an integer, a real or a text.
struct TSqlValue {
    enum Kind { Null, Integer, Float, Text } Type = Null;
    int64_t Int = 0;
    double Number = 0;
    std::string Str;
};
std::ostream& operator<<(std::ostream& out, const TSqlValue& value);
bool SameValue(const TSqlValue& a, const TSqlValue& b);

// The rows of the fixture in sqlite3 (table t with the same column names).
class TSqliteItems {
public:
    TSqliteItems();
    ~TSqliteItems();
    TSqliteItems(const TSqliteItems&) = delete;
    TSqliteItems& operator=(const TSqliteItems&) = delete;

    // The truth of a condition per row in id order: 0 false, 1 true, 2 NULL.
    std::vector<uint8_t> Truths(const std::string& condition);
    // The value of an expression per row in id order.
    std::vector<TSqlValue> Values(const std::string& expression);

private:
    sqlite3* db_ = nullptr;
};

class TSqlFixture : public TLanguageFixture {
public:
    TSqlFixture();

    // The relation number of "Items".
    int32_t Items = 0;
    IVlxAccessor& ItemAccessor() { return Host.Accessor(Items); }
    TVlxDbContext& Context() { return Host.GetDefaultContext(); }

    std::unique_ptr<TVlxSearchCondition> BindCondition(const std::string& text, uint8_t options = 0);
    std::unique_ptr<TVlxExpression> BindExpression(const std::string& text, uint8_t options = 0);
    // Positions the accessor on every row in turn.
    std::vector<uint8_t> Truths(TVlxSearchCondition& condition);
    std::vector<TSqlValue> Values(TVlxExpression& expression);
    // The rendered engine-language text compiled and run on every row: 1
    // for the rows it selects, else 0.  Empty when the text does not
    // compile or run (a failure of the test when expectErrors is set).
    std::vector<uint8_t> FilterTruths(const std::u16string& languageText, bool expectNoErrors = true);
};

TSqlValue ToSqlValue(const TVlxVariant& value);
