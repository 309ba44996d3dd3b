// Conditions: three-valued logic over OR, AND and NOT and the comparison
// operators, with short-circuit markers (252 and the operand's length) that
// the evaluator inserts into the condition's code the first time it
// evaluates an operand without one, and the level pair that tells a query
// plan which table to advance.
//
// Range mode (mode 0) evaluates without effects and without short cuts; it
// serves the choice of an index for a condition.
#include "VlxCoreSolver.h"

#include <algorithm>

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxLatin1.h"
#include "VlxPattern.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxStrRoutines.h"
#include "VlxTableColumns.h"

using namespace VlxCode;

namespace {

// The values double as row and column numbers in the truth tables below, so renumbering them means
// rewriting the tables. In range mode kUnknown is the outcome that passes, since a condition whose
// value is already known there says nothing about the records.
enum : uint8_t {
    kTrue = 0,
    kFalse = 1,
    kUnknown = 2,
};

// The truth tables: first the half for modes 2 and 3, then the half for
// range mode, each by left operand, then right operand.
constexpr uint8_t kNotTable[6] = {kFalse, kTrue, kUnknown, kFalse, kFalse, kUnknown};
// In modes 2 and 3, true AND unknown reads entry 0 * 3 + 2 = 2, which is unknown. In range mode
// only unknown AND unknown, entry 9 + 2 * 3 + 2 = 17, stays unknown; a known operand on either
// side makes the result false.
constexpr uint8_t kAndTable[18] = {
    kTrue,  kFalse, kUnknown, kFalse, kFalse, kFalse, kUnknown, kFalse, kUnknown, // modes 2, 3
    kFalse, kFalse, kFalse,   kFalse, kFalse, kFalse, kFalse,   kFalse, kUnknown, // mode 0
};
// In range mode one unknown operand is enough for an unknown result: false OR unknown reads entry
// 9 + 1 * 3 + 2 = 14.
constexpr uint8_t kOrTable[18] = {
    kTrue,  kTrue,  kTrue,    kTrue,  kFalse, kUnknown, kTrue,    kUnknown, kUnknown, // modes 2, 3
    kFalse, kFalse, kUnknown, kFalse, kFalse, kUnknown, kUnknown, kUnknown, kUnknown, // mode 0
};

// Brackets and NOTs both count towards this depth. ConditionNot refuses anything deeper with error
// 60, which bounds the recursion through ConditionOr, ConditionAnd and ConditionNot.
constexpr int32_t kMaxConditionDepth = 200;

} // namespace

// Builds a four-character sound code: the first letter, then the digits of later letters, padded
// with zeros. "Robert" gives R163 and "Tat" gives T300. Text without a letter from A to Z gives an
// empty string, which the caller has to tell apart from a code.
std::u16string TVlxCoreSolver::Soundex(const std::u16string& text)
{
    // Vowels, H, W and Y give the number 0, not the character '0', so that they never enter the
    // code.
    auto digit = [](char16_t c) -> char16_t {
        switch (c) {
        case u'B':
        case u'F':
        case u'P':
        case u'V':
            return u'1';
        case u'C':
        case u'G':
        case u'J':
        case u'K':
        case u'Q':
        case u'S':
        case u'X':
        case u'Z':
            return u'2';
        case u'D':
        case u'T':
            return u'3';
        case u'L':
            return u'4';
        case u'M':
        case u'N':
            return u'5';
        case u'R':
            return u'6';
        default:
            return 0;
        }
    };
    std::u16string code;
    char16_t last = 0;
    for (char16_t raw : text) {
        const char16_t c = UpCaseLatin1Wide(raw);
        // Skipped characters leave last as it is, so letters of one digit group on both sides of a
        // hyphen or a space still count as neighbours.
        if (c < u'A' || c > u'Z')
            continue;
        const char16_t d = digit(c);
        // The first letter enters as itself, but its digit is remembered: in "Pfister" the f
        // shares the digit 1 with the P and is dropped, which gives P236.
        if (code.empty()) {
            code += c;
            last = d;
            continue;
        }
        if (d != 0 && d != last)
            code += d;
        // H and W do not part two letters of the same group, while a vowel does: in "Ashcraft" the
        // c after "sh" adds nothing and the code is A261, but in "Tat" the second t counts again.
        if (c != u'H' && c != u'W')
            last = d;
        if (code.size() == 4)
            break;
    }
    // Padding is left out for an empty code; otherwise text without letters would become "0000"
    // and sound like any other such text.
    if (!code.empty())
        code.resize(4, u'0');
    return code;
}

