/*
 * Orders index keys, both by direct comparison and by an 8-byte prefix that can be compared as one
 * unsigned number. A key is a 32-bit little-endian number followed by its fields at fixed widths,
 * each with its presence byte last where it has one. The constructor sorts the fields into kinds;
 * Compare and CompareFields use the kinds to order plain numbers and texts here and leave the rest
 * to the relation. Prefix lets PutField write field after field until 8 bytes are full or a field
 * ends it. TVlxIndexKeyOrder::Check keeps one such order and rebuilds it when what it was built
 * from has changed.
 */
#include "VlxKeyOrder.h"

#include "VlxCollate.h"
#include "VlxFields.h"
#include "VlxIndexFile.h"
#include "VlxRelation.h"
#include "VlxRelationServices.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

using VlxKeyFields::kLinkKeyType;

// Big-endian bytes of a number, as many as fit in the prefix.
void PutBytes(uint64_t value, int32_t size, uint8_t* bytes, int32_t& at)
{
    // The high byte goes first and writing stops at 8 bytes, so a number that does not fit keeps
    // its most significant part and still sorts correctly as far as it goes.
    for (int32_t i = size - 1; i >= 0 && at < 8; --i)
        bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
}

// A signed number's bytes in the order of its values.
void PutSigned(int64_t value, int32_t size, uint8_t* bytes, int32_t& at)
{
    // Flipping the sign bit makes unsigned byte order agree with signed order: for 2 bytes, -1
    // becomes 7F FF, 0 becomes 80 00 and 1 becomes 80 01. The mask then drops the sign-extended
    // bits above the field's size.
    const uint64_t sign = uint64_t(1) << (8 * size - 1);
    PutBytes((static_cast<uint64_t>(value) ^ sign) & (size == 8 ? ~uint64_t(0) : (sign << 1) - 1), size,
             bytes, at);
}

// The bytes of a field type that holds one whole number of its own (a
// byte's is unsigned, the others signed); 0 for every other type.
int32_t WholeNumberBytes(uint8_t type)
{
    switch (type) {
    case ftChar:
    case ftByte:
    case ftBoolean:
    case ftEnum:
        return 1;
    case ftInt16:
        return 2;
    case ftDate:
    case ftRecordId:
    case ftLink:
    case ftLongInt:
    case kLinkKeyType:
        return 4;
    case ftInt64:
        return 8;
    default:
        return 0;
    }
}

} // namespace

namespace VlxKeyFields {

void StringFieldText(const uint8_t* field, int32_t width, bool nullIndicator, const char*& text,
                     int32_t& length)
{
    // The width counts the presence byte, so it comes off first. What is left selects the form:
    // nothing, a single character where byte 0 means empty, or a text behind an 8-bit or 16-bit
    // length.
    const int32_t valueBytes = width - (nullIndicator ? 1 : 0);
    if (valueBytes <= 0) {
        text = nullptr;
        length = 0;
    } else if (valueBytes == 1) {
        text = reinterpret_cast<const char*>(field);
        length = field[0] == 0 ? 0 : 1;
    } else if (VlxFields::UsesLongStringForm(width, nullIndicator)) {
        text = reinterpret_cast<const char*>(field + 2);
        length = std::min<int32_t>(kxLE::GetU16(field), valueBytes - 2);
    } else {
        // The stored length is cut to the room in the field, so a bad length cannot lead past it:
        // with 11 value bytes, a stored 200 is taken as 10.
        text = reinterpret_cast<const char*>(field + 1);
        length = std::min<int32_t>(field[0], valueBytes - 1);
    }
}

void WideFieldText(const uint8_t* field, int32_t width, bool nullIndicator, std::u16string& text)
{
    const int32_t valueBytes = width - (nullIndicator ? 1 : 0);
    text.clear();
    if (valueBytes < 2)
        return;
    // Two bytes hold the count and each unit takes two more, so a field of 21 bytes with a
    // presence byte has room for (20 - 2) / 2 = 9 units; a larger stored count is cut to that.
    const int32_t count = std::min<int32_t>(kxLE::GetU16(field), (valueBytes - 2) / 2);
    text.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        text[i] = static_cast<char16_t>(kxLE::GetU16(field + 2 + 2 * i));
}

} // namespace VlxKeyFields

