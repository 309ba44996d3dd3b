// Array values of the engine language.
#include "VlxVariableClasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "SysUnicode.h"
#include "VlxLanguageTypes.h"

namespace {

// Stores all elements of an array in one zero-filled block and converts them to and from variants.
// A descriptor is worked out first with MakeDescriptor, then given to the constructor; index lists
// become one linear index, which picks the place in the block. Bits are packed eight to a byte,
// and strings are pointers to separate heap blocks that the array owns. Errors come back as
// negated codes, so a negative result is a failure throughout.
constexpr int32_t kTypeMismatch = 44;
constexpr int32_t kOutOfRange = 81;
constexpr int32_t kArrayTooLarge = 127;

using ShortString = uint8_t; // a heap block: length byte, then the characters

// The length has to fit into one byte, so text beyond 255 bytes is cut off. Empty text becomes a
// null pointer, the same state as a fresh, zeroed element. The caller owns the block and frees it
// with delete[].
ShortString* CopyShortString(const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), 255);
    if (length == 0)
        return nullptr;
    auto* block = new ShortString[length + 1];
    block[0] = static_cast<uint8_t>(length);
    std::memcpy(block + 1, text.data(), length);
    return block;
}

} // namespace

// Two results are special: 0 means packed bits, smaller than a byte, and -1 means the type cannot
// be an array element.
int32_t TVlxArrayValue::ElementSizeOf(uint16_t type)
{
    switch (type) {
    case vtInteger:
    case vtFloat:
    case vtTime:
    case vtTimeStamp:
        return 8;
    case vtString:
        return sizeof(ShortString*);
    case vtDate:
        return 4;
    case ltBits:
        return 0;
    default:
        return type == vtObject || type >= ltFirstClass ? 4 : -1;
    }
}

int32_t TVlxArrayValue::MakeDescriptor(uint16_t type, const int32_t* upperBounds, int32_t dimensionCount,
                                       TVlxArrayDescriptor& descriptor)
{
    const int32_t elementSize = ElementSizeOf(type);
    if (elementSize < 0)
        return -kTypeMismatch;
    if (dimensionCount < 1 || dimensionCount > kMaxArrayDimensions)
        return -kOutOfRange;
    // Bounds are inclusive and start at 0, so each dimension has its bound plus one elements:
    // bounds 2 and 3 give 3 * 4 = 12.
    int64_t count = 1;
    for (int32_t i = 0; i < dimensionCount; ++i) {
        if (upperBounds[i] < 0)
            return -kOutOfRange;
        count *= static_cast<int64_t>(upperBounds[i]) + 1;
        // The check sits inside the loop so that the product stays small before the next
        // multiplication. The factor 8 admits the largest array of bits.
        if (count > kMaxArrayBytes * 8)
            return -kArrayTooLarge;
    }
    // Bits are rounded up to whole bytes: 9 elements need (9 + 7) / 8 = 2.
    const int64_t total = elementSize == 0 ? (count + 7) / 8 : count * elementSize;
    if (total > kMaxArrayBytes)
        return -kArrayTooLarge;
    // The caller's descriptor is written only after the checks have passed, so a failure leaves it
    // unchanged.
    descriptor = TVlxArrayDescriptor();
    std::copy(upperBounds, upperBounds + dimensionCount, descriptor.UpperBounds);
    descriptor.ElementSize = elementSize;
    descriptor.TotalSize = static_cast<int32_t>(total);
    descriptor.DimensionCount = static_cast<uint8_t>(dimensionCount);
    return 0;
}

// The descriptor must have been made for the same type; this is not checked. Zero-filling matters
// for strings, whose pointers must start as null because SetStringAt and FreeStrings delete what
// they find.
TVlxArrayValue::TVlxArrayValue(uint16_t type, const TVlxArrayDescriptor& descriptor)
    : type_(type), descriptor_(descriptor),
      data_(new uint8_t[static_cast<size_t>(std::max(descriptor.TotalSize, 1))]())
{
}

TVlxArrayValue::~TVlxArrayValue()
{
    // Releasing data_ frees only the pointers, so the string blocks have to go first.
    FreeStrings(0);
}

int64_t TVlxArrayValue::ElementCount() const
{
    int64_t count = 1;
    for (int32_t i = 0; i < descriptor_.DimensionCount; ++i)
        count *= static_cast<int64_t>(descriptor_.UpperBounds[i]) + 1;
    return count;
}

