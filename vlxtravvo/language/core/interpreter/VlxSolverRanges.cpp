// Range narrowing: while a condition is rated in range mode, a comparison
// of an indexed column of the current relation with values that read no
// column narrows the accessor's key range, and the range rating says how
// much (1 one bound, 2 two bounds, 3 a prefix, 4 an equal key; 4 plus the
// kind of the second key column).  An accessor uses the rating to choose
// the index a condition is read best by.
#include "VlxCoreSolver.h"

#include <vector>

#include "VlxCodeFormat.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"

using namespace VlxCode;

namespace {

// The record number is part of a key, so among entries with equal fields these two values place a
// bound before the first entry or after the last one.
constexpr int32_t kLowestRecordNo = 1;
constexpr int32_t kHighestRecordNo = 2147483647;
constexpr size_t kFilledLength = 255;

// A text brought to 255 characters with characters of code 127: the highest
// text that begins with it.
std::u16string FilledUp(std::u16string text)
{
    // A three-character text gets 252 fillers. A text of 255 characters or more is returned as it
    // is, which also keeps the unsigned subtraction from wrapping.
    if (text.size() < kFilledLength)
        text += TVlxServices::HighWideString(static_cast<int32_t>(kFilledLength - text.size()));
    return text;
}

bool EndsWithStar(const TVlxVariant& value)
{
    return value.Tag == vtString && !value.Text.empty() && value.Text.back() == u'*';
}

} // namespace

