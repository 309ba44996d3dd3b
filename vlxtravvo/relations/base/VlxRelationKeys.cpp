// The relation base's keys: whether a key description fits the relation, its
// text form, key building from record buffers and key comparison (the order
// of every index and of the sorter).
//
// A key buffer is the record number (signed 32-bit) followed by the key
// fields in description order, each taking exactly its entry's length. A
// field of a column with a null indicator carries the value-present byte as
// its last byte, as in the record.
#include "VlxRelation.h"

#include "kxByteOrder.h"
#include "VlxCollate.h"
#include "VlxFields.h"
#include "VlxKeyOrder.h"
#include "VlxGuid.h"
#include "VlxLanguageTypes.h"
#include "VlxRelationList.h"
#include "VlxRelationServices.h"
#include "VlxStrRoutines.h"
#include "VlxTableColumns.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace VlxIndexFile;

// The top two bits of a description entry are flags. 0x8003 is column 3 descending, and 0x4002 is
// session variable 2.
constexpr uint16_t kDescendingBit = 0x8000;
constexpr uint16_t kVariableBit = 0x4000;
using VlxKeyFields::kLinkKeyType;

// Compares instead of subtracting, so values far apart cannot overflow. Two doubles of which
// neither is smaller, as with a NaN, give 0.
template <typename T> int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsExpressionEntry(uint16_t column)
{
    return column == ExpressionColumn;
}

// Field n holds the whole expression of an expression key. The same code in
// a later field marks a field of its own width that the language fills (the
// mask of a relation table's word index): zero in keys built here, compared
// by its type, ascending.
bool IsExpressionField(const uint8_t* description, int32_t n)
{
    return n == 1 && IsExpressionEntry(KeyFieldColumn(description, n));
}

bool IsSpecialField(uint16_t column, int32_t n)
{
    return n > 1 && IsExpressionEntry(column);
}

// The variable bit counts only while the descending bit is clear, so 0x4005 is a variable and
// 0xC005 is not.
bool IsVariableEntry(uint16_t column)
{
    return (column & kDescendingBit) == 0 && (column & kVariableBit) != 0;
}

// Takes off the descending bit alone: 0x8003 gives 3. The variable bit stays, so callers rule out
// variable entries before using the result as a column number.
int32_t ColumnOfEntry(uint16_t column)
{
    return column & 0x7FFF;
}

// compareByte works in both directions. Its value on entry starts the differ flag, and it is set
// to 0 when Compare clears that flag; otherwise it is left as it came.
int32_t KeyOrderCallback(void* userData, const uint8_t* keyA, const uint8_t* keyB, uint8_t& compareByte,
                         const void* description)
{
    bool differ = compareByte != 0;
    const int32_t order = static_cast<TVlxIndexKeyOrder*>(userData)
                              ->For(static_cast<const uint8_t*>(description))
                              .Compare(keyA, keyB, differ);
    if (!differ)
        compareByte = 0;
    return order;
}

// The operation begins only after access was granted, so a refusal leaves nothing to end.
int32_t IndexAccessCallback(void* userData, bool write)
{
    auto* order = static_cast<TVlxIndexKeyOrder*>(userData);
    const int16_t result = order->Relation().BeginAccess(write);
    if (result < 0)
        return result;
    order->BeginOperation();
    return 0;
}

// Undoes IndexAccessCallback in reverse: the operation ends while access is still held.
void IndexReleaseCallback(void* userData, bool write)
{
    auto* order = static_cast<TVlxIndexKeyOrder*>(userData);
    order->EndOperation();
    order->Relation().EndAccess(write);
}

// The user data is the relation here, while the other callbacks get the key order. The casts must
// stay in step with what InstallIndexRoutines registers.
void IndexErrorCallback(void* userData, int32_t code, const std::string& indexName)
{
    static_cast<TVlxRelation*>(userData)->ReportError(code, indexName);
}

} // namespace