// Runs the condition from its first byte and returns whether it passes in the given mode; level
// and error are set on each return. The code may come back longer or changed, because chains are
// rewritten and skip markers are inserted in it. Evaluations may nest: the state of a surrounding
// one is set aside at the start and put back at the end.
bool TVlxCoreSolver::EvaluateCondition(int32_t relationNo, std::string& code, uint16_t& level, int16_t& error,
                                       uint8_t mode)
{
    (void)relationNo;
    error = 0;
    const uint16_t base = GetRelationLevel(0);
    // An empty condition holds in whatever mode is passed, even one that the next check refuses.
    if (code.empty()) {
        level = base;
        return true;
    }
    // An unknown mode fails without an error code, so the caller sees only false.
    if (mode != emTrial && mode != emPass && mode != emRun) {
        level = base;
        return false;
    }
    // The condition cursor and the evaluation state of a surrounding run.
    std::string savedCode = std::move(condCode_);
    const int32_t savedPosition = condPosition_;
    const uint8_t savedCondMode = condMode_;
    const uint16_t savedBase = condBaseLevel_;
    const int16_t savedError = error_;
    std::u16string savedText = std::move(ErrorText);
    const uint8_t savedFlag = ConditionFlag;

    // Marker positions count in the code they were recorded for, so a nested evaluation must start
    // with an empty list and may not write the markers of the surrounding one.
    std::vector<TSkipMarker> savedMarkers = std::move(pendingMarkers_);
    pendingMarkers_.clear();
    // The code is lent to the evaluation and handed back, never copied: a
    // copy per record costs as much as a short condition's whole run.
    condCode_ = std::move(code);
    // A moved-from string has unspecified content; clearing it makes sure that the caller's string
    // is empty while its code is lent out.
    code.clear();
    // Has to happen before the cursor starts: the cursor and the marker positions recorded during
    // the evaluation index into the rewritten code.
    if (MayHoldChains(condCode_))
        RewriteChains(condCode_, services_.CompareFlags);
    // Positions count from 1, so the current byte is condCode_[condPosition_ - 1] and a finished
    // condition leaves the cursor at size + 1.
    condPosition_ = 1;
    condMode_ = mode;
    condBaseLevel_ = base;
    error_ = 0;
    ErrorText.clear();
    ConditionFlag = 1;
    TCondResult result;
    // Exceptions derived from std::exception are turned into error codes here so that the code
    // below still runs. Leaving early would lose the caller's code, which was moved into
    // condCode_, and the state of the surrounding evaluation.
    try {
        result = ConditionOr(0);
    } catch (const std::bad_alloc&) {
        SetError(99);
    } catch (const std::exception& failure) {
        SetError(52, std::string(failure.what()));
    }
    // The same truth value passes or fails by mode: unknown passes in emTrial and emPass but fails
    // in emRun, while true passes in emPass and emRun but fails in emTrial.
    bool passes = false;
    switch (mode) {
    case emTrial:
        passes = result.Truth == kUnknown;
        break;
    case emPass:
        passes = result.Truth != kFalse;
        break;
    default:
        passes = result.Truth == kTrue;
        break;
    }
    level = result.FalseLevel;
    // ConditionOr stops at the first byte that it cannot join on. Bytes left over, such as a
    // closing bracket too many, mean that an operator was expected.
    if (error_ <= 0 && condPosition_ <= static_cast<int32_t>(condCode_.size()))
        SetError(56, u"or");
    // An error overrides the truth value and the level. It is reported while condPosition_ still
    // fits condCode_, before the new markers shift the bytes.
    if (error_ > 0) {
        level = 0;
        passes = false;
        error = error_;
        if (TVlxCoder* coder = services_.Coder())
            coder->ReportRuntimeError(error_, ErrorText, false, condPosition_, 1, condCode_, 0);
    }
    // Done after errors too. A marker is recorded only once its operand has been evaluated without
    // error, so the recorded lengths are complete even if a later operand failed.
    WritePendingMarkers();
    code = std::move(condCode_);

    condCode_ = std::move(savedCode);
    pendingMarkers_ = std::move(savedMarkers);
    condPosition_ = savedPosition;
    condMode_ = savedCondMode;
    condBaseLevel_ = savedBase;
    error_ = savedError;
    ErrorText = std::move(savedText);
    ConditionFlag = savedFlag;
    return passes;
}

// Evaluates for the error only: the truth value and the level are dropped, so 0 comes back for a
// condition that is false as well as for one that is true. Errors come back negative, and code may
// return with markers in it.
int16_t TVlxCoreSolver::TestCondition(int32_t relationNo, std::string& code, uint8_t mode)
{
    const uint8_t saved = AssignmentGuard;
    AssignmentGuard = 1;
    uint16_t level = 0;
    int16_t error = 0;
    EvaluateCondition(relationNo, code, level, error, mode);
    AssignmentGuard = saved;
    return static_cast<int16_t>(-error);
}

