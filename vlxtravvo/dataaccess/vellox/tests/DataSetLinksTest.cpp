// Link and relation fields through the engine dataset: a link's text is the
// linked record's display text and its integer the record id; texts are
// resolved exactly or through OnResolveLink; a relation field's entries are
// written to the relation table when the record is posted.
#include "DataSetTestSupport.h"

using namespace dstest;

namespace {

class DataSetLinks : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        CreateTable(database, "Customer",
                    {Column("Name", ftString, 20), Column("Rid", ftRecordId, 1, "Name"),
                     Column("Friends", ftRelation, 0, "Customer")});
        CreateTable(database, "Orders",
                    {Column("Name", ftString, 20), Column("Buyer", ftLink, 0, "Customer")});
        TTableDataSet& customers = NewDataSet("Customer");
        customers.Open();
        for (const char* name : {"Ann", "Bob", "Cyd", "Dee"}) {
            customers.Append();
            customers.FieldByName("Name")->SetAsString(name);
            customers.Post();
        }
        customers.Close();
    }

    // The Friends text of each customer, in physical order, read by a fresh
    // dataset.
    std::vector<std::string> Friends()
    {
        TTableDataSet& customers = NewDataSet("Customer");
        customers.Open();
        std::vector<std::string> friends;
        for (customers.First(); !customers.Eof(); customers.Next())
            friends.push_back(customers.FieldByName("Friends")->AsString());
        customers.Close();
        return friends;
    }
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(DataSetLinks, LinkFieldsShowAndResolveTheLinkedRecord)
{
    TTableDataSet& orders = NewDataSet("Orders");
    orders.Open();
    TField* buyer = orders.FieldByName("Buyer");
    EXPECT_EQ(buyer->DataType(), Db::ftString);
    EXPECT_EQ(buyer->Size(), 255);

    orders.Append();
    orders.FieldByName("Name")->SetAsString("chairs");
    bool asked = false;
    orders.OnResolveLink
        = [&](VlxDataSet::TVlxDataSet*, int32_t, const std::string&, int32_t&, bool&) { asked = true; };
    buyer->SetAsString("Bob");
    EXPECT_FALSE(asked) << "an exact match is taken as it is";
    EXPECT_EQ(buyer->AsString(), "Bob");
    EXPECT_EQ(buyer->AsInteger(), 2) << "the integer is the record id";
    orders.Post();

    orders.Append();
    orders.FieldByName("Name")->SetAsString("table");
    orders.OnResolveLink = nullptr;
    EXPECT_EQ(FailureOf([&] { buyer->SetAsString("Zed"); }),
              "\"Zed\" ist kein g\xC3\xBCltiger Wert f\xC3\xBCr das Feld \"Buyer\"");
    // A handler may name the record.
    orders.OnResolveLink
        = [&](VlxDataSet::TVlxDataSet*, int32_t fieldNo, const std::string& text, int32_t& id, bool& cancel) {
              EXPECT_EQ(fieldNo, 2);
              EXPECT_EQ(text, "Zed");
              id = 4;
              cancel = false;
          };
    buyer->SetAsString("Zed");
    EXPECT_EQ(buyer->AsString(), "Dee");
    buyer->SetAsInteger(3);
    EXPECT_EQ(buyer->AsString(), "Cyd");
    orders.Post();

    orders.Append();
    orders.FieldByName("Name")->SetAsString("lamp");
    buyer->SetAsString("");
    EXPECT_TRUE(buyer->IsNull());
    orders.Post();

    EXPECT_EQ(FailureOf([&] { orders.GetLinkRecordId(orders.FieldByName("Name")); }),
              "Field Name is not a link field");

    TTableDataSet& again = NewDataSet("Orders");
    again.Open();
    Texts buyers;
    for (again.First(); !again.Eof(); again.Next())
        buyers.push_back(again.FieldByName("Buyer")->AsString());
    EXPECT_EQ(buyers, (Texts {"Bob", "Cyd", ""}));
}

TEST_F(DataSetLinks, RelationFieldsWriteTheirEntriesAtPost)
{
    TTableDataSet& customers = NewDataSet("Customer");
    customers.Open();
    TField* friends = customers.FieldByName("Friends");
    EXPECT_EQ(friends->Size(), 8192);
    EXPECT_EQ(friends->AsString(), "");

    customers.Edit();
    friends->SetAsString("Bob/Cyd");
    EXPECT_EQ(friends->AsString(), "Bob/Cyd");
    customers.Post();
    EXPECT_EQ(Friends(), (Texts {"Bob/Cyd", "", "", ""}));

    // The part that does not resolve ends the list: only what came before
    // it stays, the other earlier entries go.
    customers.First();
    customers.Edit();
    friends->SetAsString("Dee/Zed/Bob");
    EXPECT_EQ(friends->AsString(), "Dee");
    customers.Post();
    EXPECT_EQ(Friends(), (Texts {"Dee", "", "", ""}));

    // Entries of another record, and a cancelled edit that writes nothing.
    customers.Last();
    customers.Edit();
    friends->SetAsString("Ann/Bob");
    customers.Post();
    customers.First();
    customers.Edit();
    friends->SetAsString("");
    customers.Cancel();
    // The entries come in the relation table's order.
    const auto sameEntries = [](const std::string& text) { return text == "Ann/Bob" || text == "Bob/Ann"; };
    Texts stored = Friends();
    EXPECT_EQ(stored[0], "Dee");
    EXPECT_TRUE(sameEntries(stored[3])) << stored[3];
    customers.Edit();
    friends->SetAsString("");
    customers.Post();
    stored = Friends();
    EXPECT_EQ(stored[0], "");
    EXPECT_TRUE(sameEntries(stored[3])) << stored[3];
}