void TVlxRelation::InstallIndexRoutines(TVlxIndexFile& index)
{
    // The tree compares keys by the order worked out for this index.
    auto known = std::find_if(indexOrders_.begin(), indexOrders_.end(),
                              [&](const auto& order) { return order->Index() == &index; });
    // Each index object has one key order, found by its address, so installing the routines again
    // reuses it.
    if (known == indexOrders_.end())
        known = indexOrders_.insert(indexOrders_.end(), std::make_unique<TVlxIndexKeyOrder>(*this, &index));
    // The index keeps a raw pointer to the key order. The orders are held by unique_ptr, so that
    // pointer stays good when indexOrders_ grows and moves its elements.
    index.SetCompareFunc(KeyOrderCallback, known->get());
    index.SetAccessFuncs(IndexAccessCallback, known->get(), IndexReleaseCallback, known->get());
    index.SetErrorFunc(IndexErrorCallback, this);
}

// ---------------------------------------------------------------- descriptions

bool TVlxRelation::IsValidKeyDesc(const uint8_t* description, int32_t keySize)
{
    const int16_t level = GetLevel();
    int32_t total = 0;
    if (IsExpressionKey(description)) {
        // An expression key takes 256 bytes whatever length its description gives, the same width
        // that KeyFieldOrder and MakeKey use.
        total = 256;
    } else {
        const int32_t entries = VlxRelation::MaxKeyFields(level);
        for (int32_t n = 1; n <= entries; ++n) {
            // A zero entry ends the description, and what follows it is not looked at.
            const uint16_t column = KeyFieldColumn(description, n);
            if (column == 0)
                break;
            const int32_t length = KeyFieldLength(description, n);
            const uint8_t type = KeyFieldType(description, n);
            total += length;
            // These fields have no column to be checked against, but their length already counts
            // in the total.
            if (IsVariableEntry(column) || IsSpecialField(column, n))
                continue;
            // A field of this type holds a linked record's number and not the column's own value,
            // so neither type nor size has to match the column.
            if (type == kLinkKeyType)
                continue;
            const TVlxColumnDef* definition = GetColumnDef(ColumnOfEntry(column));
            if (definition == nullptr || definition->GetType() != type || !VlxColumnDefs::IsKeyableType(type))
                return false;
            // Strings may be indexed at another length than their column's; a field of another
            // type must take the column's full size.
            if (type != ftString && type != ftWideString && length != definition->GetSize())
                return false;
        }
    }
    // The widths must add up exactly. A 4-byte integer and a 21-byte string need a keySize of 25,
    // in a key buffer of 29 bytes. An empty description fails with a total of 0.
    return total > 0 && total <= VlxRelation::MaxKeySize(level) && total == keySize;
}

std::string TVlxRelation::FormatKeyFields(const uint8_t* description, bool plain, int32_t lengthsMode,
                                          bool byNumber, int32_t maxFields)
{
    // An expression is stored with its length in byte 10 and its text from byte 11 on. It is shown
    // in parentheses, followed by the field length for a positive lengthsMode.
    if (IsExpressionKey(description)) {
        const uint8_t length = description[10];
        std::string text = "(" + std::string(reinterpret_cast<const char*>(description + 11), length) + ")";
        if (lengthsMode > 0)
            text += ":" + std::to_string(KeyFieldLength(description, 1));
        return text;
    }
    std::string text;
    for (int32_t n = 1; n <= std::min(maxFields, DescriptionEntries); ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        if (entry == 0)
            break;
        if (n > 1)
            text += ", ";
        if ((entry & kDescendingBit) != 0)
            text += "-";
        const int32_t column = ColumnOfEntry(entry);
        const TVlxColumnDef* definition = GetColumnDef(column);
        // For column 3 named City, descending, the text is -$3 by number, -${City} by name and
        // -City when plain. A column that no longer resolves shows as a question mark when names
        // are asked for.
        if (byNumber)
            text += (plain ? "" : "$") + std::to_string(column);
        else if (definition == nullptr)
            text += "?";
        else
            text += plain ? definition->GetName() : "${" + definition->GetName() + "}";
        const int32_t length = KeyFieldLength(description, n);
        const bool differs = definition == nullptr || length != definition->GetSize();
        // Mode 2 shows each length and mode 1 only those that differ from the column's size, or
        // whose column is unknown.
        if (lengthsMode == 2 || (lengthsMode == 1 && differs)) {
            // String lengths are shown in characters, less the one that the storage takes: 21
            // bytes of ftString or 42 bytes of ftWideString both show 20. The result is kept
            // within 0 to 999.
            int32_t shown = length;
            const uint8_t type = KeyFieldType(description, n);
            if (type == ftString)
                shown = length - 1;
            else if (type == ftWideString)
                shown = length / 2 - 1;
            text += ":" + std::to_string(std::clamp(shown, 0, 999));
        }
    }
    return text;
}