// Finds which key field the column is, turns the operator into bounds, encodes them as index keys
// and hands them to the accessor. Each early return comes before the accessor and rangeRating_ are
// touched, so a comparison that cannot narrow leaves the earlier range in force. The upper
// argument is read for opRange alone.
void TVlxCoreSolver::NarrowRange(uint8_t op, int32_t column, const TVlxVariant& right,
                                 const TVlxVariant& upper)
{
    const TVlxDbContext* context = Context();
    const int32_t current = context != nullptr ? context->GetCurrentRelation() : 0;
    IVlxAccessor* accessor = GetAccessor(current);
    TVlxRelation* relation = GetRelation(current);
    if (accessor == nullptr || relation == nullptr || accessor->GetAccessPath() != apIndex)
        return;
    const int32_t slot = accessor->GetIndexSlot();
    TVlxIndexFile* index = slot >= 0 ? relation->GetIndex(slot) : nullptr;
    if (index == nullptr || !index->IsOpen() || index->IsExpressionIndex())
        return;
    int32_t part = 0;
    // The second key field can narrow only below one fixed value of the first, hence the required
    // rating of exactly 4. Once the second field is bounded the rating is above 4, and a further
    // comparison of that field changes nothing.
    if (index->FieldColumn(1) == column)
        part = 1;
    else if (rangeRating_ == 4 && index->KeyFieldCount() >= 2 && index->FieldColumn(2) == column)
        part = 2;
    if (part == 0)
        return;

    // The bounds, in the column's language type.
    const int32_t columnType = relation->GetColumnType(column);
    const int32_t type = Vlx02::ColumnTypeToEasyType(columnType);
    const bool text = columnType == ftString || columnType == ftWideString;
    const uint8_t flags = services_.CompareFlags;
    const bool prefixes = text && (flags & 2) != 0;
    auto converted = [&](const TVlxVariant& value, TVlxVariant& result) {
        // Null and empty values give no bound, and neither does a value whose conversion reports
        // anything but 0 or ends in another type.
        if (value.Tag == vtNull || value.Tag == vtEmpty)
            return false;
        return Convert(result, value, false, type) == 0 && result.Tag == type;
    };
    TVlxVariant value;
    if (!converted(right, value))
        return;
    TVlxVariant lower;
    TVlxVariant higher;
    bool hasLower = false;
    bool hasUpper = false;
    int32_t kind = 0;
    auto withoutStar = [](TVlxVariant v) {
        v.Text.pop_back();
        return v;
    };
    switch (op) {
    case opRange: {
        TVlxVariant top;
        // Both ends must convert; one usable end alone does not narrow the range.
        if (!converted(upper, top))
            return;
        lower = value;
        higher = top;
        hasLower = hasUpper = true;
        kind = 2;
        break;
    }
    case opLess:
    case opLessEqual:
        // With bit 1 of the compare flags set, ordered comparisons of text give no range. Equality
        // and the pattern operators are not held back by it.
        if (text && (flags & 1))
            return;
        higher = value;
        // For "abc*", opLessEqual must take in the texts that begin with "abc", so its bound is
        // filled up; opLess stops at the bare "abc".
        if (prefixes && EndsWithStar(value)) {
            higher = withoutStar(value);
            if (op == opLessEqual)
                higher.Text = FilledUp(higher.Text);
        }
        hasUpper = true;
        kind = 1;
        break;
    case opGreaterEqual:
    case opGreater:
        if (text && (flags & 1))
            return;
        lower = value;
        // The mirror case: for "abc*", opGreater starts behind the filled-up prefix, while
        // opGreaterEqual starts at "abc" itself.
        if (prefixes && EndsWithStar(value)) {
            lower = withoutStar(value);
            if (op == opGreater)
                lower.Text = FilledUp(lower.Text);
        }
        hasLower = true;
        kind = 1;
        break;
    case opEqual:
        // "abc*" becomes the range from "abc" to "abc" plus 252 fillers and rates as a prefix.
        // Without a star, or without flag bit 2, both bounds are the value itself.
        if (prefixes && EndsWithStar(value)) {
            lower = withoutStar(value);
            higher = lower;
            higher.Text = FilledUp(higher.Text);
            kind = 3;
        } else {
            lower = higher = value;
            kind = 4;
        }
        hasLower = hasUpper = true;
        break;
    case opLike: {
        if (value.Tag != vtString)
            return;
        // The text before the first wildcard is the usable prefix: "ab?d" gives 2 and so the
        // bounds "ab" and "ab" filled up. A pattern without wildcards is treated as an equal key.
        size_t wildcard = value.Text.find_first_of(services_.CaretSwap ? u"*?^" : u"*?");
        if (wildcard == std::u16string::npos) {
            lower = higher = value;
            kind = 4;
        } else {
            lower = value;
            lower.Text.resize(wildcard);
            higher = lower;
            higher.Text = FilledUp(higher.Text);
            kind = 3;
        }
        hasLower = hasUpper = true;
        break;
    }
    case opSimilar:
        if (value.Tag != vtString || value.Text.empty())
            return;
        // Only the first character is used as a prefix, so "Smith" narrows to the texts that begin
        // with "S".
        lower = value;
        lower.Text.resize(1);
        higher = lower;
        higher.Text = FilledUp(higher.Text);
        hasLower = hasUpper = true;
        kind = 3;
        break;
    default:
        return;
    }

    // A descending field's lower value bounds the keys from above.
    if (!index->IsAscendingField(part)) {
        // The flags must be swapped with the values, or a one-sided range would be built from the
        // bound that was not set.
        std::swap(lower, higher);
        std::swap(hasLower, hasUpper);
    }
    // The keys: record number 1 below, the highest above; the fields after
    // the bounded ones take their type's extremes.
    const size_t size = static_cast<size_t>(std::max(index->KeyBufferSize(), 8));
    std::vector<uint8_t> lowerKey(size, 0);
    std::vector<uint8_t> upperKey(size, 0);
    auto build = [&](const TVlxVariant& bound, std::vector<uint8_t>& key, int32_t recordNo) {
        std::vector<TVlxVariant> values;
        if (part == 2)
            values.push_back(rangeFirstValue_);
        values.push_back(bound);
        // The last argument is the index of the last value given: 0 for one field, 1 when the
        // remembered first value precedes the bound.
        return relation->MakeKeyFromValues(slot, values, key.data(), recordNo,
                                           static_cast<int32_t>(values.size()) - 1)
            == 0;
    };
    // For a second-field comparison with one bound, the open side still has to stay within the
    // first field's value, so its key is made from that value alone.
    auto prefixOnly = [&](std::vector<uint8_t>& key, int32_t recordNo) {
        return relation->MakeKeyFromValues(slot, {rangeFirstValue_}, key.data(), recordNo, 0) == 0;
    };
    bool built = true;
    if (hasLower)
        built = build(lower, lowerKey, kLowestRecordNo);
    else if (part == 2)
        built = prefixOnly(lowerKey, kLowestRecordNo);
    if (built && hasUpper)
        built = build(higher, upperKey, kHighestRecordNo);
    else if (built && part == 2)
        built = prefixOnly(upperKey, kHighestRecordNo);
    if (!built)
        return;
    // A null pointer leaves that side open, which can happen for the first field only. The key
    // buffers are locals and end with this call.
    accessor->SetRange(slot, hasLower || part == 2 ? lowerKey.data() : nullptr,
                       hasUpper || part == 2 ? upperKey.data() : nullptr);
    if (part == 1) {
        rangeRating_ = static_cast<uint8_t>(kind);
        // The value is kept so that a later comparison of the second key field can put it in front
        // of its own bound. Both bounds are equal here, so the swap for descending fields does not
        // matter.
        if (kind == 4)
            rangeFirstValue_ = lower;
    } else {
        // An equal first field with a two-sided range on the second rates 4 + 2 = 6; two equal
        // fields rate 8.
        rangeRating_ = static_cast<uint8_t>(4 + kind);
    }
}
