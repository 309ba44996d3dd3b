// Referential integrity of a local session along a two-level chain of
// foreign keys (owners, their boxes, the things in the boxes): the
// parent-row check, reject, cascade, set null and set default rules when a
// parent row goes or changes its key, rules of tables opened and closed
// between changes, a cascade that fails part-way, and the session's column
// matching.
#include "LocalSessionTestSupport.h"

#include "VlxRelationSets.h"

#include <filesystem>
#include <set>

using namespace sessiontest;

namespace {

struct TActions {
    uint8_t BoxUpdate = tiaReject, BoxDelete = tiaReject;     // Boxes.Owner -> Owners.Code
    uint8_t ThingUpdate = tiaReject, ThingDelete = tiaReject; // Things.Box -> Boxes.Code
};

class Integrity : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("db");
        session = OpenSession(folder);
    }

    TVlxTable* Table(const char16_t* name)
    {
        const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(session);
        return n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr;
    }

    // Owners O1, O2; boxes B1, B2 of O1 and B3 of O2; things t1, t2 in B1,
    // t3 in B2 and t4 in B3.
    void Build(const TActions& actions)
    {
        const uint8_t nullable = cdfAcceptsNull;
        TVlxNamedDefs ownerKey;
        ownerKey.Add(new TVlxCandidateKeyDef("", "Code", true));
        ASSERT_EQ(session->CreateTable(u"Owners", u"", true, &ownerKey, nullptr, nullptr,
                                       {Column("Code", ftString, 10), Column("Name", ftString, 20)}, 100, 5,
                                       u"", 0),
                  0)
            << Message(session);

        owners = Table(u"Owners");
        ASSERT_NE(owners, nullptr);
        TVlxNamedDefs boxKey, boxRule;
        boxKey.Add(new TVlxCandidateKeyDef("", "Code", true));
        boxRule.Add(new TVlxForeignKeyDef("BoxOwner", "Owner", "Owners", "Code", actions.BoxUpdate,
                                          actions.BoxDelete));
        std::vector<TVlxFieldSpec> boxColumns {Column("Code", ftString, 10),
                                               Column("Owner", ftString, 10, "", nullable)};
        ASSERT_EQ(
            session->CreateTable(u"Boxes", u"", true, &boxKey, nullptr, &boxRule, boxColumns, 100, 5, u"", 0),
            0)
            << Message(session);

        boxes = Table(u"Boxes");
        ASSERT_NE(boxes, nullptr);
        TVlxNamedDefs thingRule;
        thingRule.Add(new TVlxForeignKeyDef("ThingBox", "Box", "Boxes", "Code", actions.ThingUpdate,
                                            actions.ThingDelete));
        // A longer foreign-key column than the parent's key.
        std::vector<TVlxFieldSpec> thingColumns {Column("Name", ftString, 20),
                                                 Column("Box", ftString, 16, "", nullable)};
        std::strcpy(thingColumns[1].Calculation, "'B2'");
        ASSERT_EQ(session->CreateTable(u"Things", u"", true, nullptr, nullptr, &thingRule, thingColumns, 100,
                                       5, u"", 0),
                  0)
            << Message(session);

        things = Table(u"Things");
        ASSERT_NE(things, nullptr);
        for (const auto& row : std::vector<std::vector<std::string>> {{"O1", "Ann"}, {"O2", "Bob"}})
            ASSERT_GT(AppendTexts(*owners, row), 0) << Message(session);
        for (const auto& row :
             std::vector<std::vector<std::string>> {{"B1", "O1"}, {"B2", "O1"}, {"B3", "O2"}})
            ASSERT_GT(AppendTexts(*boxes, row), 0) << Message(session);
        for (const auto& row :
             std::vector<std::vector<std::string>> {{"t1", "B1"}, {"t2", "B1"}, {"t3", "B2"}, {"t4", "B3"}})
            ASSERT_GT(AppendTexts(*things, row), 0) << Message(session);
    }

    std::vector<uint8_t> Read(TVlxRelation& table, int32_t recordNo)
    {
        std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
        EXPECT_EQ(table.ReadRecord(recordNo, record.data()), 0) << Message(session);
        return record;
    }

    int32_t Find(TVlxRelation& table, const std::string& first)
    {
        const std::vector<std::string> names = FirstColumn(table);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == first)
                return static_cast<int32_t>(i + 1);
        return 0;
    }

    int32_t Delete(TVlxRelation& table, const std::string& first)
    {
        const int32_t n = Find(table, first);
        EXPECT_GT(n, 0) << first;
        return table.DeleteRecord(Read(table, n).data(), n);
    }

    // Changes column `column` of the row whose first column is `first`.
    int16_t Change(TVlxRelation& table, const std::string& first, int32_t column, const std::string& value)
    {
        const int32_t n = Find(table, first);
        std::vector<uint8_t> old = Read(table, n);
        std::vector<uint8_t> changed = old;
        SetText(table, changed.data(), column, value);
        TVlxBlobDataList none;
        return table.ModifyRecord(changed.data(), old.data(), n, none);
    }

    // "first:second" of every row, in record order.
    std::set<std::string> Rows(TVlxRelation& table)
    {
        std::set<std::string> rows;
        const std::vector<std::string> a = FirstColumn(table, 1), b = FirstColumn(table, 2);
        for (size_t i = 0; i < a.size(); ++i) {
            std::vector<uint8_t> record = Read(table, static_cast<int32_t>(i + 1));
            TVlxVariant value;
            table.GetFieldValue(record.data(), 2, value);
            rows.insert(a[i] + ":" + (VlxVariant::IsNull(value) ? "null" : b[i]));
        }
        return rows;
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
    TVlxTable* owners = nullptr;
    TVlxTable* boxes = nullptr;
    TVlxTable* things = nullptr;
};

