// TVlxDbContext: an evaluation context.  It binds record accessors to local
// relation numbers for one evaluation (a filter over a cursor's relations, a
// query plan's combination of records, a table's calculated columns), keeps
// the order in which the relations were bound (a query plan replaces it by
// its leaf order) and a current relation: the table of code that starts with
// a link path, and the relation whose columns an unqualified name finds
// first.  The interpreter's level of a relation is its position in the order
// plus 1.
//
// A context does not own its accessors.  Uses the session host (for names
// of other relations) and the relation base.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "VlxRelationSets.h"

class IVlxAccessor;
class IVlxSessionHost;
class TVlxStack;

class TVlxDbContext {
public:
    explicit TVlxDbContext(IVlxSessionHost* host = nullptr) : host_(host) {}

    IVlxSessionHost* GetHost() const { return host_; }

    // Binds the accessor under its relation's number (1..254); a number
    // bound for the first time joins the end of the order.
    void Bind(int32_t relationNo, IVlxAccessor* accessor);
    void Unbind(int32_t relationNo);
    void Clear();

    // nullptr when none is bound under the number.
    IVlxAccessor* GetAccessor(int32_t relationNo) const;
    // The accessor at a 0-based position of the order.
    IVlxAccessor* GetAccessorAt(int32_t index) const;
    IVlxAccessor* GetCurrentAccessor() const { return GetAccessor(current_); }
    int16_t GetCurrentRelation() const { return current_; }
    void SetCurrentRelation(int16_t relationNo) { current_ = relationNo; }

    // 0-based position in the order; the order's count when absent.
    int32_t IndexOfRelation(int32_t relationNo) const;
    int32_t GetRelationCount() const { return static_cast<int32_t>(order_.size()); }
    const std::vector<uint8_t>& GetRelationOrder() const { return order_; }
    // Replaces the order (numbers that are not bound are left out).
    void SetRelationOrder(const std::vector<uint8_t>& order);
    void GetRelationSet(TVlxRelationSet& set) const;

    // A column by "name" or "table.name": a qualified name through the
    // session's relation of that table name, which must be bound; an
    // unqualified one in the first bound relation (in order) having it.
    // With allowSession, a column of another open relation is accepted when
    // a bound relation has a column taken over from it, and that relation
    // and column are answered.
    bool ResolveColumn(const std::string& name, bool allowSession, int32_t& column,
                       int32_t& relationNo) const;

    // Push the order, the current relation and every bound accessor's state
    // on the stack; RestoreState is the inverse.
    void SaveState(TVlxStack& stack) const;
    void RestoreState(TVlxStack& stack);

private:
    IVlxSessionHost* host_;
    std::array<IVlxAccessor*, 256> accessors_ {};
    std::vector<uint8_t> order_;
    int16_t current_ = 0;
};
