// The rows of the sample table that vlxsample makes and the export benchmark
// compares: row i (from 0) of six columns, as texts in the form the engine
// exports them (a date as dd.mm.yyyy). Header only, so the benchmark fills
// its reference database with the very same values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace VlxSample {

struct TSampleRow {
    int32_t id;           // the record id: i + 1
    std::string name;     // String(50)
    int32_t quantity;     // LongInt
    double price;         // Float, two decimals
    int day, month, year; // Date
    std::string note;     // String(40)
};

inline TSampleRow SampleRow(int64_t i)
{
    TSampleRow row;
    row.id = static_cast<int32_t>(i + 1);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Item number %lld of the inventory, shelf %lld",
                  static_cast<long long>(i), static_cast<long long>(i % 977));
    row.name = buffer;
    row.quantity = static_cast<int32_t>(i % 1000);
    row.price = static_cast<double>(i % 100000) + static_cast<double>(i % 100) / 100.0;
    row.day = static_cast<int>(i % 28 + 1);
    row.month = static_cast<int>(i % 12 + 1);
    row.year = static_cast<int>(1990 + i % 35);
    row.note = (i % 7 == 0) ? "bought used, \"like new\"; box kept" : "kept in the garage";
    return row;
}

} // namespace VlxSample
