/*
 * Keeps constants under sorted keys and finds the earliest written one that a value equals. Add
 * files each constant's key with its position, Finish sorts the keys and sets kind_, and until
 * then FirstEqual answers -1. A search picks the entries with the value's key by halving, and
 * FirstOf has the solver decide among them. adding_ carries the kind from one Add to the next and
 * stays vtEmpty once a constant does not fit. Searching number keys writes the shared constant_,
 * although the method is const.
 */
#include "VlxSqlConstantSet.h"

#include "VlxCollate.h"
#include "VlxServices.h"
#include "VlxSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

bool IsText(uint16_t tag)
{
    return tag == vtString || tag == vtWideText;
}

bool IsNumber(uint16_t tag)
{
    return tag == vtInteger || tag == vtFloat;
}

// The bits of a number, so that equal values of one tag sort together.
int64_t Bits(const TVlxVariant& value)
{
    if (value.Tag != vtFloat)
        return value.Int;
    int64_t bits = 0;
    std::memcpy(&bits, &value.Float, sizeof(bits));
    return bits;
}

} // namespace

TVlxSqlConstantSet::TVlxSqlConstantSet(TVlxSolver& solver, const TVlxServices& services, uint8_t flags)
    : solver_(solver), services_(services), flags_(flags)
{
}

TVlxSqlConstantSet::TVlxSqlConstantSet(const std::vector<TVlxVariant>& values, TVlxSolver& solver,
                                       const TVlxServices& services, uint8_t flags)
    : TVlxSqlConstantSet(solver, services, flags)
{
    for (const TVlxVariant& value : values) {
        // Only a text that is keyed needs a copy of its own.
        TVlxVariant copy;
        copy.Tag = value.Tag;
        if (IsText(value.Tag))
            copy = value;
        else
            copy.Int = value.Int;
        // Add has counted just the constants up to the refused one, so the count is put right: if
        // the third of 10 is refused, count_ goes from 3 to 10. Finish then leaves the set
        // unusable.
        if (!Add(std::move(copy), values.size())) {
            count_ = static_cast<int32_t>(values.size());
            break;
        }
    }
    Finish();
}

// Numbers and dates are keyed by their reals (a NaN equals nothing and is
// not keyed), texts by their collation units; a text ending in "*" would be
// a prefix under the prefix flag, which no order holds.
bool TVlxSqlConstantSet::Add(TVlxVariant&& value, size_t expected)
{
    // Nulls and NaNs take a position too, so positions match the written order: 1, NULL, 2 gives
    // firstNull_ 1 and the key of 2 position 2.
    const int32_t position = count_++;
    lastIsNull_ = VlxVariant::IsNull(value);
    if (lastIsNull_) {
        if (firstNull_ < 0)
            firstNull_ = position;
        return adding_ != vtEmpty;
    }
    if (firstNotNull_ < 0)
        firstNotNull_ = position;
    if (adding_ == vtEmpty)
        return false;
    // Both text tags count as one kind, and so do integers and reals, so 1 and 1.5 can share a set
    // while 1 and a date cannot.
    uint16_t kind = value.Tag;
    if (IsText(value.Tag))
        kind = vtWideText;
    else if (IsNumber(value.Tag))
        kind = vtInteger;
    const bool keyed = kind == vtInteger || kind == vtDate
        || (kind == vtWideText
            && !((flags_ & collatePrefix) && !value.Text.empty() && value.Text.back() == u'*'));
    if ((adding_ != vtNull && kind != adding_) || !keyed) {
        adding_ = vtEmpty;
        numbers_ = {};
        texts_ = {};
        return false;
    }
    adding_ = kind;
    if (kind == vtWideText) {
        if (texts_.empty())
            texts_.reserve(expected);
        // The units must be taken before the value is moved into the key.
        std::u16string units = Units(value.Text);
        texts_.push_back({std::move(units), std::move(value), position});
        return true;
    }
    if (numbers_.empty())
        numbers_.reserve(expected);
    // Large integers can round to one real: 9007199254740992 and 9007199254740993 get the same
    // key. Their bits keep them apart as entries.
    const double key = value.Tag == vtFloat ? value.Float : static_cast<double>(value.Int);
    // A NaN key would also break the ordering that the sort and the search rely on.
    if (!std::isnan(key))
        numbers_.push_back({key, Bits(value), position, value.Tag});
    return true;
}

