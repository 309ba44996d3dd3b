// TVlxCoreSolver: the interpreter of the engine language.  One belongs to
// each session's services object.  It walks the byte code of
// VlxCodeFormat.h again by recursive descent every time it runs it
// (expression, term, factor), dispatches built-ins, members, variables and
// columns, follows link paths, updates and resets aggregates, evaluates
// conditions, and reports errors through the session's error state with a
// position in the text made from the code.
//
// The interpreter never raises.  Its error state is 0, a positive engine
// message number (the evaluation stops), -1 (the value is not available in
// this mode; not an error) or another negative warning.  Evaluate saves and
// restores the code, position, mode, error state, level and current object
// on every path, so calls nest.
//
// Modes: 3 runs; 0, 1 and 2 try.  In mode 3 values are computed in full
// (columns and variables are read, conversions made); code acts on the
// world (assignments, output, files) only while the run flag is set as
// well (IsExecuting).  Trial modes compute every side-effect-free part and
// mark the rest as not available.
//
// Tables are reached through the evaluation context and the session host
// (VlxLanguageHost.h); the compiler through the virtual operations of
// TVlxCoder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VlxSolver.h"
#include "VlxVariant.h"

class EVlxEngine;
class IVlxAccessor;
class IVlxSessionHost;
class TVlxDbContext;
class TVlxRelation;
class TVlxServices;
class TUserStackBuilder;

class TVlxCoreSolver : public TVlxSolver {
public:
    // The output statement's text in run mode: 0 or an error code.
    using TOutputHook = std::function<int16_t(const std::string& text, TVlxDbContext* context)>;

    explicit TVlxCoreSolver(TVlxServices& services);
    ~TVlxCoreSolver() override;

    // ---- the virtual operations
    uint8_t GetRangeRating() override { return rangeRating_; }
    uint16_t GetRelationLevel(int32_t relationNo) override;
    void SetErrorVariable(int32_t code, const std::string& text) override;
    void SetErrorVariableText(int32_t code, const std::string& text) override;
    int16_t CompareVariants(const TVlxVariant& a, const TVlxVariant& b, uint8_t flags) override;
    int16_t UpdateAggregates(const TVlxTableSet& changed) override;
    void ResetAggregates(int16_t level, const TVlxTableSet& tables, bool subtotalsOnly) override;
    int16_t EvaluateExpression(int32_t relationNo, const std::string& code, TVlxVariant& result) override;
    int16_t EvaluateOnRecord(int32_t relationNo, const uint8_t* record, TVlxVariant& result,
                             const std::string& code, int32_t evaluationRelationNo) override;
    uint16_t Evaluate(int16_t currentObject, const std::string& code, uint16_t& level, TVlxVariant& result,
                      uint8_t mode, int32_t& position) override;
    // Evaluate on code lent for the evaluation: it is the caller's again,
    // unchanged, afterwards.
    uint16_t EvaluateLent(int16_t currentObject, std::string& code, uint16_t& level, TVlxVariant& result,
                          uint8_t mode, int32_t& position);
    int16_t ExecuteCode(int32_t relationNo, const std::string& code) override;
    int16_t EvaluateNested(const std::string& code, uint8_t mode, uint16_t& level,
                           TVlxVariant& result) override;
    void AssignVariable(int32_t variable, const TVlxVariant& value, int16_t& error) override;
    int16_t AssignVariableFromVariable(int32_t target, int32_t source) override;
    int32_t ReadIntegerOperand(const std::string& code, int32_t& position, int16_t& error) override;
    void ResetRangeRating() override { rangeRating_ = 0; }
    bool EvaluateCondition(int32_t relationNo, std::string& code, uint16_t& level, int16_t& error,
                           uint8_t mode) override;
    int16_t TestCondition(int32_t relationNo, std::string& code, uint8_t mode) override;
    int16_t TestConditionOnRecord(int32_t relationNo, const uint8_t* record, uint8_t mode, std::string& code,
                                  int32_t testRelationNo) override;
    int32_t ReadColonOperand(int32_t& position, const std::string& code) override;
    int32_t FollowLinkPath(const TVlxLinkPath& path, int32_t steps, uint8_t* key, int16_t& column,
                           int16_t& relation) override;
    void AssignColumns(std::string& code, bool keyChanges, int16_t& error, bool checkOnly) override;

