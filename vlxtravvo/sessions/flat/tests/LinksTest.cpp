// The link entry points of the flat interface on real tables: a detail
// cursor following its master's position through an explicit link and
// through a Link column, with its rows equal to sqlite3's join over the same
// rows; linked new records; the master link questions of the relation
// family; Link column texts; relation-table cursors and entries; and the
// refusals.
#include "FlatTestSupport.h"

#include "VlxAccessor.h"
#include "VlxCursor.h"
#include "VlxEngHandles.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxVariant.h"

#include <sqlite3.h>

#include <algorithm>

using namespace flattest;

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Four customers and seven orders are held twice, in the engine's tables and in an in-memory
// SQLite database, so that a SQL query can supply the rows a linked cursor has to show. SetUp
// creates both tables, opens a relation on each, inserts every row on both sides and last opens
// the cursors master and detail. FollowMaster and Sqlite both return rows of texts, so their
// results compare directly. TearDown closes only the SQLite side, because the base fixture deletes
// the session.
class LinksTest : public FlatTest {
protected:
    // One-based column numbers in the order of the column lists that SetUp passes to Create. A
    // column moved there needs its number changed here.
    static constexpr int32_t kCustId = 1, kCustName = 2, kCustRid = 3, kCustFriends = 4;
    static constexpr int32_t kOrderId = 1, kOrderCust = 2, kOrderName = 3, kOrderBuyer = 4;

    void SetUp() override
    {
        session = OpenSession();
        // Rid names Name in its type details and Friends names Customer itself, so a Friends entry
        // pairs one customer with another.
        Create("Customer",
               {Column("Id", ftLongInt), Column("Name", ftString, 20), Column("Rid", ftRecordId, 1, "Name"),
                Column("Friends", ftRelation, 0, "Customer")});
        Create("Orders",
               {Column("Id", ftLongInt), Column("Cust", ftLongInt), Column("Name", ftString, 20),
                Column("Buyer", ftLink, 0, "Customer")});
        customer = VlxEng::OpenRelation(session, u"Customer", u"", 15, 1, 0);
        orders = VlxEng::OpenRelation(session, u"Orders", u"", 15, 1, 0);
        ASSERT_GT(customer, 0) << LastError(session);
        ASSERT_GT(orders, 0) << LastError(session);

        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        Exec("CREATE TABLE Customer(Id INTEGER, Name TEXT); CREATE TABLE Orders(Id INTEGER, Cust INTEGER, "
             "Name TEXT)");
        // Customers get the record ids 1.. in this order, so an order's
        // Buyer (a record id) is its Cust.
        for (const auto& [id, name] :
             std::vector<std::pair<int, std::string>> {{1, "Ann"}, {2, "Bob"}, {3, "Cyd"}, {4, "Dee"}}) {
            Insert(customer, {{kCustId, id}}, {{kCustName, name}});
            Exec("INSERT INTO Customer VALUES(" + std::to_string(id) + ",'" + name + "')");
        }
        // Customer 1 has the orders 10 "b", 11 "a" and 16 "c", so sorting by Name gives 11, 10,
        // 16, which differs from the order of insertion. Order 14 names customer 9, who does not
        // exist, and must be absent from every join.
        for (const auto& [id, cust, name] : std::vector<std::tuple<int, int, std::string>> {{10, 1, "b"},
                                                                                            {11, 1, "a"},
                                                                                            {12, 2, "c"},
                                                                                            {13, 3, "d"},
                                                                                            {14, 9, "e"},
                                                                                            {15, 2, "f"},
                                                                                            {16, 1, "c"}}) {
            std::vector<std::pair<int32_t, int64_t>> numbers {{kOrderId, id}, {kOrderCust, cust}};
            // Only the record ids 1 to 4 exist. Order 14 therefore gets no Buyer, which keeps it
            // out of the join through the Link column just as its Cust of 9 keeps it out of the
            // explicit one.
            if (cust <= 4)
                numbers.push_back({kOrderBuyer, cust});
            Insert(orders, numbers, {{kOrderName, name}});
            Exec("INSERT INTO Orders VALUES(" + std::to_string(id) + "," + std::to_string(cust) + ",'" + name
                 + "')");
        }
        master = VlxEng::OpenCursor(customer, "Master");
        detail = VlxEng::OpenCursor(orders, "Detail");
        ASSERT_GT(master, 0);
        ASSERT_GT(detail, 0);
    }

    // GoogleTest calls this even when an ASSERT ended SetUp early, so db can still be null here.
    void TearDown() override
    {
        if (db != nullptr)
            sqlite3_close(db);
    }

