// Calculated columns and check constraints written in SQL: the calculation
// and condition classes that factory 1 of the registry builds for tables of
// level 5 (texts without a leading "@").
//
//   TVlxSqlCalculation  one value expression, the whole text; bound with
//                       the prefix-match option and evaluated per record
//   TVlxSqlCondition    one search condition; a check passes only when it
//                       is true (unknown counts as a violation)
//
// Syntax errors pass through as ESqlParser, binding and evaluation errors
// as EVlxEngine.  Uses the parser, the trees and the context bases of the
// engine language.
#pragma once

#include "VlxTemplates.h"

#include <memory>

class TVlxExpression;
class TVlxSearchCondition;

class TVlxSqlCalculation : public TVlxContextCalculation {
public:
    TVlxSqlCalculation(TVlxServices* services, const std::u16string& text);
    ~TVlxSqlCalculation() override;

    bool IsSql() const override { return true; }
    void Unprepare() override;
    // Parses the whole text as one value expression and binds it; a new
    // text (NewText) that ends inside a string, a quoted name or a comment
    // is refused.
    void Prepare(TVlxDbContext& context) override;
    void Calculate(TVlxDbContext& context, TVlxVariant& value) override;

    TVlxExpression* GetExpression() const { return expression_.get(); }

private:
    std::unique_ptr<TVlxExpression> expression_;
};

class TVlxSqlCondition : public TVlxContextCondition {
public:
    TVlxSqlCondition(TVlxServices* services, const std::u16string& text);
    // Services and text, and a copy of the parsed condition when there is
    // one; not prepared for a relation.
    explicit TVlxSqlCondition(const TVlxSqlCondition& other);
    ~TVlxSqlCondition() override;

    bool IsSql() const override { return true; }
    std::unique_ptr<TVlxCondition> Clone() const override;
    void Unprepare() override;
    // Parses a search condition and binds it; a condition that fails to
    // bind is dropped.  What follows the condition is not examined, unless
    // WholeText asks for the whole text (a new table's check), which is then
    // also refused when it ends inside a string, a quoted name or a comment.
    void Prepare(TVlxDbContext& context) override;
    // 0 when the condition is true, else 1; raises 7 when not prepared.
    uint8_t Evaluate(TVlxDbContext& context) override;

    TVlxSearchCondition* GetCondition() const { return condition_.get(); }

private:
    std::unique_ptr<TVlxSearchCondition> condition_;
};

namespace VlxSqlStartup {

// Registers the SQL calculation and condition as factory 1; the engine's
// start-up calls it once before any table opens.
void RegisterFactories();

} // namespace VlxSqlStartup