TVlxKeyOrder::TVlxKeyOrder(TVlxRelation& relation, const uint8_t* description)
    : relation_(relation), level_(relation.GetLevel()),
      languageDriver_(VlxRelationServices::HasLanguageDriver(relation.GetServices()))
{
    // Texts are ordered by the built-in collation only from level 2 on and without a language
    // driver. Otherwise String fields stay of kind Other, and their comparison goes to the
    // relation.
    textUnits_ = level_ >= 2 && !languageDriver_;
    const int32_t count = VlxIndexFile::KeyFieldCount(description);
    for (int32_t n = 1; n <= count; ++n) {
        const TVlxKeyFieldOrder field = relation.KeyFieldOrder(description, n);
        fields_.push_back(field);
        const int32_t valueBytes = field.Width - (field.NullIndicator ? 1 : 0);
        const int32_t numberBytes = WholeNumberBytes(field.Type);
        EFieldKind kind = EFieldKind::Other;
        if (field.Type == ftString && textUnits_) {
            if (valueBytes <= 0)
                kind = EFieldKind::TextEmpty;
            else if (valueBytes == 1)
                kind = EFieldKind::TextSingle;
            else if (VlxFields::UsesLongStringForm(field.Width, field.NullIndicator))
                kind = EFieldKind::TextLong;
            else
                kind = EFieldKind::TextShort;
        } else if (numberBytes > 0 && valueBytes >= numberBytes) {
            // The number kinds are given only when the value bytes can hold the whole number,
            // because OrderedWhole reads that many bytes without looking at the width.
            kind = numberBytes == 1 ? EFieldKind::Byte
                : numberBytes == 2  ? EFieldKind::Int16
                : numberBytes == 4  ? EFieldKind::Int32
                                    : EFieldKind::Int64;
        }
        kinds_.push_back(kind);
    }
    // Only a one-field key gets a copy here for the short path in Compare.
    if (count == 1) {
        single_ = kinds_[0];
        singleField_ = fields_[0];
    }
}

bool TVlxKeyOrder::Holds() const
{
    // The kinds depend on the level and on the presence of a language driver, so a change of
    // either makes this order unusable.
    return relation_.GetLevel() == level_
        && VlxRelationServices::HasLanguageDriver(relation_.GetServices()) == languageDriver_;
}