// ---------------------------------------------------------------- comparison

int32_t TVlxRelation::CompareKeyField(const uint8_t* a, const uint8_t* b, int32_t width, uint8_t type,
                                      bool nullIndicator, int32_t stringFlags)
{
    const int16_t level = GetLevel();
    // The value-present byte is left out of the value's width. Neither it nor the direction is
    // weighed for the fixed-size types here. A field too narrow for its type counts as equal, so
    // no bytes of the next field are read.
    const int32_t valueBytes = width - (nullIndicator ? 1 : 0);
    switch (type) {
    case ftChar:
    case ftByte:
    case ftBoolean:
    case ftEnum:
        return valueBytes >= 1 ? Order(a[0], b[0]) : 0;
    case ftString: {
        const char* textA;
        const char* textB;
        int32_t lengthA;
        int32_t lengthB;
        VlxKeyFields::StringFieldText(a, width, nullIndicator, textA, lengthA);
        VlxKeyFields::StringFieldText(b, width, nullIndicator, textB, lengthB);
        // Below level 2 strings are collated as OEM text. A missing text is replaced by an empty
        // one, since std::string may not be built from a null pointer.
        if (level < 2)
            return CollateCompareOemShortStr(std::string(textA ? textA : "", lengthA),
                                             std::string(textB ? textB : "", lengthB));
        return VlxRelationServices::CompareAnsi(services_, textA, lengthA, textB, lengthB, stringFlags);
    }
    case ftInt16:
        return valueBytes >= 2 ? Order(kxLE::GetI16(a), kxLE::GetI16(b)) : 0;
    case ftFloat: {
        // Below level 2 floats are stored in the 6-byte Real48 form and have to be converted
        // before they can be compared.
        if (level < 2 && valueBytes >= 6)
            return Order(VlxFields::Real48ToDouble(a), VlxFields::Real48ToDouble(b));
        if (valueBytes < 8)
            return 0;
        double x;
        double y;
        // Copied, because a double inside a key need not be aligned.
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return Order(x, y);
    }
    case ftDate:
    case ftRecordId:
    case ftLink:
    case ftLongInt:
    case kLinkKeyType:
        return valueBytes >= 4 ? Order(kxLE::GetI32(a), kxLE::GetI32(b)) : 0;
    case ftTime:
        // A time field may be only 2 bytes wide; it is then compared as a 16-bit number.
        if (valueBytes < 4)
            return valueBytes >= 2 ? Order(kxLE::GetI16(a), kxLE::GetI16(b)) : 0;
        return Order(kxLE::GetI32(a), kxLE::GetI32(b));
    case ftDateTime:
        if (valueBytes < 8)
            return 0;
        // The first 4 bytes decide, and the last 4 matter only when they are equal. The pair 10,
        // 500 therefore comes before 11, 20.
        if (const int date = Order(kxLE::GetI32(a), kxLE::GetI32(b)))
            return date;
        return Order(kxLE::GetI32(a + 4), kxLE::GetI32(b + 4));
    case ftWideString: {
        std::u16string textA;
        std::u16string textB;
        VlxKeyFields::WideFieldText(a, width, nullIndicator, textA);
        VlxKeyFields::WideFieldText(b, width, nullIndicator, textB);
        return VlxRelationServices::CompareWide(services_, textA.data(), static_cast<int32_t>(textA.size()),
                                                textB.data(), static_cast<int32_t>(textB.size()),
                                                stringFlags);
    }
    case ftInt64:
        return valueBytes >= 8 ? Order(kxLE::GetI64(a), kxLE::GetI64(b)) : 0;
    case ftGuid:
        return valueBytes >= 16 ? CompareGuids(a, b) : 0;
    default:
        return 0;
    }
}

