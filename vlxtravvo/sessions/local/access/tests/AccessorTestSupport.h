// Support of the accessor's tests: a session over a table "People" (Name
// String(12), Age LongInt, City String(8), Id RecordId, Note Memo, Pic Blob)
// filled with a few hundred records, the same rows in an sqlite3 table keyed
// by record number, and walks of an accessor's view.
#pragma once

#include "LocalSessionTestSupport.h"

#include "VlxAccessor.h"
#include "VlxKeyCompiler.h"
#include "VlxVariant.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace accessortest {

using namespace sessiontest;

// A filter from a function of the accessor's current record.
class FunctionFilter : public IVlxSearchCondition {
public:
    explicit FunctionFilter(std::function<bool()> test) : test_(std::move(test)) {}
    bool IsTrue() override { return test_(); }

private:
    std::function<bool()> test_;
};

class PeopleTest : public SessionTest {
protected:
    static constexpr int32_t kName = 1, kAge = 2, kCity = 3, kId = 4, kNote = 5, kPic = 6;

    void SetUp() override
    {
        session = OpenSession(Folder("db"));
        const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 12), Column("Age", ftLongInt),
                                                  Column("City", ftString, 8),  Column("Id", ftRecordId, 1),
                                                  Column("Note", ftMemo),       Column("Pic", ftBlob)};
        ASSERT_EQ(
            session->CreateTable(u"People", u"", true, nullptr, nullptr, nullptr, columns, 1000, 5, u"", 0),
            0)
            << Message(session);
        relationNo = session->OpenTable(u"People", u"", false, false, true, 15);
        ASSERT_GT(relationNo, 0) << Message(session);
        people = session->GetRelation(relationNo);
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        Exec("CREATE TABLE t(rn INTEGER PRIMARY KEY, name TEXT, age INT, city TEXT)");
    }

    void TearDown() override
    {
        if (db != nullptr)
            sqlite3_close(db);
    }

    // Appends rows (name, age, city) to both tables.
    void Fill(int32_t count)
    {
        static const char* cities[] = {"ROME", "OSLO", "LIMA", "BERN", "KIEV"};
        std::vector<uint8_t> record(static_cast<size_t>(people->GetRecordSize()) + 1, 0);
        for (int32_t i = 1; i <= count; ++i) {
            std::fill(record.begin(), record.end(), uint8_t(0));
            ASSERT_GE(people->InitRecord(record.data()), 0);
            char name[16];
            std::snprintf(name, sizeof name, "N%03d", (i * 37) % 1000);
            const int32_t age = (i * 7919) % 61;
            const char* city = cities[(i * 13) % 5];
            people->SetFieldText(record.data(), kName, false, name);
            people->SetFieldText(record.data(), kAge, false, std::to_string(age));
            people->SetFieldText(record.data(), kCity, false, city);
            TVlxBlobDataList none;
            const int32_t recordNo = people->InsertRecord(record.data(), none);
            ASSERT_EQ(recordNo, people->GetRecordCount()) << Message(session);
            Exec("INSERT INTO t VALUES(" + std::to_string(recordNo) + ",'" + name + "'," + std::to_string(age)
                 + ",'" + city + "')");
        }
    }

    // An index of a key text: its slot.
    int32_t Index(const std::string& name, const std::string& fields)
    {
        TVlxKeyDescription key {};
        EXPECT_EQ(VlxKeyCompiler::CompileKeyFields(*people, fields, key), 0);
        const int32_t slot = people->CreateIndex(name, key.data(), nullptr, 100, false);
        EXPECT_GE(slot, 0) << Message(session);
        return slot;
    }

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    }

    // The record numbers sqlite3 gives for "SELECT rn FROM t <rest>".
    std::vector<int32_t> Rows(const std::string& rest)
    {
        std::vector<int32_t> rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT rn FROM t " + rest).c_str(), -1, &statement, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
        return rows;
    }

    // The view walked forward from First, or backward from Last.
    static std::vector<int32_t> Forward(TVlxAccessor& accessor)
    {
        std::vector<int32_t> rows;
        for (int32_t moved = accessor.First(); moved == 0; moved = accessor.Next())
            rows.push_back(accessor.GetRecordNo());
        return rows;
    }
    static std::vector<int32_t> Backward(TVlxAccessor& accessor)
    {
        std::vector<int32_t> rows;
        for (int32_t moved = accessor.Last(); moved == 0; moved = accessor.Prior())
            rows.insert(rows.begin(), accessor.GetRecordNo());
        return rows;
    }

    int64_t Age(TVlxAccessor& accessor)
    {
        TVlxVariant value;
        EXPECT_EQ(accessor.GetVariant(kAge, value), 0);
        return value.Int;
    }

    std::string Name(TVlxAccessor& accessor)
    {
        std::string text;
        accessor.GetText(kName, text);
        return text;
    }

    TVlxLocalSession* session = nullptr;
    int32_t relationNo = 0;
    TVlxRelation* people = nullptr;
    sqlite3* db = nullptr;
};

} // namespace accessortest
