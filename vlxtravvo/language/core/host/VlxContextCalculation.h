// The calculation and condition bases that bind a calculated column or a
// check to the session's evaluation context: preparing makes the relation of
// interest the context's current relation for the time of the language's
// Prepare; evaluating on a caller's record puts that record into the
// context's accessor of the relation for the time of the evaluation and
// puts the accessor's own record back, also when the evaluation raises.
// The engine language's and SQL's calculations and conditions derive from
// them and fill Prepare and Calculate or Evaluate.
//
// The context is the interpreter's current one (the running evaluation's,
// else the session's default); without a session host an empty context
// stands in, in which no column resolves.
#pragma once

#include "VlxCalculation.h"

#include <cstdint>

class TVlxDbContext;

class TVlxContextCalculation : public TVlxCalculation {
public:
    using TVlxCalculation::TVlxCalculation;

    /* 1 */ void PrepareForRelation(int16_t relationNo) override;
    /* 4 */ void CalculateRecord(int16_t relationNo, uint8_t* record, TVlxVariant& value) override;
    /* 5 */ virtual TVlxDbContext* GetContext() const;
    /* 6 */ virtual void Prepare(TVlxDbContext& context) = 0;
    /* 7 */ virtual void Calculate(TVlxDbContext& context, TVlxVariant& value) = 0;
};

class TVlxContextCondition : public TVlxCondition {
public:
    using TVlxCondition::TVlxCondition;
    // Services and text of another condition, not prepared.
    explicit TVlxContextCondition(const TVlxContextCondition& other) : TVlxCondition(other) {}

    /* 2 */ void PrepareForRelation(int16_t relationNo) override;
    /* 4 */ uint8_t EvaluateCurrent() override;
    /* 5 */ uint8_t EvaluateRecord(int16_t relationNo, uint8_t* record) override;
    virtual TVlxDbContext* GetContext() const;
    /* 6 */ virtual void Prepare(TVlxDbContext& context) = 0;
    // 0 true, 1 false, 2 unknown.
    /* 7 */ virtual uint8_t Evaluate(TVlxDbContext& context) = 0;
};