// Gathers what a comparison needs to know about field n. Width is also the step to the next field,
// so it must agree with the layout that MakeKey writes.
TVlxKeyFieldOrder TVlxRelation::KeyFieldOrder(const uint8_t* description, int32_t n)
{
    TVlxKeyFieldOrder order;
    const uint16_t entry = KeyFieldColumn(description, n);
    order.Width = IsExpressionField(description, n) ? 256 : KeyFieldLength(description, n);
    order.Type = KeyFieldType(description, n);
    // Expression, variable and link fields carry no value-present byte, even when the entry's
    // column has one.
    if (!IsExpressionEntry(entry) && !IsVariableEntry(entry) && order.Type != kLinkKeyType)
        if (const TVlxColumnDef* definition = GetColumnDef(ColumnOfEntry(entry)))
            order.NullIndicator = definition->HasNullIndicator() && order.Width > 0;
    // The expression code is a value of its own, so its top bit must not be read as the descending
    // flag.
    order.Descending = !IsExpressionEntry(entry) && (entry & kDescendingBit) != 0;
    return order;
}

int32_t TVlxRelation::CompareOrderedKeyField(const uint8_t* a, const uint8_t* b,
                                             const TVlxKeyFieldOrder& field)
{
    // The plain value comparison is passed in as a callable, so CompareOrderedField can combine it
    // with the rest of the field's order.
    return VlxKeyFields::CompareOrderedField(a, b, field, GetLevel(), [&] {
        return CompareKeyField(a, b, field.Width, field.Type, field.NullIndicator, 0);
    });
}

// Returns true when key A comes before key B. The caller sets keysDiffer to true beforehand; it is
// only cleared here, once all fields have compared equal.
bool TVlxRelation::CompareKeys(const uint8_t* keyA, const uint8_t* keyB, bool& keysDiffer,
                               const uint8_t* description)
{
    const uint8_t* a = keyA + 4;
    const uint8_t* b = keyB + 4;
    const int32_t count = KeyFieldCount(description);
    for (int32_t n = 1; n <= count; ++n) {
        const TVlxKeyFieldOrder field = KeyFieldOrder(description, n);
        // The first field that differs decides, and the later ones are not read.
        if (const int32_t result = CompareOrderedKeyField(a, b, field))
            return result < 0;
        a += field.Width;
        b += field.Width;
    }
    // Equal fields are ordered by record number, so duplicates keep a fixed place. The same name
    // in records 5 and 9 returns true with keysDiffer false.
    keysDiffer = false;
    return kxLE::GetI32(keyA) < kxLE::GetI32(keyB);
}

// Tests for equality and not for order. Strings are compared with case sensitivity switched off,
// whatever the session's flags say, and fields of other types byte by byte, value-present byte
// included.
bool TVlxRelation::SameKeyFields(const uint8_t* keyA, const uint8_t* keyB, const uint8_t* description)
{
    const int32_t flags = VlxRelationServices::ComparisonFlags(services_) & ~collateCaseSensitive;
    const uint8_t* a = keyA + 4;
    const uint8_t* b = keyB + 4;
    const int32_t count = KeyFieldCount(description);
    for (int32_t n = 1; n <= count; ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        // The expression decides alone, as MakeKey writes no field after it.
        if (IsExpressionField(description, n))
            return std::memcmp(a, b, 255) == 0;
        const int32_t width = KeyFieldLength(description, n);
        const uint8_t type = KeyFieldType(description, n);
        bool nullIndicator = false;
        if (!IsVariableEntry(entry) && type != kLinkKeyType)
            if (const TVlxColumnDef* definition = GetColumnDef(ColumnOfEntry(entry)))
                nullIndicator = definition->HasNullIndicator() && width > 0;
        if (type == ftString || type == ftWideString) {
            // The value-present bytes are compared first, so that a null string and an empty one
            // do not count as the same.
            if (nullIndicator && a[width - 1] != b[width - 1])
                return false;
            if (CompareKeyField(a, b, width, type, nullIndicator, flags) != 0)
                return false;
        } else if (std::memcmp(a, b, static_cast<size_t>(std::max(width, 0))) != 0) {
            return false;
        }
        a += width;
        b += width;
    }
    return true;
}

