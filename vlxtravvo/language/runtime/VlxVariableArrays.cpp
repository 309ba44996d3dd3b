// Arrays of the variable store, addressed by variable index.
#include "VlxVariables.h"

#include <algorithm>
#include <cstring>

#include "VlxBookmarkList.h"
#include "VlxSorter.h"

namespace {

// Most methods here answer this negated, as -51, when the index does not lead to an array.
constexpr int32_t kArrayExpected = 51;

} // namespace

// The cast answers nullptr for a variable that is not an array, so the null checks in the methods
// below cover a wrong kind of variable as well as a missing one.
TVlxArrayVariable* TVlxVariables::GetArray(int32_t index) const
{
    return dynamic_cast<TVlxArrayVariable*>(GetVariable(index));
}

int32_t TVlxVariables::UpperBound(int32_t index, int32_t dimension) const
{
    const TVlxArrayVariable* array = GetArray(index);
    return array ? array->UpperBound(dimension) : -kArrayExpected;
}

int64_t TVlxVariables::ElementCount(int32_t index) const
{
    const TVlxArrayVariable* array = GetArray(index);
    return array ? array->ElementCount() : -kArrayExpected;
}

uint8_t* TVlxVariables::DataAddress(int32_t index) const
{
    // A pointer result has no room for an error number, so nullptr stands for "not an array".
    TVlxArrayVariable* array = GetArray(index);
    return array ? array->Array().Data() : nullptr;
}

int32_t TVlxVariables::TotalSize(int32_t index) const
{
    const TVlxArrayVariable* array = GetArray(index);
    return array ? array->Array().Descriptor().TotalSize : -kArrayExpected;
}

int32_t TVlxVariables::DimensionCount(int32_t index) const
{
    const TVlxArrayVariable* array = GetArray(index);
    return array ? array->Array().Descriptor().DimensionCount : -kArrayExpected;
}

int32_t TVlxVariables::Redim(int32_t index, const int32_t* upperBounds, int32_t dimensionCount)
{
    TVlxArrayVariable* array = GetArray(index);
    return array ? array->Redim(upperBounds, dimensionCount) : -kArrayExpected;
}

int32_t TVlxVariables::ClearArray(int32_t index)
{
    TVlxArrayVariable* array = GetArray(index);
    if (!array)
        return -kArrayExpected;
    array->Clear();
    return 0;
}

int32_t TVlxVariables::CopyArrayOut(int32_t index, void* buffer, int32_t size) const
{
    TVlxArrayVariable* array = GetArray(index);
    // String arrays hold pointers to their strings (see SortStrings), so a raw copy would give out
    // addresses instead of text.
    if (!array || array->Type == vtString)
        return -kArrayExpected;
    // The size is held to 0..TotalSize: asking for 100 bytes of a 40-byte array copies 40 and
    // answers 40, and a negative size copies nothing.
    const int32_t n = std::clamp(size, 0, array->Array().Descriptor().TotalSize);
    std::memcpy(buffer, array->Array().Data(), static_cast<size_t>(n));
    return n;
}

int32_t TVlxVariables::CopyArrayIn(int32_t index, const void* buffer, int32_t size)
{
    TVlxArrayVariable* array = GetArray(index);
    // Raw bytes written over a string array would replace its string pointers, so that type is
    // refused here too.
    if (!array || array->Type == vtString)
        return -kArrayExpected;
    // A buffer shorter than the array changes only the array's first bytes; the rest keep their
    // values.
    const int32_t n = std::clamp(size, 0, array->Array().Descriptor().TotalSize);
    std::memcpy(array->Array().Data(), buffer, static_cast<size_t>(n));
    return n;
}

// Scans from the start and answers the linear position of the first match, counted from 0 across
// all dimensions. A missing array, another element type and a value not found all give -1, so
// callers cannot tell them apart.
int64_t TVlxVariables::FindInIntArray(int32_t index, int64_t value) const
{
    const TVlxArrayVariable* array = GetArray(index);
    if (!array || array->Type != vtInteger)
        return -1;
    TVlxVariant element;
    for (int64_t i = 0; i < array->ElementCount(); ++i) {
        array->Array().GetLinear(i, element);
        if (element.Int == value)
            return i;
    }
    return -1;
}

int64_t TVlxVariables::FindInFloatArray(int32_t index, double value) const
{
    const TVlxArrayVariable* array = GetArray(index);
    if (!array || array->Type != vtFloat)
        return -1;
    TVlxVariant element;
    for (int64_t i = 0; i < array->ElementCount(); ++i) {
        array->Array().GetLinear(i, element);
        // The comparison is exact, without a tolerance: a value that was rounded differently is
        // not found, and a NaN never matches.
        if (element.Float == value)
            return i;
    }
    return -1;
}

int64_t TVlxVariables::FindInStringArray(int32_t index, const std::string& value) const
{
    const TVlxArrayVariable* array = GetArray(index);
    if (!array || array->Type != vtString)
        return -1;
    for (int64_t i = 0; i < array->ElementCount(); ++i) {
        // Compares bytes, so case matters here, whereas SortArray orders by collation.
        if (array->Array().StringAt(i) == value)
            return i;
    }
    return -1;
}

std::vector<std::string> TVlxVariables::StringArrayToList(int32_t index) const
{
    std::vector<std::string> list;
    const TVlxArrayVariable* array = GetArray(index);
    // A wrong type gives the same empty list as an array without elements.
    if (!array || array->Type != vtString)
        return list;
    for (int64_t i = 0; i < array->ElementCount(); ++i)
        list.push_back(array->Array().StringAt(i));
    return list;
}

// Here n is the last position to sort, not a count, and errors are positive message numbers,
// unlike the negated ones of the other methods.
int32_t TVlxVariables::SortArray(int32_t index, int32_t n)
{
    TVlxArrayVariable* array = GetArray(index);
    if (!array || array->Type != vtString)
        return 44;
    // With an upper bound of 9, n = 20 is cut to 9 and n = 4 sorts positions 0 to 4. SortStrings
    // limits it once more by the element count.
    return array->SortStrings(*sorter_, std::min(n, array->UpperBound(1)));
}

int32_t TVlxVariables::ArrayToBookmarks(int32_t index, TVlxBookmarkList& list) const
{
    const TVlxArrayVariable* array = GetArray(index);
    if (!array)
        return -kArrayExpected;
    // What is added depends on the element type: positions for bit arrays, values for number
    // arrays.
    array->ToBookmarks(list);
    return 0;
}

int32_t TVlxVariables::ArrayFromBookmarks(int32_t index, const TVlxBookmarkList& list)
{
    TVlxArrayVariable* array = GetArray(index);
    // Passes on the array's own result, which is negative for an element type that cannot take
    // bookmarks.
    return array ? array->FromBookmarks(list) : -kArrayExpected;
}
