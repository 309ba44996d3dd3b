// The nodes of a query execution plan: the relation node (a leaf reading one
// relation through an accessor, in an index range, a join lookup or
// physical order) and the operator node (a nested-loop join of two
// subtrees, with the unmatched right rows of right and full joins read
// last).
#include "VlxQueryExecPlan.h"

#include "VlxAccessor.h"
#include "VlxColumnDefs.h"
#include "VlxDbContext.h"
#include "VlxFulltextResult.h"
#include "VlxIndexFile.h"
#include "VlxLanguageHost.h"
#include "VlxRelation.h"
#include "VlxSqlConditionNodes.h"
#include "VlxSqlValueNodes.h"
#include "VlxVariant.h"

#include <algorithm>

using namespace VlxIndexFile;

namespace VlxQueryPlan {

// Swaps left and right for a join whose operands stand in the opposite order: A left join B, with
// B placed on the left, becomes a right join. Other kinds read the same from both sides and pass
// through.
uint8_t MirrorKind(uint8_t kind)
{
    switch (kind) {
    case jkLeft:
        return jkRight;
    case jkRight:
        return jkLeft;
    default:
        return kind;
    }
}

// Counts the leading fields of a short key description up to the first zero column or
// ShortDescriptionEntries: columns 3, 5, 0 give 2. An empty key gives 0, which Prepare takes as a
// join without key fields.
int32_t KeyFieldCount10(const TVlxHeaderKeyDescription& key)
{
    int32_t count = 0;
    while (count < ShortDescriptionEntries && KeyFieldColumn(key.data(), count + 1) != 0)
        ++count;
    return count;
}

} // namespace VlxQueryPlan

using namespace VlxQueryPlan;

namespace {

// Range keys end with a record number. Using 1 in the lower key and the highest int32 in the upper
// one lets a range take in all records that share the same field values.
constexpr int32_t kLowestRecordNo = 1;
constexpr int32_t kHighestRecordNo = 2147483647;

// Whether key field i's column has a null indicator: its lowest value is
// then null, else the type's lowest value.
bool HasNullIndicator(TVlxRelation& relation, const uint8_t* description, int32_t i)
{
    // The mask drops bit 15, which is not part of the column number: 0x8003 looks up column 3.
    const TVlxColumnDef* column = relation.GetColumnDef(KeyFieldColumn(description, i) & 0x7FFF);
    return column != nullptr && column->HasNullIndicator();
}

// Grows the bits on demand, at least doubling: with 1000000 bits, setting bit 1000000 resizes to
// 2000000, while bit 5000000 resizes to 5000001. Negative positions are ignored.
void SetBit(std::vector<bool>& bits, int32_t n)
{
    if (n < 0)
        return;
    if (static_cast<size_t>(n) >= bits.size())
        bits.resize(std::max<size_t>(static_cast<size_t>(n) + 1, bits.size() * 2));
    bits[static_cast<size_t>(n)] = true;
}

// The accessor owns the hits it is given and frees them when they are
// replaced, so every holder gets its own copy.
std::unique_ptr<TVlxFulltextResult> CopyHits(const TVlxFulltextResult& hits)
{
    auto copy
        = std::make_unique<TVlxFulltextResult>(hits.GetTableName(), hits.GetCount(), hits.GetSearchText());
    copy->AssignBits(hits.GetHits());
    return copy;
}

// A position outside the bits counts as not set, so a record beyond the highest marked one is
// reported as unmatched without growing the vector.
bool GetBit(const std::vector<bool>& bits, int32_t n)
{
    return n >= 0 && static_cast<size_t>(n) < bits.size() && bits[static_cast<size_t>(n)];
}

} // namespace

// ---- relation node

TVlxQueryRelationNode::TVlxQueryRelationNode(TVlxQueryExecutionPlan* plan, IVlxAccessor* accessor)
    : TVlxQueryExecNode(plan), Accessor(accessor)
{
}

TVlxQueryRelationNode::~TVlxQueryRelationNode() = default;