// The arguments are not interchangeable: a key B with record number 0 does not match, even when
// its fields are equal.
bool TVlxRelation::SameKey(const uint8_t* keyA, const uint8_t* keyB, const uint8_t* description)
{
    return SameKeyFields(keyA, keyB, description) && kxLE::GetI32(keyB) != 0;
}

// ---------------------------------------------------------------- key building

int32_t TVlxRelation::LinkedRecordNo(int32_t column, const uint8_t* record)
{
    const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(GetColumnDef(column));
    // The result -1 means that the link cannot be followed: the column is no link, or its table is
    // not open in this session. MakeKey then leaves the field zero.
    if (link == nullptr || link->FirstRelationNo <= 0)
        return -1;
    TVlxRelation* linked = VlxRelationList::GetRelationList().GetRelation(
        VlxRelationServices::SessionNo(services_), link->FirstRelationNo);
    if (linked == nullptr || !linked->IsOpen())
        return -1;
    const int32_t slot = linked->GetRecordNoIndexSlot();
    TVlxIndexFile* index = slot >= 0 ? linked->GetIndex(slot) : nullptr;
    const int32_t id = kxLE::GetI32(record + link->GetOffset());
    // The buffer must hold the 4-byte record number and a 4-byte id, hence at least 8 bytes.
    if (index != nullptr && linked->EnsureIndexOpen(slot) && index->KeyBufferSize() >= 8) {
        std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
        kxLE::PutI32(key.data() + 4, id);
        // FindNearest may stop at a following key, so the id it found is compared with the one
        // asked for. The record number is then taken from the start of that key.
        if (index->FindNearest(key.data()) == 0 && kxLE::GetI32(key.data() + 4) == id)
            return kxLE::GetI32(key.data());
    }
    // An id without a record gives one more than the record count, such as 121 for 120 records.
    // That keeps it apart from the -1 of a link that cannot be followed.
    return linked->GetRecordCount() + 1;
}

// When the conversion fails, the field is left untouched and nothing is reported. MakeKey has
// zeroed it before, so such a value is stored as zeros.
void TVlxRelation::StoreKeyValue(uint8_t* field, uint8_t type, int32_t width, const TVlxVariant& value,
                                 bool nullIndicator)
{
    TVlxVariant converted;
    std::u16string errorText;
    if (VlxRelationServices::ConvertValue(services_, converted, value, Vlx02::ColumnTypeToEasyType(type),
                                          errorText)
        == 0)
        SetFieldValueByType(field, type, 0, converted, GetLevel(), nullIndicator, width);
}

