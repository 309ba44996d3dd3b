// The query execution plan: a tree of plan nodes whose leaves read one
// relation each through the evaluation context's accessor of that relation
// and whose inner nodes join two subtrees as nested loops.  A join along a
// link looks the left side's link values up in an index of the right
// relation (found or created over the link columns), so each left row costs
// one range scan.  The plan enumerates every combination of current records
// that passes its condition, one combination per call of Next; the
// combination is read through the accessors.
//
// Uses the relation base (indexes, keys, field values), the evaluation
// context and accessor interfaces of the engine language, its solver (for
// a condition in engine-language code) and the SQL search condition (for a
// condition given as SQL).  It knows nothing of the session above it: the
// links it joins along come from a TVlxQueryLinkModel.
#pragma once

#include "SysObject.h"
#include "VlxQueryLinkModel.h"
#include "VlxRelationSets.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IVlxAccessor;
class TVlxAdlModel;
class TVlxDbContext;
class TVlxExpression;
class TVlxFulltextResult;
class TVlxQueryExecutionPlan;
class TVlxQueryRelationNode;
class TVlxSearchCondition;
class TVlxServices;

namespace VlxQueryPlan {
// Results of a node's Next.
enum : int32_t { nrError = 0, nrRow = 1, nrEnd = 2 };
// Join kinds.
enum : uint8_t { jkCross = 0, jkInner = 1, jkLeft = 2, jkRight = 3, jkFull = 4 };
// Access paths of a relation node.
constexpr int16_t kNoPathChosen = -3;
constexpr int16_t kMarkedPath = -2;
constexpr int16_t kPhysicalPath = -1;
// The mirrored join kind (left and right exchanged).
uint8_t MirrorKind(uint8_t kind);
// Fields named by a 10-field key description.
int32_t KeyFieldCount10(const TVlxHeaderKeyDescription& key);
// The links of a local session's link model as they stand (its root, and
// for every relation below a master its keys and optional flag).
TVlxQueryLinkModel LinksOf(TVlxAdlModel& model);
} // namespace VlxQueryPlan

class TVlxQueryExecNode : public TObject {
public:
    explicit TVlxQueryExecNode(TVlxQueryExecutionPlan* plan) : Plan(plan) {}
    ~TVlxQueryExecNode() override = default;

    virtual std::unique_ptr<TVlxQueryExecNode> Clone() const = 0;
    virtual void Describe(std::string& text) = 0;
    virtual TVlxQueryRelationNode* FindNode(int32_t relationNo) = 0;
    // 0, or -1 when an index cannot be opened.
    virtual int32_t OpenIndexes() = 0;
    virtual bool SetJoinIndex(int32_t relationNo, int32_t slot, const TVlxHeaderKeyDescription& key,
                              int32_t sourceRelationNo)
        = 0;
    virtual bool IsJoined(int32_t a, int32_t b) = 0;
    virtual bool AddJoinCondition(uint8_t kind, int32_t a, const TVlxHeaderKeyDescription& keyOfB,
                                  const TVlxHeaderKeyDescription& keyOfA, int32_t b)
        = 0;
    virtual bool FixRecord(int32_t relationNo, int32_t recordNo) = 0;
    // Keys of the index's key buffer size; nullptr frees a bound.
    virtual bool SetKeyRange(int32_t relationNo, int32_t slot, const uint8_t* upper, const uint8_t* lower)
        = 0;
    // Two expressions per key field (lower, then upper; an entry may be
    // nullptr); copies are kept.
    virtual bool SetKeyExpressions(int32_t relationNo, int32_t slot, const std::vector<TVlxExpression*>& list)
        = 0;
    virtual bool SetOrderIndex(int32_t relationNo, int32_t slot) = 0;
    // A copy of the hits is kept.
    virtual bool SetFulltextFilter(int32_t relationNo, const TVlxFulltextResult& result) = 0;
    // Finds or creates the indexes of the joins below.
    virtual void Prepare() {}
    virtual void CollectTables(std::vector<uint8_t>& relations) = 0;
    virtual int32_t Number(int32_t n) = 0;
    virtual void Reset() = 0;
    virtual void Rewind() = 0;
    virtual void Finish() = 0;
    // rating: 0 to advance normally, else the rating of the failed
    // condition (leaves numbered above it stay put).
    virtual int32_t Next(int32_t rating) = 0;
    // Whether the relation is a leaf of this subtree.
    bool Holds(int32_t relationNo) { return FindNode(relationNo) != nullptr; }

