// The function-call and CASE nodes of SQL value expressions: the standard
// functions (TSqlStdFunction), CAST (TSqlCastFunction) with the type
// description it converts to (TVlxSqlColumnDefinition), PICK
// (TSqlPickFunction), calls of user aggregates written in the engine
// language (TSqlUserAggregate), the engine built-ins called from SQL
// (TVlxCoreFunction) and the CASE expression (TVlxSqlCaseOperation).
//
// Each node binds (infers its result type), evaluates against the current
// records, and renders itself as SQL text and as engine-language text; the
// engine-language spellings are what a filter written in SQL compiles, so
// every function has the counterpart of the same meaning there.  Scalar
// functions compute through the interpreter's value routines; aggregates
// keep a running state that ResetAggregate and UpdateAggregate drive.
//
// Uses the value expressions and conditions (VlxSqlValueNodes.h,
// VlxSqlConditionNodes.h), the session's interpreter, the engine language's
// reserved words, built-in signatures and object classes.
#pragma once

#include "VlxSqlConditionNodes.h"
#include "VlxSqlValueNodes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVlxCoreSolver;

namespace VlxSqlNulls {
// Appends, without repeats, the engine-language texts whose NULL makes the
// expression NULL on the SQL tree (see VlxSqlNullText.cpp).
void CollectSources(const TVlxExpression& expression, std::vector<std::u16string>& sources);
// The engine-language text of a call that is NULL exactly when one of the
// arguments is: the call itself when no argument can be NULL.
std::u16string KeepNull(const std::u16string& call, const std::vector<std::unique_ptr<TVlxExpression>>& arguments);
} // namespace VlxSqlNulls

// Function kinds of the standard functions.
enum : uint8_t {
    sfnMax = 1,
    sfnMin = 2,
    sfnMaxN = 3,
    sfnMinN = 4,
    sfnFirst = 5,
    sfnLast = 6,
    sfnAvg = 7,
    sfnSum = 8,
    sfnCeiling = 9,
    sfnCount = 10,
    sfnPick = 11,
    sfnUpper = 12,
    sfnLower = 13,
    sfnExtract = 14,
    sfnYear = 15,
    sfnMonth = 16,
    sfnDay = 17,
    sfnWeekday = 18,
    sfnWeekdayName = 19,
    sfnHour = 20,
    sfnMillisecond = 21,
    sfnMinute = 22,
    sfnSecond = 23,
    sfnWeek = 24,
    sfnFloor = 25,
    sfnFulltextRank = 26,
    sfnLog = 27,
    sfnMakeDate = 28,
    sfnMakeDateTime = 29,
    sfnMakeTime = 30,
    sfnSubstring = 31,
    sfnTrim = 32,
    sfnTrimBoth = 33,
    sfnTrimLeading = 34,
    sfnTrimTrailing = 35,
    sfnCast = 36,
    sfnLen = 37,
    sfnSin = 38,
    sfnCos = 39,
    sfnArcTan = 40,
    sfnExp = 41,
    sfnFrac = 42,
    sfnInt = 43,
    sfnSqrt = 44,
    sfnCharLength = 47,
    sfnCurrentDate = 48,
    sfnCurrentTime = 49,
    sfnCurrentTimeStamp = 50,
};

// The type description of CAST (and of a column a statement defines).
class TVlxSqlColumnDefinition : public TObject {
public:
    TVlxSqlColumnDefinition(std::string columnName, uint8_t sqlType);
    ~TVlxSqlColumnDefinition() override;
    std::unique_ptr<TVlxSqlColumnDefinition> Clone() const;

    std::string ColumnName;
    uint8_t SqlType;
    int32_t Size = 0;      // CHAR, VARCHAR, WCHAR, VARWCHAR
    int32_t Precision = 0; // real digits; time precision; AUTOINC step
    std::string Extra;     // AUTOINC indication, LINK or RELATION table, ENUM values
    bool Nullable = true;  // for AUTOINC the UNIQUE flag
    std::unique_ptr<TVlxExpression> DefaultExpression;
};

class TSqlStdFunction : public TVlxFunction {
public:
    explicit TSqlStdFunction(uint8_t kind);

    bool IsAggregate() const override;
    bool IsNullOfArguments() const override { return !IsAggregate(); }
    void Evaluate(TVlxVariant& result, int16_t& rating) override;
    // A function whose counterpart makes a value of NULL is written to
    // keep NULL (VlxSqlNulls::KeepNull).
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    void CreateCopy(const TVlxFunction& source) override;
    std::unique_ptr<TVlxFunction> Clone() const override;
    // The arguments and the kind.
    bool IsEqual(const TVlxFunction& other) const override;
    void Bind(const TSqlBinding& binding) override;
    void ResetAggregate() override;
    void UpdateAggregate() override;

