// The session's link model: link texts compiled and refused with their
// messages, the tree below the root from explicit links and Link columns,
// user links, links of closed relations, the sides of a join as text, and
// the plan's links taken from the model.
#include "LocalSessionTestSupport.h"

#include "VlxAdlModel.h"
#include "VlxIndexFile.h"

using namespace sessiontest;

namespace {

// Builds the session's link model over three tables and checks which table becomes the master of
// which. Links come from texts added to the model or from the Link columns of Orders, and SetRoot
// hangs the tables that can be reached below the chosen root. The fixture keeps the relation
// numbers given by OpenTable, and the model is asked with these. Masters are worked out when the
// tree is built, so removing user links leaves them as they were until Rebuild, while closing a
// relation rebuilds at once.
class AdlModelTest : public SessionTest {
protected:
    void SetUp() override
    {
        session = OpenSession(Folder("db"));
        // Customer is made before Orders, whose two Link columns refer to it by name. Buyer is
        // column 2 of Orders and Seller column 3, the numbers checked further down.
        Customer = Make(u"Customer",
                        {Column("Name", ftString, 12), Column("Id", ftRecordId, 1), Column("Code", ftInt16)});
        Orders = Make(u"Orders",
                      {Column("Cust", ftLongInt), Column("Buyer", ftLink, 0, "Customer"),
                       Column("Seller", ftLink, 0, "Customer"), Column("Id", ftRecordId, 1),
                       Column("Note", ftString, 10)});
        Items = Make(u"Items", {Column("OrderNo", ftLongInt), Column("Qty", ftLongInt)});
    }

    int32_t Make(const std::u16string& name, const std::vector<TVlxFieldSpec>& columns)
    {
        // EXPECT is used because the method returns a value, and gtest's ASSERT macros need a void
        // function.
        EXPECT_EQ(session->CreateTable(name, u"", true, nullptr, nullptr, nullptr, columns, 100, 5, u"", 0),
                  0)
            << Message(session);
        const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(session);
        return n;
    }

    void Index(int32_t relationNo, const std::string& name, const std::string& definition)
    {
        // The definition is passed as text here, on a TVlxTable, so the relation is cast first.
        // The links are resolved again after every new index.
        auto* table = dynamic_cast<TVlxTable*>(session->GetRelation(relationNo));
        ASSERT_GE(table->CreateIndex(name, definition, nullptr, 0, false), 0) << Message(session);
        session->ResolveLinks(1);
    }

    TVlxAdlModel& Model() { return session->GetLinkModel(); }