    int32_t NodeNumber = 0;
    // Bit n-1: record n was matched (the right side of a right or full join).
    std::vector<bool> MatchBits;
    // 0 normal, 1 normal recording matches, 2 reading the unmatched records.
    uint8_t Mode = 0;
    // A relation node's current record number; an operator's rows produced.
    int32_t Position = 0;
    TVlxQueryExecutionPlan* Plan;

protected:
    TVlxQueryExecNode(const TVlxQueryExecNode&) = default;
};

class TVlxQueryRelationNode : public TVlxQueryExecNode {
public:
    TVlxQueryRelationNode(TVlxQueryExecutionPlan* plan, IVlxAccessor* accessor);
    ~TVlxQueryRelationNode() override;

    std::unique_ptr<TVlxQueryExecNode> Clone() const override;
    void Describe(std::string& text) override;
    TVlxQueryRelationNode* FindNode(int32_t relationNo) override;
    int32_t OpenIndexes() override;
    bool SetJoinIndex(int32_t relationNo, int32_t slot, const TVlxHeaderKeyDescription& key,
                      int32_t sourceRelationNo) override;
    bool IsJoined(int32_t, int32_t) override { return false; }
    bool AddJoinCondition(uint8_t, int32_t, const TVlxHeaderKeyDescription&, const TVlxHeaderKeyDescription&,
                          int32_t) override
    {
        return false;
    }
    bool FixRecord(int32_t relationNo, int32_t recordNo) override;
    bool SetKeyRange(int32_t relationNo, int32_t slot, const uint8_t* upper, const uint8_t* lower) override;
    bool SetKeyExpressions(int32_t relationNo, int32_t slot,
                           const std::vector<TVlxExpression*>& list) override;
    bool SetOrderIndex(int32_t relationNo, int32_t slot) override;
    bool SetFulltextFilter(int32_t relationNo, const TVlxFulltextResult& result) override;
    void CollectTables(std::vector<uint8_t>& relations) override;
    int32_t Number(int32_t n) override;
    void Reset() override {}
    void Rewind() override;
    void Finish() override;
    int32_t Next(int32_t rating) override;

    IVlxAccessor* GetAccessor() const { return Accessor; }
    int32_t GetRelationNo() const;

    IVlxAccessor* Accessor;
    int16_t IndexSlot = VlxQueryPlan::kNoPathChosen;
    std::vector<uint8_t> LowerKey;
    std::vector<uint8_t> UpperKey;
    int32_t FixedRecord = 0;
    std::vector<std::unique_ptr<TVlxExpression>> KeyExpressions;
    // Only its hits are read (a copy of the hit set handed in).
    std::unique_ptr<TVlxFulltextResult> FulltextFilter;
    int16_t JoinSource = 0;
    TVlxHeaderKeyDescription JoinKey {};

private:
    TVlxQueryRelationNode(const TVlxQueryRelationNode& other);
    void SetPath();
    void RangeFromExpressions();
    void RangeFromJoin();
    // A join lookup whose value did not fit the key: no rows.
    bool emptyRange_ = false;
};

class TVlxQueryOperatorNode : public TVlxQueryExecNode {
public:
    TVlxQueryOperatorNode(TVlxQueryExecutionPlan* plan, std::unique_ptr<TVlxQueryExecNode> left, uint8_t kind,
                          std::unique_ptr<TVlxQueryExecNode> right);
    ~TVlxQueryOperatorNode() override;

