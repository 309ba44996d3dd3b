#include "VlxSqlConstantSet.h"

#include "VlxCollate.h"
#include "VlxServices.h"
#include "VlxSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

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

TVlxSqlConstantSet::TVlxSqlConstantSet(std::vector<TVlxVariant> values, TVlxSolver& solver,
                                       const TVlxServices& services, uint8_t flags)
    : values_(std::move(values)), solver_(solver), services_(services), flags_(flags)
{
    firstNull_ = firstNotNull_ = Count();
    uint16_t tag = vtNull;
    for (int32_t i = 0; i < Count(); ++i) {
        const TVlxVariant& value = values_[static_cast<size_t>(i)];
        if (VlxVariant::IsNull(value)) {
            firstNull_ = std::min(firstNull_, i);
            continue;
        }
        firstNotNull_ = std::min(firstNotNull_, i);
        uint16_t kind = value.Tag;
        if (IsText(value.Tag))
            kind = vtWideText;
        else if (IsNumber(value.Tag))
            kind = vtInteger;
        if (tag != vtNull && kind != tag)
            return;
        tag = kind;
    }
    if (values_.size() < kMinConstants)
        return;
    if (tag == vtInteger)
        kind_ = KeyNumbers() ? kNumbers : kNone;
    else if (tag == vtDate)
        kind_ = KeyNumbers() ? kDates : kNone;
    else if (tag == vtWideText)
        kind_ = KeyTexts() ? kTexts : kNone;
}

// Numbers and dates by their reals; a NaN equals nothing and is not keyed.
// Of equal values of one tag the first stays.
bool TVlxSqlConstantSet::KeyNumbers()
{
    for (int32_t i = 0; i < Count(); ++i) {
        const TVlxVariant& value = values_[static_cast<size_t>(i)];
        if (VlxVariant::IsNull(value))
            continue;
        const double key = value.Tag == vtFloat ? value.Float : static_cast<double>(value.Int);
        if (!std::isnan(key))
            numbers_.push_back({key, i});
    }
    auto order = [this](const TNumberKey& a, const TNumberKey& b) {
        const TVlxVariant& x = values_[static_cast<size_t>(a.Position)];
        const TVlxVariant& y = values_[static_cast<size_t>(b.Position)];
        return std::make_tuple(a.Key, x.Tag, Bits(x), a.Position) < std::make_tuple(b.Key, y.Tag, Bits(y), b.Position);
    };
    std::sort(numbers_.begin(), numbers_.end(), order);
    auto same = [this](const TNumberKey& a, const TNumberKey& b) {
        const TVlxVariant& x = values_[static_cast<size_t>(a.Position)];
        const TVlxVariant& y = values_[static_cast<size_t>(b.Position)];
        return a.Key == b.Key && x.Tag == y.Tag && Bits(x) == Bits(y);
    };
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end(), same), numbers_.end());
    return true;
}

// Texts by their collation units; of equal texts the first stays.  A text
// ending in "*" would be a prefix under the prefix flag, which no order
// holds.
bool TVlxSqlConstantSet::KeyTexts()
{
    for (int32_t i = 0; i < Count(); ++i) {
        const TVlxVariant& value = values_[static_cast<size_t>(i)];
        if (VlxVariant::IsNull(value))
            continue;
        if ((flags_ & collatePrefix) && !value.Text.empty() && value.Text.back() == u'*')
            return false;
        texts_.push_back({Units(value.Text), i});
    }
    auto order = [this](const TTextKey& a, const TTextKey& b) {
        const int units = a.Units.compare(b.Units);
        if (units != 0)
            return units < 0;
        const int text = values_[static_cast<size_t>(a.Position)].Text.compare(
            values_[static_cast<size_t>(b.Position)].Text);
        return text != 0 ? text < 0 : a.Position < b.Position;
    };
    std::sort(texts_.begin(), texts_.end(), order);
    auto same = [this](const TTextKey& a, const TTextKey& b) {
        return values_[static_cast<size_t>(a.Position)].Text == values_[static_cast<size_t>(b.Position)].Text;
    };
    texts_.erase(std::unique(texts_.begin(), texts_.end(), same), texts_.end());
    return true;
}

std::u16string TVlxSqlConstantSet::Units(const std::u16string& text) const
{
    return CollateUnitsWideStr(text, flags_);
}

int32_t TVlxSqlConstantSet::FirstOf(const TVlxVariant& value, int32_t best, int32_t candidate) const
{
    if (best >= 0 && candidate >= best)
        return best;
    const int16_t order = solver_.CompareVariants(value, values_[static_cast<size_t>(candidate)], flags_);
    if (order < 0)
        return -2;
    return order == 2 ? candidate : best;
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
        if (std::isnan(key))
            return best;
        auto at = std::lower_bound(numbers_.begin(), numbers_.end(), key,
                                   [](const TNumberKey& entry, double wanted) { return entry.Key < wanted; });
        for (; at != numbers_.end() && at->Key == key; ++at) {
            best = FirstOf(value, best, at->Position);
            if (best == -2)
                return -1;
        }
        return best;
    }
    case kTexts: {
        if (!IsText(value.Tag) || services_.HasLanguageDriver())
            return -1;
        const std::u16string units = Units(value.Text);
        auto at = std::lower_bound(texts_.begin(), texts_.end(), units,
                                   [](const TTextKey& entry, const std::u16string& wanted) {
                                       return entry.Units < wanted;
                                   });
        for (; at != texts_.end() && at->Units == units; ++at) {
            best = FirstOf(value, best, at->Position);
            if (best == -2)
                return -1;
        }
        return best;
    }
    default:
        return -1;
    }
}