    // Evaluate and EvaluateCondition with a context installed for the run.
    uint16_t EvaluateInContext(TVlxDbContext* context, int16_t currentObject, const std::string& code,
                               uint16_t& level, TVlxVariant& result, uint8_t mode, int32_t& position);
    bool ExecuteInContext(TVlxDbContext* context, int32_t relationNo, std::string& code, uint16_t& level,
                          int16_t& error, uint8_t mode);

    // ---- services of the built-ins

    // The running evaluation's context, else the session's default one
    // (nullptr without a session host).
    TVlxDbContext* Context() const;
    IVlxSessionHost* Host() const;
    // The accessor bound to the number in the context, else the session's
    // default accessor of that relation.
    IVlxAccessor* GetAccessor(int32_t relationNo) const;
    // 1..254 and bound in the current context.
    bool IsValidRelation(int32_t relationNo) const;
    TVlxRelation* GetRelation(int32_t relationNo) const;
    bool IsExecuting() const { return RunFlag != 0 && mode_ == emRun; }
    // Values are computed in full (mode 3), with or without the run flag:
    // the value built-ins that make or check values (MakeDate, Log, the
    // time texts) do so then, since a filter runs without the run flag.
    bool IsComputing() const { return mode_ == emRun; }
    // The warning -1 when the mode is not 3 and no error is set.
    void SetNotNow();
    int16_t ErrorState() const { return error_; }
    uint8_t Mode() const { return mode_; }
    // Records an error unless one is set already.
    void SetError(int32_t code, const std::u16string& text = std::u16string());
    void SetError(int32_t code, const std::string& text);
    TVlxServices& Services() { return services_; }
    // The zero value of a column type's language type.
    static void ColumnZeroValue(int32_t columnType, TVlxVariant& value);

    // Values the built-ins answer when a text names no value (9999 and the
    // like, by type).
    static void DefaultValue(int32_t type, TVlxVariant& value);
    // The 4-character Soundex code of a text; empty without letters.
    static std::u16string Soundex(const std::u16string& text);
    // The loop over the records of the context's current table that record
    // scans use when their argument reads no other table: 217 loop, 218
    // exists, 219 count, 222 sum.  0 or a negative engine code.
    int16_t LoopCurrentRelation(uint8_t kind, std::string& code, TVlxVariant& value);
    // Record scans whose argument reads other tables too: over the
    // combinations of related records the session host walks, the current
    // relation fixed to its current record.  0 or a negative engine code.
    int16_t ScanRelatedRecords(uint8_t kind, std::string& code, const TVlxTableSet& tables,
                               TVlxVariant& value);
    // 0 for an array of integers, reals or bits; else 51 or 44 (with the
    // error text).
    int32_t CheckNumberArray(int32_t variable);
    // Whether code is one whole condition: it is walked as range mode walks
    // it (every operand, no short cuts) without reading any table and
    // without effects, columns standing for null values that are not
    // available now.  0, or the positive error that the walk met, with its
    // text in the session's error state; 56 with "or" when code follows a
    // complete condition.
    int16_t CheckConditionShape(std::string code);
    // Whether an error stops the walk over code whatever the values: the
    // code is not made as the language reads it.
    static bool IsShapeError(int32_t code);
    // Clears the error state and its text (callers outside an evaluation
    // that read the error a value routine leaves).
    void ResetErrorState();

