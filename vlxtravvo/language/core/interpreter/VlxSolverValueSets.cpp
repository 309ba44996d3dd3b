// Long chains that compare one column with integer constants, "n = 1 or
// n = 5 or ..." and "n <> 1 and n <> 5 and ...", as generated conditions
// and translated SQL write them, and long value lists of integers after
// "in": before a condition first runs, every such chain or list of at
// least kMinSetTerms members is rewritten into one comparison with an
// integer set (bcIntegerSet after "=" or "<>"), which finds an integer by
// binary search.  A chain or list otherwise costs a walk over every member
// for every record.  A value list answers as "=" with a set does.
//
// The set answers what the chain answers.  "=" holds when the value equals
// one of the numbers, "<>" when it differs from all; a null value holds
// neither way, as it holds no term.  A value of another type is compared
// with each number in turn as the terms would be, so a type mismatch is the
// chain's error.  Every term reads the same column, so the levels of the
// comparison are those of the chain; a column read is free of effects, so
// neither the order of the terms nor the short cuts change anything.
//
// Only a chain that stands whole in the condition is rewritten: an OR chain
// that no AND binds on either side, an AND chain that no NOT binds to,
// inside grouping brackets or at the top.  Code that carries skip markers
// already ran, and is left as it is, since the markers hold lengths.
#include "VlxCoreSolver.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "VlxCodeFormat.h"
#include "VlxCollate.h"
#include "VlxConstantSets.h"
#include "VlxDate.h"
#include "VlxServices.h"

using namespace VlxCode;

