// Statement-like operands of the interpreter: "NLoop", "Choice", the output
// statements, module and procedure calls without a host to run them, and
// the aggregates that record scans update and reset.
#include "VlxCoreSolver.h"

#include <algorithm>

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxDbContext.h"
#include "VlxLanguageTypes.h"
#include "VlxServices.h"
#include "VlxVariables.h"

using namespace VlxCode;

// The operand is laid out as mark byte, length byte, argument, 0 byte. The argument holds the
// counter variable, the upper limit and the body expressions, each of the latter two after a
// comma. As the length is a single byte, an argument has at most 255 bytes.
void TVlxCoreSolver::NLoop(TVlxVariant& value)
{
    if (ReadByte() != bcNLoopMark) {
        SetError(45, std::u16string(1, static_cast<char16_t>(bcNLoop)));
        return;
    }
    const int32_t length = ReadByte();
    if (!Ok())
        return;
    // Positions count from 1 while code_ is indexed from 0, hence the -1. With position_ 11 and
    // length 20 the 0 byte is at position 31, which is code_[30]. Testing it first means the loop
    // cannot run over a damaged length.
    const int32_t argumentEnd = position_ + length; // the 0 byte after the argument
    if (argumentEnd > static_cast<int32_t>(code_.size()) || code_[argumentEnd - 1] != 0) {
        SetError(41);
        return;
    }
    if (!Accept(bcVariable)) {
        SetError(89);
        return;
    }
    const int32_t variable = ReadWord();
    const int64_t upper = ReadIntegerArgument(44, 0, false);
    const int32_t body = position_;
    // Goes back to the start of the body each time, since the same code is evaluated once per
    // round. The results are dropped. The expressions must end exactly at the 0 byte; otherwise
    // error 56 reports a missing comma.
    auto runBody = [&]() {
        position_ = body;
        while (Ok() && position_ < argumentEnd && Accept(44)) {
            TVlxVariant ignored;
            EvaluateExpressionOnly(ignored);
        }
        if (Ok() && position_ != argumentEnd)
            SetError(56, u",");
    };
    if (Ok()) {
        if (IsExecuting()) {
            // The upper limit is included: 3 gives the four rounds 0, 1, 2 and 3, while -1 gives
            // none. The counter is assigned anew before each round, so a change that the body
            // makes to the variable does not alter the number of rounds.
            for (int64_t i = 0; i <= upper && Ok(); ++i) {
                TVlxVariant counter;
                VlxVariant::SetInteger(counter, false, i);
                int16_t assigned = 0;
                AssignVariable(variable, counter, assigned);
                if (assigned > 0)
                    SetError(assigned, ErrorText);
                if (Ok())
                    runBody();
            }
        } else {
            // Without execution the body is evaluated once for checking, and the counter variable
            // is left alone.
            runBody();
        }
    }
    if (!Ok())
        return;
    // The position is set outright because a negative limit runs no round and leaves it at the
    // body. The result is the limit, not the number of rounds.
    position_ = argumentEnd + 1;
    VlxVariant::SetInteger(value, false, upper);
}

