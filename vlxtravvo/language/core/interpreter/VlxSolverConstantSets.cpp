// Constant sets of reals, texts and dates (VlxConstantSets.h): writing the
// record, and comparing a value with it.
#include "VlxConstantSets.h"

#include "VlxCodeFormat.h"
#include "VlxCollate.h"
#include "VlxCoreSolver.h"
#include "VlxServices.h"
#include "VlxStrRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VlxCode;

namespace VlxConstantSets {

// Integers and reals share one kind because they are ordered and searched by a common double key.
// A tag outside the list gives 0, which CompareWithConstantSet treats as not searchable.
uint8_t KindOf(uint16_t tag)
{
    switch (tag) {
    case vtInteger:
    case vtFloat:
        return kNumbers;
    case vtString:
        return kTexts;
    case vtDate:
        return kDates;
    default:
        return 0;
    }
}

std::u16string CollationUnits(const std::u16string& text, uint8_t flags)
{
    return CollateUnitsWideStr(text, flags);
}

namespace {

// Dates take the integer branch too, so their key is the stored Int. Integers beyond 2^53 can
// share a key: 9007199254740993 becomes 9007199254740992. An equal key therefore only marks a
// candidate, and the lookup still compares the constants themselves.
double NumberKey(const TConstant& constant)
{
    return constant.Tag == vtFloat ? constant.Float : static_cast<double>(constant.Int);
}

} // namespace

// The list must not be empty, since the first constant decides how all are sorted. Entries stay in
// written order and only the offset table is sorted, so a reader can go either way. For the
// integers 30 and 10 the entries start at 0 and 9, the table holds 9, 0 and the size field is 8 +
// 18 = 26.
void AppendConstantSet(std::string& code, const std::vector<TConstant>& constants, bool list, uint8_t flags)
{
    std::string entries;
    std::vector<int32_t> offsets;
    for (const TConstant& constant : constants) {
        offsets.push_back(static_cast<int32_t>(entries.size()));
        entries += static_cast<char>(constant.Tag);
        if (constant.Tag == vtString) {
            // The length counts 16-bit units, low byte first. A text entry takes 3 + 2 * count
            // bytes, so "ab" takes 7, the same step that TSetRecord::Read makes.
            const uint16_t count = static_cast<uint16_t>(constant.Text.size());
            entries += static_cast<char>(count & 0xFF);
            entries += static_cast<char>(count >> 8);
            entries.append(reinterpret_cast<const char*>(constant.Text.data()), 2 * size_t(count));
        } else if (constant.Tag == vtFloat) {
            // The bits are copied unchanged, so a real fills the same eight bytes as an integer or
            // a date and each such entry is 9 bytes long.
            int64_t bits = 0;
            std::memcpy(&bits, &constant.Float, sizeof(bits));
            AppendInt64(entries, bits);
        } else {
            AppendInt64(entries, constant.Int);
        }
    }
    // The order of the keys; a real that is no number is never equal and
    // sorts last.
    std::vector<int32_t> order(constants.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    if (KindOf(constants.front().Tag) == kTexts) {
        std::vector<std::u16string> units;
        for (const TConstant& constant : constants)
            units.push_back(CollationUnits(constant.Text, flags));
        // The keys depend on the flags, which is why the flags are stored in the record: the
        // lookup must build its keys with the same ones. The stable sort keeps texts of equal key
        // in written order.
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return units[a] < units[b]; });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            const double x = NumberKey(constants[a]);
            const double y = NumberKey(constants[b]);
            // A plain x < y would make a NaN equivalent to every number, which is not a consistent
            // order for the sort. Here a number is below a NaN, and two NaNs are equivalent.
            return std::isnan(y) ? !std::isnan(x) : x < y;
        });
    }
    code += static_cast<char>(bcConstantSet);
    code += static_cast<char>(list ? 1 : 0);
    code += static_cast<char>(flags);
    AppendInt32(code, static_cast<int32_t>(constants.size()));
    // The size covers the offset table and the entries but not the 11 bytes from the marker up to
    // here; the reader adds those itself.
    AppendInt32(code, static_cast<int32_t>(4 * constants.size() + entries.size()));
    for (int32_t index : order)
        AppendInt32(code, offsets[static_cast<size_t>(index)]);
    code += entries;
}

} // namespace VlxConstantSets