// Evaluates in range mode with shapeOnly_ set and returns a positive error code or 0, the opposite
// sign to TestCondition. The code is taken by value, so rewritten chains and markers stay in the
// copy and the caller's string is unchanged.
int16_t TVlxCoreSolver::CheckConditionShape(std::string code)
{
    const uint8_t run = RunFlag;
    const uint8_t guard = AssignmentGuard;
    const uint8_t ranges = RangeOptimization;
    const bool shape = shapeOnly_;
    RunFlag = 0;
    AssignmentGuard = 1;
    // With range optimization off, the check neither narrows nor clears a key range of the current
    // relation.
    RangeOptimization = 0;
    shapeOnly_ = true;
    uint16_t level = 0;
    int16_t error = 0;
    EvaluateCondition(0, code, level, error, emTrial);
    RunFlag = run;
    AssignmentGuard = guard;
    RangeOptimization = ranges;
    shapeOnly_ = shape;
    return error > 0 ? error : 0;
}

// Tells errors in the build of the code from those that depend on values or types.
// CheckConditionShape makes no such distinction itself and returns either kind, so 44 for unlike
// types can come from it but is no shape error.
bool TVlxCoreSolver::IsShapeError(int32_t code)
{
    switch (code) {
    case 25:  // syntax error
    case 41:  // expression not complete
    case 45:  // token not allowed here
    case 48:  // logical operand missing
    case 55:  // integer expected
    case 56:  // "%s" expected
    case 60:  // too long or nested too deeply
    case 89:  // variable expected
    case 161: // no value
    case 177: // not enough arguments
        return true;
    default:
        return false;
    }
}

// Evaluates the condition with the given record as the current one of relationNo and then sets the
// former content again. The answer is that of TestCondition, a negative error or 0; without an
// accessor or a relation it is -58. testRelationNo is only passed on.
int16_t TVlxCoreSolver::TestConditionOnRecord(int32_t relationNo, const uint8_t* record, uint8_t mode,
                                              std::string& code, int32_t testRelationNo)
{
    IVlxAccessor* accessor = GetAccessor(relationNo);
    TVlxRelation* relation = GetRelation(relationNo);
    if (accessor == nullptr || relation == nullptr)
        return -58;
    // At least one byte is reserved, so that the buffer has an address even for a record size of
    // 0. The copy has to be taken before the given record takes its place.
    std::vector<uint8_t> saved(static_cast<size_t>(std::max(relation->GetRecordSize(), 1)));
    accessor->CopyRecordTo(saved.data());
    accessor->SetRecordBuffer(record);
    const int16_t answer = TestCondition(testRelationNo, code, mode);
    accessor->SetRecordBuffer(saved.data());
    return answer;
}

namespace {

// Looks up left and right, each from 0 to 2, in a table of 18 entries; range mode starts at entry
// 9.
uint8_t Table(const uint8_t* table, uint8_t mode, uint8_t left, uint8_t right)
{
    return table[(mode == emTrial ? 9 : 0) + left * 3 + right];
}

} // namespace

// Returns the operand's length and puts the cursor on the operand's first byte, or returns -1 and
// leaves the cursor alone if no marker stands there. A length of 0 or more therefore also tells
// the caller that the operator is already marked.
int32_t TVlxCoreSolver::ReadSkipMarker()
{
    if (condPosition_ + 2 > static_cast<int32_t>(condCode_.size())
        || static_cast<uint8_t>(condCode_[condPosition_ - 1]) != bcSkip)
        return -1;
    const int32_t length = Word(condCode_, condPosition_ + 1);
    condPosition_ += 3;
    return length;
}

// Records a marker for an operator whose right operand has just been evaluated; the code itself is
// not touched yet. An operand of 20 bytes with one newly marked operator inside gets the length
// 23, because the inner marker adds three bytes.
void TVlxCoreSolver::InsertSkipMarker(int32_t operatorAt, int32_t start, size_t markersBefore)
{
    // The operand's length in the code as it will be written: with the
    // markers that its own operators get.
    const int64_t length = int64_t(condPosition_) - start + 3 * int64_t(pendingMarkers_.size() - markersBefore);
    // The marker stores the length in two bytes. A longer operand stays unmarked and is evaluated
    // each time. An operand around it is longer still and stays unmarked too, so no stored length
    // can be made wrong by a marker added inside it later.
    if (length > kMaxWordLength)
        return;
    pendingMarkers_.push_back({operatorAt, static_cast<int32_t>(length)});
}

