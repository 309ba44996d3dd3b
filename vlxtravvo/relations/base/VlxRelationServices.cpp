#include "VlxRelationServices.h"

#include "VlxCollate.h"
#include "VlxSorter.h"
#include "VlxStack.h"

namespace {

// The sorter of relations that work without a session.
TVlxSorter& OwnSorter()
{
    thread_local TVlxStack stack;
    thread_local TVlxSorter sorter(&stack);
    return sorter;
}

} // namespace

namespace VlxRelationServices {

uint16_t SessionNo(const TVlxServices*)
{
    return 0;
}

void SetError(TVlxServices*, int32_t, const std::string&) {}

bool ExactColumnNames(const TVlxServices*)
{
    return false;
}

bool ColumnResolution(const TVlxServices*)
{
    return false;
}

bool CaretSwap(const TVlxServices*)
{
    return false;
}

int32_t ComparisonFlags(const TVlxServices*)
{
    return collateCaseSensitive;
}

int32_t CompareShortStr(TVlxServices*, const std::string& a, const std::string& b, int32_t flags)
{
    return CollateCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                          flags);
}

int32_t CompareAnsi(TVlxServices*, const char* a, int32_t lengthA, const char* b, int32_t lengthB,
                    int32_t flags)
{
    return CollateCompare(a ? a : "", lengthA, b ? b : "", lengthB, flags);
}

int32_t CompareWide(TVlxServices*, const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB,
                    int32_t flags)
{
    return CollateCompareWide(a ? a : u"", lengthA, b ? b : u"", lengthB, flags);
}

TkxFileSystem* OSFileSystem(TVlxServices*)
{
    return nullptr;
}

TVlxSorter* Sorter(TVlxServices*)
{
    return &OwnSorter();
}

} // namespace VlxRelationServices