// Frees the strings from the given index to the end. The range comes from descriptor_, so it must
// run while block and descriptor still belong together. Setting the pointers to null makes a
// repeated call harmless.
void TVlxArrayValue::FreeStrings(int64_t from)
{
    if (type_ != vtString || !data_)
        return;
    auto** elements = reinterpret_cast<ShortString**>(data_.get());
    for (int64_t i = std::max<int64_t>(from, 0); i < ElementCount(); ++i) {
        delete[] elements[i];
        elements[i] = nullptr;
    }
}

int32_t TVlxArrayValue::CheckIndices(const int32_t* indices, int32_t count) const
{
    // Fewer indices than dimensions are allowed; LinearIndex takes the missing ones as 0.
    if (count < 0 || count > descriptor_.DimensionCount)
        return -kOutOfRange;
    for (int32_t i = 0; i < count; ++i) {
        if (indices[i] < 0 || indices[i] > descriptor_.UpperBounds[i])
            return -kOutOfRange;
    }
    return 0;
}

// The last index varies fastest. With bounds 2 and 3, indices 1 and 2 give 1 * 4 + 2 = 6, and
// index 1 alone gives 4. The error code shares the result with the index, so callers test for a
// negative value first.
int64_t TVlxArrayValue::LinearIndex(const int32_t* indices, int32_t count) const
{
    if (CheckIndices(indices, count) != 0)
        return -kOutOfRange;
    int64_t linear = 0;
    for (int32_t i = 0; i < descriptor_.DimensionCount; ++i) {
        linear
            = linear * (static_cast<int64_t>(descriptor_.UpperBounds[i]) + 1) + (i < count ? indices[i] : 0);
    }
    if (linear < 0 || linear >= ElementCount())
        return -kOutOfRange;
    return linear;
}

int32_t TVlxArrayValue::GetElement(const int32_t* indices, int32_t count, TVlxVariant& value) const
{
    const int64_t linear = LinearIndex(indices, count);
    if (linear < 0)
        return static_cast<int32_t>(linear);
    return GetLinear(linear, value);
}

int32_t TVlxArrayValue::SetElement(const int32_t* indices, int32_t count, const TVlxVariant& value)
{
    const int64_t linear = LinearIndex(indices, count);
    if (linear < 0)
        return static_cast<int32_t>(linear);
    return SetLinear(linear, value);
}

int32_t TVlxArrayValue::GetLinear(int64_t index, TVlxVariant& value) const
{
    if (index < 0 || index >= ElementCount())
        return -kOutOfRange;
    // For bits the element size is 0 and this address is just the start of the block; their case
    // works out its own byte.
    const uint8_t* at = data_.get() + index * descriptor_.ElementSize;
    switch (type_) {
    case vtInteger: {
        int64_t v;
        std::memcpy(&v, at, 8);
        VlxVariant::SetInteger(value, false, v);
        return 0;
    }
    case vtFloat: {
        double v;
        std::memcpy(&v, at, 8);
        VlxVariant::SetFloat(value, false, vtFloat, v);
        return 0;
    }
    case vtString:
        VlxVariant::SetString(value, AnsiToWide(StringAt(index)), false);
        return 0;
    case vtTime: {
        int64_t v;
        std::memcpy(&v, at, 8);
        VlxVariant::SetTime(value, v);
        return 0;
    }
    case vtDate: {
        int32_t v;
        std::memcpy(&v, at, 4);
        VlxVariant::SetDate(value, v);
        return 0;
    }
    case vtTimeStamp: {
        TVlxTimeStamp v;
        std::memcpy(&v.Date, at, 4);
        std::memcpy(&v.Time, at + 4, 4);
        VlxVariant::SetTimeStamp(value, v);
        return 0;
    }
    case ltBits:
        // Element 10 is bit 2 of byte 1, counted from the lowest bit.
        VlxVariant::SetInteger(value, false, (data_[static_cast<size_t>(index / 8)] >> (index % 8)) & 1);
        return 0;
    default: {
        // Only the 4-byte reference is stored; the tag of the answer is the array's own type.
        uint32_t reference;
        std::memcpy(&reference, at, 4);
        VlxVariant::SetObject(value, type_, reference, false);
        return 0;
    }
    }
}

