// The variables of the engine language: plain values, definition variables
// (an expression evaluated on every read), statistic functions and user
// aggregates, and arrays of up to ten dimensions.  The store
// (VlxVariables.h) owns them by index.
//
// Types are the variant tags of the engine: 1 integer, 2 float, 3 string,
// 4 time, 5 date, 6 time stamp, 7 and from 1000 up objects (their value is
// the interpreter's handle of the object), 8 automation objects, 10 bits
// (arrays), 254 not yet known.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SysExceptions.h"
#include "SysObject.h"
#include "VlxRelationSets.h"
#include "VlxVariant.h"

class TVlxBookmarkList;
class TVlxSorter;

// Variable flags.
enum : uint8_t {
    vfShared = 1, // no value of its own: refers to another variable's value
    vfArray = 2,
    vfStatistic = 8,
    vfSystem = 16, // not assignable by the language
};

constexpr int32_t kMaxArrayDimensions = 10;
// Arrays may hold at most this many bytes (message 127).
constexpr int64_t kMaxArrayBytes = 16 * 1024 * 1024;

struct TVlxArrayDescriptor {
    int32_t UpperBounds[kMaxArrayDimensions] = {}; // indices run 0..upper
    int32_t ElementSize = 0;
    int32_t TotalSize = 0;
    uint8_t DimensionCount = 0;
    uint8_t Reserved[3] = {};
};
static_assert(sizeof(TVlxArrayDescriptor) == 52);

// The value of an array: its descriptor and a zero-filled block of
// elements in row-major order.  String elements point to heap copies of
// length-prefixed 8-bit strings (at most 255 characters; nullptr is the
// empty string); bit arrays hold one bit per element.
class TVlxArrayValue {
public:
    // Computes element size and total size from the type and the bounds;
    // -127 when the block would exceed kMaxArrayBytes, -81 for a bound
    // below 0 or a dimension count outside 1..10, -44 for a type that
    // arrays cannot hold.
    static int32_t MakeDescriptor(uint16_t type, const int32_t* upperBounds, int32_t dimensionCount,
                                  TVlxArrayDescriptor& descriptor);
    static int32_t ElementSizeOf(uint16_t type);

    TVlxArrayValue(uint16_t type, const TVlxArrayDescriptor& descriptor);
    ~TVlxArrayValue();
    TVlxArrayValue(const TVlxArrayValue&) = delete;
    TVlxArrayValue& operator=(const TVlxArrayValue&) = delete;

    uint16_t Type() const { return type_; }
    const TVlxArrayDescriptor& Descriptor() const { return descriptor_; }
    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    int64_t ElementCount() const;

    // 0, or -81 when an index lies outside 0..its upper bound (or more
    // indices are given than the array has dimensions).
    int32_t CheckIndices(const int32_t* indices, int32_t count) const;
    // Linear (0-based) element index; -81 on a bad index.
    int64_t LinearIndex(const int32_t* indices, int32_t count) const;
    int32_t GetElement(const int32_t* indices, int32_t count, TVlxVariant& value) const;
    int32_t SetElement(const int32_t* indices, int32_t count, const TVlxVariant& value);
    int32_t GetLinear(int64_t index, TVlxVariant& value) const;
    int32_t SetLinear(int64_t index, const TVlxVariant& value);
    int32_t UpperBound(int32_t dimension) const;
    // Zeroes the data (string elements freed).
    void Clear();
    // New bounds; the smaller of the old and new blocks is copied, strings
    // falling away are freed.  0, -127 or -81 as MakeDescriptor.
    int32_t Redim(const int32_t* upperBounds, int32_t dimensionCount);
    // The string of a string element ("" for none).
    std::string StringAt(int64_t index) const;
    void SetStringAt(int64_t index, const std::string& text);

private:
    void FreeStrings(int64_t from);

    uint16_t type_;
    TVlxArrayDescriptor descriptor_;
    std::unique_ptr<uint8_t[]> data_;
};

class TVlxVariable : public TObject {
public:
    TVlxVariable(const std::string& name, uint16_t type, uint8_t flags);

    // The saved form, through the memory buffer of VlxRamFile.
    virtual void ReadValue();
    virtual void WriteDefinition();
    virtual void WriteValue();
    virtual void Assign(TVlxVariable& other);
    virtual void Clear();
    virtual void GetValue(TVlxVariant& value);
    virtual void SetValue(const TVlxVariant& value);

    std::string Name;
    uint8_t Module = 0;
    uint16_t Type;
    uint8_t Flags;
};