// Key expressions and full-text hits are deep copies, but the accessor pointer is shared, so a
// clone moves the same current record as its original. The emptyRange_ flag is not carried over;
// Rewind sets it again.
TVlxQueryRelationNode::TVlxQueryRelationNode(const TVlxQueryRelationNode& other)
    : TVlxQueryExecNode(other), Accessor(other.Accessor), IndexSlot(other.IndexSlot),
      LowerKey(other.LowerKey), UpperKey(other.UpperKey), FixedRecord(other.FixedRecord),
      JoinSource(other.JoinSource), JoinKey(other.JoinKey)
{
    for (const auto& expression : other.KeyExpressions)
        KeyExpressions.push_back(expression ? expression->Clone() : nullptr);
    if (other.FulltextFilter)
        FulltextFilter = CopyHits(*other.FulltextFilter);
}

std::unique_ptr<TVlxQueryExecNode> TVlxQueryRelationNode::Clone() const
{
    return std::unique_ptr<TVlxQueryExecNode>(new TVlxQueryRelationNode(*this));
}

int32_t TVlxQueryRelationNode::GetRelationNo() const
{
    return Accessor->GetRelationNo();
}

// Appends the table name and, when the accessor currently reads through an index, that index's key
// fields in parentheses. It reports the accessor's present path, not the IndexSlot planned for the
// next Rewind.
void TVlxQueryRelationNode::Describe(std::string& text)
{
    TVlxRelation* relation = Accessor->GetRelation();
    text += relation->GetTableName();
    const int16_t slot = Accessor->GetIndexSlot();
    if (Accessor->GetAccessPath() == apIndex && slot >= 0) {
        TVlxIndexFile* index = relation->GetIndex(slot);
        if (index != nullptr)
            text += "(" + relation->FormatKeyFields(index->KeyDescription().data(), true, 0, false) + ")";
    }
}

TVlxQueryRelationNode* TVlxQueryRelationNode::FindNode(int32_t relationNo)
{
    return relationNo == GetRelationNo() ? this : nullptr;
}

// Returns 0 when the planned index is open or none is planned, and -1 when it cannot be opened.
int32_t TVlxQueryRelationNode::OpenIndexes()
{
    if (IndexSlot >= 0 && !Accessor->GetRelation()->EnsureIndexOpen(IndexSlot, true))
        return -1;
    return 0;
}

// Makes this leaf the inner side of a keyed join: RangeFromJoin later reads the JoinKey columns
// from the current record of sourceRelationNo. A slot set earlier is replaced.
bool TVlxQueryRelationNode::SetJoinIndex(int32_t relationNo, int32_t slot,
                                         const TVlxHeaderKeyDescription& key, int32_t sourceRelationNo)
{
    if (relationNo != GetRelationNo())
        return false;
    IndexSlot = static_cast<int16_t>(slot);
    JoinKey = key;
    JoinSource = static_cast<int16_t>(sourceRelationNo);
    return true;
}

// Pins the leaf to one record, which Next then delivers once after a Rewind. A number of 0 or
// below leaves normal reading in force.
bool TVlxQueryRelationNode::FixRecord(int32_t relationNo, int32_t recordNo)
{
    if (relationNo != GetRelationNo())
        return false;
    FixedRecord = recordNo;
    return true;
}

// The result tells whether the relation was found here, not whether the range was taken; operator
// nodes use it to stop their search.
bool TVlxQueryRelationNode::SetKeyRange(int32_t relationNo, int32_t slot, const uint8_t* upper,
                                        const uint8_t* lower)
{
    if (relationNo != GetRelationNo())
        return false;
    // A leaf that already has an index keeps it, and the new range is dropped.
    if (IndexSlot >= 0)
        return true;
    IndexSlot = static_cast<int16_t>(slot);
    TVlxIndexFile* index = slot >= 0 ? Accessor->GetRelation()->GetIndex(slot) : nullptr;
    // Both bounds are copied at the index's full key size, or as 4 bytes without an index, so the
    // caller's buffers must hold at least that many bytes.
    const size_t size = index != nullptr ? static_cast<size_t>(index->KeyBufferSize()) : 4;
    if (upper != nullptr)
        UpperKey.assign(upper, upper + size);
    else
        UpperKey.clear();
    if (lower != nullptr)
        LowerKey.assign(lower, lower + size);
    else
        LowerKey.clear();
    return true;
}