    TVlxLocalSession* session = nullptr;
    int32_t Customer = 0, Orders = 0, Items = 0;
};

TEST_F(AdlModelTest, LinkTextsAreCompiledOrRefusedWithTheirMessages)
{
    struct Case {
        std::u16string text;
        int32_t result;
        std::string message;
    };
    // The first text fails because two fields face three, the second because a String faces an
    // Int16; both give the same message. The next two lack the "=" and name an unknown table.
    const std::vector<Case> cases {
        {u"Orders[Cust,Note]=Customer[Code,Name,Id]", -146,
         "The join \"Orders[Cust,Note]=Customer[Code,Name,Id]\" contains an incompatible field pair"},
        {u"Orders[Note]=Customer[Code]", -146,
         "The join \"Orders[Note]=Customer[Code]\" contains an incompatible field pair"},
        {u"Orders[Cust]Customer[Code]", -54, "'=' missing"},
        {u"Nowhere[Cust]=Customer[Code]", -58, "Invalid table name or number"},
        // An Int16 column joins a LongInt column; a "$" before a name is skipped.
        {u"$Orders[Cust]=$Customer[Code]", 0, ""},
        {u"Items[OrderNo]=Orders[Id]", 0, ""},
    };
    for (const Case& c : cases) {
        // Without this the message of an earlier case could still be found and pass for that of
        // the current one.
        session->GetServices()->ClearError();
        // With true as second argument the text is compiled and checked but not added.
        EXPECT_EQ(Model().AddLink(c.text, true), c.result) << WideToUtf8(c.text);
        if (!c.message.empty()) {
            EXPECT_NE(Message(session).find(c.message), std::string::npos) << Message(session);
        }
    }
    // Checking only adds nothing.
    EXPECT_EQ(Model().GetLinkCount(), 0);
}

TEST_F(AdlModelTest, TheTwoHundredFiftyFifthLinkIsRefused)
{
    // The same text is added again and again: equal links are not merged, and each takes a place
    // of its own.
    for (int32_t n = 0; n < VlxAdl::kMaxLinks; ++n)
        ASSERT_EQ(Model().AddLink(u"Items[Qty]=Orders[Cust]", false), 0) << n;
    EXPECT_EQ(Model().AddLink(u"Items[Qty]=Orders[Cust]", false), -99);
    EXPECT_NE(Message(session).find("Not enough memory"), std::string::npos) << Message(session);
    EXPECT_EQ(Model().GetLinkCount(), VlxAdl::kMaxLinks);
}

TEST_F(AdlModelTest, ExplicitLinksHangDetailsBelowTheRootThroughAnIndex)
{
    // The left side is the detail and the right side its master. These become links 1 and 2.
    ASSERT_EQ(Model().AddLink(u"Items[OrderNo]=Orders[Id]", false), 0);
    ASSERT_EQ(Model().AddLink(u"Orders[Cust]=Customer[Id]", false), 0);
    // Without a root nothing is attached.
    EXPECT_EQ(Model().GetMaster(Orders), 0);
    EXPECT_EQ(Model().GetMaster(Items), 0);

    // With a root the tree can be built: Customer, below it Orders, below that Items.
    EXPECT_EQ(Model().SetRoot(Customer), 0);
    EXPECT_EQ(Model().GetMaster(Orders), Customer);
    EXPECT_EQ(Model().GetMaster(Items), Orders);
    EXPECT_EQ(Model().GetMasterEntry(Items).Kind, VlxAdl::mkLink);
    // For the kind mkLink this is the number of the link, counted from 1 in the order of adding.
    EXPECT_EQ(Model().GetMasterEntry(Items).LinkOrColumn, 1);
    // The detail got an index over its side of the link.
    const int32_t slot = Model().GetDetailIndexSlot(Items);
    ASSERT_GE(slot, 0);
    // The mask removes the top bit of the stored column word, leaving the column number; OrderNo
    // is column 1 of Items.
    EXPECT_EQ(
        VlxIndexFile::KeyFieldColumn(session->GetRelation(Items)->GetIndex(slot)->KeyDescription().data(), 1)
            & 0x7FFF,
        1);

    std::string detail;
    std::string master;
    EXPECT_EQ(Model().GetDetailSideText(Items, Orders, detail), 1);
    EXPECT_EQ(Model().GetMasterSideText(Items, Orders, master), 1);
    EXPECT_EQ(detail, "${OrderNo}");
    EXPECT_EQ(master, "${Id}");
    // Items hangs directly below Orders, not Customer, so there is no side to give: the result is
    // 0 and the old text is cleared.
    EXPECT_EQ(Model().GetDetailSideText(Items, Customer, detail), 0);
    EXPECT_TRUE(detail.empty());

    // The chain of Items, up to the relation without a master.
    TVlxRelationSet chain {};
    Model().AddLinkedRelations(VlxServices::RelSetOf(Items), chain);
    EXPECT_TRUE(VlxServices::RelSetContains(chain, Items));
    EXPECT_TRUE(VlxServices::RelSetContains(chain, Orders));
    EXPECT_FALSE(VlxServices::RelSetContains(chain, Customer));

    // Closing Orders takes its links and rebuilds.
    ASSERT_GE(session->CloseRelation(Orders, false, true), 0) << Message(session);
    EXPECT_EQ(Model().GetLinkCount(), 0);
    EXPECT_EQ(Model().GetMaster(Items), 0);
}

TEST_F(AdlModelTest, ATableWithTwoLinkColumnsToTheRootHangsBelowItThroughTheFirst)
{
    // The index over Seller is made first on purpose: Buyer is still chosen, so the order of the
    // columns decides and not that of the indexes.
    Index(Orders, "BySeller", "Seller");
    Index(Orders, "ByBuyer", "Buyer");
    EXPECT_EQ(Model().SetRoot(Customer), 0);
    const TVlxAdlModel::TMaster entry = Model().GetMasterEntry(Orders);
    EXPECT_EQ(entry.Master, Customer);
    EXPECT_EQ(entry.Kind, VlxAdl::mkOwnColumn);
    // For a Link column this field holds a column number instead of a link number: 2 is Buyer.
    EXPECT_EQ(entry.LinkOrColumn, 2);

    std::string detail;
    std::string master;
    EXPECT_EQ(Model().GetDetailSideText(Orders, Customer, detail), 1);
    EXPECT_EQ(Model().GetMasterSideText(Orders, Customer, master), 1);
    EXPECT_EQ(detail, "${Buyer}");
    // A Link column is joined to the record id of the table it names, here Id of Customer.
    EXPECT_EQ(master, "${Id}");

    // From Orders as the root its Link columns name Customer: the master's
    // column kind, with the first of them.
    EXPECT_EQ(Model().SetRoot(Orders), 0);
    EXPECT_EQ(Model().GetMaster(Customer), Orders);
    EXPECT_EQ(Model().GetMasterEntry(Customer).Kind, VlxAdl::mkMasterColumn);
    // The column number now belongs to the master, Orders, since Customer has no Link column of
    // its own.
    EXPECT_EQ(Model().GetMasterEntry(Customer).LinkOrColumn, 2);
    TVlxHeaderKeyDescription key {};
    Model().GetMasterSideKey(Customer, key);
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(key.data(), 1), 2);
    EXPECT_EQ(VlxIndexFile::KeyFieldType(key.data(), 1), ftLink);
    // Column 0 in the second place marks the end of the key, so it has one field only.
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(key.data(), 2), 0);
}