// The markers go into the code in one pass once the evaluation is done: an
// insertion per operator as it was evaluated would move the rest of the
// code each time, which makes a long chain quadratic.
void TVlxCoreSolver::WritePendingMarkers()
{
    if (pendingMarkers_.empty())
        return;
    // Inner operators are recorded before the outer one whose operand holds them. With OR at 5 and
    // a bracketed AND at 12 the list reads 12, 5, but the copying below needs rising positions.
    std::sort(pendingMarkers_.begin(), pendingMarkers_.end(),
              [](const TSkipMarker& a, const TSkipMarker& b) { return a.OperatorAt < b.OperatorAt; });
    std::string marked;
    marked.reserve(condCode_.size() + 3 * pendingMarkers_.size());
    size_t from = 0;
    for (const TSkipMarker& marker : pendingMarkers_) {
        // OperatorAt counts from 1, so as an offset from 0 it points just behind the operator,
        // where the marker belongs.
        const size_t at = static_cast<size_t>(marker.OperatorAt);
        marked.append(condCode_, from, at - from);
        marked += static_cast<char>(bcSkip);
        // The low byte goes first, the order in which ReadSkipMarker gets it back through Word. A
        // length of 300 is written as 44 and 1.
        marked += static_cast<char>(marker.Length & 0xFF);
        marked += static_cast<char>(marker.Length >> 8);
        from = at;
    }
    marked.append(condCode_, from, std::string::npos);
    condCode_ = std::move(marked);
    pendingMarkers_.clear();
}

// Joins operands of ConditionAnd from left to right, which makes AND bind tighter than OR. An
// operator without a marker has its right side evaluated even if the left is already true, since
// only that evaluation finds the operand's length.
TVlxCoreSolver::TCondResult TVlxCoreSolver::ConditionOr(int32_t depth)
{
    TCondResult result = ConditionAnd(depth);
    const bool rangeMode = condMode_ == emTrial;
    while (Ok() && condPosition_ <= static_cast<int32_t>(condCode_.size())
           && static_cast<uint8_t>(condCode_[condPosition_ - 1]) == opOr) {
        const int32_t operatorAt = condPosition_;
        ++condPosition_;
        // A comparison to the left may already have narrowed the range, so it is cleared as well
        // as closed to further narrowing. RangeOptimization stays 0 after the evaluation, as
        // EvaluateCondition does not restore it. An OR inside brackets has a greater depth and
        // leaves the range alone.
        if (rangeMode && depth == 0 && RangeOptimization) {
            // One key range cannot serve an OR.
            const TVlxDbContext* context = Context();
            if (IVlxAccessor* accessor = context ? context->GetCurrentAccessor() : nullptr)
                accessor->ClearRange();
            RangeOptimization = 0;
        }
        const int32_t marked = ReadSkipMarker();
        // A true left side decides the OR, so the cursor jumps over the operand, and its levels do
        // not enter the result. Range mode does not jump, because the operand may hold more that
        // bears on the result.
        if (marked >= 0 && !rangeMode && result.Truth == kTrue) {
            condPosition_ += marked;
            continue;
        }
        const int32_t start = condPosition_;
        const size_t markersBefore = pendingMarkers_.size();
        const TCondResult right = ConditionAnd(depth);
        if (!Ok())
            return right;
        // The levels are joined along with the truth. With a base level of 5, operands that are
        // false at levels 1 and 3 carry the pairs (1, 5) and (3, 5), false level first; OR makes
        // (3, 5) of them.
        result.Truth = Table(kOrTable, condMode_, result.Truth, right.Truth);
        result.FalseLevel = std::max(result.FalseLevel, right.FalseLevel);
        result.TrueLevel = std::min(result.TrueLevel, right.TrueLevel);
        if (marked < 0)
            InsertSkipMarker(operatorAt, start, markersBefore);
    }
    return result;
}