// The list holds two entries per key field, lower then upper, and a null entry leaves that bound
// open. The expressions are cloned, so the caller keeps its own.
bool TVlxQueryRelationNode::SetKeyExpressions(int32_t relationNo, int32_t slot,
                                              const std::vector<TVlxExpression*>& list)
{
    if (relationNo != GetRelationNo())
        return false;
    // An index already chosen or a full-text filter takes precedence; true is still returned
    // because the relation was found.
    if (IndexSlot >= 0 || FulltextFilter)
        return true;
    IndexSlot = static_cast<int16_t>(slot);
    KeyExpressions.clear();
    for (TVlxExpression* expression : list)
        KeyExpressions.push_back(expression != nullptr ? expression->Clone() : nullptr);
    return true;
}

// Chooses an index for its order. With a full-text filter the slot stays as it is, though the call
// still reports the relation as found.
bool TVlxQueryRelationNode::SetOrderIndex(int32_t relationNo, int32_t slot)
{
    if (relationNo != GetRelationNo())
        return false;
    if (!FulltextFilter)
        IndexSlot = static_cast<int16_t>(slot);
    return true;
}

// The first filter given stays in place; later ones are dropped.
bool TVlxQueryRelationNode::SetFulltextFilter(int32_t relationNo, const TVlxFulltextResult& result)
{
    if (relationNo != GetRelationNo())
        return false;
    if (!FulltextFilter)
        FulltextFilter = CopyHits(result);
    return true;
}

// A byte is enough here, as the relation numbers taken from a link model end at 254.
void TVlxQueryRelationNode::CollectTables(std::vector<uint8_t>& relations)
{
    relations.push_back(static_cast<uint8_t>(GetRelationNo()));
}

// Leaves take consecutive numbers from left to right, which Next compares with its rating.
int32_t TVlxQueryRelationNode::Number(int32_t n)
{
    NodeNumber = n;
    return n;
}

// Turns IndexSlot into the accessor's path: 0 and above is an index, kMarkedPath the marked
// records, and other negative values physical order.
void TVlxQueryRelationNode::SetPath()
{
    if (IndexSlot >= 0)
        Accessor->SetAccessPath(apIndex, IndexSlot);
    else if (IndexSlot == kMarkedPath)
        Accessor->SetAccessPath(apMarked, VlxAccessor::kMarkedSlot);
    else
        Accessor->SetAccessPath(apPhysical, VlxAccessor::kNoIndex);
}

// Must run again whenever the outer row changes, because join and expression ranges are computed
// here from current values. Key expressions come before a join source, and a join source before
// fixed bounds.
void TVlxQueryRelationNode::Rewind()
{
    Accessor->SetUnpositioned();
    Position = 0;
    emptyRange_ = false;
    // Mode 2 reads the records no left row matched. They can lie outside the last join range, so
    // the whole relation is read physically and Next leaves out those marked in MatchBits.
    if (Mode == 2) {
        Accessor->SetAccessPath(apPhysical, VlxAccessor::kNoIndex);
        return;
    }
    if (FulltextFilter) {
        // The hits go to the accessor only if it is a TVlxAccessor; Next tests each record against
        // the filter in either case.
        if (auto* accessor = dynamic_cast<TVlxAccessor*>(Accessor))
            accessor->SetFulltextResult(CopyHits(*FulltextFilter));
    }
    SetPath();
    if (!KeyExpressions.empty() && IndexSlot >= 0)
        RangeFromExpressions();
    else if (JoinSource != 0 && IndexSlot >= 0)
        RangeFromJoin();
    else if (!LowerKey.empty() || !UpperKey.empty())
        Accessor->SetRange(IndexSlot, LowerKey.empty() ? nullptr : LowerKey.data(),
                           UpperKey.empty() ? nullptr : UpperKey.data());
    // Unpositioned once more after the path and range are set, so that the next read starts at the
    // beginning of the new range.
    Accessor->SetUnpositioned();
}

