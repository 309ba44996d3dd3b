// Calculated columns and check constraints: the abstract calculation (an
// expression text that gives a column's value) and condition (a text that
// decides whether a record satisfies a rule), and the process-wide registry
// of the factories that build them.
//
// Two languages serve them: the engine language (factory 0) and SQL
// (factory 1). Each registers its factories once, before any table is
// opened; the relation layer then builds the right kind of object from a
// text and a table level without depending on either language. The registry
// is used from one thread.
//
// Uses the session's services object (not owned) and the variant values of
// the storage layer.
#pragma once

#include "SysObject.h"
#include "VlxRelationSets.h"
#include "VlxVariant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TVlxServices;

class TVlxCalculation : public TObject {
public:
    using TFactory = std::function<std::unique_ptr<TVlxCalculation>(TVlxServices*, const std::u16string&)>;

    TVlxCalculation(TVlxServices* services, const std::u16string& text);

    // True for an SQL calculation.
    virtual bool IsSql() const = 0;
    // Compiles the text for the relation of that number in the session and
    // keeps the number; preparing again first unprepares.
    virtual void PrepareForRelation(int16_t relationNo) = 0;
    // Drops the compiled form; the prepared relation number becomes 0.
    virtual void Unprepare() = 0;
    // Evaluates the calculation on a record buffer of that relation.
    virtual void CalculateRecord(int16_t relationNo, uint8_t* record, TVlxVariant& value) = 0;

    TVlxServices* GetServices() const { return services_; }
    const std::u16string& GetText() const { return text_; }
    // 0 while not prepared.
    int16_t GetPreparedRelationNo() const { return preparedRelationNo_; }

    // The relation numbers the prepared calculation reads: filled by the
    // language when it compiles the text; the engine table locks them while
    // it calculates.
    TVlxRelationSet RelationSet {};

    // Set by the session for the calculated columns of a table it creates:
    // a text that ends inside a string, a quoted name or a comment is
    // refused.  The calculations of existing files are read as leniently as
    // they were written.
    bool NewText = false;

    // Factory 0 (engine language) or 1 (SQL); a later registration replaces
    // an earlier one, an empty function clears the entry. Other numbers are
    // ignored.
    static void RegisterFactory(int32_t factoryNo, TFactory factory);
    // A text whose first character is "@" is built by factory 0 from the
    // rest; any other text by factory 1 above level 4 and by factory 0 at
    // level 4 and below. nullptr when the chosen factory is not registered.
    static std::unique_ptr<TVlxCalculation> CreateCalculation(TVlxServices* services,
                                                              const std::u16string& text, int32_t level);

protected:
    int16_t preparedRelationNo_ = 0;

private:
    TVlxServices* services_;
    std::u16string text_;
};

// Three-valued results of conditions: 0 true, 1 false, 2 unknown.
class TVlxCondition : public TObject {
public:
    using TFactory = std::function<std::unique_ptr<TVlxCondition>(TVlxServices*, const std::u16string&)>;

    TVlxCondition(TVlxServices* services, const std::u16string& text);
    // Services and text of another condition, not prepared (what Clone uses).
    explicit TVlxCondition(const TVlxCondition& other);
    TVlxCondition& operator=(const TVlxCondition&) = delete;

    virtual bool IsSql() const = 0;
    // A new condition of the same class with the same services and text,
    // not prepared.
    virtual std::unique_ptr<TVlxCondition> Clone() const = 0;
    virtual void PrepareForRelation(int16_t relationNo) = 0;
    virtual void Unprepare() = 0;
    // Evaluates on the current records of the evaluation context.
    virtual uint8_t EvaluateCurrent() = 0;
    // Evaluates on a record buffer of that relation.
    virtual uint8_t EvaluateRecord(int16_t relationNo, uint8_t* record) = 0;

    TVlxServices* GetServices() const { return services_; }
    const std::u16string& GetText() const { return text_; }
    int16_t GetPreparedRelationNo() const { return preparedRelationNo_; }

    // Set by the session for the checks of a table it creates: nothing may
    // follow the condition, a text that ends inside a string, a quoted name
    // or a comment is refused, and a text that does not read is an engine
    // error that the creation answers.  The checks of existing files are
    // read as leniently as they were written.
    bool WholeText = false;

    // As for calculations: factory 0 (engine language) or 1 (SQL).
    static void RegisterFactory(int32_t factoryNo, TFactory factory);
    static std::unique_ptr<TVlxCondition> CreateCondition(TVlxServices* services, const std::u16string& text,
                                                          int32_t level);

protected:
    int16_t preparedRelationNo_ = 0;

private:
    TVlxServices* services_;
    std::u16string text_;
};

namespace VlxCalculation {

// Which factory builds a text at a table level, and the text it is given.
struct TFactoryChoice {
    int32_t FactoryNo;
    std::u16string Text;
};
TFactoryChoice ChooseFactory(const std::u16string& text, int32_t level);

} // namespace VlxCalculation