namespace {

// Shorter chains run as they are written.
constexpr size_t kMinSetTerms = 8;
using VlxConstantSets::TConstant;
using VlxConstantSets::KindOf;
using VlxConstantSets::AppendInt32;
using VlxConstantSets::AppendInt64;
using VlxConstantSets::AppendConstantSet;
// The smallest term: column (4 bytes), operator, 1-byte literal (2 bytes).
constexpr size_t kMinTermBytes = 7;

struct TSetTerm {
    int32_t End = 0; // the position after the term
    int32_t Column = 0; // the position of its column item
    uint8_t Op = 0;
    TConstant Value;
};

// One chain to rewrite: the code from Start up to End becomes the column
// at Column (none for a value list after "in", which keeps its left
// operand), the operator and the set of the constants.
struct TChain {
    int32_t Start;
    int32_t End;
    int32_t Column;
    uint8_t Op;
    std::vector<TConstant> Constants;
};

// The constants of a chain or list as integers, sorted and without repeats;
// false when one is no integer.
bool IntegerValues(const std::vector<TConstant>& constants, std::vector<int64_t>& values)
{
    for (const TConstant& constant : constants) {
        if (constant.Tag != vtInteger)
            return false;
        values.push_back(constant.Int);
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return true;
}

class TChainFinder {
public:
    TChainFinder(const std::string& code, uint8_t compareFlags)
        : code_(code), size_(static_cast<int32_t>(code.size())), compareFlags_(compareFlags)
    {
    }

    // The chains of the condition region from up to (before) to; false
    // when the code holds a skip marker or cannot be walked.
    bool Region(int32_t from, int32_t to);

    std::vector<TChain> Chains;

private:
    uint8_t Byte(int32_t position) const { return static_cast<uint8_t>(code_[position - 1]); }
    // "column = constant" or "column <> constant" at the position, that an
    // AND, an OR, ")" or the end follows.
    bool ReadTerm(int32_t at, int32_t to, TSetTerm& term) const;
    // A constant at the position ("[-]integer", "[-]real", a text, a date):
    // the position after it, else 0.
    int32_t ReadConstant(int32_t at, int32_t to, TConstant& value) const;
    // Whether the constants can make a set: one kind, and no text the
    // prefix flag would read as a prefix.
    bool Settable(const std::vector<TConstant>& constants) const;
    // The chain that starts at the position after the item before (0 at
    // the start of a region): its end, or 0 when there is none to rewrite.
    int32_t Chain(int32_t at, int32_t to, uint8_t before);
    // "in" and a value list of integers at the position: the list's end,
    // or 0 when it is none to rewrite.
    int32_t IntegerList(int32_t at, int32_t to);
    bool SameColumn(int32_t a, int32_t b) const { return code_.compare(a - 1, 4, code_, b - 1, 4) == 0; }

    const std::string& code_;
    const int32_t size_;
    const uint8_t compareFlags_;
};

int32_t TChainFinder::ReadConstant(int32_t at, int32_t to, TConstant& value) const
{
    int32_t literal = at;
    const bool negative = literal < to && Byte(literal) == 45;
    if (negative)
        ++literal;
    if (literal >= to)
        return 0;
    const int32_t length = HeadLength(code_, literal);
    if (length == 0 || literal + length > to)
        return 0;
    value = TConstant();
    switch (Byte(literal)) {
    case bcInt8:
        value.Int = Byte(literal + 1);
        break;
    case bcInt16:
        value.Int = Word(code_, literal + 1);
        break;
    case bcInt64:
        value.Int = Int64(code_, literal + 1);
        break;
    case bcReal:
        value.Tag = vtFloat;
        value.Float = negative ? -Real(code_, literal + 1) : Real(code_, literal + 1);
        return literal + length;
    case bcString:
        if (negative)
            return 0;
        value.Tag = vtString;
        value.Text = Units(code_, literal + 3, Word(code_, literal + 1));
        return literal + length;
    case bcDate: {
        if (negative)
            return 0;
        const int32_t packed = Int32(code_, literal + 1);
        value.Tag = vtDate;
        value.Int = packed > 0 ? VlxDate::DateToDayNumber(packed) : 0;
        return literal + length;
    }
    default:
        return 0;
    }
    if (negative) {
        if (value.Int == std::numeric_limits<int64_t>::min())
            return 0;
        value.Int = -value.Int;
    }
    return literal + length;
}

bool TChainFinder::Settable(const std::vector<TConstant>& constants) const
{
    if (constants.size() < kMinSetTerms)
        return false;
    for (const TConstant& constant : constants) {
        if (KindOf(constant.Tag) != KindOf(constants.front().Tag))
            return false;
        if ((compareFlags_ & collatePrefix) && constant.Tag == vtString && !constant.Text.empty()
            && constant.Text.back() == u'*')
            return false;
    }
    return true;
}

bool TChainFinder::ReadTerm(int32_t at, int32_t to, TSetTerm& term) const
{
    if (at + 5 > to || Byte(at) != bcColumn)
        return false;
    const uint8_t op = Byte(at + 4);
    if (op != opEqual && op != opNotEqual)
        return false;
    TConstant value;
    const int32_t end = ReadConstant(at + 5, to, value);
    if (end == 0)
        return false;
    if (end < to && Byte(end) != opOr && Byte(end) != opAnd && Byte(end) != 41)
        return false;
    term.End = end;
    term.Column = at;
    term.Op = op;
    term.Value = std::move(value);
    return true;
}

int32_t TChainFinder::Chain(int32_t at, int32_t to, uint8_t before)
{
    TSetTerm first;
    if (!ReadTerm(at, to, first))
        return 0;
    const uint8_t separator = first.Op == opEqual ? opOr : opAnd;
    // An OR chain after an AND: its first term is the AND's operand.
    if (separator == opOr && before == opAnd)
        return 0;
    const uint8_t kind = KindOf(first.Value.Tag);
    std::vector<TConstant> values {first.Value};
    int32_t end = first.End;
    int32_t previousEnd = 0;
    while (end < to && Byte(end) == separator) {
        TSetTerm next;
        if (!ReadTerm(end + 1, to, next) || next.Op != first.Op || !SameColumn(next.Column, first.Column)
            || KindOf(next.Value.Tag) != kind)
            break;
        values.push_back(std::move(next.Value));
        previousEnd = end;
        end = next.End;
    }
    // An OR chain before an AND: its last term is the AND's operand.
    if (separator == opOr && end < to && Byte(end) == opAnd && values.size() > 1) {
        values.pop_back();
        end = previousEnd;
    }
    if (!Settable(values))
        return 0;
    Chains.push_back({at, end, first.Column, first.Op, std::move(values)});
    return end;
}

int32_t TChainFinder::IntegerList(int32_t at, int32_t to)
{
    const int32_t list = at + 1;
    if (list >= to || Byte(list) != bcList)
        return 0;
    const int32_t length = ItemLength(code_, list);
    if (length == 0 || list + length > to)
        return 0;
    const int32_t end = list + length;
    std::vector<TConstant> values;
    int32_t item = list + 5;
    while (item < end) {
        TConstant value;
        const int32_t next = ReadConstant(item, end, value);
        if (next == 0 || (next < end && Byte(next) != opAnd))
            return 0;
        values.push_back(std::move(value));
        item = next < end ? next + 1 : next;
    }
    if (!Settable(values) || Byte(end - 1) == opAnd)
        return 0;
    Chains.push_back({at, end, 0, opIn, std::move(values)});
    return end;
}

bool TChainFinder::Region(int32_t from, int32_t to)
{
    int32_t at = from;
    uint8_t before = 0;
    // Inside the brackets of a substring a comma separates its bounds.
    int32_t substring = 0;
    while (at < to) {
        const uint8_t byte = Byte(at);
        if (byte == bcSkip)
            return false;
        const bool operandStarts = substring == 0 && (before == 0 || before == opOr || before == opAnd);
        if (operandStarts) {
            if (const int32_t end = Chain(at, to, before)) {
                at = end;
                before = bcColumn;
                continue;
            }
        }
        if (byte == 40) {
            // A group of conditions, or brackets of an expression or of a
            // call's arguments, which are stepped over whole.
            const int32_t end = GroupEnd(code_, at);
            if (end == 0 || end > to || Byte(end - 1) != 41)
                return false;
            const bool group = (operandStarts || (substring == 0 && before == opNot))
                && (end > size_ || !ContinuesExpression(Byte(end)));
            if (group && !Region(at + 1, end - 1))
                return false;
            at = end;
            before = 41;
            continue;
        }
        if (byte == opIn && substring == 0) {
            if (const int32_t end = IntegerList(at, to)) {
                at = end;
                before = bcList;
                continue;
            }
        }
        if (byte == 91)
            ++substring;
        else if (byte == 93 && substring > 0)
            --substring;
        const int32_t length = WholeItemLength(code_, at);
        if (length == 0 || at + length > to)
            return false;
        at += length;
        before = byte;
    }
    return true;
}

} // namespace

bool TVlxCoreSolver::MayHoldChains(const std::string& code)
{
    if (code.size() < kMinSetTerms * kMinTermBytes)
        return false;
    // Code that ran once carries a skip marker after its first AND or OR;
    // without AND and OR only a value list can be rewritten.
    const int32_t size = static_cast<int32_t>(code.size());
    int32_t at = 1;
    while (at <= size) {
        const uint8_t byte = static_cast<uint8_t>(code[at - 1]);
        if (byte == opOr || byte == opAnd)
            return at == size || static_cast<uint8_t>(code[at]) != bcSkip;
        if (byte == opIn && at < size && static_cast<uint8_t>(code[at]) == bcList)
            return true;
        const int32_t length = WholeItemLength(code, at);
        if (length == 0)
            return false;
        at += length;
    }
    return false;
}

void TVlxCoreSolver::RewriteChains(std::string& code, uint8_t compareFlags)
{
    TChainFinder finder(code, compareFlags);
    if (!finder.Region(1, static_cast<int32_t>(code.size()) + 1) || finder.Chains.empty())
        return;
    std::string rewritten;
    rewritten.reserve(code.size());
    int32_t from = 1;
    for (const TChain& chain : finder.Chains) {
        rewritten.append(code, static_cast<size_t>(from - 1), static_cast<size_t>(chain.Start - from));
        if (chain.Column > 0)
            rewritten.append(code, static_cast<size_t>(chain.Column - 1), 4);
        // A value list answers as "=" does.
        rewritten += static_cast<char>(chain.Op == opIn ? static_cast<uint8_t>(opEqual) : chain.Op);
        std::vector<int64_t> integers;
        if (IntegerValues(chain.Constants, integers)) {
            rewritten += static_cast<char>(bcIntegerSet);
            AppendInt32(rewritten, static_cast<int32_t>(integers.size()));
            for (int64_t value : integers)
                AppendInt64(rewritten, value);
        } else {
            AppendConstantSet(rewritten, chain.Constants, chain.Op == opIn, compareFlags);
        }
        from = chain.End;
    }
    rewritten.append(code, static_cast<size_t>(from - 1), std::string::npos);
    code = std::move(rewritten);
}

uint8_t TVlxCoreSolver::CompareWithSet(uint8_t op, int32_t length, const TVlxVariant& left, int16_t& state)
{
    constexpr uint8_t kTrue = 0;
    constexpr uint8_t kFalse = 1;
    constexpr uint8_t kUnknown = 2;
    const int32_t count = Int32(condCode_, condPosition_ + 1);
    const int32_t first = condPosition_ + 5;
    condPosition_ += length;
    if (state != 0)
        return kUnknown;
    const bool equal = op == opEqual;
    if (VlxVariant::IsNull(left))
        return kFalse;
    if (left.Tag == vtInteger || (left.Tag == vtDate && DatesApartFromNumbers == 0)) {
        int32_t low = 0;
        int32_t high = count;
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            if (Int64(condCode_, first + 8 * middle) < left.Int)
                low = middle + 1;
            else
                high = middle;
        }
        const bool found = low < count && Int64(condCode_, first + 8 * low) == left.Int;
        return found == equal ? kTrue : kFalse;
    }
    TVlxVariant number;
    for (int32_t i = 0; i < count; ++i) {
        VlxVariant::SetInteger(number, false, Int64(condCode_, first + 8 * i));
        const int16_t order = CompareVariants(left, number, services_.CompareFlags);
        if (order < 0) {
            SetError(-order, ErrorText);
            state = error_;
            return kUnknown;
        }
        if (order == 2)
            return equal ? kTrue : kFalse;
        if (order == 0 && !equal)
            return kFalse;
    }
    return equal ? kFalse : kTrue;
}