// Builds both bounds field by field. A field without an expression for a bound gets the lowest or
// highest value of its type, so it does not narrow the range.
void TVlxQueryRelationNode::RangeFromExpressions()
{
    TVlxRelation* relation = Accessor->GetRelation();
    TVlxIndexFile* index = relation->GetIndex(IndexSlot);
    if (index == nullptr)
        return;
    const uint8_t* description = index->KeyDescription().data();
    const int32_t fields = std::min(KeyFieldCount(description), DescriptionEntries);
    std::vector<TVlxVariant> lowerValues;
    std::vector<TVlxVariant> upperValues;
    for (int32_t i = 1; i <= fields; ++i) {
        const uint8_t type = KeyFieldType(description, i);
        const uint16_t length = KeyFieldLength(description, i);
        for (int32_t upper = 0; upper < 2; ++upper) {
            // Field i has its lower bound at 2i-2 and its upper at 2i-1: field 1 uses entries 0
            // and 1, field 2 entries 2 and 3.
            const size_t entry = static_cast<size_t>(2 * i - 2 + upper);
            TVlxVariant value;
            if (entry < KeyExpressions.size() && KeyExpressions[entry])
                KeyExpressions[entry]->EvaluateValue(value);
            else if (upper != 0)
                relation->GetMaxValue(type, length, value, false);
            else
                relation->GetMinValue(type, length, value, HasNullIndicator(*relation, description, i));
            (upper != 0 ? upperValues : lowerValues).push_back(value);
        }
    }
    std::vector<uint8_t> lower(static_cast<size_t>(index->KeyBufferSize()));
    std::vector<uint8_t> upper(lower.size());
    const int32_t last = fields - 1;
    // A value that cannot be put into the key marks the range empty, so Next ends at once instead
    // of reading an unrestricted index.
    if (relation->MakeKeyFromValues(IndexSlot, lowerValues, lower.data(), kLowestRecordNo, last) < 0
        || relation->MakeKeyFromValues(IndexSlot, upperValues, upper.data(), kHighestRecordNo, last) < 0) {
        emptyRange_ = true;
        return;
    }
    Accessor->SetRange(IndexSlot, lower.data(), upper.data());
}

// Looks up the right records for the current left record: its join columns are copied into a
// scratch record of this relation, from which both bound keys are made.
void TVlxQueryRelationNode::RangeFromJoin()
{
    TVlxRelation* relation = Accessor->GetRelation();
    TVlxIndexFile* index = relation->GetIndex(IndexSlot);
    IVlxAccessor* source = Plan->Context != nullptr ? Plan->Context->GetAccessor(JoinSource) : nullptr;
    if (index == nullptr || source == nullptr)
        return;
    const uint8_t* description = index->KeyDescription().data();
    const int32_t indexFields = KeyFieldCount(description);
    std::vector<uint8_t> record(static_cast<size_t>(std::max(relation->GetRecordSize(), 0)));
    int32_t given = 0;
    // Without a current source record there is nothing to match. This also covers the operator's
    // first Rewind, before a left row is read; Next rewinds the right side again after each left
    // row.
    bool failed = !source->IsOnRecord();
    if (!failed) {
        TVlxRelation* sourceRelation = source->GetRelation();
        const uint8_t* sourceRecord = source->GetRecordBuffer();
        // Fields are paired by position, join key field i with index field i, stopping at the
        // shorter of the two. The value passes through a variant, so the two columns may differ in
        // type.
        for (int32_t i = 1; i <= KeyFieldCount10(JoinKey) && i <= indexFields; ++i) {
            TVlxVariant value;
            sourceRelation->GetFieldValue(sourceRecord, KeyFieldColumn(JoinKey.data(), i) & 0x7FFF, value);
            const int32_t column = KeyFieldColumn(description, i) & 0x7FFF;
            if (relation->SetFieldValue(record.data(), column, value) < 0) {
                failed = true;
                break;
            }
            ++given;
        }
    }
    if (failed) {
        // A value that does not fit the key matches nothing.
        emptyRange_ = true;
        return;
    }
    std::vector<uint8_t> lower(static_cast<size_t>(index->KeyBufferSize()));
    std::vector<uint8_t> upper(lower.size());
    relation->MakeKey(record.data(), description, lower.data(), kLowestRecordNo);
    // Only the first given fields are fixed by the join. With three index fields and two join
    // fields, given is 2 and the third field is opened downwards here and upwards in the upper
    // key.
    relation->MakeBoundKey(lower.data(), IndexSlot, false, given);
    relation->MakeKey(record.data(), description, upper.data(), kHighestRecordNo);
    relation->MakeBoundKey(upper.data(), IndexSlot, true, given);
    if (Accessor->GetAccessPath() == apIndex)
        Accessor->SetRange(IndexSlot, lower.data(), upper.data());
}

