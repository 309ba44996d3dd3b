// The work of the crash tests, shared by the writer process that is killed
// (tests/peer/CrashWriter.cpp) and the tests that check what it left: a
// table "Stock" (Id LongInt, unique; Name String(24), indexed; Qty LongInt;
// Note Memo) and a sequence of transactions drawn from a seed. Transaction
// k (1, 2, ...) is a list of inserts, updates and deletes chosen from the
// rows as they are after transaction k - 1, so the rows after any number of
// transactions are known without a table: a model of id -> row.
//
// An append adds records outside transactions (Appended).
//
// The check reads a table whole (every record with its memo) and walks
// every index: a digest of the rows sorted by id, and a fault for every
// index whose keys are not exactly those of the records.
#pragma once

#include "VlxFieldSpec.h"
#include "VlxFields.h"
#include "VlxIndexFile.h"
#include "VlxRelation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace crashwork {

constexpr int32_t kId = 1, kName = 2, kQty = 3, kNote = 4;

struct Row {
    std::string Name;
    int32_t Qty = 0;
    std::string Note;
    bool operator==(const Row& other) const
    {
        return Name == other.Name && Qty == other.Qty && Note == other.Note;
    }
};

using Model = std::map<int32_t, Row>;

struct Op {
    enum Kind { Insert, Update, Delete } What = Insert;
    int32_t Id = 0;
    Row Value;
};

inline TVlxFieldSpec Column(const char* name, int16_t type, int32_t size = 0)
{
    TVlxFieldSpec spec;
    std::strncpy(spec.Name, name, sizeof(spec.Name) - 1);
    spec.Type = type;
    spec.Size = size;
    return spec;
}

inline std::vector<TVlxFieldSpec> Columns()
{
    return {Column("Id", ftLongInt), Column("Name", ftString, 24), Column("Qty", ftLongInt),
            Column("Note", ftMemo)};
}

// Transaction k of a run: between 1 and maxOps operations on the model as it
// is before it (which it changes). Ids grow: a new row gets the next one.
inline std::vector<Op> Transaction(uint64_t seed, int32_t k, int32_t maxOps, Model& model, int32_t& nextId)
{
    std::mt19937_64 random(seed * 1000003u + static_cast<uint64_t>(k));
    const int32_t count = 1 + static_cast<int32_t>(random() % static_cast<uint64_t>(std::max(maxOps, 1)));
    auto text = [&](size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i)
            s += static_cast<char>('a' + random() % 26);
        return s;
    };
    auto value = [&] {
        Row row;
        row.Name = text(3 + random() % 4); // short names: the index gets equal keys
        row.Qty = static_cast<int32_t>(random() % 100000);
        // Memos from none to several blocks, so that chains grow, shrink and
        // are freed and reused.
        const uint64_t size = random() % 4;
        row.Note = size == 0 ? std::string()
                             : text(size == 1       ? 20
                                        : size == 2 ? 300
                                                    : 1500 + random() % 1500);
        return row;
    };
    std::vector<Op> ops;
    for (int32_t i = 0; i < count; ++i) {
        Op op;
        const uint64_t pick = random() % 10;
        if (model.empty() || pick < 5) {
            op.What = Op::Insert;
            op.Id = nextId++;
            op.Value = value();
            model[op.Id] = op.Value;
        } else {
            auto it = model.begin();
            std::advance(it, static_cast<long>(random() % model.size()));
            op.Id = it->first;
            if (pick < 8) {
                op.What = Op::Update;
                op.Value = value();
                it->second = op.Value;
            } else {
                op.What = Op::Delete;
                model.erase(it);
            }
        }
        ops.push_back(op);
    }
    return ops;
}

// The j-th record (from 1) that an append outside transactions adds after
// the transactions: ids from 100001 on, two-letter names (many equal keys
// in no order), a note on every third.
inline Op Appended(uint64_t seed, int32_t j)
{
    std::mt19937_64 random(seed * 7919u + static_cast<uint64_t>(j));
    Op op;
    op.Id = 100000 + j;
    for (int i = 0; i < 2; ++i)
        op.Value.Name += static_cast<char>('a' + random() % 26);
    op.Value.Qty = static_cast<int32_t>(random() % 1000);
    if (j % 3 == 0)
        op.Value.Note = "appended note " + std::to_string(j);
    return op;
}

