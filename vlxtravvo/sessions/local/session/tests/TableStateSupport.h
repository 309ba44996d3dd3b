// The whole state of a table as its users see it, for tests that compare a
// table before and after a transaction, a rollback or a recovery: every
// record (its columns as text and its memo values) read through the table,
// and every index walked from its first key to its last. An index whose keys
// are not exactly those of the records (the key of record n made with number
// n), or whose entry count differs from its walk, is reported by name.
#pragma once

#include "LocalSessionTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sessiontest {

struct TableState {
    std::vector<std::string> Rows;
    std::vector<std::string> IndexFaults;

    bool operator==(const TableState& other) const
    {
        return Rows == other.Rows && IndexFaults == other.IndexFaults;
    }
};

inline std::ostream& operator<<(std::ostream& out, const TableState& state)
{
    out << "rows:";
    for (const std::string& row : state.Rows)
        out << " [" << row << "]";
    out << " index faults:";
    for (const std::string& fault : state.IndexFaults)
        out << " " << fault;
    return out;
}

// A record's columns as text, joined by "|"; a memo column by its text.
inline std::string RowText(TVlxRelation& relation, const uint8_t* record)
{
    std::string row;
    for (int32_t column = 1; column <= relation.GetColumnCount(); ++column) {
        std::string text;
        if (relation.GetColumnType(column) == ftMemo)
            relation.ReadMemoField(record, column, 0, -1, text);
        else
            relation.GetFieldAsText(record, column, text);
        row += (column > 1 ? "|" : "") + text;
    }
    return row;
}

// The keys of one index as stored, in the index's order.
inline std::vector<std::string> WalkIndex(TVlxIndexFile& index)
{
    std::vector<std::string> keys;
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyBufferSize()) + 1, 0);
    const auto size = static_cast<size_t>(index.KeyBufferSize());
    for (int32_t found = index.FindFirst(key.data()); found == 0; found = index.FindNext(key.data())) {
        keys.emplace_back(reinterpret_cast<const char*>(key.data()), size);
        if (keys.size() > 1000000)
            break;
    }
    return keys;
}

inline TableState ReadState(TVlxRelation& relation)
{
    TableState state;
    const int32_t count = relation.GetRecordCount();
    std::vector<std::vector<uint8_t>> records;
    for (int32_t n = 1; n <= count; ++n) {
        std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()) + 1, 0);
        if (relation.ReadRecord(n, record.data()) < 0) {
            state.Rows.push_back("<unreadable>");
            continue;
        }
        state.Rows.push_back(RowText(relation, record.data()));
        records.push_back(std::move(record));
    }
    for (int32_t slot = relation.GetFirstIndexSlot(); slot <= relation.GetLastIndexSlot(); ++slot) {
        if (!relation.EnsureIndexOpen(slot))
            continue;
        TVlxIndexFile* index = relation.GetIndex(slot);
        const auto size = static_cast<size_t>(index->KeyBufferSize());
        std::vector<std::string> expected;
        std::vector<uint8_t> key(size + 1, 0);
        for (size_t i = 0; i < records.size(); ++i) {
            relation.MakeKey(records[i].data(), index->KeyDescription().data(), key.data(),
                             static_cast<int32_t>(i + 1));
            expected.emplace_back(reinterpret_cast<const char*>(key.data()), size);
        }
        std::vector<std::string> stored = WalkIndex(*index);
        std::vector<std::string> sortedStored = stored;
        std::sort(sortedStored.begin(), sortedStored.end());
        std::sort(expected.begin(), expected.end());
        if (sortedStored != expected)
            state.IndexFaults.push_back(index->IndexName + " keys");
        else if (static_cast<int32_t>(stored.size()) != index->EntryCount())
            state.IndexFaults.push_back(index->IndexName + " count");
    }
    return state;
}

} // namespace sessiontest