TEST_F(AdlModelTest, UserLinksGoFromTheEndAndLeaveTheMastersOfTheLastRebuild)
{
    ASSERT_EQ(Model().AddLink(u"Orders[Cust]=Customer[Id]", false), 0);
    ASSERT_EQ(Model().SetRoot(Customer), 0);
    // The user links become links 2 and 3, after the explicit one. They take effect without a call
    // of Rebuild.
    ASSERT_EQ(Model().AddUserLink(u"Items[OrderNo]=Orders[Id]"), 0);
    ASSERT_EQ(Model().AddUserLink(u"Items[Qty]=Customer[Code]"), 0);
    EXPECT_EQ(Model().GetUserLinkCount(), 2);
    // A refused link is no user link.
    EXPECT_EQ(Model().AddUserLink(u"Items[Qty]=Customer[Name]"), -146);
    EXPECT_EQ(Model().GetUserLinkCount(), 2);
    // The links are tried from the last one back.
    EXPECT_EQ(Model().GetMaster(Items), Customer);

    Model().RemoveUserLinks();
    // Two of three links go, both from the end, and the explicit one stays.
    EXPECT_EQ(Model().GetLinkCount(), 1);
    EXPECT_EQ(Model().GetUserLinkCount(), 0);
    EXPECT_EQ(Model().GetLink(1)->Relation1, Orders);
    // Not rebuilt yet.
    EXPECT_EQ(Model().GetMaster(Items), Customer);
    Model().Rebuild();
    // Both links of Items were user links, so nothing attaches it any more.
    EXPECT_EQ(Model().GetMaster(Items), 0);
    EXPECT_EQ(Model().GetMaster(Orders), Customer);
}

} // namespace