// A word gives the number of entries, and the entries follow as words: one offset per branch and a
// last one for the end. The selector begins right behind this table, and the offsets count from
// there, starting at 1. With start 20 and entries 5, 9 and 14, the branches begin at 24 and 28,
// and reading goes on at 34.
void TVlxCoreSolver::Choice(TVlxVariant& value)
{
    const int32_t count = ReadWord();
    std::vector<int32_t> entries;
    for (int32_t i = 0; i < count && Ok(); ++i)
        entries.push_back(ReadWord());
    if (!Ok())
        return;
    const int32_t start = position_;
    const int32_t size = static_cast<int32_t>(code_.size());
    // The count is tested first, so that back() is not called on an empty list. The end offset may
    // lead at most one position past the code.
    if (count < 2 || entries.back() < 1 || start + entries.back() > size + 1) {
        SetError(41);
        return;
    }
    // Each branch offset has to lie between 1 and the end offset, which keeps the jumps below
    // inside this operand.
    for (int32_t i = 0; i + 1 < count; ++i) {
        if (entries[i] < 1 || entries[i] > entries.back()) {
            SetError(41);
            return;
        }
    }
    const int32_t branches = count - 1;
    // The selector and the branches run with the flag cleared. It is put back below without an
    // Ok() test, so an error does not leave it changed for the caller.
    const uint8_t savedFlag = ConditionFlag;
    ConditionFlag = 0;
    TVlxVariant selector;
    EvaluateTyped(ltInteger, selector);
    if (Ok()) {
        // From emPass upwards just the chosen branch is evaluated, so the others have no effects.
        if (mode_ >= emPass) {
            int64_t k = selector.Tag == vtInteger ? selector.Int : 0;
            // A selector out of range takes the last branch: with three branches, both 0 and 7
            // choose the third.
            if (k < 1 || k > branches)
                k = branches;
            position_ = start + entries[static_cast<size_t>(k - 1)] - 1;
            EvaluateExpressionOnly(value);
        } else {
            value = TVlxVariant();
            // In lower modes the branches are all visited to find a common result type. Empty
            // results are ignored, and a null gives way to a later typed branch.
            for (int32_t k = 0; k < branches && Ok(); ++k) {
                position_ = start + entries[static_cast<size_t>(k)] - 1;
                TVlxVariant branch;
                if (!EvaluateExpressionOnly(branch))
                    break;
                if (branch.Tag == vtEmpty)
                    continue;
                if (value.Tag == vtEmpty) {
                    value = branch;
                } else if (branch.Tag != vtNull) {
                    const bool strict = StrictTypes != 0;
                    // The running result moves to the type of the new branch if it can be
                    // converted to it. Otherwise it stays, provided that the conversion works the
                    // other way round; if neither does, error 44 names both types.
                    if (value.Tag == vtNull || CanConvert(branch.Tag, value.Tag, strict))
                        value = branch;
                    else if (!CanConvert(value.Tag, branch.Tag, strict))
                        SetError(44,
                                 Vlx02::EasyTypeToName(value.Tag) + "->" + Vlx02::EasyTypeToName(branch.Tag));
                }
            }
        }
    }
    ConditionFlag = savedFlag;
    if (Ok())
        position_ = start + entries.back();
}

// The text itself is the value, whatever the tag. Just bcPrint passes it to the hook, and only
// while executing. The hook may report a failure with either sign, and SetError receives the
// positive number.
void TVlxCoreSolver::Output(uint8_t tag, TVlxVariant& value)
{
    const std::string text = ReadShortText();
    if (!Ok())
        return;
    VlxVariant::SetString(value, AnsiToWide(text), false);
    if (tag == bcPrint && IsExecuting() && OutputHook) {
        const int16_t result = OutputHook(text, Context());
        if (result != 0)
            SetError(result < 0 ? -result : result);
    }
}

// Reads the table set and the argument of a record scan, moves past both, and then hands a copy of
// the argument to the routine that fits. The scan works on that copy, so position_ is already
// behind the operand when it starts.
void TVlxCoreSolver::SkipRecordLoop(uint8_t tag, TVlxVariant& value)
{
    TVlxTableSet tables {};
    for (auto& byte : tables)
        byte = ReadByte();
    if (!Ok())
        return;
    // One byte of the stored set carries the argument length. It is cleared after reading, because
    // its bits would otherwise count as tables in the set operations below.
    const int32_t length = tables[VlxCode::kLoopLengthByte];
    tables[VlxCode::kLoopLengthByte] = 0;
    // The sum is formed in 64 bits so that it cannot overflow. On failure the position goes just
    // past the end, so nothing more is read from the damaged operand.
    if (static_cast<int64_t>(position_) - 1 + length > static_cast<int64_t>(code_.size())) {
        position_ = static_cast<int32_t>(code_.size()) + 1;
        SetError(41);
        return;
    }
    std::string argument = code_.substr(static_cast<size_t>(position_ - 1), static_cast<size_t>(length));
    position_ += length;
    Accept(VlxCode::bcLoopSuffix);
    // A condition used as a value branches off before the mode test, so it is also handled in
    // passes that scan no records.
    if (tag == VlxCode::bcSel) {
        Select(argument, value);
        return;
    }
    // Record scans read records.
    if (!IsExecuting() && mode_ != emRun) {
        VlxVariant::SetInteger(value, false, 0);
        SetNotNow();
        return;
    }
    // A scan whose argument reads the current table alone runs over that
    // table; one that reads others runs over the combinations of related
    // records that the session walks.
    const TVlxDbContext* context = Context();
    const int32_t current = context ? context->GetCurrentRelation() : 0;
    TVlxTableSet others = tables;
    VlxServices::RelSetExclude(others, current);
    if (current == 0) {
        SetError(187);
        return;
    }
    // The current table is taken out merely to make this choice; ScanRelatedRecords still gets the
    // complete set. With table 2 current, an argument that reads 2 alone leaves nothing over and
    // loops, while one that reads 2 and 5 goes to the related scan.
    const int16_t result = VlxServices::RelSetIsEmpty(others)
        ? LoopCurrentRelation(tag, argument, value)
        : ScanRelatedRecords(tag, argument, tables, value);
    if (result < 0)
        SetError(-result, services_.ErrorText());
}