class TVlxSingleVariable : public TVlxVariable {
public:
    // The type must be 1..6, 8, 254 or an object type, else the
    // precondition "Invalid variable data type in TVlxSingleVariable.Create"
    // fails.
    TVlxSingleVariable(const std::string& name, uint16_t type, uint8_t flags = 0);

    void ReadValue() override;
    void WriteDefinition() override;
    void WriteValue() override;
    // Takes the other's type and relation set and shares its value.
    void Assign(TVlxVariable& other) override;
    void Clear() override;
    void GetValue(TVlxVariant& value) override;
    void SetValue(const TVlxVariant& value) override;
    virtual void Refresh() {}
    // Type 3 only ("Incompatible types" otherwise).
    virtual void SetText(const std::u16string& text);
    // A float for type 2, a rounded object reference for type 7.
    void SetFloat(double value);

    const TVlxVariant& Value() const { return *value_; }
    TVlxVariant& Value() { return *value_; }
    TVlxRelationSet RelationSet {};

protected:
    std::shared_ptr<TVlxVariant> value_;
};

// An expression (its code) evaluated on every read; assigning to it does
// nothing.
class TVlxDefVariable : public TVlxSingleVariable {
public:
    explicit TVlxDefVariable(const std::string& name, uint8_t flags = vfSystem);

    void ReadValue() override;
    void WriteValue() override;
    void SetValue(const TVlxVariant&) override {}
    // Stores the definition (a code string, in the text's low bytes).
    void SetText(const std::u16string& text) override;
    void SetDefinition(const std::string& code) { Definition = code; }

    std::string Definition;
};

// An aggregate kept while records are scanned; its name is the aggregate's
// code.  MaxN, MinN and Avg (first code byte 7, 8 or 10) keep two values.
class TVlxStatisticFunction : public TVlxSingleVariable {
public:
    TVlxStatisticFunction(const std::string& code, uint16_t type);

    uint8_t State0 = 0;
    uint8_t State1 = 1;
    std::vector<TVlxVariant> Values;
};

// A call of a user aggregate class: the procedure of its class, the code
// that resets it and the code that feeds it.
class TVlxUserAggregate : public TVlxSingleVariable {
public:
    TVlxUserAggregate(const std::string& key, uint16_t type);

    uint16_t Procedure = 0;
    std::string ResetCode;
    std::string CalculationCode;
};

class TVlxArrayVariable : public TVlxVariable {
public:
    // Raises EkxPreconditionFailed for a descriptor that MakeDescriptor
    // refuses; callers check it first.
    TVlxArrayVariable(const std::string& name, uint16_t type, const TVlxArrayDescriptor& descriptor,
                      uint8_t flags = vfArray);

    void ReadValue() override;
    void WriteDefinition() override;
    void WriteValue() override {}
    // Shares the other array's value (the by-reference parameter).
    void Assign(TVlxVariable& other) override;
    void Clear() override;
    void GetValue(TVlxVariant& value) override;
    void SetValue(const TVlxVariant&) override {}

    TVlxArrayValue& Array() { return *array_; }
    const TVlxArrayValue& Array() const { return *array_; }

    int32_t CheckIndices(const int32_t* indices, int32_t count) const
    {
        return array_->CheckIndices(indices, count);
    }
    int64_t ElementAddress(const int32_t* indices, int32_t count) const;
    int32_t GetElement(const int32_t* indices, int32_t count, TVlxVariant& value) const
    {
        return array_->GetElement(indices, count, value);
    }
    int32_t SetElement(const int32_t* indices, int32_t count, const TVlxVariant& value)
    {
        return array_->SetElement(indices, count, value);
    }
    int32_t UpperBound(int32_t dimension) const { return array_->UpperBound(dimension); }
    int64_t ElementCount() const { return array_->ElementCount(); }
    int32_t Redim(const int32_t* upperBounds, int32_t dimensionCount)
    {
        return array_->Redim(upperBounds, dimensionCount);
    }
    // Integer and float arrays add every positive element as a record
    // number, bit arrays the number of every set bit.
    void ToBookmarks(TVlxBookmarkList& list) const;
    // Integer and float arrays are filled in the list's order (re-dimensioned
    // to the list's count when smaller); bit arrays get the numbers set.
    int32_t FromBookmarks(const TVlxBookmarkList& list);
    // Sorts elements 0..n of a string array with the engine collation;
    // 0, or 99 when the sorter runs out of memory.
    int32_t SortStrings(TVlxSorter& sorter, int32_t n);

private:
    std::shared_ptr<TVlxArrayValue> array_;
};