    // Creates the table in the session given by in, or in the fixture's own when in is 0. A failed
    // ASSERT leaves only this helper and not its caller; in SetUp the checks on the opened
    // relations come next and stop the fixture.
    void Create(const std::string& name, const std::vector<TVlxFieldSpec>& columns, int16_t in = 0)
    {
        const TVlxTableDescriptor descriptor = Descriptor(name);
        ASSERT_EQ(VlxEng::CreateTable(in != 0 ? in : session, &descriptor, u"",
                                      static_cast<int32_t>(columns.size()), columns.data(), 0, nullptr, 0,
                                      nullptr, 0, nullptr),
                  0)
            << LastError(session);
    }

    // Writes one row through the relation object behind the handle, without moving either cursor.
    // Numbers and texts are given as pairs of column number and value.
    void Insert(int32_t relation, const std::vector<std::pair<int32_t, int64_t>>& numbers,
                const std::vector<std::pair<int32_t, std::string>>& texts)
    {
        TVlxRelation* table = VlxEng::LocalRelation(relation);
        std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
        // The record is initialised before any field is set, so columns the caller does not list,
        // such as the Buyer of order 14, keep what InitRecord leaves in them.
        table->InitRecord(record.data());
        for (const auto& [column, number] : numbers) {
            TVlxVariant value;
            VlxVariant::SetInteger(value, false, number);
            ASSERT_GE(table->SetFieldValue(record.data(), column, value), 0) << LastError(session);
        }
        for (const auto& [column, text] : texts)
            table->SetFieldText(record.data(), column, false, text);
        // Neither table has a blob column, so the list stays empty.
        TVlxBlobDataList none;
        ASSERT_GT(table->InsertRecord(record.data(), none), 0) << LastError(session);
    }

    // sqlite3_exec runs all statements of the text in turn, which lets SetUp create both tables
    // with one call.
    void Exec(const std::string& sql)
    {
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }

    // Returns the result rows with each value as text. If the query cannot be prepared, statement
    // stays null, the loop is skipped and the result is empty, besides the reported failure.
    TRows Sqlite(const std::string& query)
    {
        TRows rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            // SQLite converts integers to text here, so 10 becomes "10", the form Text gives for a
            // cursor's column. The pointer lasts only until the next step, hence the copy into a
            // string. Queries must select columns that hold a value, because NULL would come back
            // as a null pointer.
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // Used where no key fixes the order of the detail rows. Values compare as text, not as
    // numbers, which does no harm because both sides are sorted the same way.
    static TRows Sorted(TRows rows)
    {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Reads a column of the cursor's current record, which may also be a new record that has not
    // been posted yet.
    static std::string Text(int32_t cursor, int32_t column)
    {
        std::string text;
        VlxCursorTable::GetCursor(cursor)->GetAccessor()->GetText(column, text);
        return text;
    }

    // The master walked from its first record, the detail linked to each
    // master record in turn: (master Id, detail Id) in the detail's order.
    TRows FollowMaster(const char* linkSpec, const char* keyFields)
    {
        TRows rows;
        // First and MoveBy give a negative number when there is no record to stand on, and that
        // ends both loops.
        for (int16_t moved = VlxEng::First(master); moved >= 0; moved = VlxEng::MoveBy(master, 1)) {
            // The link is given one particular master record by number, so it is set again after
            // each move of the master.
            EXPECT_EQ(VlxEng::SetMasterLink(detail, master, VlxEng::GetRecordNo(master), linkSpec, keyFields),
                      0)
                << LastError(session);
            // Customer 4 has no orders: First is negative at once and no row is added, just as an
            // inner join leaves her out.
            for (int16_t step = VlxEng::First(detail); step >= 0; step = VlxEng::MoveBy(detail, 1))
                rows.push_back({Text(master, kCustId), Text(detail, kOrderId)});
        }
        return rows;
    }

    sqlite3* db = nullptr;
    int16_t session = 0;
    int16_t customer = 0, orders = 0, master = 0, detail = 0;
};

// With Name as the key field the expected pairs are (1,11), (1,10), (1,16), (2,12), (2,15) and
// (3,13), and their order counts too.
TEST_F(LinksTest, ADetailFollowsItsMasterThroughAnExplicitLinkAsSqliteJoins)
{
    EXPECT_EQ(
        FollowMaster("$Orders[$Cust]=$Customer[$Id]", "Name"),
        Sqlite("SELECT c.Id, o.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id ORDER BY c.Id, o.Name"));
    // The model is as it was: no root, no links left.
    TVlxLocalSession* local = VlxEng::LocalSession(session);
    EXPECT_EQ(local->GetLinkModel().GetRoot(), 0);
    EXPECT_EQ(local->GetLinkModel().GetLinkCount(), 0);

    // Master record 0: an empty view.
    ASSERT_EQ(VlxEng::SetMasterLink(detail, master, 0, "$Orders[$Cust]=$Customer[$Id]", ""), 0);
    EXPECT_EQ(VlxEng::First(detail), -11);
    EXPECT_EQ(VlxEng::GetRecordCount(detail), 0);
}

// Without a link specification the link goes through Buyer. The SQL may still join on Cust,
// because Buyer equals Cust wherever it is set and order 14 finds no customer either way.
TEST_F(LinksTest, ADetailFollowsItsMasterThroughItsLinkColumn)
{
    EXPECT_EQ(Sorted(FollowMaster("", "")),
              Sorted(Sqlite("SELECT c.Id, o.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id")));
}

TEST_F(LinksTest, ANewDetailRecordTakesTheMastersLinkValues)
{
    ASSERT_EQ(VlxEng::GotoRecordNo(master, 2), 2);
    ASSERT_EQ(VlxEng::SetMasterLink(detail, master, 2, "$Orders[$Cust]=$Customer[$Id]", ""), 0);
    ASSERT_EQ(VlxEng::NewRecord(detail), 0) << LastError(session);
    // The new record already carries Bob's Id in Cust before anything is written to it.
    EXPECT_EQ(Text(detail, kOrderCust), "2");
    VlxEng::CancelNewRecord(detail);

    // Through the Link column: the Buyer gets the master's record id.
    const int16_t other = VlxEng::OpenCursor(orders, "Other");
    ASSERT_EQ(VlxEng::NewLinkedRecord(other, master), 0) << LastError(session);
    // This cursor has no master link, so only NewLinkedRecord has filled the record: Cust stays 0,
    // while Buyer gets 2, the record the master still stands on.
    EXPECT_EQ(Text(other, kOrderCust), "0");
    TVlxVariant buyer;
    VlxCursorTable::GetCursor(other)->GetAccessor()->GetVariant(kOrderBuyer, buyer);
    EXPECT_EQ(VlxVariant::AsFloat(buyer), 2.0);
    VlxEng::CancelNewRecord(other);
    EXPECT_EQ(VlxEng::NewLinkedRecord(other, 0), VlxEngResult::InvalidCursor);
}

TEST_F(LinksTest, TheRelationFamilyReportsHowATableHangsBelowAnother)
{
    // The calls below pass 63 for these 64 bytes, which leaves room for the terminating zero.
    char masterSide[64] = "untouched";
    char detailSide[64] = "untouched";
    // No root: no master, buffers untouched.
    EXPECT_EQ(VlxEng::GetMasterLink(orders, masterSide, detailSide, 63, 63), 0);
    EXPECT_STREQ(masterSide, "untouched");
    EXPECT_STREQ(detailSide, "untouched");

    EXPECT_EQ(VlxEng::GetLinkFieldsTo(orders, customer, masterSide, detailSide, 63, 63), 2);
    EXPECT_STREQ(masterSide, "${Rid}");
    EXPECT_STREQ(detailSide, "${Buyer}");
    // "${Rid}" has six characters and the limit is three, so the call is refused instead of
    // returning a cut text.
    EXPECT_EQ(VlxEng::GetLinkFieldsTo(orders, customer, masterSide, detailSide, 3, 63),
              VlxEngResult::TextTooLong);
    // Asking for the link fields must leave the session's link model without a root.
    EXPECT_EQ(VlxEng::LocalSession(session)->GetLinkModel().GetRoot(), 0);
    EXPECT_EQ(VlxEng::GetLinkFieldsTo(9999, customer, masterSide, detailSide, 63, 63),
              VlxEngResult::InvalidSession);
}

TEST_F(LinksTest, LinkColumnsResolveTextsToRecordIdsAndBack)
{
    int16_t match = -1;
    EXPECT_EQ(VlxEng::ResolveLink(detail, kOrderBuyer, u"Bob", &match), 2);
    EXPECT_EQ(match, 2);
    // The result is the record id and match tells how well the text fitted: 2 for the whole name,
    // 1 for its beginning only, 0 for no record. "Bo" thus still finds record 2.
    EXPECT_EQ(VlxEng::ResolveLink(detail, kOrderBuyer, u"Bo", &match), 2);
    EXPECT_EQ(match, 1);
    EXPECT_EQ(VlxEng::ResolveLink(detail, kOrderBuyer, u"Zed", &match), 0);
    EXPECT_EQ(match, 0);
    // Name is a String column and not a Link column, so there is nothing to resolve and the call
    // returns -10.
    EXPECT_EQ(VlxEng::ResolveLink(detail, kOrderName, u"Bob", &match), -10);

    char16_t text[16] = u"untouched";
    EXPECT_EQ(VlxEng::GetLinkedRecordText(detail, kOrderName, 2, text, 15), -10);
    EXPECT_EQ(std::u16string(text), u"untouched");
    EXPECT_EQ(VlxEng::GetLinkedRecordText(detail, kOrderBuyer, 3, text, 15), 0);
    EXPECT_EQ(std::u16string(text), u"Cyd");
}

TEST_F(LinksTest, MasterLinksAreRefusedAcrossSessionsAndOnColumnsThatAreNoRelationColumns)
{
    // The second database has a Customer table as well, so the refusal comes from the different
    // database and not from a missing table.
    const int16_t second = OpenSession("other");
    Create("Customer", {Column("Id", ftLongInt)}, second);
    const int16_t foreign = VlxEng::OpenCursor(VlxEng::OpenRelation(second, u"Customer", u"", 15, 1, 0), "F");
    ASSERT_GT(foreign, 0) << LastError(second);
    EXPECT_EQ(VlxEng::SetMasterLink(detail, foreign, 1, "$Orders[$Cust]=$Customer[$Id]", ""), -16);
    // The error is recorded in the session of the detail cursor, not in that of the foreign
    // master.
    EXPECT_NE(LastError(session).find("Cannot link tables in different databases"), std::string::npos)
        << LastError(session);
    EXPECT_EQ(VlxEng::LocalSession(session)->GetServices()->ErrorText(), "Orders<->Customer");

    EXPECT_EQ(VlxEng::SetMasterLink(detail, master, 1, "$Orders[$Cust]=$Customer[]", ""), -154);
    EXPECT_EQ(VlxEng::SetMasterLink(detail, 200, 1, "", ""), VlxEngResult::InvalidCursor);
}

TEST_F(LinksTest, RelationCursorsAndTheirEntries)
{
    // The relation cursor takes its owner from the record the master stands on, here record 1.
    ASSERT_EQ(VlxEng::GotoRecordNo(master, 1), 1);
    const int16_t pairs = VlxEng::OpenRelationCursor(master, nullptr, 0, "Friends");
    ASSERT_GT(pairs, 0) << LastError(session);
    EXPECT_EQ(VlxEng::GetRecordCount(pairs), 0);
    // The arguments are owner, old id and new id. Equal ids succeed without adding anything: the
    // count below is 2, from the entries 2 and 3 alone.
    EXPECT_EQ(VlxEng::UpdateRelationEntry(pairs, 1, 7, 7), 0);
    EXPECT_EQ(VlxEng::UpdateRelationEntry(pairs, 1, 0, 2), 0) << LastError(session);
    EXPECT_EQ(VlxEng::UpdateRelationEntry(pairs, 1, 0, 3), 0) << LastError(session);
    // This entry belongs to owner 2, so the cursor of owner 1 must not count it.
    EXPECT_EQ(VlxEng::UpdateRelationEntry(pairs, 2, 0, 4), 0) << LastError(session);
    VlxEng::RefreshCursor(pairs, 0);
    EXPECT_EQ(VlxEng::GetRecordCount(pairs), 2);
    // An old id of 0 adds an entry and a new id of 0 deletes one. Owner 1 goes from {2, 3} to {4,
    // 3} and then to {4}; the old id 9 matches no entry and is refused.
    EXPECT_EQ(VlxEng::UpdateRelationEntry(pairs, 1, 9, 3), VlxEngResult::NoRecord);
    EXPECT_EQ(VlxEng::UpdateRelationEntry(pairs, 1, 2, 4), 0) << LastError(session);
    EXPECT_EQ(VlxEng::UpdateRelationEntry(pairs, 1, 3, 0), 0) << LastError(session);
    VlxEng::RefreshCursor(pairs, 0);
    ASSERT_EQ(VlxEng::First(pairs), 1);
    EXPECT_EQ(VlxEng::GetRecordCount(pairs), 1);
    EXPECT_EQ(Text(pairs, 2), "4");

    // A new entry of the relation cursor belongs to its owner.
    ASSERT_EQ(VlxEng::NewRecord(pairs), 0) << LastError(session);
    TVlxVariant owner;
    VlxCursorTable::GetCursor(pairs)->GetAccessor()->GetVariant(1, owner);
    EXPECT_EQ(VlxVariant::AsFloat(owner), 1.0);
    VlxEng::CancelNewRecord(pairs);

    // Name exists but is no relation column and counts as unknown, while the Link column Buyer
    // gets a code of its own.
    EXPECT_EQ(VlxEng::OpenRelationCursor(master, nullptr, 0, "Name"), VlxEngResult::UnknownColumn);
    EXPECT_EQ(VlxEng::OpenRelationCursor(detail, nullptr, 0, "Buyer"), -22);
}

} // namespace
