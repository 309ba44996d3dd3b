// A column of an engine table made by a benchmark: its name, type and size.
#pragma once

#include "VlxFieldSpec.h"

#include <cstdint>
#include <cstring>

inline TVlxFieldSpec BenchColumn(const char* name, int16_t type, int32_t size = 0)
{
    TVlxFieldSpec spec;
    std::strncpy(spec.Name, name, sizeof(spec.Name) - 1);
    spec.Type = type;
    spec.Size = size;
    return spec;
}