    // ---- the value routines of the built-ins (VlxSolverValueFunctions.cpp)
    // Each takes its arguments evaluated and answers the result; an error
    // goes to the error state.  Null arguments are the caller's to handle.
    // Routines that act or check only while executing take that as a flag.
    int64_t FnDay(const TVlxTimeStamp& stamp);
    int64_t FnMonth(const TVlxTimeStamp& stamp);
    int64_t FnYear(const TVlxTimeStamp& stamp);
    std::u16string FnTimeStr(const TVlxTimeStamp& stamp, int64_t precision, bool executing);
    std::u16string FnDateStr(const TVlxTimeStamp& stamp);
    std::u16string FnDayOfWeek(const TVlxTimeStamp& stamp);
    int64_t FnWeek(const TVlxTimeStamp& stamp);
    std::u16string FnDateTimeStr(const TVlxTimeStamp& stamp, int64_t precision, bool executing);
    void FnDateTimeVal(const std::u16string& text, bool executing, TVlxVariant& result);
    int64_t FnHour(const TVlxTimeStamp& stamp);
    int64_t FnMinute(const TVlxTimeStamp& stamp);
    int64_t FnSecond(const TVlxTimeStamp& stamp);
    int64_t FnMillisecond(const TVlxTimeStamp& stamp);
    // An interval of 0 or less is error 49 "Interval".
    void FnIntervalBound(const TVlxTimeStamp& stamp, int64_t interval, int64_t bound, double offset,
                         TVlxVariant& result);
    static TVlxTimeStamp FnCombineDateTime(int64_t dayNumber, int64_t time);
    static int64_t FnWeekDayNo(const TVlxTimeStamp& stamp);
    // Without the make flag: today (MakeDate, MakeDateTime) or 0 (MakeTime).
    void FnMakeDate(int64_t year, int64_t month, int64_t day, bool make, TVlxVariant& result);
    void FnMakeTime(int64_t hour, int64_t minute, int64_t second, int64_t millisecond, bool make,
                    TVlxVariant& result);
    void FnMakeDateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                        int64_t second, int64_t millisecond, bool make, TVlxVariant& result);
    // Today with the current time of day.
    static TVlxTimeStamp FnCurrentTimeStamp();
    static std::u16string FnUpper(const std::u16string& text);
    static std::u16string FnLower(const std::u16string& text);
    static int64_t FnLength(const std::u16string& text);
    static int64_t FnAsc(const std::u16string& text);
    // The text read as a literal and converted to real; real 0 on a failure,
    // which is an error only while executing.
    void FnRealVal(const std::u16string& text, TVlxVariant& value);
    void FnRealVal(const std::u16string& text, bool executing, TVlxVariant& value);
    int64_t FnInt(double x);
    static int64_t FnRandom(int64_t high);
    double FnLog(double x, bool executing);
    double FnExp(double x);
    double FnSqrt(double x, bool executing);
    static std::u16string FnChr(int64_t code);
    static std::u16string FnDigitStr(double x);
    double FnCeil(double x);
    double FnFloor(double x);
    static int64_t FnPos(const std::u16string& part, const std::u16string& whole);
    static int64_t FnScan(const std::u16string& part, const std::u16string& whole);
    static std::u16string FnSubPath(const std::u16string& whole, const std::u16string& part);
    // Trims the first character of the second text (a blank when empty).
    static std::u16string FnLTrim(const std::u16string& text, const std::u16string& character);
    static std::u16string FnRTrim(const std::u16string& text, const std::u16string& character);
    static int64_t FnTestBit(int64_t number, int64_t bit);
    void FnRound(double x, int64_t precision, TVlxVariant& result);
    std::u16string FnNTimes(const std::u16string& text, int64_t count);
    std::u16string FnExchange(const std::u16string& text, const std::u16string& from,
                              const std::u16string& to);
    static std::u16string FnLeftStr(const std::u16string& text, int64_t count);
    static std::u16string FnRightStr(const std::u16string& text, int64_t count);
    std::u16string FnFillStr(const std::u16string& text, const std::u16string& fill, int64_t length);
    static std::u16string FnToHtml(const std::u16string& text, const std::u16string& keep);
    static int64_t FnBitShl(int64_t number, int64_t count);
    static int64_t FnBitShr(int64_t number, int64_t count);
    std::u16string FnHexStr(int64_t number, int64_t digits);
    // A new GUID in registry form while executing, else the all-zero one.
    static std::u16string FnNewGuid(bool executing);
    // A number formatted to width and precision with the given thousands,
    // fill and decimal characters (0: none); null gives the empty text.
    void FnStr(const TVlxVariant& argument, int64_t width, int64_t precision, char16_t thousands,
               char16_t fill, char16_t decimal, TVlxVariant& result);
    // The name of an enumeration value of a relation's Enum column; false
    // when the value names none.
    bool FnEnumStr(const TVlxVariant& argument, int32_t relationNo, int32_t column, TVlxVariant& result);

    TOutputHook OutputHook;

