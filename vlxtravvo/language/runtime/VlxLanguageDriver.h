// A loaded language driver library and its three entry points (the
// services object's own business; included by its units only).
#pragma once

#include "VlxServices.h"
#include "WinLibraries.h"

struct TVlxServices::LanguageDriver {
    using TGetVersion = int (*)();
    using TCompareStrL = int (*)(const char* a, const char* b, int lengthA, int lengthB, int flags);
    using TCompareStrW = int (*)(const char16_t* a, const char16_t* b, int lengthA, int lengthB, int flags);

    HMODULE Handle = nullptr;
    TGetVersion GetVersion = nullptr;
    TCompareStrL CompareStrL = nullptr;
    TCompareStrW CompareStrW = nullptr;

    LanguageDriver() = default;
    LanguageDriver(const LanguageDriver&) = delete;
    LanguageDriver& operator=(const LanguageDriver&) = delete;
    ~LanguageDriver()
    {
        if (Handle)
            FreeLibrary(Handle);
    }
};