using RowSet = std::set<std::string>;

} // namespace

TEST_F(Integrity, AChildNeedsItsParentRow)
{
    ASSERT_NO_FATAL_FAILURE(Build({}));
    EXPECT_EQ(AppendTexts(*things, {"t5", "B9"}), -179);
    EXPECT_EQ(Message(session), "No row could be found in the parent table for integrity rule \"ThingBox\"");
    EXPECT_EQ(Change(*things, "t1", 2, "B9"), -179);
    EXPECT_EQ(Change(*things, "t1", 2, "B3"), 0) << Message(session);
    EXPECT_EQ(things->GetRecordCount(), 4);
    // The parent's key compared whole: a prefix of it is no parent.
    EXPECT_EQ(AppendTexts(*things, {"t6", "B"}), -179);
}

TEST_F(Integrity, RejectRulesKeepParentsWithChildren)
{
    ASSERT_NO_FATAL_FAILURE(Build({}));
    EXPECT_EQ(Delete(*boxes, "B1"), -180);
    EXPECT_EQ(Message(session), "The operation violates integrity rule \"ThingBox\"");
    EXPECT_EQ(Change(*boxes, "B1", 1, "B7"), -180);
    EXPECT_EQ(Rows(*boxes), (RowSet {"B1:O1", "B2:O1", "B3:O2"}));
    // A change that keeps the key fires no rule.
    EXPECT_EQ(Change(*owners, "O1", 2, "Anne"), 0) << Message(session);
    // Without children the parent goes.
    ASSERT_EQ(Delete(*things, "t4"), 0);
    EXPECT_EQ(Delete(*boxes, "B3"), 0) << Message(session);
    EXPECT_EQ(Change(*owners, "O2", 1, "O9"), 0) << Message(session);
}

TEST_F(Integrity, CascadesFollowTheChainOfKeys)
{
    ASSERT_NO_FATAL_FAILURE(Build({tiaCascade, tiaCascade, tiaCascade, tiaCascade}));
    // A box changing its key takes its things along.
    ASSERT_EQ(Change(*boxes, "B1", 1, "B7"), 0) << Message(session);
    EXPECT_EQ(Rows(*things), (RowSet {"t1:B7", "t2:B7", "t3:B2", "t4:B3"}));
    // An owner changing its key rewrites its boxes' owner.
    ASSERT_EQ(Change(*owners, "O1", 1, "O5"), 0) << Message(session);
    EXPECT_EQ(Rows(*boxes), (RowSet {"B7:O5", "B2:O5", "B3:O2"}));
    // An owner going takes its boxes and their things.
    ASSERT_EQ(Delete(*owners, "O5"), 0) << Message(session);
    EXPECT_EQ(Rows(*owners), (RowSet {"O2:Bob"}));
    EXPECT_EQ(Rows(*boxes), (RowSet {"B3:O2"}));
    EXPECT_EQ(Rows(*things), (RowSet {"t4:B3"}));
    // Also when there is no child.
    ASSERT_EQ(AppendTexts(*owners, {"O3", "Cy"}), 2);
    EXPECT_EQ(Delete(*owners, "O3"), 0) << Message(session);
}