// The condition is passed by reference because the test writes its skip markers into the string,
// and the evaluation after it uses that same string. The order of the two steps must therefore
// stay.
void TVlxCoreSolver::Select(std::string& condition, TVlxVariant& value)
{
    // A condition as a value: tested once without effects (which also
    // writes its skip markers), then evaluated on the current records.
    VlxVariant::SetInteger(value, false, 0);
    // A failing condition has recorded its error with the session; its text
    // goes with the error.
    const int16_t tested = TestCondition(0, condition, emPass);
    if (tested < 0) {
        SetError(-tested, services_.ErrorText());
        return;
    }
    uint16_t level = 0;
    int16_t error = 0;
    const bool holds = EvaluateCondition(0, condition, level, error, emRun);
    if (error > 0) {
        SetError(error, services_.ErrorText());
        return;
    }
    // The level can only rise here, so a condition on a lower level does not hide a higher one
    // that the expression has already reached.
    level_ = std::max(level_, level);
    VlxVariant::SetInteger(value, false, holds ? 1 : 0);
}

void TVlxCoreSolver::ModuleCall(TVlxVariant& value)
{
    // No host runs modules: the call answers nothing and acts on nothing.
    const int32_t after = VlxCode::GroupEnd(code_, position_);
    if (after == 0) {
        SetError(41);
        return;
    }
    position_ = after;
    // The -1 is recorded only if nothing else is, so an earlier error stays visible.
    VlxVariant::SetInteger(value, false, 0);
    if (error_ == 0)
        error_ = -1;
}

void TVlxCoreSolver::ProcedureCall(TVlxVariant& value)
{
    const int32_t procedure = ReadWord();
    if (!Ok())
        return;
    // The parentheses are optional. If present, the whole group is skipped and none of the
    // arguments is evaluated.
    if (Peek(40)) {
        const int32_t after = VlxCode::GroupEnd(code_, position_);
        if (after == 0) {
            SetError(41);
            return;
        }
        position_ = after;
    }
    // Procedures run through the host's procedure hook, which no part of
    // this system installs: the zero value of the result and the warning.
    (void)procedure;
    value = TVlxVariant();
    if (error_ == 0)
        error_ = -1;
}

// ---------------------------------------------------------------- aggregates

namespace {

// Compared with the second byte of the key of an aggregate. The order matters too: ResetAggregates
// uses number >= agSum, which leaves out First, Last and Pick when it resets by level.
enum : uint8_t {
    agFirst = 1,
    agLast = 2,
    agPick = 3,
    agSum = 4,
    agMax = 5,
    agMin = 6,
    agMaxN = 7,
    agMinN = 8,
    agCount = 9,
    agAvg = 10,
    agZSum = 11,
    agZCount = 12,
};

// Tests the lowest bit of the set. An aggregate is updated only if this bit agrees with that of
// the changed set.
bool BitZero(const TVlxTableSet& set)
{
    return (set[0] & 1) != 0;
}

} // namespace