    std::unique_ptr<TVlxQueryExecNode> Clone() const override;
    void Describe(std::string& text) override;
    TVlxQueryRelationNode* FindNode(int32_t relationNo) override;
    int32_t OpenIndexes() override;
    bool SetJoinIndex(int32_t relationNo, int32_t slot, const TVlxHeaderKeyDescription& key,
                      int32_t sourceRelationNo) override;
    bool IsJoined(int32_t a, int32_t b) override;
    bool AddJoinCondition(uint8_t kind, int32_t a, const TVlxHeaderKeyDescription& keyOfB,
                          const TVlxHeaderKeyDescription& keyOfA, int32_t b) override;
    bool FixRecord(int32_t relationNo, int32_t recordNo) override;
    bool SetKeyRange(int32_t relationNo, int32_t slot, const uint8_t* upper, const uint8_t* lower) override;
    bool SetKeyExpressions(int32_t relationNo, int32_t slot,
                           const std::vector<TVlxExpression*>& list) override;
    bool SetOrderIndex(int32_t relationNo, int32_t slot) override;
    bool SetFulltextFilter(int32_t relationNo, const TVlxFulltextResult& result) override;
    void Prepare() override;
    void CollectTables(std::vector<uint8_t>& relations) override;
    int32_t Number(int32_t n) override;
    void Reset() override;
    void Rewind() override;
    void Finish() override;
    int32_t Next(int32_t rating) override;

    // Sets the relations and keys of a join of a (key over b's columns) and
    // b (key over a's columns), the keys following their relations; false
    // when neither side arrangement holds.
    bool Link(int32_t a, const TVlxHeaderKeyDescription& keyOfB, const TVlxHeaderKeyDescription& keyOfA,
              int32_t b, bool mirrorKind);

    std::unique_ptr<TVlxQueryExecNode> LeftNode;
    uint8_t JoinKind;
    std::unique_ptr<TVlxQueryExecNode> RightNode;
    int16_t LeftRelation = 0;
    int16_t RightRelation = 0;
    TVlxHeaderKeyDescription LeftKey {};
    TVlxHeaderKeyDescription RightKey {};
    // Not owned: an extra test on each right row.
    TVlxSearchCondition* JoinCondition = nullptr;

private:
    int32_t RightStep(int32_t rating);
};

class TVlxQueryExecutionPlan : public TObject {
public:
    explicit TVlxQueryExecutionPlan(TVlxServices* services);
    ~TVlxQueryExecutionPlan() override;
    TVlxQueryExecutionPlan(const TVlxQueryExecutionPlan&) = delete;
    TVlxQueryExecutionPlan& operator=(const TVlxQueryExecutionPlan&) = delete;

    // Builds the tree over the relations of the set and of their master
    // chains: each master joined to its details (inner, or left outer for an
    // optional link), the relations without a link as cross products.  The
    // context's order becomes the plan's leaf order.  Raises Exception
    // "Could not open indexes." or "Invalid link".
    TVlxDbContext* Build(const TVlxQueryLinkModel& model, TVlxDbContext* context, TVlxRelationSet relations);
    // The same along a local session's link model (VlxQueryAdlLinks.cpp).
    TVlxDbContext* Build(TVlxAdlModel& model, TVlxDbContext* context, TVlxRelationSet relations);
    void FixRecord(int32_t relationNo, int32_t recordNo);
    // Prepares the joins (raising "Could not create index." when no index
    // can be found or made for one) and rewinds.
    void First();
    // 1 when a combination is current, 0 at the end (or an accessor's
    // failure).
    int32_t Next();
    // Sets the leaves' accessors back to physical order, unpositioned.
    void Finish();
    IVlxAccessor* GetAccessor(int32_t relationNo);
    // The relations with the marker of each join between them.
    std::string Describe();

    // Building steps.
    void SetContext(TVlxDbContext* context);
    void AddRelation(int32_t relationNo);
    void AddJoin(uint8_t kind, int32_t a, const TVlxHeaderKeyDescription& keyOfB,
                 const TVlxHeaderKeyDescription& keyOfA, int32_t b);
    void FinishBuild();

    TVlxServices* Services;
    std::unique_ptr<TVlxQueryExecNode> Root;
    std::vector<std::unique_ptr<TVlxQueryExecNode>> Nodes;
    // Not owned: decides each row by its rating when set.
    TVlxSearchCondition* Condition = nullptr;
    // Compiled engine-language code deciding each row when set.
    std::string ConditionCode;
    TVlxDbContext* Context = nullptr;
    int32_t LastRating = 0;
    std::vector<uint8_t> RelationOrder;
    int32_t RowCount = 0;

private:
    void BuildFrom(const TVlxQueryLinkModel& model, int32_t master, TVlxRelationSet& set);
    int32_t RateRow();
};