// Leaves the index range and the current record, so the relation no longer supplies a row.
void TVlxQueryRelationNode::Finish()
{
    Accessor->SetAccessPath(apPhysical, 0);
    Accessor->SetUnpositioned();
}

// A nonzero rating below this leaf's number ends it at once, which skips its remaining rows: with
// leaves numbered 1, 2, 3, a rating of 1 ends leaves 2 and 3 and moves on in leaf 1.
int32_t TVlxQueryRelationNode::Next(int32_t rating)
{
    if (FixedRecord > 0) {
        // Standing on the fixed record means it was already delivered since Rewind left the
        // accessor unpositioned.
        if (Accessor->GetRecordNo() == FixedRecord)
            return nrEnd;
        if (Accessor->SetRecordNo(FixedRecord) != 0)
            return nrEnd;
        Position = FixedRecord;
        return nrRow;
    }
    if (rating != 0 && rating < NodeNumber)
        return nrEnd;
    if (emptyRange_ || Accessor->GetRecordNo() == 0)
        return nrEnd;
    for (;;) {
        const int32_t result = Accessor->Next();
        // This result is the end of the range; other negative results are passed up as errors.
        if (result == -19)
            return nrEnd;
        if (result < 0)
            return nrError;
        // Record numbers start at 1 and bits at 0, so record 1 is bit 0, as in the operator's Next
        // that sets them.
        if (Mode == 2 && GetBit(MatchBits, Accessor->GetRecordNo() - 1))
            continue;
        // A full-text filter restricts the records to its hits.
        if (FulltextFilter && Mode != 2 && !FulltextFilter->Contains(Accessor->GetRecordNo()))
            continue;
        break;
    }
    Position = Accessor->GetRecordNo();
    return nrRow;
}

// ---- operator node

TVlxQueryOperatorNode::TVlxQueryOperatorNode(TVlxQueryExecutionPlan* plan,
                                             std::unique_ptr<TVlxQueryExecNode> left, uint8_t kind,
                                             std::unique_ptr<TVlxQueryExecNode> right)
    : TVlxQueryExecNode(plan), LeftNode(std::move(left)), JoinKind(kind), RightNode(std::move(right))
{
}

TVlxQueryOperatorNode::~TVlxQueryOperatorNode() = default;

// Both subtrees are cloned, while the join condition is shared with the original.
std::unique_ptr<TVlxQueryExecNode> TVlxQueryOperatorNode::Clone() const
{
    auto copy
        = std::make_unique<TVlxQueryOperatorNode>(Plan, LeftNode->Clone(), JoinKind, RightNode->Clone());
    copy->NodeNumber = NodeNumber;
    copy->MatchBits = MatchBits;
    copy->Mode = Mode;
    copy->Position = Position;
    copy->LeftRelation = LeftRelation;
    copy->RightRelation = RightRelation;
    copy->LeftKey = LeftKey;
    copy->RightKey = RightKey;
    copy->JoinCondition = JoinCondition;
    return copy;
}

void TVlxQueryOperatorNode::Describe(std::string& text)
{
    LeftNode->Describe(text);
    // Indexed by JoinKind, so the entries must keep the order of the kind values; the bound check
    // keeps a kind above jkFull from reading past the array.
    static const char* const markers[] = {"", "\r\nIJ ", "\r\nLJ ", "\r\nRJ ", "\r\nFJ "};
    if (JoinKind <= jkFull)
        text += markers[JoinKind];
    RightNode->Describe(text);
}

TVlxQueryRelationNode* TVlxQueryOperatorNode::FindNode(int32_t relationNo)
{
    TVlxQueryRelationNode* found = LeftNode->FindNode(relationNo);
    return found != nullptr ? found : RightNode->FindNode(relationNo);
}

int32_t TVlxQueryOperatorNode::OpenIndexes()
{
    const int32_t result = LeftNode->OpenIndexes();
    return result != 0 ? result : RightNode->OpenIndexes();
}

// Both sides are called without short-circuit, unlike the other setters.
bool TVlxQueryOperatorNode::SetJoinIndex(int32_t relationNo, int32_t slot,
                                         const TVlxHeaderKeyDescription& key, int32_t sourceRelationNo)
{
    const bool left = LeftNode->SetJoinIndex(relationNo, slot, key, sourceRelationNo);
    const bool right = RightNode->SetJoinIndex(relationNo, slot, key, sourceRelationNo);
    return left || right;
}

