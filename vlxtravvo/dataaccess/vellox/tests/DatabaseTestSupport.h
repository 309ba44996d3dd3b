// Support of the database component's tests: the flat interface started
// once, a temporary folder with database folders and tables made through
// the interface, a dataset that registers with its database component the
// way the engine's datasets do, and the failure text of an action.
#pragma once

#include "FlatTestSupport.h"
#include "MemoryDataSet.h"
#include "VlxDatabase.h"
#include "VlxDatabaseList.h"
#include "VlxEng.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dbtest {

using flattest::Column;
using flattest::Descriptor;

// A dataset over memory rows that registers with its database component
// while it is open and remembers what the component passed on.
class TClientDataSet : public TMemoryDataSet, public IVlxDatabaseDataSet {
public:
    explicit TClientDataSet(TComponent* owner = nullptr, TVlxDatabase* database = nullptr)
        : TMemoryDataSet(owner), Database(database)
    {
        DefineColumns({{"Name", Db::ftString, 10}});
    }
    ~TClientDataSet() override
    {
        MarkDestroying();
        Close();
    }

    std::string DataSetDatabaseName() const override { return databaseName; }
    void SetDataSetDatabaseName(const std::string& name) override { databaseName = name; }
    int32_t DataSetCursorHandle() const override { return cursor; }
    void RecordNumberChanged(int32_t newNo, int32_t oldNo) override { moved.emplace_back(newNo, oldNo); }

    TVlxDatabase* Database;
    std::string databaseName;
    int32_t cursor = 0;
    std::vector<std::pair<int32_t, int32_t>> moved;

protected:
    void InternalOpen() override
    {
        TMemoryDataSet::InternalOpen();
        if (Database != nullptr)
            Database->RegisterClient(this);
    }
    void InternalClose() override
    {
        // The component may go with its last dataset: the reference first.
        TVlxDatabase* database = std::exchange(Database, nullptr);
        if (database != nullptr)
            database->UnRegisterClient(this);
        TMemoryDataSet::InternalClose();
    }
};

// The message of what the action raised ("" when nothing).
inline std::string FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return std::string();
}

class DatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VlxEng::InitializeUnit(); }

    std::string Folder(const std::string& name)
    {
        const std::string path = dir / name;
        std::filesystem::create_directories(path);
        return path;
    }

    static std::string LastError(int32_t session)
    {
        int16_t number = 0;
        char text[256] = {};
        VlxEng::GetLastError(session, &number, text, 255);
        return std::to_string(number) + " " + text;
    }

    // Creates a table through the connected component's session.
    static void CreateTable(TVlxDatabase& database, const std::string& name,
                            const std::vector<TVlxFieldSpec>& columns, const std::u16string& password = u"",
                            uint8_t tableType = 0)
    {
        TVlxTableDescriptor descriptor = Descriptor(name);
        descriptor.TableType = tableType;
        ASSERT_EQ(VlxEng::CreateTable(database.SessionHandle(), &descriptor, password.c_str(),
                                      static_cast<int32_t>(columns.size()), columns.data(), 0, nullptr, 0,
                                      nullptr, 0, nullptr),
                  0)
            << LastError(database.SessionHandle());
    }

    TempDir dir;
    flattest::LockSettings settings;
};

} // namespace dbtest
