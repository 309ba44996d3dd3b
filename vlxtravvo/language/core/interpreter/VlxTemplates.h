// Calculated columns and conditions written in the engine language: the
// context-bound bases (a calculation or condition prepared for one relation
// and run with the interpreter's evaluation context) and the language's
// implementations, which the calculation and condition registries build as
// factory 0.  Each compiles its text once for a relation and then runs the
// code for each record.
//
// Failures are EVlxEngine with the engine's code and message: compile
// errors with the compiler's text, run-time errors with the interpreter's,
// 25 for a calculation text that holds more than one expression, 7 for a
// condition evaluated before it was prepared.  The interpreter's flags and
// context are back as they were before an exception leaves.
//
// Uses the relation base's registries and the session's compiler and
// interpreter.
#pragma once

#include <string>

#include "VlxCalculation.h"

class TVlxCoreSolver;
class TVlxDbContext;

class TVlxContextCalculation : public TVlxCalculation {
public:
    using TVlxCalculation::TVlxCalculation;

    // Prepare with the relation as the current relation of the interpreter's
    // context (put back also on failure); keeps the number.
    void PrepareForRelation(int16_t relationNo) override;
    // Calculate with the caller's record in the context's accessor of the
    // relation (put back also on failure).
    void CalculateRecord(int16_t relationNo, uint8_t* record, TVlxVariant& value) override;
    TVlxDbContext& GetContext();

    virtual void Prepare(TVlxDbContext& context) = 0;
    virtual void Calculate(TVlxDbContext& context, TVlxVariant& value) = 0;

protected:
    TVlxCoreSolver& Solver();
};

class TVlxContextCondition : public TVlxCondition {
public:
    using TVlxCondition::TVlxCondition;
    TVlxContextCondition(const TVlxContextCondition& other) : TVlxCondition(other) {}

    void PrepareForRelation(int16_t relationNo) override;
    uint8_t EvaluateCurrent() override;
    uint8_t EvaluateRecord(int16_t relationNo, uint8_t* record) override;
    TVlxDbContext& GetContext();

    virtual void Prepare(TVlxDbContext& context) = 0;
    // 0 true, 1 false, 2 unknown.
    virtual uint8_t Evaluate(TVlxDbContext& context) = 0;

protected:
    TVlxCoreSolver& Solver();
};

class TVlxTplCalculation : public TVlxContextCalculation {
public:
    using TVlxContextCalculation::TVlxContextCalculation;

    bool IsSql() const override { return false; }
    void Unprepare() override;
    void Prepare(TVlxDbContext& context) override;
    // Runs with the run flag set and strict typing, whatever the session's
    // setting.
    void Calculate(TVlxDbContext& context, TVlxVariant& value) override;

    const std::string& Code() const { return code_; }

private:
    std::string code_;
};

class TVlxTplCondition : public TVlxContextCondition {
public:
    using TVlxContextCondition::TVlxContextCondition;
    // The services, the text and the compiled code; not prepared for a
    // relation.
    TVlxTplCondition(const TVlxTplCondition& other);

    bool IsSql() const override { return false; }
    std::unique_ptr<TVlxCondition> Clone() const override;
    void Unprepare() override;
    void Prepare(TVlxDbContext& context) override;
    // Only true passes; conditions never set the run flag.  The skip
    // markers the first evaluation inserts stay in the code.
    uint8_t Evaluate(TVlxDbContext& context) override;

    const std::string& Code() const { return code_; }

private:
    std::string code_;
    bool prepared_ = false;
};

namespace VlxTemplates {

// Installs the language's calculations and conditions as factory 0 of both
// registries.
void RegisterFactories();

} // namespace VlxTemplates