// True if some operator in this subtree joins exactly these two relations, in either order. A
// cross join does not count.
bool TVlxQueryOperatorNode::IsJoined(int32_t a, int32_t b)
{
    if (JoinKind != jkCross
        && ((LeftRelation == a && RightRelation == b) || (LeftRelation == b && RightRelation == a)))
        return true;
    return LeftNode->IsJoined(a, b) || RightNode->IsJoined(a, b);
}

// Records which relations and keys this operator joins, with the left key belonging to the left
// subtree. It fails, changing nothing, when both relations lie on the same side or one is absent.
bool TVlxQueryOperatorNode::Link(int32_t a, const TVlxHeaderKeyDescription& keyOfB,
                                 const TVlxHeaderKeyDescription& keyOfA, int32_t b, bool mirrorKind)
{
    // keyOfB names b's columns, keyOfA a's; each key follows its relation.
    if (LeftNode->Holds(a) && RightNode->Holds(b)) {
        LeftRelation = static_cast<int16_t>(a);
        RightRelation = static_cast<int16_t>(b);
        LeftKey = keyOfA;
        RightKey = keyOfB;
        return true;
    }
    if (LeftNode->Holds(b) && RightNode->Holds(a)) {
        LeftRelation = static_cast<int16_t>(b);
        RightRelation = static_cast<int16_t>(a);
        LeftKey = keyOfB;
        RightKey = keyOfA;
        if (mirrorKind)
            JoinKind = MirrorKind(JoinKind);
        return true;
    }
    return false;
}

// The subtrees are tried first, so the condition lands on the deepest free operator that has a and
// b on opposite sides. Only a cross join is free; one that already has a kind refuses.
bool TVlxQueryOperatorNode::AddJoinCondition(uint8_t kind, int32_t a, const TVlxHeaderKeyDescription& keyOfB,
                                             const TVlxHeaderKeyDescription& keyOfA, int32_t b)
{
    if (LeftNode->AddJoinCondition(kind, a, keyOfB, keyOfA, b)
        || RightNode->AddJoinCondition(kind, a, keyOfB, keyOfA, b))
        return true;
    if (JoinKind != jkCross)
        return false;
    const uint8_t saved = JoinKind;
    // Set before Link, which may mirror it: a left join from a to b becomes a right join if a
    // stands in the right subtree. The old kind is restored if Link fails.
    JoinKind = kind;
    if (Link(a, keyOfB, keyOfA, b, true))
        return true;
    JoinKind = saved;
    return false;
}

bool TVlxQueryOperatorNode::FixRecord(int32_t relationNo, int32_t recordNo)
{
    return LeftNode->FixRecord(relationNo, recordNo) || RightNode->FixRecord(relationNo, recordNo);
}

bool TVlxQueryOperatorNode::SetKeyRange(int32_t relationNo, int32_t slot, const uint8_t* upper,
                                        const uint8_t* lower)
{
    return LeftNode->SetKeyRange(relationNo, slot, upper, lower)
        || RightNode->SetKeyRange(relationNo, slot, upper, lower);
}

bool TVlxQueryOperatorNode::SetKeyExpressions(int32_t relationNo, int32_t slot,
                                              const std::vector<TVlxExpression*>& list)
{
    return LeftNode->SetKeyExpressions(relationNo, slot, list)
        || RightNode->SetKeyExpressions(relationNo, slot, list);
}

bool TVlxQueryOperatorNode::SetOrderIndex(int32_t relationNo, int32_t slot)
{
    return LeftNode->SetOrderIndex(relationNo, slot) || RightNode->SetOrderIndex(relationNo, slot);
}

bool TVlxQueryOperatorNode::SetFulltextFilter(int32_t relationNo, const TVlxFulltextResult& result)
{
    return LeftNode->SetFulltextFilter(relationNo, result)
        || RightNode->SetFulltextFilter(relationNo, result);
}