// Works as ConditionOr does, one step tighter: the operands come from ConditionNot, and false is
// the value that decides early. An AND leaves a key range in place, since each further comparison
// can only restrict the records more.
TVlxCoreSolver::TCondResult TVlxCoreSolver::ConditionAnd(int32_t depth)
{
    TCondResult result = ConditionNot(depth);
    const bool rangeMode = condMode_ == emTrial;
    while (Ok() && condPosition_ <= static_cast<int32_t>(condCode_.size())
           && static_cast<uint8_t>(condCode_[condPosition_ - 1]) == opAnd) {
        const int32_t operatorAt = condPosition_;
        ++condPosition_;
        const int32_t marked = ReadSkipMarker();
        if (marked >= 0 && !rangeMode && result.Truth == kFalse) {
            condPosition_ += marked;
            continue;
        }
        const int32_t start = condPosition_;
        const size_t markersBefore = pendingMarkers_.size();
        const TCondResult right = ConditionNot(depth);
        if (!Ok())
            return right;
        // Minimum and maximum change places against OR: the pairs (1, 5) and (3, 5) join to (1,
        // 5), since one false operand is enough to make an AND false.
        result.Truth = Table(kAndTable, condMode_, result.Truth, right.Truth);
        result.FalseLevel = std::min(result.FalseLevel, right.FalseLevel);
        result.TrueLevel = std::max(result.TrueLevel, right.TrueLevel);
        if (marked < 0)
            InsertSkipMarker(operatorAt, start, markersBefore);
    }
    return result;
}

// Handles one operand: a NOT, a bracketed condition or a comparison. NOT and brackets raise the
// depth, and only comparisons at depth 0 may narrow the key range, so a negated or bracketed
// comparison never does.
TVlxCoreSolver::TCondResult TVlxCoreSolver::ConditionNot(int32_t depth)
{
    if (depth > kMaxConditionDepth) {
        SetError(60);
        return {};
    }
    // Reached when the code ends where an operand has to start, for example behind a trailing AND.
    if (condPosition_ > static_cast<int32_t>(condCode_.size())) {
        SetError(48);
        return {};
    }
    const uint8_t byte = static_cast<uint8_t>(condCode_[condPosition_ - 1]);
    if (byte == opNot) {
        ++condPosition_;
        TCondResult inner = ConditionNot(depth + 1);
        // In range mode NOT does not turn false into true: entry 3 + 1 is false again, and unknown
        // stays unknown.
        inner.Truth = kNotTable[(condMode_ == emTrial ? 3 : 0) + inner.Truth];
        // What made the inner condition true now makes this one false, so the two levels change
        // places with the truth.
        std::swap(inner.FalseLevel, inner.TrueLevel);
        return inner;
    }
    if (byte == 40) {
        // "(a + b) > c" and "(x as Real) = 1": a bracket that an operator
        // follows is the start of an expression.
        const int32_t after = GroupEnd(condCode_, condPosition_);
        if (after > 0 && after <= static_cast<int32_t>(condCode_.size())
            && ContinuesExpression(static_cast<uint8_t>(condCode_[after - 1])))
            return Comparison(depth);
        ++condPosition_;
        TCondResult inner = ConditionOr(depth + 1);
        if (!Ok())
            return inner;
        if (condPosition_ > static_cast<int32_t>(condCode_.size()) || condCode_[condPosition_ - 1] != ')') {
            SetError(56, u")");
            return inner;
        }
        ++condPosition_;
        return inner;
    }
    return Comparison(depth);
}