// Feeds the current records into the aggregates whose tables are covered by the changed set. The
// name of an aggregate doubles as its key: byte 1 is the function number, byte 2 a parameter, and
// from byte 3 on comes the code of the argument. Returns 0, or a negative error number that ends
// the loop.
int16_t TVlxCoreSolver::UpdateAggregates(const TVlxTableSet& changed)
{
    // An argument whose evaluation leads back here gets 0 at once, so no value is added twice.
    if (aggregateGuard_ > 0)
        return 0;
    ++aggregateGuard_;
    TVlxVariables& variables = services_.Variables();
    const uint8_t savedRun = RunFlag;
    // Errors leave the loop through answer rather than a return, because RunFlag and the guard
    // have to be restored at the end.
    RunFlag = 1;
    int16_t answer = 0;
    for (int32_t index = 1; index <= variables.HighestIndex() && answer == 0; ++index) {
        auto* statistic = dynamic_cast<TVlxStatisticFunction*>(variables.GetVariable(index));
        if (statistic == nullptr || statistic->Name.size() < 3)
            continue;
        const TVlxTableSet& tables = statistic->RelationSet;
        if (BitZero(tables) != BitZero(changed) || !VlxServices::RelSetIsSubset(tables, changed))
            continue;
        const std::string& key = statistic->Name;
        const uint8_t number = static_cast<uint8_t>(key[1]);
        const std::string argument = key.substr(3);
        TVlxVariant value;
        uint16_t level = 0;
        int32_t position = 1;
        // Switched on for this one evaluation, since the steps below must recognise a null value
        // in order to leave it out.
        keepNulls_ = true;
        const int16_t state = static_cast<int16_t>(Evaluate(0, argument, level, value, emRun, position));
        keepNulls_ = false;
        if (state > 0) {
            answer = static_cast<int16_t>(-state);
            break;
        }
        if (number == agPick) {
            // The code of Pick holds a value, a comma and a condition. Evaluate leaves position,
            // counted from 1, where the value ended. If that is 5 and the comma is there, the
            // condition starts at index 5. The limit to the size makes a missing condition an
            // empty string, where substr would otherwise throw.
            std::string condition = argument.substr(static_cast<size_t>(std::min<int32_t>(
                position - 1
                    + (position <= static_cast<int32_t>(argument.size()) && argument[position - 1] == ','),
                static_cast<int32_t>(argument.size()))));
            int16_t error = 0;
            if (!EvaluateCondition(0, condition, level, error, emRun)) {
                if (error > 0)
                    answer = static_cast<int16_t>(-error);
                continue;
            }
        }
        TVlxVariant& stored = statistic->Value();
        const bool isNull = VlxVariant::IsNull(value) || value.Tag == vtEmpty;
        // State0 tells whether a value has arrived since the last reset. The stored value cannot
        // tell this, as a reset gives it the default of its type.
        const bool has = statistic->State0 != 0;
        switch (number) {
        case agFirst:
            if (!isNull && !has) {
                stored = value;
                statistic->State0 = 1;
            }
            break;
        case agLast:
        case agPick:
            if (!isNull) {
                stored = value;
                statistic->State0 = 1;
            }
            break;
        case agSum:
        case agZSum:
            if (!isNull) {
                // The first value is copied instead of added to the default, so the sum starts
                // with the type of the incoming value.
                if (!has) {
                    stored = value;
                } else {
                    const int16_t code = Add(stored, value);
                    if (code < 0)
                        answer = code;
                }
                statistic->State0 = 1;
            }
            break;
        case agMax:
        case agMin:
            if (!isNull) {
                // A comparison answers 3 for greater and 1 for less, and a negative number for an
                // error. An equal value leaves the stored one in place.
                const int16_t order = has ? CompareVariants(value, stored, services_.CompareFlags) : 0;
                if (order < 0)
                    answer = order;
                else if (!has || (number == agMax ? order == 3 : order == 1))
                    stored = value;
                statistic->State0 = 1;
            }
            break;
        case agMaxN:
        // Keeps the best values sorted, best first, and stores the last of them. With two to keep,
        // 5, 9 and 7 give the lists 5, then 9 5, then 9 7, so the result is 7, the second largest.
        // Until enough values have come, the result is the weakest so far.
        case agMinN: {
            if (isNull)
                break;
            // At least one value is kept, so that back() below has an element even if the byte is
            // 0.
            const size_t keep = std::max<size_t>(1, static_cast<uint8_t>(key[2]));
            auto& kept = statistic->Values;
            if (!has)
                kept.clear();
            auto at = kept.begin();
            while (at != kept.end()) {
                const int16_t order = CompareVariants(value, *at, services_.CompareFlags);
                if (order < 0) {
                    answer = order;
                    break;
                }
                if (number == agMaxN ? order == 3 : order == 1)
                    break;
                ++at;
            }
            // After a failed comparison the insert position has not been determined, so the list
            // must stay as it is.
            if (answer != 0)
                break;
            kept.insert(at, value);
            if (kept.size() > keep)
                kept.pop_back();
            stored = kept.back();
            statistic->State0 = 1;
            break;
        }
        case agCount:
        case agZCount:
            if (!isNull) {
                // The stored value may not be an integer yet, so it is made one before the
                // increment. Nulls are not counted.
                if (stored.Tag != vtInteger)
                    VlxVariant::SetInteger(stored, false, 0);
                ++stored.Int;
                statistic->State0 = 1;
            }
            break;
        case agAvg: {
            if (isNull)
                break;
            TVlxVariant real;
            const int16_t code = Convert(real, value, false, ltReal);
            if (code < 0) {
                answer = code;
                break;
            }
            // Element 0 holds the total and element 1 the number of values, while the stored value
            // is the quotient after each step. The values 4 and 7 give 11 / 2 = 5.5.
            auto& sums = statistic->Values;
            sums.resize(2);
            if (!has) {
                VlxVariant::SetFloat(sums[0], false, vtFloat, 0);
                VlxVariant::SetFloat(sums[1], false, vtFloat, 0);
            }
            sums[0].Float += real.Float;
            sums[1].Float += 1;
            VlxVariant::SetFloat(stored, false, vtFloat, sums[0].Float / sums[1].Float);
            statistic->State0 = 1;
            break;
        }
        default:
            break;
        }
    }
    RunFlag = savedRun;
    --aggregateGuard_;
    return answer;
}

