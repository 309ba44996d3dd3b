// The limits of the SQL front end, so that no text crashes or hangs it.
//
// Nesting: the parser reads at most kMaxNesting levels of brackets,
// function calls, CASE expressions, sub-queries and joins, and raises
// ESqlParser 60 ("The expression too long or contains too many nested
// levels") at the token where the text goes deeper.  Every walk of a tree
// (binding, evaluation, both renderings, copies, visits, simplification)
// counts its levels again through TSqlNesting and raises EVlxEngine 60 past
// kMaxTreeNesting, which a tree the parser made never reaches (rewrites add
// a level per sub-query).  Chains (AND, OR, + and -, *, /, UNION, EXCEPT,
// INTERSECT, IN lists, CASE branches) are loops, never one stack frame per
// member, so their length is bounded by memory only.
//
// Size: an engine-language text longer than kMaxTextLength characters is
// refused with 60 while it is written (the rendering repeats some operands'
// texts, so the text of nested functions may grow faster than the
// condition).  The parser copies the operand of a simple CASE into each of
// its WHEN tests; past kMaxCopiedNodes nodes copied for one text it refuses
// with 60 (nested simple CASEs would grow the tree exponentially).  So a
// tree, and its SQL text, stays proportional to the text it was read from.
// A text of more than kMaxPredicates predicates (comparisons, IN, LIKE,
// BETWEEN, IS NULL, EXISTS, bracketed conditions; the values of one IN
// list count as one) is refused with 60 at the predicate past the limit,
// before the tree holds more: each predicate costs about a kilobyte bound,
// so the tree of a text stays within some hundred megabytes.
// The engine-language text of a CASE nests one Choice per WHEN; a CASE with
// more branches than the engine language's compiler nests runs
// (TVlxCoreCoder::kMaxNestedRuns) is refused with 60 before it is written.
//
// Values: a text that a condition builds (concatenation with || or +, the
// built-ins that repeat or pad) grows to at most TVlxSolver::kMaxTextValue
// characters and is refused with 99 beyond, on the tree as in the engine
// language that a filter runs, since both compute through the solver.
//
// At the limit every walk of the deepest tree stays well inside 1 MB of
// stack, also under the address sanitizer (tested).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace VlxSqlLimits {

constexpr int32_t kMaxNesting = 200;
constexpr int32_t kMaxTreeNesting = 2 * kMaxNesting;
constexpr size_t kMaxTextLength = size_t(1) << 20;
constexpr size_t kMaxCopiedNodes = 100000;
constexpr size_t kMaxPredicates = 200000;
// "The expression too long or contains too many nested levels"
constexpr int16_t kTooComplex = 60;

// Raises EVlxEngine 60 when an engine-language text being written is longer
// than kMaxTextLength.
void CheckTextLength(const std::u16string& text);

} // namespace VlxSqlLimits

namespace VlxSqlChains {

// Frees a right-linked chain (a node type with a unique_ptr Next) from the
// head's successor on, one node at a time, so that a long chain is never
// freed recursively.  Destructors of chain nodes call it.
template <typename TNode> void FreeChain(TNode& head)
{
    std::unique_ptr<TNode> next = std::move(head.Next);
    while (next)
        next = std::move(next->Next);
}

// A copy of a right-linked chain, made in a loop: copyNode answers a new
// node holding one node's own fields (its Next is linked here).
template <typename TNode, typename TCopyNode>
std::unique_ptr<TNode> CopyChain(const TNode& head, TCopyNode copyNode)
{
    std::unique_ptr<TNode> copy;
    TNode* last = nullptr;
    for (const TNode* node = &head; node; node = node->Next.get()) {
        std::unique_ptr<TNode> each = copyNode(*node);
        TNode* added = each.get();
        (last ? last->Next : copy) = std::move(each);
        last = added;
    }
    return copy;
}

} // namespace VlxSqlChains

// One level of a walk of an SQL tree on this thread: raises EVlxEngine 60
// when the walk is deeper than kMaxTreeNesting.
class TSqlNesting {
public:
    TSqlNesting();
    ~TSqlNesting();
    TSqlNesting(const TSqlNesting&) = delete;
    TSqlNesting& operator=(const TSqlNesting&) = delete;
};