// Of equal values of one tag the first stays.
void TVlxSqlConstantSet::Finish()
{
    // count_ includes nulls, so seven numbers and one null reach the minimum of 8.
    kind_ = kNone;
    // Constants that are all null make no set either.
    if (adding_ == vtEmpty || adding_ == vtNull || static_cast<size_t>(count_) < kMinConstants)
        return;
    if (adding_ == vtWideText) {
        // Units come first for the search, then the text, so that identical texts become
        // neighbours for unique, then the position, so that the earliest of them is kept.
        auto order = [](const TTextKey& a, const TTextKey& b) {
            const int units = a.Units.compare(b.Units);
            if (units != 0)
                return units < 0;
            const int text = a.Value.Text.compare(b.Value.Text);
            return text != 0 ? text < 0 : a.Position < b.Position;
        };
        std::sort(texts_.begin(), texts_.end(), order);
        auto same = [](const TTextKey& a, const TTextKey& b) { return a.Value.Text == b.Value.Text; };
        texts_.erase(std::unique(texts_.begin(), texts_.end(), same), texts_.end());
        kind_ = kTexts;
        return;
    }
    auto order = [](const TNumberKey& a, const TNumberKey& b) {
        return std::tie(a.Key, a.Tag, a.Bits, a.Position) < std::tie(b.Key, b.Tag, b.Bits, b.Position);
    };
    std::sort(numbers_.begin(), numbers_.end(), order);
    auto same = [](const TNumberKey& a, const TNumberKey& b) {
        return a.Key == b.Key && a.Tag == b.Tag && a.Bits == b.Bits;
    };
    // An integer 5 at positions 0 and 3 and a real 5.0 at 1 leave two entries, at 0 and 1. count_
    // and the positions do not change.
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end(), same), numbers_.end());
    kind_ = adding_ == vtDate ? kDates : kNumbers;
}

std::u16string TVlxSqlConstantSet::Units(const std::u16string& text) const
{
    return CollateUnitsWideStr(text, flags_);
}

int32_t TVlxSqlConstantSet::FirstOf(const TVlxVariant& value, int32_t best, int32_t candidate,
                                    const TVlxVariant& constant) const
{
    // A candidate written later than the best match cannot improve it, so the solver is not asked.
    if (best >= 0 && candidate >= best)
        return best;
    const int16_t order = solver_.CompareVariants(value, constant, flags_);
    if (order < 0)
        return -2;
    return order == 2 ? candidate : best;
}

int32_t TVlxSqlConstantSet::FirstOf(const TVlxVariant& value, int32_t best, const TNumberKey& candidate) const
{
    if (best >= 0 && candidate.Position >= best)
        return best;
    constant_.Tag = candidate.Tag;
    // Putting the bits back through Int restores a real as well, which relies on Int and Float
    // sharing storage.
    constant_.Int = candidate.Bits;
    return FirstOf(value, best, candidate.Position, constant_);
}

int32_t TVlxSqlConstantSet::FirstEqual(const TVlxVariant& value) const
{
    int32_t best = Count();
    switch (kind_) {
    case kNumbers:
    case kDates: {
        if (kind_ == kNumbers ? !IsNumber(value.Tag) : value.Tag != vtDate)
            return -1;
        const double key = value.Tag == vtFloat ? value.Float : static_cast<double>(value.Int);
        // Count() rather than -1: a NaN is known to equal nothing, so the caller need not compare
        // in turn.
        if (std::isnan(key))
            return best;
        auto at = std::lower_bound(numbers_.begin(), numbers_.end(), key,
                                   [](const TNumberKey& entry, double wanted) { return entry.Key < wanted; });
        // Entries of one key are ordered by tag and bits before position, so the whole stretch is
        // walked. With 10 at position 0, 10.0 at 2 and a count of 8, best starts at 8 and ends at
        // 0 if the solver finds 10 equal to both.
        for (; at != numbers_.end() && at->Key == key; ++at) {
            best = FirstOf(value, best, *at);
            if (best == -2)
                return -1;
        }
        return best;
    }
    case kTexts: {
        // The keys follow the engine's own collation, so they cannot choose candidates for a
        // language driver's comparison.
        if (!IsText(value.Tag) || services_.HasLanguageDriver())
            return -1;
        const std::u16string units = Units(value.Text);
        auto at = std::lower_bound(texts_.begin(), texts_.end(), units,
                                   [](const TTextKey& entry, const std::u16string& wanted) {
                                       return entry.Units < wanted;
                                   });
        for (; at != texts_.end() && at->Units == units; ++at) {
            best = FirstOf(value, best, at->Position, at->Value);
            if (best == -2)
                return -1;
        }
        return best;
    }
    default:
        return -1;
    }
}
