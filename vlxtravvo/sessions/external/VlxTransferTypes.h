// The enumerations of a transfer between an engine table and an external
// table, shared by the external tables, the flat interface's export and
// import loops and the exchange tool.
#pragma once

#include <cstdint>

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