protected:
    // ---- code readers (VlxSolverReaders.cpp); past the end they set 41
    bool AtEnd() const { return position_ > static_cast<int32_t>(code_.size()); }
    uint8_t PeekByte() const;
    bool Peek(uint8_t byte) const { return !AtEnd() && PeekByte() == byte; }
    bool Accept(uint8_t byte);
    uint8_t ReadByte();
    uint16_t ReadWord();
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadReal();
    std::u16string ReadText();
    std::string ReadShortText();
    void Expect(uint8_t byte);
    void ExpectArgument(uint8_t byte);
    void ExpectCloseParen();
    // An integer literal (68, 67 or 66); 55 for another byte, 41 at the end.
    int64_t ReadIntegerLiteral();
    // One operator byte of the four when it comes next (while the error
    // state is 0 or -1); else 0.
    uint8_t MatchOperator(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    bool Ok() const { return error_ <= 0; }

    // Typed argument readers: when the separator (44 or 40) follows, one
    // expression is evaluated and converted; a missing separator uses the
    // default for an optional argument and sets 177 for a required one.
    int64_t ReadIntegerArgument(uint8_t separator, int64_t fallback, bool optional);
    double ReadRealArgument(uint8_t separator, double fallback, bool optional);
    std::u16string ReadStringArgument(uint8_t separator, const std::u16string& fallback, bool optional);
    char16_t ReadCharArgument(uint8_t separator, char16_t fallback, bool optional);
    void ReadAnyArgument(uint8_t separator, TVlxVariant& value, int32_t fallbackType, bool optional);
    int32_t ReadTableArgument(uint8_t separator);
    // One expression with the condition flag clear; true when no error.
    bool EvaluateExpressionOnly(TVlxVariant& value);
    // One expression converted to the type (254 takes any), else 44.
    void EvaluateTyped(int32_t type, TVlxVariant& value);
    // When a column reference (185) of an open table comes next: its type,
    // table and column (skipped with skip); else -1.
    int32_t PathColumnType(bool skip, int32_t& table, int32_t& column);

    // ---- the walk (VlxSolverExpression.cpp)
    void Expression(TVlxVariant& value);
    void Term(TVlxVariant& value);
    void Factor(TVlxVariant& value);
    void Primary(uint8_t byte, TVlxVariant& value);
    void Substring(TVlxVariant& value);
    void RaiseLevel(int32_t relationNo);

    // ---- variables (VlxSolverVariables.cpp)
    void Variable(TVlxVariant& value);
    void ArrayElement(TVlxVariant& value);
    void ReadVariable(int32_t index, TVlxVariant& value);
    bool ReadArrayIndexes(int32_t dimensions, int32_t* indexes);

    // ---- columns and link paths (VlxSolverColumns.cpp)
    void ReadColumn(TVlxVariant& value);
    void LinkPath(TVlxVariant& value);
    int32_t FindRecordById(TVlxRelation& relation, int64_t id);
    int32_t AssignThroughLinkPath(int32_t relationNo, int32_t column, const TVlxVariant& value);

    // ---- statements and aggregates (VlxSolverStatements.cpp)
    void NLoop(TVlxVariant& value);
    void Choice(TVlxVariant& value);
    void Output(uint8_t tag, TVlxVariant& value);
    void SkipRecordLoop(uint8_t tag, TVlxVariant& value);
    // "Sel": a condition's outcome on the current records as 1 or 0.
    void Select(std::string& condition, TVlxVariant& value);
    void ModuleCall(TVlxVariant& value);
    void ProcedureCall(TVlxVariant& value);

    // ---- members and calls through the argument stack (VlxSolverCalls.cpp)
    void CallThroughStack(uint8_t kind, uint16_t code, TVlxVariant& value);
    void OleMember(TVlxVariant& value);

    // ---- built-ins (VlxSolverBuiltins.cpp, VlxSolverTextFunctions.cpp,
    // VlxSolverRecordCommands.cpp)
    void CallBuiltin(uint8_t group, uint8_t number, TVlxVariant& value);
    void UnknownBuiltin(uint8_t group, uint8_t number);
    void CallDateFunction(uint8_t number, TVlxVariant& value);
    void CallTextFunction(uint8_t number, TVlxVariant& value);
    void CallNumberFunction(uint8_t number, TVlxVariant& value);
    void CallRecordCommand(uint8_t number, TVlxVariant& value);
    void CallStringPairFunction(uint8_t number, TVlxVariant& value);
    void CallMiscFunction(uint8_t number, TVlxVariant& value);
    void CallPrintAttribute(uint8_t number, TVlxVariant& value);
    void CallStr(TVlxVariant& value);
    void CallBitOperation(uint8_t number, TVlxVariant& value);
    // Numbers computed from numbers: when an integer or real argument read
    // since the routine began was null, the value becomes null (as in
    // arithmetic) and the answer is true.
    bool NullResult(TVlxVariant& value);
    // A time stamp argument (dates, times, numbers converted); a date before
    // the year 1 is error 137 unless small values are allowed.
    bool ReadTimeStampArgument(uint8_t separator, TVlxTimeStamp& stamp, bool& isNull, bool optional,
                               bool allowSmall);
    // A required argument converted to a type.
    void EvaluateArgument(uint8_t separator, int32_t type, TVlxVariant& value);
    static std::string CurrentFolder();
    static std::string ProgramArgument(int64_t index);

    // ---- table, file and session built-ins (VlxSolverTableFunctions.cpp,
    // VlxSolverMarks.cpp, VlxSolverWordSearch.cpp, VlxSolverFileFunctions.cpp,
    // VlxSolverSessionFunctions.cpp)
    void CallTableFunction(uint8_t number, TVlxVariant& value);
    void CallMarkFunction(uint8_t number, TVlxVariant& value);
    void CallMarkRelated(TVlxVariant& value);
    void CallWordSearchFunction(uint8_t number, TVlxVariant& value);
    void CallTextFileFunction(uint8_t number, TVlxVariant& value);
    void CallLargeValueFunction(uint8_t number, TVlxVariant& value);
    void CallSessionFunction(uint8_t number, TVlxVariant& value);
    // The error of a failed operation: the services object's last error,
    // else the result's code.
    void SetServicesError(int32_t result);
    void SetEngineError(const EVlxEngine& failure);
    // A column number of the relation, else 14 "#<n>".
    bool CheckColumnNo(TVlxRelation& relation, int64_t column);
    // "(" and a memo (or blob) column operand, else 169 (168).
    bool ReadLargeColumn(bool blob, int32_t& table, int32_t& column);
    bool ReadMemoText(int32_t table, int32_t column, std::u16string& text);
    // The separator and an array variable operand, else 51.
    int32_t ReadArrayOperand(uint8_t separator);
    // An optional empty pair of parentheses.
    bool NoArguments();
    // The text "Note" remembers.
    std::u16string note_;

    // ---- conditions (VlxSolverConditions.cpp)
    struct TCondResult {
        uint8_t Truth = 2; // 0 true, 1 false, 2 unknown
        uint8_t FalseLevel = 0;
        uint8_t TrueLevel = 0;
    };
    TCondResult ConditionOr(int32_t depth);
    TCondResult ConditionAnd(int32_t depth);
    TCondResult ConditionNot(int32_t depth);
    TCondResult Comparison(int32_t depth);
    // The skip marker after an AND or OR operator at the condition cursor:
    // the length of the operand it skips, the cursor moved past it; -1
    // when the operand has none.
    int32_t ReadSkipMarker();
    // Notes the marker after the operator at the position for the operand
    // that began at start and ends at the cursor, markersBefore being the
    // number of markers noted before the operand was evaluated; the noted
    // markers go into the code when the condition is done.
    void InsertSkipMarker(int32_t operatorAt, int32_t start, size_t markersBefore);
    void WritePendingMarkers();
    // Chains of comparisons of one column with integer constants, rewritten
    // into comparisons with an integer set (VlxSolverValueSets.cpp): whether
    // code may hold one (it has not run yet), and the rewriting.
    static bool MayHoldChains(const std::string& code);
    static void RewriteChains(std::string& code, uint8_t compareFlags);
    // The comparison of the left value with the integer set of the given
    // record length at the condition cursor after "=" or "<>": its truth, the
    // cursor moved past the set; state is the left value's (a warning or an
    // error leaves the truth unknown) and takes an error of the comparison.
    uint8_t CompareWithSet(uint8_t op, int32_t length, const TVlxVariant& left, int16_t& state);
    // The same with the constant set of reals, texts or dates at the cursor
    // (VlxSolverConstantSets.cpp).
    uint8_t CompareWithConstantSet(uint8_t op, int32_t length, const TVlxVariant& left, int16_t& state);
    // Narrows the current relation's accessor to the keys a comparison of
    // an index column allows (VlxSolverRanges.cpp).
    void NarrowRange(uint8_t op, int32_t column, const TVlxVariant& right, const TVlxVariant& upper);

    TVlxServices& services_;
    TVlxDbContext* context_ = nullptr;
    int16_t error_ = 0;
    uint8_t mode_ = emTrial;
    uint16_t level_ = 0;
    int16_t currentObject_ = 0;
    std::string code_;
    int32_t position_ = 1;
    int32_t startPosition_ = 1;
    uint8_t rangeRating_ = 0;
    // The value of an equal first key column, for narrowing the second.
    TVlxVariant rangeFirstValue_;
    uint8_t statisticFilter_ = 0;
    int32_t nesting_ = 0;
    // The condition cursor: its own code and position, so that expressions
    // evaluated inside a comparison leave it alone.
    std::string condCode_;
    int32_t condPosition_ = 1;
    // The skip markers noted while the condition is evaluated: the position
    // of their operator and the length of the operand they skip.
    struct TSkipMarker {
        int32_t OperatorAt;
        int32_t Length;
    };
    std::vector<TSkipMarker> pendingMarkers_;
    uint8_t condMode_ = emTrial;
    uint16_t condBaseLevel_ = 0;
    bool rangeColumnKnown_ = false;
    int32_t rangeColumn_ = 0;
    int32_t aggregateGuard_ = 0;
    // Set while aggregates read their arguments: null columns stay null, so
    // that they are not counted.
    bool keepNulls_ = false;
    // Set while CheckConditionShape walks code: columns are not read.
    bool shapeOnly_ = false;
    // Set by the integer and real argument readers when an argument was
    // null; each numeric built-in clears it for its own arguments.
    bool nullArgument_ = false;
};
