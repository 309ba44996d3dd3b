// Column definitions of a relation: name, type code, stored size, flags,
// position in the record buffer and, for a calculated column, the
// calculation that gives its value; one class per family of types, the list
// that holds a relation's columns, and the check-constraint definition.
//
// Column definitions are plain in-memory objects. Their stream form is part
// of the class interface: little-endian numbers, texts as a 32-bit count and
// UTF-16 code units; the reader checks every count against the bytes left.
//
// Uses the storage layer's type sizes, named definitions and streams, and
// the calculations and conditions of this layer.
#pragma once

#include "SysObject.h"
#include "VlxCalculation.h"
#include "VlxKeyDefs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TStrings;

// Column flags.
enum : int32_t {
    // With a calculation: a calculated column of kind 2 or 4 (kind 1 without).
    cdfCalculated = 1,
    // Transient; cleared when the column is described to the flat interface.
    cdfTransient = 2,
    // With cdfCalculated: kind 2 instead of 4.
    cdfCalculatedKind2 = 4,
    // The last stored byte is the value-present flag.
    cdfNullIndicator = 8,
    // NULL may be stored.
    cdfAcceptsNull = 32,
};

namespace VlxColumnDefs {
constexpr int32_t kTypeNameCount = 22;
// The engine's name of a type code ("Char" .. "Guid"); empty for 14, 15 and
// codes outside 0..21.
const std::string& TypeName(int32_t type);
// Stored bytes of a column of a fixed-size type at the current level,
// without the null indicator (0 for Relation and unknown codes).
int32_t TypeSize(int32_t type);
// Whether a column of that type can be a field of an index key (Memo, Blob,
// Relation and WideMemo cannot).
bool IsKeyableType(int32_t type);
} // namespace VlxColumnDefs

class TVlxColumnDef : public TObject {
public:
    // Name cut to 255 characters; size from the type, plus 1 with the null
    // indicator; no calculation; offset 0.
    TVlxColumnDef(const std::string& name, int32_t flags, int16_t type);
    ~TVlxColumnDef() override;

    // A new definition of the same class with the same values, without
    // calculation and origin.
    virtual std::unique_ptr<TVlxColumnDef> Clone() const;
    virtual void SaveToStream(TStream& stream) const;
    // Reads everything after the type word (the caller has read it and chose
    // the class by it). The calculation and the offset are left as they are.
    // A damaged stream raises EReadError.
    virtual void LoadFromStream(TStream& stream);

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name);
    int16_t GetType() const { return type_; }
    // Stored bytes, including the null indicator byte.
    int16_t GetSize() const { return size_; }
    void SetSize(int16_t size) { size_ = size; }
    int32_t GetFlags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    // Position in the record buffer; set by the relation that owns the list.
    int32_t GetOffset() const { return offset_; }
    void SetOffset(int32_t offset) { offset_ = offset; }

    // For a column that a result set takes over from another relation: that
    // relation's local number and the source column; 0 otherwise.
    uint16_t GetOriginRelationNo() const { return originRelationNo_; }
    uint16_t GetOriginColumnNo() const { return originColumnNo_; }
    void SetOrigin(uint16_t relationNo, uint16_t columnNo);

    TVlxCalculation* GetCalculation() const { return calculation_.get(); }
    // Frees the previous calculation and takes the new one (may be empty).
    void SetCalculation(std::unique_ptr<TVlxCalculation> calculation);
    // 0 without calculation; 1 when flag 1 is clear; 2 with flags 1 and 4;
    // 4 with flag 1 and without flag 4.
    int32_t GetCalculationKind() const;
    bool HasNullIndicator() const { return (flags_ & cdfNullIndicator) != 0; }
    bool AcceptsNull() const { return (flags_ & cdfAcceptsNull) != 0; }

protected:
    // What the copy constructors of the subclasses share.
    TVlxColumnDef(const TVlxColumnDef& other);
    TVlxColumnDef& operator=(const TVlxColumnDef&) = delete;
    // Size from a value size: plus 1 with the null indicator.
    void SetValueSize(int32_t valueSize);

private:
    std::unique_ptr<TVlxCalculation> calculation_;
    std::string name_;
    int16_t type_;
    int16_t size_ = 0;
    int32_t flags_;
    int32_t offset_ = 0;
    uint16_t originRelationNo_ = 0;
    uint16_t originColumnNo_ = 0;
};

// Float columns.
class TVlxNumberColumnDef : public TVlxColumnDef {
public:
    TVlxNumberColumnDef(const std::string& name, int16_t decimals, int32_t flags, int16_t type);
    std::unique_ptr<TVlxColumnDef> Clone() const override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;

    int16_t GetPrecision() const { return precision_; }
    int16_t GetDecimals() const { return decimals_; }

protected:
    TVlxNumberColumnDef(const TVlxNumberColumnDef& other) = default;

private:
    int16_t precision_ = 15;
    int16_t decimals_;
};

