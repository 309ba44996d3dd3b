// The inventory that the editing dialogs' tests work on: a copy of the
// shipped database holding a small house with items, categories and notes,
// loaded into a model as the program loads it.
//
//   My Locations (0) - House (10) - Kitchen (11): Lamp (7), Old radio (20),
//                                                  Undated (22)
//                                 - Garage (12):  Drill (12), crate (5),
//                                                  Rake (21), Saw (23)
// Categories: Lighting, Other, Tools (Tools used by 3 items; Rake's
// "Garden" is not in the table).  Drill has two notes, Undated one note
// without a date.
#pragma once

#include "StoreFixture.h"

#include "DialogTesting.h"
#include "InventoryStore.h"
#include "Item.h"
#include "Location.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

class EditingTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        EnsureImageHandlers();
        m_batch = DBC::TransactionFactory(Db());
        m_batch->Start();
        Run("insert into category (name) values ('Tools')");
        Run("insert into category (name) values ('Lighting')");
        Run("insert into location (id, type_id, name, parent_id) values (10, 1, 'House', 0)");
        Run("insert into location (id, type_id, name, parent_id) values (11, 2, 'Kitchen', 10)");
        Run("insert into location (id, type_id, name, parent_id) values (12, 2, 'Garage', 10)");
        Insert(7, 11, {{"Name", "Lamp"}, {"Category", "Lighting"}, {"Quantity", "1"}, {"Value", "12.50"}});
        Insert(12, 12, {{"Name", "Drill"}, {"Category", "Tools"}, {"Serial", "SN-1"}, {"Value", "45"}});
        Insert(5, 12, {{"Name", "crate"}, {"Color", "red"}});
        Insert(20, 11, {{"Name", "Old radio"}, {"Category", "Tools"}, {"Year", "1990s"}});
        Insert(21, 12, {{"Name", "Rake"}, {"Category", "Garden"}});
        Insert(22, 11, {{"Name", "Undated"}});
        Insert(23, 12, {{"Name", "Saw"}, {"Category", "Tools"}});
        Run("insert into item_note values (12, '2010-05-04', 'Bought', '12.50')");
        Run("insert into item_note values (12, '2011-01-02', 'Battery' || ascii_char(13) || ascii_char(10) "
            "|| 'replaced', '3.00')");
        Run("insert into item_note values (22, NULL, 'lost receipt', '')");
        Run("set generator gen_item_image_id to 100");
        m_batch->Commit();
        m_batch = DBC::Transaction();
        Load();
    }

    void TearDown() override
    {
        m_root.reset();
        StoreTest::TearDown();
    }

    // Reads the whole tree from the database again, as a new start would.
    void Load()
    {
        m_root = std::make_unique<Location>(0, wxS("My Locations"), 0, nullptr);
        LoadLocations(Db(), m_root.get());
    }

    Item* FindItem(int id) const { return m_root->FindItem(id); }
    Location* FindLocation(int id) const { return m_root->FindLocation(id); }

    // The stored value of a property, "<none>" when the item has no row.
    static std::string StoredProperty(int id, const std::string& name)
    {
        return QueryText("select property_value from item_property where item_id = " + std::to_string(id)
                         + " and property_name = '" + name + "'");
    }

    // The first column of the first row as text, "<none>" without a row.
    static std::string QueryText(const std::string& sql)
    {
        DBC::Transaction transaction = DBC::TransactionFactory(Db());
        transaction->Start();
        DBC::Statement st = DBC::StatementFactory(Db(), transaction);
        st->Prepare(sql);
        st->Execute();
        if (!st->Fetch())
            return "<none>";
        std::string value;
        st->Get(1, value);
        return value;
    }

    std::unique_ptr<Location> m_root;

private:
    DBC::Transaction m_batch;

    // Runs one statement of the set-up, all in one transaction.
    void Run(const std::string& sql)
    {
        DBC::Statement st = DBC::StatementFactory(Db(), m_batch);
        st->Prepare(sql);
        st->Execute();
    }

    void Insert(int id, int location, std::initializer_list<std::pair<const char*, const char*>> properties)
    {
        Run("insert into item (id, location_id) values (" + std::to_string(id) + ", "
            + std::to_string(location) + ")");
        for (const auto& [name, value] : properties)
            Run("insert into item_property values (" + std::to_string(id) + ", '" + name + "', '" + value
                + "')");
    }
};