// Integers and floats convert into each other; the other types need a matching tag. On an error
// the element keeps its old value.
int32_t TVlxArrayValue::SetLinear(int64_t index, const TVlxVariant& value)
{
    if (index < 0 || index >= ElementCount())
        return -kOutOfRange;
    uint8_t* at = data_.get() + index * descriptor_.ElementSize;
    const uint16_t tag = value.Tag;
    switch (type_) {
    case vtInteger: {
        int64_t v;
        if (tag == vtInteger) {
            v = value.Int;
        } else if (tag == vtFloat) {
            const double rounded = std::nearbyint(value.Float);
            // The negated form also turns away NaN, for which both comparisons are false. The
            // upper limit is exclusive because 2^63 does not fit into int64_t, while -2^63 does.
            if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18))
                return -43;
            v = static_cast<int64_t>(rounded);
        } else {
            return -kTypeMismatch;
        }
        std::memcpy(at, &v, 8);
        return 0;
    }
    case vtFloat: {
        double v;
        if (tag == vtFloat)
            v = value.Float;
        else if (tag == vtInteger)
            v = static_cast<double>(value.Int);
        else
            return -kTypeMismatch;
        std::memcpy(at, &v, 8);
        return 0;
    }
    case vtString:
        if (tag != vtString)
            return -kTypeMismatch;
        SetStringAt(index, WideToAnsi(value.Text));
        return 0;
    case vtTime:
        if (tag != vtTime)
            return -kTypeMismatch;
        std::memcpy(at, &value.Int, 8);
        return 0;
    case vtDate: {
        if (tag != vtDate)
            return -kTypeMismatch;
        const int32_t v = static_cast<int32_t>(value.Int);
        std::memcpy(at, &v, 4);
        return 0;
    }
    case vtTimeStamp: {
        if (tag != vtTimeStamp)
            return -kTypeMismatch;
        const TVlxTimeStamp v = VlxVariant::AsTimeStamp(value);
        std::memcpy(at, &v.Date, 4);
        std::memcpy(at + 4, &v.Time, 4);
        return 0;
    }
    case ltBits: {
        if (tag != vtInteger)
            return -kTypeMismatch;
        uint8_t& byte = data_[static_cast<size_t>(index / 8)];
        const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
        // Any non-zero integer sets the bit, and the seven neighbours in the byte are kept.
        byte = value.Int != 0 ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
        return 0;
    }
    default: {
        if (!Vlx02::IsObjectType(tag))
            return -kTypeMismatch;
        const uint32_t reference = static_cast<uint32_t>(value.Ref);
        std::memcpy(at, &reference, 4);
        return 0;
    }
    }
}

// Dimensions count from 1 here, unlike the element indices.
int32_t TVlxArrayValue::UpperBound(int32_t dimension) const
{
    if (dimension < 1 || dimension > kMaxArrayDimensions)
        return 0;
    return descriptor_.UpperBounds[dimension - 1];
}

void TVlxArrayValue::Clear()
{
    // Strings must be freed before the block is zeroed, or their pointers would be lost.
    FreeStrings(0);
    std::memset(data_.get(), 0, static_cast<size_t>(descriptor_.TotalSize));
}

// Keeps the contents by position in the block, not by index. Growing bounds 1, 1 to 1, 2 moves the
// element at 1, 0 (linear 2) to 0, 2. If the descriptor or the allocation fails, the array stays
// as it was.
int32_t TVlxArrayValue::Redim(const int32_t* upperBounds, int32_t dimensionCount)
{
    TVlxArrayDescriptor descriptor;
    const int32_t result = MakeDescriptor(type_, upperBounds, dimensionCount, descriptor);
    if (result != 0)
        return result;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow)
                                         uint8_t[static_cast<size_t>(std::max(descriptor.TotalSize, 1))]());
    if (!block)
        return -99;
    const int32_t kept = std::min(descriptor.TotalSize, descriptor_.TotalSize);
    // For strings this copies pointers, so ownership of the kept blocks passes to the new block.
    std::memcpy(block.get(), data_.get(), static_cast<size_t>(kept));
    if (type_ == vtString)
        FreeStrings(kept / descriptor_.ElementSize);
    data_ = std::move(block);
    descriptor_ = descriptor;
    return 0;
}

std::string TVlxArrayValue::StringAt(int64_t index) const
{
    if (type_ != vtString || index < 0 || index >= ElementCount())
        return {};
    const ShortString* block = reinterpret_cast<ShortString* const*>(data_.get())[index];
    return block ? std::string(reinterpret_cast<const char*>(block + 1), block[0]) : std::string();
}

void TVlxArrayValue::SetStringAt(int64_t index, const std::string& text)
{
    if (type_ != vtString || index < 0 || index >= ElementCount())
        return;
    ShortString*& element = reinterpret_cast<ShortString**>(data_.get())[index];
    // The copy is made before the old string is deleted, so a failed allocation leaves the element
    // intact.
    ShortString* copy = CopyShortString(text);
    delete[] element;
    element = copy;
}