namespace {

using namespace VlxConstantSets;

// A set record read in place: its constants by written order and by key.
class TSetRecord {
public:
    // The position is one-based and names the marker byte, so the zero-based code[at] is already
    // the list byte after it, while Int32 takes one-based positions. The fields are initialised in
    // declaration order: count_ must stay declared before entries_, which is computed from it.
    TSetRecord(const std::string& code, int32_t at)
        : code_(code), list_(code[at] != 0), flags_(static_cast<uint8_t>(code[at + 1])),
          count_(Int32(code, at + 3)), offsets_(at + 11), entries_(at + 11 + 4 * count_),
          end_(at + 11 + Int32(code, at + 7))
    {
    }

    bool List() const { return list_; }
    uint8_t Flags() const { return flags_; }
    int32_t Count() const { return count_; }
    // The position of the constant that is the n-th by key (from 0).
    int32_t ByKey(int32_t n) const { return entries_ + Int32(code_, offsets_ + 4 * n); }
    // The constant at the position and the position after it; 0 when the
    // record does not hold it whole.
    int32_t Read(int32_t at, TVlxVariant& value) const
    {
        // Offsets come from the code, so each position is checked against the entry area before a
        // byte is read. Positions start at 1, which leaves 0 free to mean failure.
        if (at < entries_ || at >= end_)
            return 0;
        const uint16_t tag = static_cast<uint8_t>(code_[at - 1]);
        if (tag == vtString) {
            if (at + 3 > end_)
                return 0;
            const int32_t count = Word(code_, at + 1);
            if (at + 3 + 2 * count > end_)
                return 0;
            VlxVariant::SetString(value, Units(code_, at + 3, count), false);
            return at + 3 + 2 * count;
        }
        if (at + 9 > end_)
            return 0;
        switch (tag) {
        case vtInteger:
            VlxVariant::SetInteger(value, false, Int64(code_, at + 1));
            break;
        case vtFloat:
            VlxVariant::SetFloat(value, false, vtFloat, Real(code_, at + 1));
            break;
        case vtDate:
            VlxVariant::SetDate(value, static_cast<int32_t>(Int64(code_, at + 1)));
            break;
        default:
            return 0;
        }
        return at + 9;
    }
    int32_t First() const { return entries_; }

private:
    const std::string& code_;
    const bool list_;
    const uint8_t flags_;
    const int32_t count_;
    const int32_t offsets_;
    const int32_t entries_;
    const int32_t end_;
};

bool IsText(uint16_t tag)
{
    return tag == vtString || tag == vtWideText;
}

} // namespace

