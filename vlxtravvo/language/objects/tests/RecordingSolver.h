// An interpreter for the tests of the layers below the interpreter: it only
// records what is set into the language's error variables and answers the
// other operations with nothing done.
#pragma once

#include <string>
#include <vector>

#include "VlxSolver.h"
#include "VlxVariant.h"

// Both setters of the error variables append to one list, in order of arrival, which a test reads
// afterwards. The evaluating overrides return fixed values and leave their reference arguments as
// the caller passed them. Object handling is not overridden, so tests of the object list run the
// base class's own code.
class TRecordingSolver : public TVlxSolver {
public:
    using TVlxSolver::TVlxSolver;

    struct Call {
        int32_t Code;
        std::string Text;
    };

    // Both setters store the same kind of record, so the list does not show which of the two was
    // called.
    void SetErrorVariable(int32_t code, const std::string& text) override { Calls.push_back({code, text}); }
    void SetErrorVariableText(int32_t code, const std::string& text) override
    {
        Calls.push_back({code, text});
    }

    uint8_t GetRangeRating() override { return 0; }
    uint16_t GetRelationLevel(int32_t) override { return 0; }
    // 0 is returned for any two values, so code that compares through this solver sees one fixed
    // outcome.
    int16_t CompareVariants(const TVlxVariant&, const TVlxVariant&, uint8_t) override { return 0; }
    int16_t UpdateAggregates(const TVlxTableSet&) override { return 0; }
    void ResetAggregates(int16_t, const TVlxTableSet&, bool) override {}
    int16_t EvaluateExpression(int32_t, const std::string&, TVlxVariant&) override { return 0; }
    int16_t EvaluateOnRecord(int32_t, const uint8_t*, TVlxVariant&, const std::string&, int32_t) override
    {
        return 0;
    }
    // The position, tag and result references are not written; a caller must have initialized them
    // before it reads them.
    uint16_t Evaluate(int16_t, const std::string&, uint16_t&, TVlxVariant&, uint8_t, int32_t&) override
    {
        return 0;
    }
    int16_t ExecuteCode(int32_t, const std::string&) override { return 0; }
    int16_t EvaluateNested(const std::string&, uint8_t, uint16_t&, TVlxVariant&) override { return 0; }
    void AssignVariable(int32_t, const TVlxVariant&, int16_t&) override {}
    int16_t AssignVariableFromVariable(int32_t, int32_t) override { return 0; }
    int32_t ReadIntegerOperand(const std::string&, int32_t&, int16_t&) override { return 0; }
    void ResetRangeRating() override {}
    // Unlike the numeric answers, a condition counts as fulfilled here.
    bool EvaluateCondition(int32_t, std::string&, uint16_t&, int16_t&, uint8_t) override { return true; }
    int16_t TestCondition(int32_t, std::string&, uint8_t) override { return 0; }
    int16_t TestConditionOnRecord(int32_t, const uint8_t*, uint8_t, std::string&, int32_t) override
    {
        return 0;
    }
    int32_t ReadColonOperand(int32_t&, const std::string&) override { return 0; }
    int32_t FollowLinkPath(const TVlxLinkPath&, int32_t, uint8_t*, int16_t&, int16_t&) override { return 0; }
    void AssignColumns(std::string&, bool, int16_t&, bool) override {}

    // Nothing in this class empties the list, so entries pile up over the solver's lifetime.
    std::vector<Call> Calls;
};