// Gives the right relation an index on its join key, to be looked up with the left relation's
// values. Join keys must therefore be set before this, and OpenIndexes opens the slot chosen here.
void TVlxQueryOperatorNode::Prepare()
{
    LeftNode->Prepare();
    RightNode->Prepare();
    // Without key fields no lookup is set; the right side is read as planned and JoinCondition, if
    // present, selects the rows.
    if (JoinKind == jkCross || KeyFieldCount10(RightKey) == 0)
        return;
    TVlxQueryRelationNode* right = RightNode->FindNode(RightRelation);
    const int32_t slot
        = right != nullptr ? right->GetAccessor()->GetRelation()->FindIndexForKey(RightKey, false, true) : -1;
    if (slot < 0)
        throw Exception("Could not create index.");
    RightNode->SetJoinIndex(RightRelation, slot, LeftKey, LeftRelation);
}

void TVlxQueryOperatorNode::CollectTables(std::vector<uint8_t>& relations)
{
    LeftNode->CollectTables(relations);
    RightNode->CollectTables(relations);
}

// An operator takes the number of its last leaf. For (A, B), C starting at 1, A is 1, B and the
// inner operator 2, and C and the outer operator 3.
int32_t TVlxQueryOperatorNode::Number(int32_t n)
{
    const int32_t left = LeftNode->Number(n);
    NodeNumber = RightNode->Number(left + 1);
    return NodeNumber;
}

void TVlxQueryOperatorNode::Reset()
{
    LeftNode->Reset();
    RightNode->Reset();
}

// The right node's Mode is set before its Rewind, which reads it; otherwise a second run would
// begin in the mode 2 left by the first.
void TVlxQueryOperatorNode::Rewind()
{
    Position = 0;
    if (JoinKind == jkRight || JoinKind == jkFull) {
        RightNode->Mode = 1;
        // Clears the marks but keeps a size already reached by growth, so a later run need not
        // grow again.
        RightNode->MatchBits.assign(RightNode->MatchBits.empty() ? 1000000 : RightNode->MatchBits.size(),
                                    false);
    } else {
        RightNode->Mode = 0;
    }
    LeftNode->Rewind();
    RightNode->Rewind();
}

void TVlxQueryOperatorNode::Finish()
{
    LeftNode->Finish();
    RightNode->Finish();
}

int32_t TVlxQueryOperatorNode::RightStep(int32_t rating)
{
    int32_t result = RightNode->Next(rating);
    // In mode 2 there is no left record to compare with, so the join condition is not tested.
    while (result == nrRow && RightNode->Mode != 2 && JoinCondition != nullptr && !JoinCondition->IsTrue())
        result = RightNode->Next(rating);
    return result;
}

// A nested loop: it continues the right side for the current left row, then moves the left on and
// rewinds the right. Right and full joins follow with a second pass over the unmatched right
// records.
int32_t TVlxQueryOperatorNode::Next(int32_t rating)
{
    int32_t result;
    if (RightNode->Mode == 2) {
        result = RightStep(rating);
    } else {
        // Position is 0 until the left has delivered a row, so the first call after Rewind goes
        // straight to the left side.
        result = LeftNode->Position > 0 ? RightStep(rating) : nrEnd;
        while (result == nrEnd) {
            const int32_t left = LeftNode->Next(rating);
            if (left != nrRow) {
                // The end of the left side or an error leaves the loop; only the end can start the
                // pass over unmatched right records.
                result = left;
                break;
            }
            RightNode->Rewind();
            // The rating is not passed on: it skips rows belonging to the old left row, and the
            // new one needs its right rows from the start.
            result = RightStep(0);
            if (result == nrEnd && (JoinKind == jkLeft || JoinKind == jkFull)) {
                // The left row once, with no record on the right.
                RightNode->Rewind();
                // Rewinding leaves the right side without a record and its Position at 0. The next
                // call finds no match again and goes on to the next left row.
                result = nrRow;
            }
        }
        if (result == nrEnd && RightNode->Mode == 1) {
            // The left side is exhausted: the right records never matched.
            RightNode->Mode = 2;
            RightNode->Rewind();
            // Takes the left relations off their last record, so it is not combined with the
            // unmatched right rows.
            LeftNode->Finish();
            result = RightStep(rating);
        }
    }
    if (result == nrRow) {
        ++Position;
        // A left row without a right record has right Position 0 and marks nothing.
        if (RightNode->Mode == 1 && RightNode->Position > 0)
            SetBit(RightNode->MatchBits, RightNode->Position - 1);
    }
    return result;
}