// Char, String and WideString columns.
class TVlxStringColumnDef : public TVlxColumnDef {
public:
    // Size 1 for Char; for String length + 1 below 256 characters, else
    // length + 2 (a 16-bit length); for WideString 2 * length + 2; plus 1
    // with the null indicator.
    TVlxStringColumnDef(const std::string& name, int32_t length, int32_t flags, int16_t type);
    std::unique_ptr<TVlxColumnDef> Clone() const override;

    // The characters the column holds, from its stored size.
    int32_t GetMaxLength() const;

protected:
    TVlxStringColumnDef(const TVlxStringColumnDef& other) = default;
};

class TVlxTimeColumnDef : public TVlxColumnDef {
public:
    // A precision outside 1..4 becomes 2; size 2 for precisions 1 and 2, 4
    // for 3 and 4; plus 1 with the null indicator.
    TVlxTimeColumnDef(const std::string& name, int16_t precision, int32_t flags, int16_t type);
    std::unique_ptr<TVlxColumnDef> Clone() const override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;

    int16_t GetPrecision() const { return precision_; }

protected:
    TVlxTimeColumnDef(const TVlxTimeColumnDef& other) = default;

private:
    int16_t precision_;
};

// Link and Relation columns. The local session fills the relation numbers
// and the index slot when it resolves the links between its open tables.
class TVlxAdlColumnDef : public TVlxColumnDef {
public:
    TVlxAdlColumnDef(const std::string& name, const std::string& referencedTable, int32_t flags,
                     int16_t type);
    std::unique_ptr<TVlxColumnDef> Clone() const override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;

    // Cut to 255 characters.
    const std::string& GetReferencedTable() const { return referencedTable_; }
    void SetReferencedTable(const std::string& name);

    // Link: the linked table; Relation: its relation table.
    int16_t FirstRelationNo = 0;
    // Relation: the partner table reached through the relation table's
    // second column; 0 for a Link column.
    int16_t SecondRelationNo = 0;
    // Relation: the slot of the relation table's user index 1; 255 until set.
    uint8_t IndexSlot = 255;
    uint8_t Flag = 0;

protected:
    TVlxAdlColumnDef(const TVlxAdlColumnDef& other) = default;

private:
    std::string referencedTable_;
};

class TVlxRecordIdColumnDef : public TVlxColumnDef {
public:
    TVlxRecordIdColumnDef(const std::string& name, const std::string& indication, int32_t flags,
                          int16_t type);
    std::unique_ptr<TVlxColumnDef> Clone() const override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;

    // The text form of the key fields that identify a record to a user;
    // cut to 255 characters.
    const std::string& GetIndication() const { return indication_; }
    void SetIndication(const std::string& indication);

protected:
    TVlxRecordIdColumnDef(const TVlxRecordIdColumnDef& other) = default;

private:
    std::string indication_;
};

class TVlxEnumColumnDef : public TVlxColumnDef {
public:
    // Each value is copied, cut to 255 characters; no list gives no values.
    TVlxEnumColumnDef(const std::string& name, const TStrings* values, int32_t flags, int16_t type);
    TVlxEnumColumnDef(const std::string& name, const std::vector<std::string>& values, int32_t flags,
                      int16_t type);
    std::unique_ptr<TVlxColumnDef> Clone() const override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;

    // Ordinal n (1-based) names value n.
    const std::vector<std::string>& GetValues() const { return values_; }
    // A text of one character whose code is 1..15 is that ordinal itself;
    // otherwise the position of the first value equal to the text (exact
    // comparison); 0 when none.
    int32_t GetOrdinal(const std::string& text) const;

protected:
    TVlxEnumColumnDef(const TVlxEnumColumnDef& other) = default;

private:
    std::vector<std::string> values_;
};

// The columns of a relation: position i (0-based) holds column number i + 1.
class TVlxColumnDefs : public TObject {
public:
    // Takes the definition; answers its 0-based index.
    int32_t Add(std::unique_ptr<TVlxColumnDef> definition);
    void Clear() { items_.clear(); }
    // nullptr outside 0..count - 1.
    TVlxColumnDef* GetItem(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }

private:
    std::vector<std::unique_ptr<TVlxColumnDef>> items_;
};

// A check constraint: its name and its condition (owned).
class TVlxCheckDef : public TVlxNamedDef {
public:
    TVlxCheckDef(const std::string& name, std::unique_ptr<TVlxCondition> condition);
    // The same name and a clone of the condition.
    TVlxNamedDef* Clone() const override;

    TVlxCondition* GetCondition() const { return condition_.get(); }

private:
    std::unique_ptr<TVlxCondition> condition_;
};

namespace VlxColumnDefs {
// Reads the type word and the definition that follows it, of the class the
// type names. A damaged stream or an unknown type raises EReadError.
std::unique_ptr<TVlxColumnDef> ReadColumnDef(TStream& stream);
} // namespace VlxColumnDefs