namespace {

template <typename T> int32_t Ordered(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The text of a String field (see VlxKeyFields::StringFieldText), its form
// known.
template <int Form>
inline void TextOf(const uint8_t* field, int32_t valueBytes, const char*& text, int32_t& length)
{
    // Form 0 is the empty text, 1 the single character, 2 the text with an 8-bit length and 3 the
    // one with a 16-bit length, matching the cases in OrderValues. Being a template argument, it
    // costs no test per comparison.
    if constexpr (Form == 0) {
        length = 0;
        text = "";
    } else if constexpr (Form == 1) {
        length = field[0] == 0 ? 0 : 1;
        text = reinterpret_cast<const char*>(field);
    } else if constexpr (Form == 2) {
        length = std::min<int32_t>(field[0], valueBytes - 1);
        text = reinterpret_cast<const char*>(field + 1);
    } else {
        length = std::min<int32_t>(kxLE::GetU16(field), valueBytes - 2);
        text = reinterpret_cast<const char*>(field + 2);
    }
}

// Two whole numbers of a key field: a byte (unsigned), or a signed number
// of 2, 4 or 8 bytes.
inline int32_t OrderedWhole(const uint8_t* a, const uint8_t* b, int32_t bytes)
{
    switch (bytes) {
    case 1:
        return Ordered(a[0], b[0]);
    case 2:
        return Ordered(kxLE::GetI16(a), kxLE::GetI16(b));
    case 4:
        return Ordered(kxLE::GetI32(a), kxLE::GetI32(b));
    default:
        return Ordered(kxLE::GetI64(a), kxLE::GetI64(b));
    }
}

// The bytes of a whole number field by its kind (TVlxKeyOrder::EFieldKind:
// Other, the four text forms, Byte, Int16, Int32, Int64); 0 for the others.
constexpr int32_t kWholeBytes[] = {0, 0, 0, 0, 0, 1, 2, 4, 8};

template <int Form> int32_t CompareTexts(const uint8_t* a, const uint8_t* b, int32_t valueBytes)
{
    const char* textA;
    const char* textB;
    int32_t lengthA;
    int32_t lengthB;
    TextOf<Form>(a, valueBytes, textA, lengthA);
    TextOf<Form>(b, valueBytes, textB, lengthB);
    return CollateCompare(textA, lengthA, textB, lengthB, 0);
}

} // namespace

int32_t TVlxKeyOrder::OrderValues(const uint8_t* a, const uint8_t* b, int32_t valueBytes, EFieldKind kind)
{
    // The kind must not be Other: its entry in kWholeBytes is 0, which would make OrderedWhole
    // read 8 bytes whatever the field's width. The callers test for this first.
    switch (kind) {
    case EFieldKind::TextEmpty:
        return CompareTexts<0>(a, b, valueBytes);
    case EFieldKind::TextSingle:
        return CompareTexts<1>(a, b, valueBytes);
    case EFieldKind::TextShort:
        return CompareTexts<2>(a, b, valueBytes);
    case EFieldKind::TextLong:
        return CompareTexts<3>(a, b, valueBytes);
    default:
        return OrderedWhole(a, b, kWholeBytes[size_t(kind)]);
    }
}

int32_t TVlxKeyOrder::CompareField(const uint8_t* a, const uint8_t* b, const TVlxKeyFieldOrder& field,
                                   EFieldKind kind) const
{
    // CompareFields comes here when a field of known kind lacks its value in at least one key. The
    // shared rule decides what the missing value means at this level and calls back for the value
    // comparison.
    return VlxKeyFields::CompareOrderedField(a, b, field, level_, [&] {
        return OrderValues(a, b, field.Width - (field.NullIndicator ? 1 : 0), kind);
    });
}

int32_t TVlxKeyOrder::Compare(const uint8_t* keyA, const uint8_t* keyB, bool& keysDiffer) const
{
    // A key of one field whose values both keys hold (most comparisons of
    // most indexes) is ordered without walking the field list: where both
    // values are there, their presence decides nothing at any level (see
    // CompareOrderedField).
    if (single_ != EFieldKind::Other) {
        // Fields start after the leading 4-byte number, and a field's last byte tells, when it has
        // a null indicator, whether the value is there (not 0).
        const TVlxKeyFieldOrder& field = singleField_;
        const uint8_t* a = keyA + 4;
        const uint8_t* b = keyB + 4;
        if (!field.NullIndicator || (a[field.Width - 1] != 0 && b[field.Width - 1] != 0)) {
            const int32_t result = OrderValues(a, b, field.Width - (field.NullIndicator ? 1 : 0), single_);
            // Comparing with Descending turns the sign: a smaller a gives -1 in an ascending
            // field, but true != true is false in a descending one and gives 1.
            if (result != 0)
                return (result < 0) != field.Descending ? -1 : 1;
            // keysDiffer is written only when the fields tie, so the caller has to set it to true
            // beforehand. The leading number then breaks the tie, ascending even where the field
            // is descending.
            keysDiffer = false;
            return Ordered(kxLE::GetI32(keyA), kxLE::GetI32(keyB));
        }
    }
    return CompareFields(keyA, keyB, keysDiffer);
}

int32_t TVlxKeyOrder::CompareFields(const uint8_t* keyA, const uint8_t* keyB, bool& keysDiffer) const
{
    // OrderValues indexes kWholeBytes by the value of the kind, so a kind added or moved in the
    // enumeration needs the same change in the table.
    static_assert(kWholeBytes[size_t(EFieldKind::TextLong)] == 0 && kWholeBytes[size_t(EFieldKind::Byte)] == 1
                  && kWholeBytes[size_t(EFieldKind::Int64)] == 8
                  && size_t(EFieldKind::Int64) + 1 == std::size(kWholeBytes));
    const uint8_t* a = keyA + 4;
    const uint8_t* b = keyB + 4;
    const TVlxKeyFieldOrder* fields = fields_.data();
    const EFieldKind* kinds = kinds_.data();
    const size_t count = fields_.size();
    for (size_t n = 0; n < count; ++n) {
        const TVlxKeyFieldOrder& field = fields[n];
        const EFieldKind kind = kinds[n];
        const int32_t width = field.Width;
        int32_t result = 0;
        // A whole number or a text present in both keys is ordered here, as
        // in Compare.
        if (kind != EFieldKind::Other
            && (!field.NullIndicator || (a[width - 1] != 0 && b[width - 1] != 0))) {
            result = OrderValues(a, b, width - (field.NullIndicator ? 1 : 0), kind);
            if (field.Descending)
                result = -result;
        } else {
            // These results are not turned for a descending field here; the field description
            // passed along carries that flag.
            result = kind != EFieldKind::Other ? CompareField(a, b, field, kind)
                                               : relation_.CompareOrderedKeyField(a, b, field);
        }
        if (result != 0)
            return result < 0 ? -1 : 1;
        // Both keys have the same layout, so one width moves both pointers to the next field.
        a += width;
        b += width;
    }
    keysDiffer = false;
    return Ordered(kxLE::GetI32(keyA), kxLE::GetI32(keyB));
}

bool TVlxKeyOrder::PutField(const uint8_t* field, const TVlxKeyFieldOrder& order, uint8_t* bytes,
                            int32_t& at) const
{
    // Entry needs at below 8, since the presence byte is stored without a check, and the bytes
    // from at on must still be 0. The result tells whether a further field may follow: it may only
    // when equal bytes so far leave nothing of this field undecided.
    const int32_t start = at;
    const int32_t width = order.Width;
    const bool present = !order.NullIndicator || field[width - 1] != 0;
    // From level 4 on a missing value sorts first and equals every other
    // missing value; below, values compare first and their presence after.
    const bool presenceFirst = order.NullIndicator && level_ >= 4;
    bool more = true;
    if (presenceFirst)
        bytes[at++] = present ? 1 : 0;
    // A missing value at level 4 and above is just the byte 0 and the next field follows at once.
    // The shorter form does no harm, because a present value starts with 1 and has already sorted
    // apart.
    if (present || !presenceFirst) {
        const int32_t valueBytes = width - (order.NullIndicator ? 1 : 0);
        const int32_t numberBytes = WholeNumberBytes(order.Type);
        if (numberBytes > 0) {
            if (valueBytes >= numberBytes) {
                if (numberBytes == 1)
                    PutBytes(field[0], 1, bytes, at);
                else if (numberBytes == 2)
                    PutSigned(kxLE::GetI16(field), 2, bytes, at);
                else if (numberBytes == 4)
                    PutSigned(kxLE::GetI32(field), 4, bytes, at);
                else
                    PutSigned(kxLE::GetI64(field), 8, bytes, at);
            }
        } else {
            switch (order.Type) {
            // The value's width tells the two stored forms of a time apart, 4 bytes or 2.
            case ftTime:
                if (valueBytes >= 4)
                    PutSigned(kxLE::GetI32(field), 4, bytes, at);
                else if (valueBytes >= 2)
                    PutSigned(kxLE::GetI16(field), 2, bytes, at);
                break;
            case ftDateTime:
                if (valueBytes >= 8) {
                    // The first half is the more significant one, so it has to go in first.
                    PutSigned(kxLE::GetI32(field), 4, bytes, at);
                    PutSigned(kxLE::GetI32(field + 4), 4, bytes, at);
                }
                break;
            case ftString:
                // A text has no fixed number of units, so nothing may be put after it. Without
                // textUnits_ its bytes stay equal for all present values, and the full comparison
                // decides.
                more = false;
                if (textUnits_) {
                    const char* text;
                    int32_t length;
                    VlxKeyFields::StringFieldText(field, width, order.NullIndicator, text, length);
                    // Leading units that all keys share tell nothing apart, so they are left out,
                    // but only for the first field, recognised by its address in fields_; order
                    // must therefore refer into that list. With 6 shared units and at 1, 13 units
                    // are asked for and units 6 to 12 fill bytes 1 to 7.
                    const int32_t skip = &order == fields_.data() ? sharedUnits_ : 0;
                    uint16_t units[kMaxSharedUnits + 8];
                    const int32_t count = CollateUnits(text ? text : "", length, 0, units, skip + 8 - at);
                    for (int32_t i = skip; i < count; ++i)
                        bytes[at++] = static_cast<uint8_t>(units[i]);
                }
                break;
            case ftWideString:
                more = false;
                if (textUnits_) {
                    std::u16string text;
                    VlxKeyFields::WideFieldText(field, width, order.NullIndicator, text);
                    uint16_t units[4];
                    // Each unit takes two bytes, high byte first. After a presence byte, (8 - 1) /
                    // 2 gives 3 units and the last byte stays 0.
                    const int32_t count = CollateUnitsWide(text.data(), static_cast<int32_t>(text.size()), 0,
                                                           units, (8 - at) / 2);
                    for (int32_t i = 0; i < count; ++i)
                        PutBytes(units[i], 2, bytes, at);
                }
                break;
            default:
                // Real numbers and GUIDs keep to the comparison.
                more = false;
                break;
            }
        }
        if (more && !presenceFirst && order.NullIndicator && at < 8)
            bytes[at++] = present ? 1 : 0;
    }
    // A field that ends the prefix owns the rest of it (zeros so far).
    const int32_t end = more ? at : 8;
    // Complementing reverses unsigned order: 80 05 and 80 06 become 7F FA and 7F F9. For a text
    // the unused zeros turn to FF as well, so a text that merely begins a longer one sorts after
    // it, as descending order wants.
    if (order.Descending)
        for (int32_t i = start; i < end; ++i)
            bytes[i] = static_cast<uint8_t>(~bytes[i]);
    return more;
}

int32_t TVlxKeyOrder::SharedTextUnits(const uint8_t* keys, size_t count, size_t stride) const
{
    // Only a leading String field ordered by collation units can have units skipped; 0 means that
    // nothing is left out.
    if (count == 0 || fields_.empty() || fields_[0].Type != ftString || !textUnits_)
        return 0;
    const TVlxKeyFieldOrder& order = fields_[0];
    uint16_t first[kMaxSharedUnits];
    uint16_t units[kMaxSharedUnits];
    int32_t shared = kMaxSharedUnits;
    for (size_t i = 0; i < count && shared > 0; ++i) {
        const uint8_t* field = keys + i * stride + 4;
        if (order.NullIndicator && field[order.Width - 1] == 0)
            return 0;
        const char* text;
        int32_t length;
        VlxKeyFields::StringFieldText(field, order.Width, order.NullIndicator, text, length);
        // The first key sets the candidate units, and each later key is asked for no more than are
        // still shared. Units 10 11 12 followed by 10 11 15 bring the count from 3 to 2; at 0 the
        // loop ends early.
        const int32_t got = CollateUnits(text ? text : "", length, 0, i == 0 ? first : units, shared);
        if (i == 0) {
            shared = got;
            continue;
        }
        int32_t same = 0;
        while (same < got && same < shared && units[same] == first[same])
            ++same;
        shared = same;
    }
    return shared;
}

uint64_t TVlxKeyOrder::Prefix(const uint8_t* key) const
{
    // Unequal prefixes are meant to give the order of the keys, while equal ones decide nothing
    // and need Compare. Prefixes can be compared with each other only when they were made with the
    // same sharedUnits_.
    uint8_t bytes[8] = {};
    int32_t at = 0;
    const uint8_t* field = key + 4;
    bool more = true;
    for (size_t n = 0; n < fields_.size() && more && at < 8; ++n) {
        more = PutField(field, fields_[n], bytes, at);
        field += fields_[n].Width;
    }
    // When every field went in whole, the leading number follows as the final tie-break. At level
    // 4, a nullable Int16 of 5 in a key numbered 7 gives 01 80 05 80 00 00 07 00. If the bytes are
    // already full, nothing is written.
    if (more)
        PutSigned(kxLE::GetI32(key), 4, bytes, at);
    // Taking the first byte as the highest makes the comparison of two numbers the same as that of
    // their bytes from left to right.
    uint64_t prefix = 0;
    for (const uint8_t byte : bytes)
        prefix = (prefix << 8) | byte;
    return prefix;
}

const TVlxKeyOrder& TVlxIndexKeyOrder::Check(const uint8_t* description)
{
    // The kept entries end with the end mark (or fill the description), so
    // that equal bytes there mean the same fields.
    if (!order_ || std::memcmp(fields_.data(), description, fields_.size()) != 0
        || columnCount_ != relation_.GetColumnCount() || columnsGeneration_ != relation_.ColumnsGeneration()
        || !order_->Holds()) {
        // Each entry takes 5 bytes, and the end mark is kept too unless the description is full:
        // two fields give 3 entries, or 15 bytes. Without the mark, a longer description that
        // begins with the same fields would pass as equal.
        const size_t size
            = size_t(std::min(VlxIndexFile::KeyFieldCount(description) + 1, VlxIndexFile::DescriptionEntries))
            * 5;
        // The new order is built before the kept bytes and counts change, so an exception from its
        // construction leaves the previous set together. References handed out earlier end here.
        order_ = std::make_unique<TVlxKeyOrder>(relation_, description);
        fields_.assign(description, description + size);
        columnCount_ = relation_.GetColumnCount();
        columnsGeneration_ = relation_.ColumnsGeneration();
    }
    checked_ = operations_ > 0;
    return *order_;
}