TEST_F(Integrity, SetNullAndSetDefaultDoWhatTheySay)
{
    ASSERT_NO_FATAL_FAILURE(Build({tiaSetNull, tiaSetNull, tiaSetNull, tiaSetDefault}));
    ASSERT_EQ(Delete(*owners, "O1"), 0) << Message(session);
    EXPECT_EQ(Rows(*boxes), (RowSet {"B1:null", "B2:null", "B3:O2"}));
    // (A box whose owner is NULL needs an owner with a NULL key when it
    // changes: B3, whose owner is there, changes its key.)
    ASSERT_EQ(Change(*boxes, "B3", 1, "B8"), 0) << Message(session);
    EXPECT_EQ(Rows(*things), (RowSet {"t1:B1", "t2:B1", "t3:B2", "t4:null"}));

    // Set default: the things of a box that goes hold the column's default.
    ASSERT_EQ(Delete(*boxes, "B1"), 0) << Message(session);
    EXPECT_EQ(Rows(*things), (RowSet {"t1:B2", "t2:B2", "t3:B2", "t4:null"}));
    EXPECT_EQ(things->GetRecordCount(), 4);
}

TEST_F(Integrity, ACascadeThatFailsPartWayReachesTheCaller)
{
    // Owners cascade to boxes, but things refuse to lose their box.
    ASSERT_NO_FATAL_FAILURE(Build({tiaReject, tiaCascade, tiaReject, tiaReject}));
    EXPECT_EQ(Delete(*owners, "O1"), -180);
    EXPECT_EQ(Message(session), "The operation violates integrity rule \"ThingBox\"");
    // The owner went (the rule ran after it); its boxes stayed.
    EXPECT_EQ(Rows(*owners), (RowSet {"O2:Bob"}));
    EXPECT_EQ(Rows(*boxes), (RowSet {"B1:O1", "B2:O1", "B3:O2"}));
}

TEST_F(Integrity, RulesFollowTheTablesOpenAtTheChange)
{
    ASSERT_NO_FATAL_FAILURE(Build({}));
    // With the things closed, a box that holds things goes: no open table
    // refers to the boxes.
    ASSERT_EQ(session->CloseRelation(things->GetRelationNo(), true, true), 0);
    EXPECT_EQ(Delete(*boxes, "B1"), 0) << Message(session);
    // Opened after that, their rule holds again, for deletes and key changes.
    things = Table(u"Things");
    ASSERT_NE(things, nullptr);
    EXPECT_EQ(Delete(*boxes, "B2"), -180);
    EXPECT_EQ(Change(*boxes, "B2", 1, "B7"), -180);
    EXPECT_EQ(Rows(*boxes), (RowSet {"B2:O1", "B3:O2"}));
    // Closed again, it no longer does.
    ASSERT_EQ(session->CloseRelation(things->GetRelationNo(), true, true), 0);
    EXPECT_EQ(Delete(*boxes, "B2"), 0) << Message(session);
}

TEST_F(Integrity, AParentStaysOpenWhileAnOpenChildRefersToIt)
{
    ASSERT_NO_FATAL_FAILURE(Build({tiaReject, tiaReject, tiaReject, tiaCascade}));
    const int32_t boxesNo = boxes->GetRelationNo();
    EXPECT_EQ(session->CloseRelation(boxesNo, true, true), -175);
    EXPECT_EQ(Message(session), "The table \"Boxes\" is still accessed by this session");
    EXPECT_EQ(session->GetRelation(boxesNo), boxes);

    // A table opened now takes another number, and its rows are no parents
    // of things: deleting one takes no thing along, a thing naming one
    // still needs its box.
    ASSERT_EQ(session->CreateTable(u"Crates", u"", true, nullptr, nullptr, nullptr,
                                   {Column("Code", ftString, 10), Column("Label", ftString, 10)}, 10, 5, u"", 0),
              0)
        << Message(session);
    TVlxTable* crates = Table(u"Crates");
    ASSERT_NE(crates, nullptr);
    EXPECT_NE(crates->GetRelationNo(), boxesNo);
    ASSERT_GT(AppendTexts(*crates, {"B1", "x"}), 0) << Message(session);
    ASSERT_GT(AppendTexts(*crates, {"C9", "y"}), 0) << Message(session);
    EXPECT_EQ(Delete(*crates, "B1"), 0) << Message(session);
    EXPECT_EQ(Rows(*things), (RowSet {"t1:B1", "t2:B1", "t3:B2", "t4:B3"}));
    EXPECT_EQ(AppendTexts(*things, {"t9", "C9"}), -179);

    // Once the child is closed, the parent closes.
    ASSERT_EQ(session->CloseRelation(things->GetRelationNo(), true, true), 0);
    EXPECT_EQ(session->CloseRelation(boxesNo, true, true), 0) << Message(session);
}

