// The order of a relation's keys under one key description, worked out once
// for work that compares many keys (index building): each field's width,
// type, null indicator and direction, so that a comparison reads neither the
// description nor the columns, and a key's leading bytes as a number (its
// prefix) that orders like the key wherever two prefixes differ, so that a
// sort compares whole keys only where prefixes tie.
//
// The comparison itself is the relation's (TVlxRelation::CompareKeys gives
// the same answers). Prefixes hold the fields that can be written as bytes
// in their order: numbers, dates and times, and texts by their collation
// units when the session compares texts by the engine's collation; a text
// ends the prefix, as does a field of another type. When every field fits,
// the record number follows.
//
// Also the text of a key's String and WideString fields, shared with the
// relation's key comparison.
#pragma once

#include "VlxKeySorter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVlxRelation;

// One field of a key description as the comparison reads it.
struct TVlxKeyFieldOrder {
    int32_t Width = 0;
    uint8_t Type = 0;
    bool NullIndicator = false;
    bool Descending = false;
};

namespace VlxKeyFields {
// The field type a key description gives the key of a link.
inline constexpr uint8_t kLinkKeyType = 25;

// The text bytes of a String field of a given width: the single character
// of a one-byte value part, else the short or long form. The length is
// bounded by the field, so that a damaged key never reads beyond it.
void StringFieldText(const uint8_t* field, int32_t width, bool nullIndicator, const char*& text,
                     int32_t& length);
// The characters of a WideString field, bounded by the field.
void WideFieldText(const uint8_t* field, int32_t width, bool nullIndicator, std::u16string& text);

// One field of two keys compared (-1, 0 or 1) at a key level: from level 4
// on a field without a value (null indicator 0) sorts before every value,
// below that the values compare first (by `compareValues`, ascending) and
// an absent one only before an equal one; a descending field reversed.
template <typename CompareValues>
inline int32_t CompareOrderedField(const uint8_t* a, const uint8_t* b, const TVlxKeyFieldOrder& field,
                                   int32_t level, const CompareValues& compareValues)
{
    const int32_t width = field.Width;
    const bool presentA = !field.NullIndicator || a[width - 1] != 0;
    const bool presentB = !field.NullIndicator || b[width - 1] != 0;
    int32_t result;
    if (level >= 4 && (!presentA || !presentB)) {
        result = int32_t(presentA) - int32_t(presentB);
    } else {
        result = compareValues();
        if (result == 0 && field.NullIndicator)
            result = int32_t(presentA) - int32_t(presentB);
    }
    return field.Descending ? -result : result;
}
} // namespace VlxKeyFields

class TVlxKeyOrder : public TVlxSortOrder {
public:
    // The relation must outlive the order and keep its columns meanwhile.
    TVlxKeyOrder(TVlxRelation& relation, const uint8_t* description);

    // As TVlxRelation::CompareKeys: true when a sorts before b; keysDiffer
    // is cleared when every field is equal.
    bool Less(const uint8_t* keyA, const uint8_t* keyB, bool& keysDiffer) const
    {
        return Compare(keyA, keyB, keysDiffer) < 0;
    }
    // The same order in three ways: -1 when a sorts before b, 1 when b sorts
    // before a, 0 when neither does (equal fields and record numbers).
    int32_t Compare(const uint8_t* keyA, const uint8_t* keyB, bool& keysDiffer) const;
    // The key's prefix: a < b whenever Prefix(a) < Prefix(b).
    uint64_t Prefix(const uint8_t* key) const override;
    bool Before(const uint8_t* keyA, const uint8_t* keyB) const override
    {
        bool keysDiffer = true;
        return Less(keyA, keyB, keysDiffer);
    }
    // For sorting keys whose first field is a text the prefix holds by its
    // collation units: how many leading units the texts of all count keys
    // (stride bytes apart) share, at most kMaxSharedUnits; 0 when a value
    // is missing or the first field is no such text.
    static constexpr int32_t kMaxSharedUnits = 64;
    int32_t SharedTextUnits(const uint8_t* keys, size_t count, size_t stride) const;
    // Prefixes then hold the first field's units after that many, so that
    // texts with a long common lead still differ there; every key whose
    // prefix is asked for must share them.
    void SkipSharedTextUnits(int32_t units) { sharedUnits_ = std::clamp(units, 0, kMaxSharedUnits); }
    // False once the relation's level or its session's language driver is
    // no longer what the order was worked out for.
    bool Holds() const;

private:
    // How a field is compared here, without the relation: String fields the
    // engine's collation compares, by where the field keeps its text (see
    // VlxKeyFields::StringFieldText), and whole numbers by their width;
    // Other fields go to the relation.
    enum class EFieldKind : uint8_t {
        Other,
        TextEmpty,
        TextSingle,
        TextShort,
        TextLong,
        Byte,
        Int16,
        Int32,
        Int64
    };

    // Two values of a field of the kind (not Other), both present, in
    // ascending order.
    static int32_t OrderValues(const uint8_t* a, const uint8_t* b, int32_t valueBytes, EFieldKind kind);
    // A field's comparison as the relation's (kind not Other).
    int32_t CompareField(const uint8_t* a, const uint8_t* b, const TVlxKeyFieldOrder& field,
                         EFieldKind kind) const;
    // Compare's walk over the fields.
    int32_t CompareFields(const uint8_t* keyA, const uint8_t* keyB, bool& keysDiffer) const;

    // Writes the field's bytes from at onward (at most to 8); false when
    // nothing after it may follow (a text, or a field without bytes of its
    // own order).
    bool PutField(const uint8_t* field, const TVlxKeyFieldOrder& order, uint8_t* bytes, int32_t& at) const;

    TVlxRelation& relation_;
    std::vector<TVlxKeyFieldOrder> fields_;
    std::vector<EFieldKind> kinds_;
    // The kind of a key's only field (Other for keys of several fields),
    // and the field.
    EFieldKind single_ = EFieldKind::Other;
    TVlxKeyFieldOrder singleField_;
    int16_t level_ = 0;
    bool languageDriver_ = false;
    // Texts are written by their collation units (the engine's collation,
    // no language driver, level 2 and above).
    bool textUnits_ = false;
    // Leading units of the first field's text left out of prefixes.
    int32_t sharedUnits_ = 0;
};

// The key order of one index for its tree's comparisons, worked out anew
// whenever the description's fields, the relation's columns or level or the
// session's language driver have changed since. Within one operation of the
// index (between its access and its release) none of them changes, so that
// only the operation's first comparison checks them; comparisons outside an
// operation check every time.
class TVlxIndexKeyOrder {
public:
    TVlxIndexKeyOrder(TVlxRelation& relation, const void* index) : relation_(relation), index_(index) {}

    const void* Index() const { return index_; }
    TVlxRelation& Relation() const { return relation_; }
    const TVlxKeyOrder& For(const uint8_t* description) { return checked_ ? *order_ : Check(description); }
    // An operation of the index begins (access granted) or ends.
    void BeginOperation()
    {
        ++operations_;
        checked_ = false;
    }
    void EndOperation()
    {
        if (operations_ > 0)
            --operations_;
        checked_ = false;
    }

private:
    const TVlxKeyOrder& Check(const uint8_t* description);

    int32_t operations_ = 0;
    bool checked_ = false;
    TVlxRelation& relation_;
    const void* index_;
    std::unique_ptr<TVlxKeyOrder> order_;
    std::vector<uint8_t> fields_; // the description's entries up to its end mark
    int32_t columnCount_ = 0;
    uint32_t columnsGeneration_ = 0;
};
