// Query execution plans over engine tables, compared row by row with the
// same joins in sqlite3: inner and left outer joins along links found
// through indexes, cross products, fixed records, key ranges, key
// expressions, the marked-record path, right and full joins built by hand,
// the rated condition, the description and the failures.
#include "QueryFixture.h"

#include "SysExceptions.h"
#include "VlxAccessor.h"
#include "VlxBookmarkList.h"
#include "VlxSqlValueNodes.h"
#include "VlxAdlModel.h"
#include "VlxSqlConditionNodes.h"
#include "VlxSqlParser.h"
#include "VlxDbContext.h"
#include "VlxIndexFile.h"
#include "VlxRelation.h"
#include "VlxTableColumns.h"

namespace {

using Plan = TVlxQueryExecutionPlan;

// Each test runs on a newly built fixture, so temporary indexes, links and inserted records do not
// carry over to the next one. The usual sequence is to bind the accessors, build a plan, and
// compare its sorted rows with those of the equivalent SQL.
class QueryPlanTest : public QueryFixture {};

TEST_F(QueryPlanTest, LinkedRelationsJoinAsSqlite)
{
    // The set holds only the relations asked for. Building adds their masters along the links, so
    // {Items} alone brings in Orders and Customer as well.
    struct Case {
        bool ordersOptional, itemsOptional;
        std::vector<int32_t> set;
        std::string query;
    };
    // The expected sizes are 5, 7, 6 and 9 rows. In the last query the parentheses matter: Orders
    // is first joined to its items and the result then to Customer, so order 11, which has no
    // items, still appears beside customer 1.
    const std::vector<Case> cases {
        {false, false, {Orders}, "SELECT c.Id, o.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id"},
        {true, false, {Orders}, "SELECT c.Id, o.Id FROM Customer c LEFT JOIN Orders o ON o.Cust = c.Id"},
        {false,
         false,
         {Items},
         "SELECT c.Id, o.Id, i.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id JOIN Items i ON i.OrderNo = o.Id"},
        {true,
         true,
         {Items},
         "SELECT c.Id, o.Id, i.Id FROM Customer c LEFT JOIN (Orders o LEFT JOIN Items i ON i.OrderNo = o.Id)"
         " ON o.Cust = c.Id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Bind({Customer, Orders, Items});
        Plan plan(session->GetServices());
        plan.Build(Links(c.ordersOptional, c.itemsOptional), &Context(), SetOf(c.set));
        // The root comes first and each detail follows its master. The same list serves to read
        // the rows and to check the relation order that the plan leaves in the context.
        std::vector<int32_t> order {Customer, Orders};
        if (c.set.front() == Items)
            order.push_back(Items);
        EXPECT_EQ(Sorted(Rows(plan, order)), Sorted(Sqlite(c.query)));
        EXPECT_EQ(Context().GetRelationOrder(), std::vector<uint8_t>(order.begin(), order.end()));
        // The context outlives the plan, so it is emptied before the next case binds its accessors
        // again.
        Context().Clear();
    }
}

TEST_F(QueryPlanTest, PlansAlongTheSessionsLinkModelJoinAsSqlite)
{
    // This is a reference to the session's own model, not a copy, so the links added here stay in
    // the session until they are cleared at the end of the test.
    TVlxAdlModel& model = session->GetLinkModel();
    // The detail stands on the left of the equals sign and the master on the right. The two calls
    // cover both spellings of names, plain and with a dollar sign.
    ASSERT_EQ(model.AddLink(u"Orders[Cust]=Customer[Id]", false), 0) << Message();
    ASSERT_EQ(model.AddLink(u"$Items[$OrderNo]=$Orders[$Id]", false), 0) << Message();
    ASSERT_EQ(model.SetRoot(Customer), 0);
    const std::vector<int32_t> order {Customer, Orders, Items};
    // Binds and builds afresh on each call, so the second call sees the model as changed in
    // between.
    const auto rows = [&] {
        Bind(order);
        Plan plan(session->GetServices());
        plan.Build(model, &Context(), SetOf({Items}));
        std::vector<TQueryRow> found = Sorted(Rows(plan, order));
        Context().Clear();
        return found;
    };
    EXPECT_EQ(rows(), Sorted(Sqlite("SELECT c.Id, o.Id, i.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id"
                                    " JOIN Items i ON i.OrderNo = o.Id")));
    // An optional detail makes its masters optional too.
    VlxServices::RelSetInclude(model.OuterSet, Items);
    // The outer set was edited directly, so the model has to be rebuilt before the change reaches
    // the masters. Only Items was marked, yet Orders must now be outer too.
    model.Rebuild();
    EXPECT_TRUE(model.IsOuter(Orders));
    EXPECT_EQ(rows(), Sorted(Sqlite("SELECT c.Id, o.Id, i.Id FROM Customer c LEFT JOIN (Orders o LEFT JOIN Items i"
                                    " ON i.OrderNo = o.Id) ON o.Cust = c.Id")));
    model.Clear();
}

TEST_F(QueryPlanTest, UnlinkedRelationJoinsAsCrossProduct)
{
    Bind({Customer, Orders, Colors});
    Plan plan(session->GetServices());
    // Customer is not asked for, but joins the plan as the master of Orders.
    plan.Build(Links(), &Context(), SetOf({Orders, Colors}));
    EXPECT_EQ(
        Sorted(Rows(plan, {Customer, Orders, Colors})),
        Sorted(Sqlite("SELECT c.Id, o.Id, k.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id, Colors k")));
    // The five joined pairs of customer and order are each combined with the three colours: 5 * 3
    // = 15.
    EXPECT_EQ(plan.RowCount, 15);
}

TEST_F(QueryPlanTest, JoinUsesATemporaryIndexOnTheLinkColumns)
{
    Bind({Customer, Orders});
    Plan plan(session->GetServices());
    plan.Build(Links(), &Context(), SetOf({Orders}));
    TVlxRelation* orders = session->GetRelation(Orders);
    // Building the plan creates no index yet. The same lookup succeeds after the plan has run, so
    // it is the run that makes the index.
    EXPECT_LT(orders->FindIndexForKey(KeyOf(Orders, 2), false, false), 0);
    // The rows are not needed here; the call just runs the plan to its end, so that the index
    // exists and RowCount is complete.
    Rows(plan, {Customer, Orders});
    const int32_t slot = orders->FindIndexForKey(KeyOf(Orders, 2), false, false);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(orders->FindIndex("tmp001"), slot);
    // Each customer reads only its own orders: the combinations examined are
    // the joined ones, not the 30 of the product.
    EXPECT_EQ(plan.RowCount, 5);
    // The description has a line for each relation. The join kind comes before the name, and the
    // columns of the index used follow in parentheses; Customer has none because it is read
    // without an index.
    EXPECT_EQ(plan.Describe(), "Customer\r\nIJ Orders(Cust)");
}

TEST_F(QueryPlanTest, FixedRecordYieldsItsDetailsOnly)
{
    Bind({Customer, Orders});
    Plan plan(session->GetServices());
    plan.Build(Links(), &Context(), SetOf({Customer}));
    // The argument is a record number, not an Id. The two agree here because customer 2 was the
    // second record inserted.
    plan.FixRecord(Customer, 2);
    EXPECT_EQ(Rows(plan, {Customer}), (std::vector<TQueryRow> {{"2"}}));

    Plan joined(session->GetServices());
    joined.Build(Links(), &Context(), SetOf({Orders}));
    // Fixing the master narrows the details too: record 1 is customer 1, who leaves orders 10 and
    // 11.
    joined.FixRecord(Customer, 1);
    EXPECT_EQ(
        Sorted(Rows(joined, {Customer, Orders})),
        Sorted(Sqlite("SELECT c.Id, o.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id WHERE c.Id = 1")));
}

TEST_F(QueryPlanTest, RightAndFullJoinsYieldUnmatchedRightRowsLast)
{
    for (uint8_t kind : {VlxQueryPlan::jkRight, VlxQueryPlan::jkFull}) {
        SCOPED_TRACE(int(kind));
        Bind({Customer, Orders});
        Plan plan(session->GetServices());
        plan.SetContext(&Context());
        plan.AddRelation(Customer);
        plan.AddRelation(Orders);
        // Customer was added first and is therefore the left side. AddJoin takes the newly joined
        // relation, the left key, the right key and last the relation the left key belongs to.
        plan.AddJoin(kind, Orders, KeyOf(Customer, 1), KeyOf(Orders, 2), Customer);
        plan.FinishBuild();
        // The rows are kept unsorted, because the position of the unmatched order is checked
        // below. The right join gives 6 rows and the full join 8, with customers 4 and 70000 in
        // addition.
        const std::vector<TQueryRow> rows = Rows(plan, {Customer, Orders});
        const std::string join = kind == VlxQueryPlan::jkRight ? "RIGHT" : "FULL OUTER";
        EXPECT_EQ(
            Sorted(rows),
            Sorted(Sqlite("SELECT c.Id, o.Id FROM Customer c " + join + " JOIN Orders o ON o.Cust = c.Id")));
        // Matched combinations first, then the order without a customer.
        ASSERT_FALSE(rows.empty());
        // Order 14 names the missing customer 9, so it can be known as unmatched only once the
        // left side has been read through.
        EXPECT_EQ(rows.back(), (TQueryRow {"-", "14"}));
        EXPECT_EQ(plan.Describe().find(kind == VlxQueryPlan::jkRight ? "\r\nRJ " : "\r\nFJ ")
                      != std::string::npos,
                  true);
        Context().Clear();
    }
}

TEST_F(QueryPlanTest, JoinConditionAddedToACrossProduct)
{
    Bind({Customer, Orders});
    Plan plan(session->GetServices());
    plan.SetContext(&Context());
    plan.AddRelation(Orders);
    plan.AddRelation(Customer);
    // A cross join has no keys and no left relation, hence the empty keys and the 0.
    plan.AddJoin(VlxQueryPlan::jkCross, 0, {}, {}, 0);
    plan.FinishBuild();
    EXPECT_FALSE(plan.Root->IsJoined(Customer, Orders));
    // Orders is on the left: the left join of Customer to Orders is mirrored.
    EXPECT_TRUE(plan.Root->AddJoinCondition(VlxQueryPlan::jkLeft, Customer, KeyOf(Orders, 2),
                                            KeyOf(Customer, 1), Orders));
    // The join is now reported with the relations named in the opposite order from the check
    // above.
    EXPECT_TRUE(plan.Root->IsJoined(Orders, Customer));
    EXPECT_EQ(Sorted(Rows(plan, {Customer, Orders})),
              Sorted(Sqlite("SELECT c.Id, o.Id FROM Customer c LEFT JOIN Orders o ON o.Cust = c.Id")));
    // Ten characters cover "Orders", the line break and the two letters of the join kind. RJ shows
    // that the left join was turned round: Customer, on the right, is the side whose rows are all
    // kept.
    EXPECT_EQ(plan.Describe().substr(0, 10), "Orders\r\nRJ");
}

TEST_F(QueryPlanTest, ValueTooLargeForTheDetailKeyGivesNoRows)
{
    // A 16-bit integer ends at 32767, so the Id 70000 cannot be turned into a key of this table.
    // The join has to treat that as no match and must not fail or look up a truncated value.
    const int32_t tags = MakeTable(u"Tags", {{"Id", ftInt16, 0}});
    ASSERT_GT(Insert(tags, {"1"}), 0) << Message();
    ASSERT_GT(Insert(tags, {"2"}), 0) << Message();
    Bind({Customer, tags});
    TVlxQueryLinkModel model;
    model.Root = Customer;
    model.SetLink(tags, {Customer, false, KeyOf(Customer, 1), KeyOf(tags, 1)});
    Plan plan(session->GetServices());
    plan.Build(model, &Context(), SetOf({tags}));
    // The expected rows are written out because Tags exists only in the engine and not in sqlite3.
    EXPECT_EQ(Sorted(Rows(plan, {Customer, tags})), (std::vector<TQueryRow> {{"1", "1"}, {"2", "2"}}));
}

TEST_F(QueryPlanTest, KeyRangeRestrictsALeaf)
{
    Bind({Customer, Orders});
    TVlxRelation* customer = session->GetRelation(Customer);
    TVlxHeaderKeyDescription byId = KeyOf(Customer, 1);
    // The index is needed before the plan is built, since the two key buffers are sized and filled
    // for this slot.
    const int32_t slot = customer->FindIndexForKey(byId, false, true);
    ASSERT_GE(slot, 0);
    const size_t size = static_cast<size_t>(customer->GetIndex(slot)->KeyBufferSize());
    std::vector<uint8_t> lower(size), upper(size);
    ASSERT_EQ(customer->KeyFromText(slot, u"2", lower.data(), u',', 1), 0);
    ASSERT_EQ(customer->KeyFromText(slot, u"3", upper.data(), u',', 2147483647), 0);
    Plan plan(session->GetServices());
    plan.Build(Links(), &Context(), SetOf({Orders}));
    // The upper bound is passed before the lower one, unlike in SetKeyExpressions. The range takes
    // in both ends: customers 2 and 3 remain, with orders 12, 15 and 13.
    EXPECT_TRUE(plan.Root->SetKeyRange(Customer, slot, upper.data(), lower.data()));
    EXPECT_EQ(Sorted(Rows(plan, {Customer, Orders})),
              Sorted(Sqlite("SELECT c.Id, o.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id"
                            " WHERE c.Id BETWEEN 2 AND 3")));
    // Customer now shows its index in parentheses, which tells that the leaf is read through the
    // key range and not record by record.
    EXPECT_EQ(plan.Describe(), "Customer(Id)\r\nIJ Orders(Cust)");
}

TEST_F(QueryPlanTest, FailuresRaiseTheirMessages)
{
    Bind({Customer, Orders, Items});
    Plan plan(session->GetServices());
    plan.SetContext(&Context());
    plan.AddRelation(Customer);
    plan.AddRelation(Orders);
    try {
        // Items is bound in the context but was never added to the plan, and that is what makes
        // the link invalid.
        plan.AddJoin(VlxQueryPlan::jkInner, Items, KeyOf(Orders, 1), KeyOf(Items, 2), Orders);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Invalid link");
    }

    // A key the detail cannot be indexed on (a column that does not exist).
    Plan bad(session->GetServices());
    bad.SetContext(&Context());
    bad.AddRelation(Customer);
    bad.AddRelation(Orders);
    TVlxHeaderKeyDescription missing {};
    // The key names column 9, while Orders has three columns. Neither AddJoin nor FinishBuild
    // objects; the error comes from First, when the index for the join is to be created.
    VlxIndexFile::SetKeyField(missing.data(), 1, 9, 4, ftLongInt);
    bad.AddJoin(VlxQueryPlan::jkInner, Orders, KeyOf(Customer, 1), missing, Customer);
    bad.FinishBuild();
    try {
        bad.First();
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Could not create index.");
    }

    Plan unopened(session->GetServices());
    unopened.SetContext(&Context());
    unopened.AddRelation(Customer);
    // The index number is set on the leaf before FinishBuild, because that is the step which opens
    // the indexes and has to report that Customer has no index 40.
    unopened.Nodes.front()->SetOrderIndex(Customer, 40);
    try {
        unopened.FinishBuild();
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Could not open indexes.");
    }
}

} // namespace

namespace {

// A failed condition advances the leaf that decided it: the colours under a
// rejected item are not all examined.  The leaves are in relation number
// order: Customer, Items, Colors.
TEST_F(QueryPlanTest, FailedConditionAdvancesTheDecidingLeaf)
{
    Bind({Customer, Colors, Items});
    Plan plan(session->GetServices());
    // The model is empty, so the three relations form a cross product of 5 * 7 * 3 = 105
    // combinations.
    plan.Build(TVlxQueryLinkModel(), &Context(), SetOf({Customer, Colors, Items}));
    TSqlParser parser;
    parser.Text = u"Items.Qty = 3";
    auto condition = parser.ParseCondition(nullptr);
    // The condition is bound to the context before the plan uses it, so that Items.Qty reads the
    // record the plan is currently on.
    condition->Bind({*session->GetServices(), Context(), 1, nullptr});
    // The plan is given a plain pointer; the condition stays owned by this test and must live as
    // long as the plan is being read.
    plan.Condition = condition.get();
    // Only item 102 has quantity 3, so 5 * 3 = 15 combinations pass, fewer than the number
    // examined below.
    EXPECT_EQ(Sorted(Rows(plan, {Customer, Colors, Items})),
              Sorted(Sqlite("SELECT c.Id, k.Id, i.Id FROM Customer c, Colors k, Items i WHERE i.Qty = 3")));
    // Per customer: the 3 colours under the item of quantity 3, one
    // combination under each of the 6 other items.
    EXPECT_EQ(plan.RowCount, 5 * (3 + 6));
}

} // namespace

namespace {

// Key expressions bound a leaf's index range: evaluated at each rewind, a
// missing bound the lowest or highest value of the key field.
TEST_F(QueryPlanTest, KeyExpressionsBoundALeaf)
{
    Bind({Customer, Orders});
    TVlxRelation* customer = session->GetRelation(Customer);
    const int32_t slot = customer->FindIndexForKey(KeyOf(Customer, 1), false, true);
    ASSERT_GE(slot, 0);
    // ExpectEnd makes trailing text an error instead of ignoring it. The expression is bound
    // before it is returned, so it is ready for evaluation when the parser has gone.
    const auto expression = [&](const char16_t* text) {
        TSqlParser parser;
        parser.Text = text;
        parser.Start(session->GetServices());
        auto parsed = parser.ParseExpression();
        parser.ExpectEnd();
        parsed->Bind({*session->GetServices(), Context(), 0, nullptr});
        return parsed;
    };
    // A sum is used instead of a plain 2, so the bound has to be evaluated and cannot simply be
    // taken over as a literal.
    auto lower = expression(u"1 + 1");
    auto upper = expression(u"3");
    // The pointers do not own the expressions. The unique pointers above do, and they outlive the
    // plans built in the loop.
    struct TCase {
        TVlxExpression* Lower;
        TVlxExpression* Upper;
        const char* Where;
    };
    // The cases cover both bounds, no lower bound and no upper bound. They give 3, 5 and 3 rows,
    // since customers 4 and 70000 have no orders.
    for (const TCase& c :
         {TCase {lower.get(), upper.get(), "c.Id BETWEEN 2 AND 3"}, TCase {nullptr, upper.get(), "c.Id <= 3"},
          TCase {lower.get(), nullptr, "c.Id >= 2"}}) {
        SCOPED_TRACE(c.Where);
        Plan plan(session->GetServices());
        plan.Build(Links(), &Context(), SetOf({Orders}));
        // The lower expression comes first here, the reverse of SetKeyRange.
        EXPECT_TRUE(plan.Root->SetKeyExpressions(Customer, slot, {c.Lower, c.Upper}));
        EXPECT_EQ(Sorted(Rows(plan, {Customer, Orders})),
                  Sorted(Sqlite(
                      std::string("SELECT c.Id, o.Id FROM Customer c JOIN Orders o ON o.Cust = c.Id WHERE ")
                      + c.Where)));
    }
}

// The marked-record path reads the accessor's marks only.
TEST_F(QueryPlanTest, MarkedPathReadsTheMarkedRecords)
{
    Bind({Customer, Orders});
    // The context hands out the accessor through its interface, and the marks are reached through
    // the concrete class.
    auto* accessor = dynamic_cast<TVlxAccessor*>(Context().GetAccessor(Customer));
    ASSERT_NE(accessor, nullptr);
    // Marks are record numbers, which equal the Ids of these customers. They are added in
    // descending order, but the comparison below is sorted, so it does not depend on the order
    // they are read in.
    accessor->GetMarks().Add(3);
    accessor->GetMarks().Add(1);
    Plan plan(session->GetServices());
    plan.Build(Links(true), &Context(), SetOf({Orders}));
    // The constant takes the place of an index number and selects the marks as the leaf's path.
    // Customers 1 and 3 remain, with orders 10, 11 and 13.
    EXPECT_TRUE(plan.Root->SetOrderIndex(Customer, VlxQueryPlan::kMarkedPath));
    EXPECT_EQ(Sorted(Rows(plan, {Customer, Orders})),
              Sorted(Sqlite("SELECT c.Id, o.Id FROM Customer c LEFT JOIN Orders o ON o.Cust = c.Id"
                            " WHERE c.Id IN (1, 3)")));
    accessor->GetMarks().Clear();
}

} // namespace