    uint8_t Kind;
    TVlxVariant Accumulator;
    TVlxVariant Counter;

protected:
    // The interpreter whose value routines compute the scalar functions.
    TVlxCoreSolver& CoreSolver() const;
    // The i-th argument's value converted to a language type.
    TVlxVariant ArgumentAs(int32_t index, int32_t languageType) const;
    std::u16string ArgumentText(int32_t index) const;
    // Raises the interpreter's error when a value routine left one.
    void CheckRoutine() const;
    // "NAME(" the arguments' texts joined by ", " ")".
    std::u16string CallText(const std::u16string& name, bool sql,
                            const std::u16string& separator = u", ") const;

private:
    void EvaluateScalar(TVlxVariant& result);
    // The counterpart's call as the Parts write it.
    std::u16string CallLanguageText() const;
};

class TSqlCastFunction : public TSqlStdFunction {
public:
    TSqlCastFunction();

    void Evaluate(TVlxVariant& result, int16_t& rating) override;
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    void CreateCopy(const TVlxFunction& source) override;
    std::unique_ptr<TVlxFunction> Clone() const override;
    void Bind(const TSqlBinding& binding) override;

    std::unique_ptr<TVlxSqlColumnDefinition> Target;
};

// PICK(x FROM condition): the argument is the value picked, the condition
// selects the record it is picked from.  Only its engine-language text has
// a value.
class TSqlPickFunction : public TSqlStdFunction {
public:
    TSqlPickFunction();

    void Evaluate(TVlxVariant& result, int16_t& rating) override;
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    void CreateCopy(const TVlxFunction& source) override;
    std::unique_ptr<TVlxFunction> Clone() const override;
    void Bind(const TSqlBinding& binding) override;
    void Accept(TVlxSyntaxNodeVisitor& visitor) override;
    void RenameTable(const std::string& oldName, const std::string& newName) override;

    std::unique_ptr<TVlxSearchCondition> Condition;
};

// A call of an engine-language class whose member "Calculate" computes an
// aggregate; it has a value only in engine-language text.
class TSqlUserAggregate : public TVlxFunction {
public:
    TSqlUserAggregate(uint8_t resultType, int32_t classId);

    bool IsAggregate() const override { return true; }
    void Evaluate(TVlxVariant&, int16_t&) override {}
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    void CreateCopy(const TVlxFunction& source) override;
    std::unique_ptr<TVlxFunction> Clone() const override;
    void Bind(const TSqlBinding& binding) override;

    int32_t ClassId;
    uint8_t DeclaredType;

private:
    std::u16string Text(bool sql) const;
};

// An engine built-in called by its reserved word.
class TVlxCoreFunction : public TVlxFunction {
public:
    TVlxCoreFunction(uint8_t section, uint8_t number);

    bool IsConstant() const override;
    bool IsAggregate() const override { return Section == 236; }
    bool IsNullOfArguments() const override { return !IsAggregate(); }
    void Evaluate(TVlxVariant& result, int16_t& rating) override;
    // The built-in's call, written to keep NULL where the built-in makes a
    // value of NULL (VlxSqlNulls::KeepNull).
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    void CreateCopy(const TVlxFunction& source) override;
    std::unique_ptr<TVlxFunction> Clone() const override;
    void Bind(const TSqlBinding& binding) override;

    // The name the call is written with: the primary spelling of the code.
    std::u16string Name() const;

    uint8_t Section;
    uint8_t Number;
    // CurrentRecordId: the table the call names (its argument becomes the
    // relation number when bound).
    std::string TableName;

private:
    std::u16string Text(bool sql) const;
    // The engine's built-in itself makes NULL of a NULL argument.
    bool KeepsNull() const;
    void CheckArgument(const TSqlBinding& binding, int32_t index, int32_t parameterType);
};

// CASE: result i belongs to condition i; one result more is the ELSE.
class TVlxSqlCaseOperation : public TVlxFactor {
public:
    TVlxSqlCaseOperation();
    ~TVlxSqlCaseOperation() override;

    void AddCondition(std::unique_ptr<TVlxSearchCondition> condition);
    void AddResult(std::unique_ptr<TVlxExpression> result);

    bool IsAggregate() const override { return false; }
    bool IsColumn() const override { return false; }
    bool IsConstant() const override { return false; }
    bool IsFunction() const override { return false; }
    bool IsParameter() const override { return false; }
    bool IsCase() const override { return true; }
    bool IsLiteral() const override { return false; }
    std::u16string GetLiteralText() const override { return std::u16string(); }
    std::string GetLiteralTextAnsi() const override { return std::string(); }
    // The qualifiers of the result expressions.
    void CollectTableNames(std::vector<std::string>& names) const override;
    void Evaluate(TVlxVariant& result, int16_t& rating) override;
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    void CreateCopy(const TVlxFactor& source) override;
    std::unique_ptr<TVlxFactor> Clone() const override;
    void Accept(TVlxSyntaxNodeVisitor& visitor) override;
    bool IsEqual(const TVlxFactor&) const override { return false; }
    void RenameTable(const std::string& oldName, const std::string& newName) override;
    void Bind(const TSqlBinding& binding) override;

    std::vector<std::unique_ptr<TVlxSearchCondition>> Conditions;
    std::vector<std::unique_ptr<TVlxExpression>> Results;

private:
    // Per WHEN, the run of "column = constant" WHENs starting there
    // (VlxSqlConstantRun.h), marked at the first evaluation after binding.
    std::vector<std::unique_ptr<TSqlConstantRun>> runs_;
    bool runsFound_ = false;
};