// The model after transactions 1 .. k of a run.
inline Model ModelAfter(uint64_t seed, int32_t k, int32_t maxOps, int32_t& nextId)
{
    Model model;
    nextId = 1;
    for (int32_t t = 1; t <= k; ++t)
        Transaction(seed, t, maxOps, model, nextId);
    return model;
}

inline uint64_t Digest(const Model& model)
{
    uint64_t hash = 1469598103934665603ull;
    auto add = [&](const std::string& s) {
        for (unsigned char c : s)
            hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xFF) * 1099511628211ull;
    };
    for (const auto& [id, row] : model) {
        add(std::to_string(id));
        add(row.Name);
        add(std::to_string(row.Qty));
        add(row.Note);
    }
    return hash;
}

// ---------------------------------------------------------------- the table

inline void SetRecord(TVlxRelation& table, uint8_t* record, int32_t id, const Row& row)
{
    table.SetFieldText(record, kId, false, std::to_string(id));
    table.SetFieldText(record, kName, false, row.Name);
    table.SetFieldText(record, kQty, false, std::to_string(row.Qty));
}

inline int32_t IdOf(TVlxRelation& table, const uint8_t* record)
{
    std::string text;
    table.GetFieldAsText(record, kId, text);
    return std::atoi(text.c_str());
}

// What the check of a table found.
struct Found {
    Model Rows;
    int32_t Duplicates = 0;          // records whose id came twice
    std::vector<std::string> Faults; // unreadable records, indexes that differ from the records
};

// A fault for every index of the table whose keys are not exactly those of
// the records (read in record order).
inline void IndexFaults(TVlxRelation& table, const std::vector<std::vector<uint8_t>>& records,
                        std::vector<std::string>& faults)
{
    for (int32_t slot = table.GetFirstIndexSlot(); slot <= table.GetLastIndexSlot(); ++slot) {
        if (!table.EnsureIndexOpen(slot)) {
            faults.push_back("index slot " + std::to_string(slot) + " cannot be opened");
            continue;
        }
        TVlxIndexFile* index = table.GetIndex(slot);
        const auto keySize = static_cast<size_t>(index->KeyBufferSize());
        std::vector<std::string> expected, stored;
        std::vector<uint8_t> key(keySize + 1, 0);
        for (size_t i = 0; i < records.size(); ++i) {
            table.MakeKey(records[i].data(), index->KeyDescription().data(), key.data(),
                          static_cast<int32_t>(i + 1));
            expected.emplace_back(reinterpret_cast<const char*>(key.data()), keySize);
        }
        for (int32_t r = index->FindFirst(key.data()); r == 0; r = index->FindNext(key.data())) {
            stored.emplace_back(reinterpret_cast<const char*>(key.data()), keySize);
            if (stored.size() > records.size() + 1)
                break;
        }
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> sorted = stored;
        std::sort(sorted.begin(), sorted.end());
        if (sorted != expected || stored.size() != static_cast<size_t>(index->EntryCount()))
            faults.push_back("index " + index->IndexName + " differs from the records");
    }
}

inline Found ReadTable(TVlxRelation& table)
{
    Found found;
    const int32_t count = table.GetRecordCount();
    const auto size = static_cast<size_t>(table.GetRecordSize());
    std::vector<std::vector<uint8_t>> records;
    for (int32_t n = 1; n <= count; ++n) {
        std::vector<uint8_t> record(size + 1, 0);
        if (table.ReadRecord(n, record.data()) < 0) {
            found.Faults.push_back("record " + std::to_string(n) + " unreadable");
            continue;
        }
        Row row;
        std::string qty;
        table.GetFieldAsText(record.data(), kName, row.Name);
        table.GetFieldAsText(record.data(), kQty, qty);
        row.Qty = std::atoi(qty.c_str());
        if (table.ReadMemoField(record.data(), kNote, 0, -1, row.Note) < 0)
            found.Faults.push_back("record " + std::to_string(n) + " memo unreadable");
        const int32_t id = IdOf(table, record.data());
        if (!found.Rows.emplace(id, row).second)
            ++found.Duplicates;
        records.push_back(std::move(record));
    }
    IndexFaults(table, records, found.Faults);
    return found;
}

} // namespace crashwork
