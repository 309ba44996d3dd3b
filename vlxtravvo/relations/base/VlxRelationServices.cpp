#include "VlxRelationServices.h"

#include "VlxCollate.h"
#include "VlxServices.h"
#include "VlxSorter.h"
#include "VlxStack.h"
#include "kxOSFileSystem.h"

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

uint16_t SessionNo(const TVlxServices* services)
{
    return services ? services->SessionNumber() : 0;
}

void SetError(TVlxServices* services, int32_t code, const std::string& text)
{
    if (services)
        services->SetError(code, text);
}

bool ExactColumnNames(const TVlxServices* services)
{
    return services && services->ExactColumnNames != 0;
}

bool ColumnResolution(const TVlxServices* services)
{
    return services && services->ColumnResolution != 0;
}

bool CaretSwap(const TVlxServices* services)
{
    return services && services->CaretSwap != 0;
}

int32_t ComparisonFlags(const TVlxServices* services)
{
    return services ? int32_t(services->CompareFlags) : int32_t(collateCaseSensitive);
}

int32_t CompareShortStr(TVlxServices* services, const std::string& a, const std::string& b, int32_t flags)
{
    if (services)
        return services->CompareShortStr(a, b, flags);
    return CollateCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                          flags);
}

int32_t CompareAnsi(TVlxServices* services, const char* a, int32_t lengthA, const char* b, int32_t lengthB,
                    int32_t flags)
{
    if (services)
        return services->CompareAnsi(a ? a : "", lengthA, b ? b : "", lengthB, flags);
    return CollateCompare(a ? a : "", lengthA, b ? b : "", lengthB, flags);
}

int32_t CompareWide(TVlxServices* services, const char16_t* a, int32_t lengthA, const char16_t* b,
                    int32_t lengthB, int32_t flags)
{
    if (services)
        return services->CompareWide(a ? a : u"", lengthA, b ? b : u"", lengthB, flags);
    return CollateCompareWide(a ? a : u"", lengthA, b ? b : u"", lengthB, flags);
}

TkxFileSystem* OSFileSystem(TVlxServices* services)
{
    return services ? services->OSFileSystem() : nullptr;
}

TVlxSorter* Sorter(TVlxServices* services)
{
    return services ? &services->Sorter() : &OwnSorter();
}

} // namespace VlxRelationServices
