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

// Row i (from 0) of the twelve-column table with a memo (stock.dat): the
// six columns above, then a 16-bit count, a weight of three decimals, a
// time stamp, a flag, a short code and a memo of 120 to 900 characters in
// two paragraphs (CR LF between them).
struct TStockRow {
    TSampleRow base;
    int16_t count;    // SmallInt
    double weight;    // Float, three decimals
    int hour, minute, second, millisecond; // DateTime: base's date at this time
    bool active;      // Boolean
    std::string code; // String(12)
    std::string memo; // Memo
};

inline TStockRow StockRow(int64_t i)
{
    TStockRow row;
    row.base = SampleRow(i);
    row.count = static_cast<int16_t>(i % 30000 - 15000);
    row.weight = static_cast<double>(i % 5000) / 8.0 + 0.125;
    row.hour = static_cast<int>(i % 24);
    row.minute = static_cast<int>(i % 60);
    row.second = static_cast<int>((i / 60) % 60);
    row.millisecond = static_cast<int>(i % 1000);
    row.active = i % 3 != 0;
    char code[16];
    std::snprintf(code, sizeof code, "C-%06lld", static_cast<long long>(i % 1000000));
    row.code = code;
    static const char* const kWords[] = {"drawer", "shelf", "garage", "attic", "receipt", "warranty",
                                         "blue", "spare", "cable", "manual", "repaired", "box"};
    const int64_t words = 20 + (i * 7919) % 130;
    std::string memo;
    for (int64_t w = 0; w < words; ++w) {
        if (w == words / 2)
            memo += ".\r\n";
        else if (w > 0)
            memo += ' ';
        memo += kWords[(i + w * 5) % 12];
    }
    row.memo = memo + ".";
    return row;
}

} // namespace VlxSample
