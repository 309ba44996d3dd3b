// The enumerations, the column list and the progress callback of a transfer
// between an engine table and an external table, shared by the external
// tables, the flat interface's export and import loops and the exchange
// tool.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The format of the external table.
enum TVlxTableFormat : uint8_t { tffDBase = 0, tffSDF = 1, tffMyBase = 2, tffVlx = 3 };

// How imported rows meet the records of the engine table.
enum TVlxBatchMode : uint8_t {
    tbmAppend = 0,
    tbmUpdate = 1,
    tbmAppendUpdate = 2,
    tbmCopy = 3,
    tbmDelete = 4
};

// The character set of an external file's text: tcsOem converts between the
// OEM and the ANSI character sets, anything else converts nothing.
enum TVlxCharSet : uint8_t { tcsAnsi = 0, tcsOem = 1 };

// One entry per column of the engine table (entry i - 1 for column i): the
// 1-based column of the external table that receives the column's value
// (export) or whose value fills it (import); 0 leaves the column out.
using TColumnList = std::vector<int16_t>;

// Called with (records done, records total) during a transfer; an answer of
// 1 asks an export to stop.  May be empty (no calls).
using TVlxTransferProgress = std::function<int16_t(int32_t done, int32_t total)>;