// Fills the whole key from a record buffer. The caller provides 4 bytes plus the sum of the field
// widths, or 4 plus 256 for an expression key. The result is 0 even if a value could not be
// obtained; its field then stays zero.
int32_t TVlxRelation::MakeKey(const uint8_t* record, const uint8_t* description, uint8_t* key,
                              int32_t recordNo)
{
    const int16_t level = GetLevel();
    const bool caretSwap = VlxRelationServices::CaretSwap(services_);
    kxLE::PutI32(key, recordNo);
    uint8_t* field = key + 4;
    const int32_t count = KeyFieldCount(description);
    for (int32_t n = 1; n <= count; ++n) {
        const uint16_t entry = KeyFieldColumn(description, n);
        const uint8_t type = KeyFieldType(description, n);
        if (IsExpressionField(description, n)) {
            std::memset(field, 0, 256);
            std::string text(reinterpret_cast<const char*>(description + 11), description[10]);
            if (level >= 5 && !text.empty() && text[0] == '@')
                text.erase(0, 1); // engine language, not SQL
            // The compiled code of the last expression is kept, so a run over many records
            // compiles it once. A failed compilation is remembered too, with empty code, and is
            // not tried again until the text changes.
            if (!keyExpressionCompiled_ || text != keyExpression_) {
                keyExpression_ = text;
                keyExpressionCompiled_ = true;
                if (VlxRelationServices::CompileExpression(services_, *this, text, keyExpressionCode_) < 0)
                    keyExpressionCode_.clear();
            }
            TVlxVariant value;
            if (!keyExpressionCode_.empty()
                && VlxRelationServices::EvaluateOnRecord(services_, *this, record, keyExpressionCode_, value)
                    == 0)
                StoreKeyValue(field, type, std::min<int32_t>(KeyFieldLength(description, 1), 256), value,
                              false);
            // An expression is the whole key, so nothing after it is built.
            break;
        }
        const int32_t width = KeyFieldLength(description, n);
        // Zeroed first, so the bytes behind a short value are the same in each key. SameKeyFields
        // compares most types byte by byte and relies on that.
        std::memset(field, 0, static_cast<size_t>(width));
        const TVlxColumnDef* definition
            = IsVariableEntry(entry) ? nullptr : GetColumnDef(ColumnOfEntry(entry));
        if (IsVariableEntry(entry)) {
            // A session variable's value, converted to the field's type.
            TVlxVariant value;
            // Without its flag the entry is the variable's number: 0x4002 asks for variable 2.
            if (VlxRelationServices::VariableValue(services_, entry & ~kVariableBit, value) == 0)
                StoreKeyValue(field, type, width, value, false);
        } else if (type == kLinkKeyType && definition != nullptr) {
            const int32_t linkedNo = LinkedRecordNo(ColumnOfEntry(entry), record);
            // A negative number leaves the field zero. A link to a missing record still gets the
            // number past the count from LinkedRecordNo.
            if (linkedNo >= 0 && width >= 4)
                kxLE::PutI32(field, linkedNo);
        } else if (definition != nullptr && definition->GetType() != type) {
            // A field of another type than its column: the column's value
            // converted to the field's type.
            TVlxVariant value;
            ReadFieldAsVariant(record, definition->GetType(), definition->GetOffset(), value, level,
                               definition->HasNullIndicator(), definition->GetSize());
            StoreKeyValue(field, type, width, value, definition->HasNullIndicator());
        } else if (definition != nullptr) {
            const bool nullIndicator = definition->HasNullIndicator();
            const int32_t size = definition->GetSize();
            const bool stringType = type == ftString || type == ftWideString;
            // Strings are copied as they stand only if no caret parts are to be swapped, the level
            // is 4 or higher and the widths agree. Otherwise the text is read out and written
            // again to fit the field.
            if (!stringType || (!caretSwap && level >= 4 && width == size)) {
                std::memcpy(field, record + definition->GetOffset(),
                            static_cast<size_t>(std::min(width, size)));
                // The value-present byte is the column's last and would be cut off by a shorter
                // field. For a column of 9 bytes in a field of 5, bytes 0 to 4 are copied and then
                // byte 4 is replaced by the column's byte 8.
                if (nullIndicator && width < size && width > 0)
                    field[width - 1] = record[definition->GetOffset() + size - 1];
            } else if (type == ftString) {
                std::string text;
                const bool present
                    = GetFieldString(record, definition->GetOffset(), size, text, level, nullIndicator);
                // The swap works on the text read out, so it comes before the text is fitted to
                // the key field's width.
                if (caretSwap)
                    SwapCaretParts(text);
                // The null state travels beside the text, so a null column stays null in the key
                // and does not turn into an empty string.
                SetFieldString(field, 0, width, !present, text, level, nullIndicator);
            } else {
                std::u16string text;
                const bool present
                    = GetFieldWideString(record, definition->GetOffset(), size, text, level, nullIndicator);
                if (caretSwap)
                    SwapCaretPartsWide(text);
                SetFieldWideString(field, 0, width, !present, text, level, nullIndicator);
            }
        }
        field += width;
    }
    return 0;
}
