// Support of the engine dataset's tests: a dataset that opens its cursor on
// a table of its database component (the way the dataset table does), a
// log of the dataset's events in order, a data link that widens the buffer
// window, and a fixture with a connected database in a temporary folder.
#pragma once

#include "DataLinks.h"
#include "DatabaseTestSupport.h"
#include "SysUnicode.h"
#include "VlxDataSet.h"
#include "VlxDataSetFields.h"
#include "VlxFields.h"
#include "VlxSessionErrors.h"

#include <memory>
#include <string>
#include <vector>

namespace dstest {

using namespace dbtest;

// Opens a cursor on the table named TableName of its database component.
class TTableDataSet : public VlxDataSet::TVlxDataSet {
public:
    explicit TTableDataSet(TComponent* owner = nullptr) : TVlxDataSet(owner) {}
    ~TTableDataSet() override
    {
        MarkDestroying();
        Close();
    }

    std::string TableName;
    // Access bits of the table's open mode (15: all rights, 0: reading).
    int32_t AccessMask = 15;

    // The event names in the order they came.
    std::vector<std::string> events;
    void LogEvents()
    {
        auto log = [this](const char* name) { return [this, name](TDataSet*) { events.push_back(name); }; };
        BeforeInsert = log("BeforeInsert");
        AfterInsert = log("AfterInsert");
        BeforeEdit = log("BeforeEdit");
        AfterEdit = log("AfterEdit");
        BeforePost = log("BeforePost");
        AfterPost = log("AfterPost");
        BeforeCancel = log("BeforeCancel");
        AfterCancel = log("AfterCancel");
        BeforeDelete = log("BeforeDelete");
        AfterDelete = log("AfterDelete");
        BeforeScroll = log("BeforeScroll");
        AfterScroll = log("AfterScroll");
        OnNewRecord = log("OnNewRecord");
    }

    // Key entry into key buffer 0, as the dataset table's SetKey.
    void SetKey()
    {
        AllocKeyBuffers();
        SetKeyMode(0, true);
    }

    void AddRecord(const void* buffer) { InternalAddRecord(buffer, true); }

    using TVlxDataSet::ActiveRecordBuffer;
    using TVlxDataSet::BufferCount;
    using TVlxDataSet::BufferRecordNo;
    using TVlxDataSet::Crack;
    using TVlxDataSet::GetRecordSize;

protected:
    void OpenEngineCursor() override
    {
        OpenDatabase();
        TVlxDatabase* database = Database();
        const int32_t relation = database->OpenTable(AnsiToWide(TableName), u"", true,
                                                     database->OpenModeFlags(false, AccessMask, tfmDefault));
        if (relation <= 0)
            RaiseEngineError(database->SessionHandle(), "Opening table " + TableName, relation);
        const int32_t cursor = VlxEng::OpenCursor(relation, ("Test_" + TableName).c_str());
        if (cursor <= 0)
            RaiseEngineError(database->SessionHandle(), "Opening cursor on " + TableName, cursor);
        SetCursorHandle(cursor);
    }
    void InternalClose() override
    {
        FreeKeyBuffers();
        TVlxDataSet::InternalClose();
    }
};

// Widens the dataset's buffer window to its buffer count.
class TWindowLink : public TDataLink {
public:
    TWindowLink(TDataSource& source, int32_t buffers)
    {
        SetBufferCount(buffers);
        SetDataSource(&source);
    }
};

class DataSetTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        database.SetDatabaseName("Inv");
        database.SetLocation(Folder("inv"));
        database.Open();
        ASSERT_TRUE(database.Connected());
    }

    void TearDown() override
    {
        dataSets.clear();
        database.Close();
    }

    TTableDataSet& NewDataSet(const std::string& table)
    {
        dataSets.push_back(std::make_unique<TTableDataSet>());
        TTableDataSet& dataSet = *dataSets.back();
        dataSet.SetDatabaseName("Inv");
        dataSet.TableName = table;
        return dataSet;
    }

    // A table of people: Name String(20), Age LongInt, Id RecordId.
    void CreatePeople(const std::vector<std::pair<std::string, int32_t>>& rows,
                      const std::string& name = "People")
    {
        CreateTable(database, name,
                    {Column("Name", ftString, 20), Column("Age", ftLongInt), Column("Id", ftRecordId, 1)});
        if (rows.empty())
            return;
        TTableDataSet& filler = NewDataSet(name);
        filler.Open();
        for (const auto& [person, age] : rows) {
            filler.Append();
            filler.FieldByName("Name")->SetAsString(person);
            filler.FieldByName("Age")->SetAsInteger(age);
            filler.Post();
        }
        filler.Close();
    }

    // The names of the table's records in physical order, read through a
    // cursor of its own.
    std::vector<std::string> StoredNames(const std::string& table)
    {
        const int32_t relation = VlxEng::FindRelation(database.SessionHandle(), AnsiToWide(table).c_str());
        const int32_t cursor = VlxEng::OpenCursor(relation, "Check");
        EXPECT_GT(cursor, 0);
        std::vector<std::string> names;
        TVlxFieldSpec spec;
        VlxEng::GetColumnSpec(cursor, 1, &spec);
        std::vector<uint8_t> record(static_cast<size_t>(VlxEng::GetRecordSize(cursor)));
        for (int32_t r = VlxEng::First(cursor); r >= 0; r = VlxEng::MoveBy(cursor, 1)) {
            VlxEng::GetRecordBuffer(cursor, record.data(), static_cast<int32_t>(record.size()));
            std::string name;
            GetFieldString(record.data(), spec.Offset, spec.ByteSize, name, 5, (spec.Flags & 8) != 0);
            names.push_back(name);
        }
        VlxEng::CloseCursor(cursor);
        return names;
    }

    // The Name of every record of the dataset, first to last.
    static std::vector<std::string> Names(TDataSet& dataSet)
    {
        std::vector<std::string> names;
        dataSet.First();
        while (!dataSet.Eof()) {
            names.push_back(dataSet.FieldByName("Name")->AsString());
            dataSet.Next();
        }
        return names;
    }

    TVlxDatabase database;
    std::vector<std::unique_ptr<TTableDataSet>> dataSets;
};

} // namespace dstest