TEST_F(Integrity, AParentTableThatCannotBeOpened)
{
    ASSERT_NO_FATAL_FAILURE(Build({}));
    ASSERT_EQ(session->CloseRelation(things->GetRelationNo(), true, true), 0);
    ASSERT_EQ(session->CloseRelation(boxes->GetRelationNo(), true, true), 0);
    std::filesystem::rename(folder + "/Boxes.dat", folder + "/Gone.dat");
    EXPECT_LT(session->OpenTable(u"Things", u"", false, false, true, 15), 0);
    EXPECT_EQ(Message(session), "Parent table \"Boxes\" could not be found or opened");
}

TEST_F(Integrity, ColumnsMatchByNameAndValueClass)
{
    const std::vector<TVlxFieldSpec> left {Column("Code", ftString, 10), Column("Qty", ftString, 5),
                                           Column("Pic", ftString, 10), Column("When", ftDate)};
    const std::vector<TVlxFieldSpec> right {Column("Qty", ftLongInt), Column("Pic", ftBlob),
                                            Column("Id", ftRecordId, 1), Column("When", ftDateTime),
                                            Column("Code", ftString, 4)};
    ASSERT_EQ(session->CreateTable(u"Left", u"", true, nullptr, nullptr, nullptr, left, 10, 5, u"", 0), 0);
    ASSERT_EQ(session->CreateTable(u"Right", u"", true, nullptr, nullptr, nullptr, right, 10, 5, u"", 0), 0);
    TVlxTable* a = Table(u"Left");
    TVlxTable* b = Table(u"Right");
    ASSERT_TRUE(a && b);
    std::vector<uint16_t> values;
    session->FindLinkColumns(*a, *b, false, values);
    ASSERT_EQ(values.size(), 1006u);
    ASSERT_EQ(values[0], 3);
    // String with LongInt, Date with DateTime, String with String; not String
    // with Blob.
    EXPECT_EQ((std::vector<uint16_t> {values[1], values[2], values[3]}), (std::vector<uint16_t> {2, 4, 1}));
    EXPECT_EQ((std::vector<uint16_t> {values[1001], values[1002], values[1003]}),
              (std::vector<uint16_t> {1, 4, 5}));
    EXPECT_FALSE(TVlxLocalSession::AreColumnsCompatible(*a, 3, 2, *b));

    const int32_t leftNo = a->GetRelationNo(), rightNo = b->GetRelationNo();
    TVlxRelationSet both = VlxServices::RelSetOf(leftNo);
    VlxServices::RelSetInclude(both, rightNo);
    int32_t column = 0, relationNo = 0;
    ASSERT_TRUE(session->FindColumnInSet("Qty", both, column, relationNo));
    EXPECT_EQ(relationNo, std::min(leftNo, rightNo));
    ASSERT_TRUE(session->FindColumnInSet("Right.Qty", both, column, relationNo));
    EXPECT_EQ(relationNo, rightNo);
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(session->FindColumnInSet("Right.Qty", VlxServices::RelSetOf(leftNo), column, relationNo));
    EXPECT_FALSE(session->FindColumnInSet("Nothing", both, column, relationNo));

    const int32_t handle = session->GetRelationHandle(leftNo);
    EXPECT_TRUE(VlxLocSess::IsValidColumnNo(handle, 4));
    EXPECT_FALSE(VlxLocSess::IsValidColumnNo(handle, 5));
    EXPECT_FALSE(VlxLocSess::IsValidColumnNo(handle, 0));
    EXPECT_FALSE(VlxLocSess::IsValidColumnNo(handle, -1));
}