// Evaluates one comparison or a bare value and moves the cursor behind it. The left operand comes
// first; then a set record, an operator with its right side, or neither decides the branch. Null
// operands give false rather than unknown; unknown is kept for values that cannot be read now.
TVlxCoreSolver::TCondResult TVlxCoreSolver::Comparison(int32_t depth)
{
    const uint16_t base = condBaseLevel_;
    uint16_t operandLevel = 0;
    // 0 means that all values are known so far, a negative state that one is not known now, a
    // positive one an error.
    int16_t state = 0;
    // One expression of the condition from the cursor.
    uint16_t lastLevel = 0;
    auto operand = [&](TVlxVariant& value) {
        uint16_t level = 0;
        int32_t position = condPosition_;
        // The operand is evaluated as an expression with ConditionFlag off; the flag is put back
        // for the rest of the condition.
        const uint8_t flag = ConditionFlag;
        ConditionFlag = 0;
        // The condition's code is lent to the evaluation, never copied: a
        // copy per operand makes a long condition quadratic.
        const int16_t answer
            = static_cast<int16_t>(EvaluateLent(0, condCode_, level, value, condMode_, position));
        ConditionFlag = flag;
        condPosition_ = position;
        operandLevel = std::max(operandLevel, level);
        lastLevel = level;
        // An error replaces whatever was there, while a warning is kept only if nothing came
        // before it and so never hides an error.
        if (answer > 0 || (answer < 0 && state == 0))
            state = answer;
        return answer <= 0;
    };
    // Range mode: the column of the current relation that a comparison at
    // the top level compares, when it stands alone on the left.
    int32_t rangeColumn = 0;
    // The column takes four bytes, its code, the table and a two-byte number, and the operator
    // must follow at once. A column that is part of a larger expression therefore does not
    // qualify.
    if (condMode_ == emTrial && RangeOptimization && depth == 0
        && condPosition_ + 4 <= static_cast<int32_t>(condCode_.size())
        && static_cast<uint8_t>(condCode_[condPosition_ - 1]) == bcColumn) {
        const TVlxDbContext* context = Context();
        const uint8_t table = static_cast<uint8_t>(condCode_[condPosition_]);
        const uint8_t next = static_cast<uint8_t>(condCode_[condPosition_ + 3]);
        if (context != nullptr && table == context->GetCurrentRelation() && next >= opRange
            && next <= opSimilar)
            rangeColumn = static_cast<int16_t>(Word(condCode_, condPosition_ + 2));
    }
    uint8_t rangeOp = 0;
    bool rightReadColumn = false;
    TVlxVariant rangeRight;
    TVlxVariant rangeUpper;
    TVlxVariant left;
    uint8_t truth = kUnknown;
    operand(left);
    const int32_t size = static_cast<int32_t>(condCode_.size());
    // The byte behind the operator is looked at before the operator is handled, because a set is a
    // stored record and not an expression that operand could evaluate.
    const uint8_t setTag = condPosition_ < size ? static_cast<uint8_t>(condCode_[condPosition_]) : 0;
    const bool withSet = setTag == bcIntegerSet || setTag == bcConstantSet;
    // The upper bound of a range after its lower one: byte 129 and an
    // expression, else error 48 whatever the values.
    auto upperBound = [&](TVlxVariant& upper) {
        if (condPosition_ > size || static_cast<uint8_t>(condCode_[condPosition_ - 1]) != opLessEqual) {
            SetError(48);
            state = error_;
            return false;
        }
        ++condPosition_;
        operand(upper);
        rightReadColumn = rightReadColumn || lastLevel > 0;
        return true;
    };
    if (withSet) {
        const uint8_t op = static_cast<uint8_t>(condCode_[condPosition_ - 1]);
        condPosition_ += 1;
        // A set answers "=" and "<>" only, and a set record that cannot be
        // read is broken code.
        const int32_t length = HeadLength(condCode_, condPosition_);
        if (length == 0 || (op != opEqual && op != opNotEqual)) {
            SetError(length == 0 ? 41 : 45, length == 0 ? std::u16string() : std::u16string(1, char16_t(op)));
            state = error_;
        } else {
            // Runs whatever the state of the left operand. The answer counts only while state is
            // still 0; otherwise truth stays unknown.
            const uint8_t answer = setTag == bcIntegerSet ? CompareWithSet(op, length, left, state)
                                                          : CompareWithConstantSet(op, length, left, state);
            if (state == 0)
                truth = answer;
        }
    } else if (state < 0) {
        // The value is not known now; the operator and its right side are
        // stepped over by evaluating them.
        const uint8_t op = condPosition_ <= size ? static_cast<uint8_t>(condCode_[condPosition_ - 1]) : 0;
        if (op >= opRange && op <= opSimilar) {
            ++condPosition_;
            operand(rangeRight);
            rightReadColumn = rightReadColumn || lastLevel > 0;
            rangeOp = op;
            if (op == opRange && state <= 0)
                upperBound(rangeUpper);
        } else if (op == opIn) {
            ++condPosition_;
            const uint8_t kind
                = condPosition_ <= size ? static_cast<uint8_t>(condCode_[condPosition_ - 1]) : 0;
            if (kind == bcAlles) {
                ++condPosition_;
            } else if (kind == bcList && condPosition_ + 4 <= size) {
                // Unlike other right sides, a list is passed by its stored length: one byte for
                // the code, four for the length, then the elements. A list of 12 bytes moves the
                // cursor by 17.
                const int32_t length = Int32(condCode_, condPosition_ + 1);
                if (length >= 0 && condPosition_ + 4 + length <= size + 1)
                    condPosition_ += 5 + length;
                else
                    SetError(41);
            } else {
                SetError(kind == bcList ? 41 : 56, kind == bcList ? u"" : u"[");
            }
            if (error_ > 0)
                state = error_;
        }
    } else if (state == 0) {
        const uint8_t op = condPosition_ <= size ? static_cast<uint8_t>(condCode_[condPosition_ - 1]) : 0;
        const bool caret = services_.CaretSwap != 0;
        auto swapCaret = [&](TVlxVariant& value) {
            if (caret && value.Tag == vtString)
                SwapCaretPartsWide(value.Text);
        };
        if (op < opRange || op > 139) {
            // A bare value: null is false, anything else true unless it is
            // its type's zero value.
            if (VlxVariant::IsNull(left)) {
                truth = kFalse;
            } else {
                // The value is compared with the default of its own type, so the integer 0 is
                // false and -3 is true. A type that cannot be compared gives a negative order,
                // which is turned into the matching positive error.
                TVlxVariant zero;
                VlxVariant::SetDefault(zero, left.Tag);
                const int16_t order = CompareVariants(left, zero, services_.CompareFlags);
                if (order < 0) {
                    SetError(-order, ErrorText);
                    state = error_;
                } else {
                    truth = order == 2 ? kFalse : kTrue;
                }
            }
        } else if (op == opIn) {
            ++condPosition_;
            swapCaret(left);
            const uint8_t kind
                = condPosition_ <= size ? static_cast<uint8_t>(condCode_[condPosition_ - 1]) : 0;
            // Instead of a list, the left text serves as a pattern for the text columns of the
            // current relation; the first column that matches makes the condition true.
            if (kind == bcAlles) {
                ++condPosition_;
                if (left.Tag != vtString) {
                    SetError(44, Vlx02::EasyTypeToName(left.Tag) + "->" + Vlx02::EasyTypeToName(ltString));
                    state = error_;
                } else {
                    truth = kFalse;
                    if (shapeOnly_)
                        state = -1;
                    const TVlxDbContext* context = Context();
                    const int32_t current = state < 0 ? 0 : context ? context->GetCurrentRelation() : 0;
                    IVlxAccessor* accessor = GetAccessor(current);
                    TVlxRelation* relation = GetRelation(current);
                    if (accessor == nullptr || relation == nullptr) {
                        SetError(58, "#" + std::to_string(current));
                        state = error_;
                    }
                    for (int32_t column = 1; state <= 0 && relation && column <= relation->GetColumnCount();
                         ++column) {
                        const int32_t type = relation->GetColumnType(column);
                        if (type != ftString && type != ftWideString)
                            continue;
                        TVlxVariant text;
                        const int32_t read = accessor->GetFieldValue(condMode_, column, text);
                        // -1 means that the field's value is not known now, which leaves the whole
                        // search unknown. Other negative answers are errors.
                        if (read == -1) {
                            state = -1;
                            break;
                        }
                        if (read < 0) {
                            SetError(-read);
                            state = error_;
                            break;
                        }
                        if (text.Tag == vtString
                            && MatchPattern(text.Text, left.Text, false, 0, u'*', u'?')) {
                            truth = kTrue;
                            break;
                        }
                    }
                    level_ = std::max<uint16_t>(level_, 1);
                }
            } else if (kind == bcList) {
                ++condPosition_;
                if (condPosition_ + 3 > size) {
                    SetError(41);
                    state = error_;
                } else {
                    const int32_t length = Int32(condCode_, condPosition_);
                    condPosition_ += 4;
                    // One past the last byte of the list, so a list that ends the condition has
                    // end equal to size + 1.
                    const int32_t end = condPosition_ + length;
                    if (length < 0 || end > size + 1) {
                        SetError(41);
                        state = error_;
                    } else {
                        std::string list = condCode_.substr(static_cast<size_t>(condPosition_ - 1),
                                                            static_cast<size_t>(length));
                        int32_t at = 1;
                        truth = kFalse;
                        while (at <= length && state <= 0) {
                            TVlxVariant element;
                            uint16_t level = 0;
                            const int16_t answer
                                = static_cast<int16_t>(EvaluateLent(0, list, level, element, condMode_, at));
                            operandLevel = std::max(operandLevel, level);
                            // A warning ends the search too: an element that is not known now
                            // makes the result unknown, unless an earlier one already matched.
                            if (answer != 0) {
                                state = answer;
                                break;
                            }
                            const int16_t order = CompareVariants(left, element, services_.CompareFlags);
                            if (order < 0) {
                                SetError(-order, ErrorText);
                                state = error_;
                                break;
                            }
                            // For 7 in a list of 3, 7 and 9 the second element answers and the 9
                            // is not evaluated. Range mode goes through all elements instead and
                            // keeps false if they are all known.
                            if (order == 2 && condMode_ != emTrial) {
                                truth = kTrue;
                                break;
                            }
                            if (at <= length) {
                                // The elements are parted by the AND byte, though the error text
                                // names a comma.
                                if (static_cast<uint8_t>(list[at - 1]) != opAnd) {
                                    SetError(56, u",");
                                    state = error_;
                                    break;
                                }
                                ++at;
                            }
                        }
                        // The search may stop at a match, so the cursor is set to the end of the
                        // list instead of following the elements.
                        condPosition_ = end;
                    }
                }
            } else {
                SetError(56, u"[");
                state = error_;
            }
        } else {
            ++condPosition_;
            TVlxVariant right;
            operand(right);
            rightReadColumn = rightReadColumn || lastLevel > 0;
            rangeOp = op;
            // Kept before swapCaret changes the operand, so NarrowRange gets the bound as it was
            // evaluated.
            rangeRight = right;
            if (state == 0) {
                swapCaret(left);
                swapCaret(right);
                const uint8_t flags = services_.CompareFlags;
                if (op == opRange) {
                    TVlxVariant upper;
                    if (upperBound(upper)) {
                        rangeUpper = upper;
                        if (state == 0) {
                            swapCaret(upper);
                            const int16_t low = CompareVariants(left, right, flags);
                            const int16_t high = CompareVariants(left, upper, flags);
                            if (low < 0 || high < 0) {
                                SetError(-(low < 0 ? low : high), ErrorText);
                                state = error_;
                            } else {
                                // Both bounds belong to the range: 5 in 1 to 5 gives low 3 and
                                // high 2, which is true. A null on either side gives order 0 and
                                // so false.
                                truth = (low == 2 || low == 3) && (high == 1 || high == 2) ? kTrue : kFalse;
                            }
                        }
                    }
                } else if (op == opHas || op == opLike || op == opSimilar) {
                    // Operands that are not strings make these operators false instead of raising
                    // a type error.
                    if (left.Tag != vtString || right.Tag != vtString) {
                        truth = kFalse;
                    } else if (op == opHas) {
                        // The search compares characters exactly, without the compare flags; an
                        // empty right text is found in any left text.
                        truth = left.Text.find(right.Text) != std::u16string::npos ? kTrue : kFalse;
                    } else if (op == opLike) {
                        truth = MatchPattern(left.Text, right.Text, false, 0, u'*', u'?') ? kTrue : kFalse;
                    } else {
                        const std::u16string a = Soundex(left.Text);
                        // Texts without letters have an empty code and do not sound like anything,
                        // not even like each other.
                        truth = !a.empty() && a == Soundex(right.Text) ? kTrue : kFalse;
                    }
                } else if (op >= opLess && op <= opGreater) {
                    const int16_t order = CompareVariants(left, right, flags);
                    if (order < 0) {
                        SetError(-order, ErrorText);
                        state = error_;
                    } else if (order == 0) {
                        truth = kFalse;
                    } else {
                        bool holds = false;
                        switch (op) {
                        case opLess:
                            holds = order == 1;
                            break;
                        case opLessEqual:
                            holds = order <= 2;
                            break;
                        case opEqual:
                            holds = order == 2;
                            break;
                        case opNotEqual:
                            holds = order != 2;
                            break;
                        case opGreaterEqual:
                            holds = order >= 2;
                            break;
                        default:
                            holds = order == 3;
                            break;
                        }
                        truth = holds ? kTrue : kFalse;
                    }
                } else {
                    SetError(45, std::u16string(1, static_cast<char16_t>(op)));
                    state = error_;
                }
            }
        }
    }
    TCondResult result;
    // An error found by operand may so far be only in state; it is passed to SetError here so that
    // the loops above stop and EvaluateCondition reports it.
    if (state > 0 || error_ > 0) {
        if (error_ <= 0)
            SetError(state, ErrorText);
        result.Truth = kUnknown;
        result.FalseLevel = static_cast<uint8_t>(std::min<uint16_t>(operandLevel, 255));
        result.TrueLevel = static_cast<uint8_t>(std::min<uint16_t>(base, 255));
        return result;
    }
    if (state < 0) {
        // A warning: the value is not known now.
        truth = kUnknown;
        // The warning ends with this comparison and lives on only as the unknown truth value.
        if (error_ < 0)
            error_ = 0;
    }
    // A right side that reads a column can change from record to record and cannot bound a key
    // range. rangeOp is 0 if no operator with a right side was evaluated.
    if (rangeColumn != 0 && state <= 0 && error_ <= 0 && !rightReadColumn && rangeOp != 0)
        NarrowRange(rangeOp, rangeColumn, rangeRight, rangeUpper);
    const uint8_t operandByte = static_cast<uint8_t>(std::min<uint16_t>(operandLevel, 255));
    const uint8_t baseByte = static_cast<uint8_t>(std::min<uint16_t>(base, 255));
    result.Truth = truth;
    // With base 5 and operands at level 2, a true comparison gets the false level 5 and the true
    // level 2, and a false or unknown one gets 2 and 5. The swap in ConditionNot thus gives a
    // negated true comparison the same pair as a false one.
    if (truth == kTrue) {
        result.FalseLevel = baseByte;
        result.TrueLevel = operandByte;
    } else {
        result.FalseLevel = operandByte;
        result.TrueLevel = baseByte;
    }
    return result;
}