// Chooses the aggregates in one of three ways: by level if level is not 0, else just ZSum and
// ZCount if subtotalsOnly is set, else those whose tables lie within the given set. The later
// arguments are ignored when an earlier one decides.
void TVlxCoreSolver::ResetAggregates(int16_t level, const TVlxTableSet& tables, bool subtotalsOnly)
{
    TVlxVariables& variables = services_.Variables();
    for (int32_t index = 1; index <= variables.HighestIndex(); ++index) {
        auto* statistic = dynamic_cast<TVlxStatisticFunction*>(variables.GetVariable(index));
        if (statistic == nullptr || statistic->Name.size() < 3)
            continue;
        const std::string& key = statistic->Name;
        const uint8_t number = static_cast<uint8_t>(key[1]);
        // Six bytes are the three leading bytes plus a bcVariable tag and its two-byte number.
        // With the filter on, an aggregate over a single plain variable therefore keeps its value.
        if (statisticFilter_ && key.size() == 6 && static_cast<uint8_t>(key[3]) == bcVariable)
            continue;
        bool reset = false;
        if (level != 0)
            reset = static_cast<uint8_t>(key[2]) == level && number >= agSum;
        else if (subtotalsOnly)
            reset = number == agZSum || number == agZCount;
        else
            reset = VlxServices::RelSetIsSubset(statistic->RelationSet, tables);
        if (!reset)
            continue;
        VlxVariant::SetDefault(statistic->Value(), statistic->Type);
        if (!statistic->Values.empty()) {
            // For MaxN and MinN the length of the list is the number of values kept, so it has to
            // be emptied. Other lists keep their length and get empty elements.
            const size_t kept = number == agMaxN || number == agMinN ? 0 : statistic->Values.size();
            statistic->Values.assign(kept, TVlxVariant());
        }
        // Makes the next update treat its value as the first one.
        statistic->State0 = 0;
    }
}