// The answer is 0 for true, 1 for false and 2 for unknown, the last with the error in state. A set
// that suits the value is searched by key; otherwise the constants are compared one by one in
// written order. A null value answers false for equality and inequality alike.
uint8_t TVlxCoreSolver::CompareWithConstantSet(uint8_t op, int32_t length, const TVlxVariant& left, int16_t& state)
{
    constexpr uint8_t kTrue = 0;
    constexpr uint8_t kFalse = 1;
    constexpr uint8_t kUnknown = 2;
    const TSetRecord set(condCode_, condPosition_);
    // The position moves past the record before any return, so the walk continues at the right
    // place whatever the answer. The set has already taken its own positions.
    condPosition_ += length;
    if (state != 0)
        return kUnknown;
    const bool equal = op == opEqual;
    if (VlxVariant::IsNull(left))
        return kFalse;
    auto broken = [&]() {
        SetError(41);
        state = error_;
        return kUnknown;
    };
    TVlxVariant constant;
    if (set.Count() > 0 && set.Read(set.First(), constant) == 0)
        return broken();
    const uint8_t kind = set.Count() > 0 ? KindOf(constant.Tag) : 0;
    // The search is valid only if the stored order matches the comparison in force now. For texts
    // this means no language driver, no caret swap and the same compare flags as when the record
    // was written.
    const bool searchable
        = (kind == kNumbers && (left.Tag == vtInteger || left.Tag == vtFloat))
        || (kind == kDates && left.Tag == vtDate)
        || (kind == kTexts && IsText(left.Tag) && !services_.HasLanguageDriver() && services_.CaretSwap == 0
            && services_.CompareFlags == set.Flags());
    if (searchable) {
        // The first constant by key not below the value's key, then every
        // constant of that key, compared as the terms compare.  A real that
        // is no number equals nothing.
        const bool text = kind == kTexts;
        const std::u16string units = text ? CollationUnits(left.Text, set.Flags()) : std::u16string();
        const double key = text ? 0 : left.Tag == vtFloat ? left.Float : static_cast<double>(left.Int);
        // The ordering function can return only a direction, so an unreadable entry is noted here
        // and both loops stop on it.
        bool damaged = false;
        // Below the value's key -1, equal 0, above 1.
        auto order = [&](int32_t n) {
            TVlxVariant value;
            if (set.Read(set.ByKey(n), value) == 0) {
                damaged = true;
                return 1;
            }
            if (text) {
                const int c = CollationUnits(value.Text, set.Flags()).compare(units);
                return c < 0 ? -1 : c > 0 ? 1 : 0;
            }
            const double x = value.Tag == vtFloat ? value.Float : static_cast<double>(value.Int);
            // A NaN constant counts as above any key, matching its place at the end of the table.
            return std::isnan(x) ? 1 : x < key ? -1 : x > key ? 1 : 0;
        };
        bool found = false;
        bool answered = true;
        if (text || !std::isnan(key)) {
            // With keys 10, 20, 20, 30 and the value 20, the middle goes 2, 1, 0 and low ends at
            // 1, the first of the equal keys. The loop below then tries entries 1 and 2.
            int32_t low = 0;
            int32_t high = set.Count();
            while (low < high && !damaged) {
                const int32_t middle = low + (high - low) / 2;
                if (order(middle) < 0)
                    low = middle + 1;
                else
                    high = middle;
            }
            for (int32_t n = low; n < set.Count() && !found && !damaged && order(n) == 0; ++n) {
                set.Read(set.ByKey(n), constant);
                const int16_t answer = CompareVariants(left, constant, services_.CompareFlags);
                // A failed comparison is not reported here. The search is given up and the walk in
                // written order decides, so a match written before the failing constant still
                // counts.
                answered = answer >= 0;
                if (!answered)
                    break;
                found = answer == 2;
            }
        }
        if (damaged)
            return broken();
        if (answered) {
            if (set.List() && condMode_ == emTrial)
                return kFalse;
            return found == equal ? kTrue : kFalse;
        }
    }
    // In written order, as the terms or the items compare: a chain's terms
    // swap the parts of both texts, a list's items only the value's.
    TVlxVariant value = left;
    const bool caret = services_.CaretSwap != 0;
    if (caret && value.Tag == vtString)
        SwapCaretPartsWide(value.Text);
    int32_t at = set.First();
    for (int32_t i = 0; i < set.Count(); ++i) {
        at = set.Read(at, constant);
        if (at == 0)
            return broken();
        if (caret && !set.List() && constant.Tag == vtString)
            SwapCaretPartsWide(constant.Text);
        const int16_t answer = CompareVariants(value, constant, services_.CompareFlags);
        if (answer < 0) {
            SetError(-answer, ErrorText);
            state = error_;
            return kUnknown;
        }
        if (set.List()) {
            // In a trial a match does not end the walk, so the remaining items are still compared
            // and can still raise their errors.
            if (answer == 2 && condMode_ != emTrial)
                return kTrue;
        } else if (equal) {
            if (answer == 2)
                return kTrue;
        } else if (answer == 2 || answer == 0) {
            return kFalse;
        }
    }
    // No constant decided the matter, so equality is false and inequality true. A record with a
    // count of 0 arrives here as well.
    return equal ? kFalse : kTrue;
}
