// VlxBatchDataSet: what the batch move needs of an engine dataset beyond the
// class layer's TDataSet, as two narrow interfaces. The dataset table
// implements both; the batch move includes nothing of it.
//
//   IVlxBatchDataSet  an open engine dataset: its database component, its
//                     cursor handle, its engine field definitions, its
//                     table level, and how a move reads and writes values
//                     of its fields (links as record ids, relations apart).
//   IVlxBatchTable    a dataset table: it can also be tested, deleted and
//                     created, take a table level, and search by key.
#pragma once

#include "SysVariant.h"

#include <cstdint>
#include <string>
#include <vector>

class TDataSet;
class TField;
class TVlxDatabase;
class TVlxFieldDefs;

class IVlxBatchDataSet {
public:
    virtual ~IVlxBatchDataSet() = default;
    virtual TDataSet& BatchDataSet() = 0;
    // The database component (found or made and connected); nullptr when
    // the dataset has none.
    virtual TVlxDatabase* BatchDatabase() = 0;
    // The cursor handle, above 0 while open.
    virtual int32_t BatchCursor() const = 0;
    virtual int32_t BatchTableLevel() const = 0;
    // The name messages give the dataset: the component's name, else the
    // name of its table as it was given.
    virtual std::string BatchShownName() const = 0;
    virtual TVlxFieldDefs& BatchFieldDefsVlx() = 0;
    // A value to move out of the current record: a link column gives its
    // record id (an integer), a relation column null, any other its value.
    virtual Variant BatchReadValue(TField& field) = 0;
    // A moved value into the record being edited or the key: below level 4
    // text columns take an empty text for null; a link column takes the
    // value as its record id; a relation column is cleared.
    virtual void BatchWriteValue(TField& field, const Variant& value) = 0;
};

class IVlxBatchTable : public IVlxBatchDataSet {
public:
    virtual void BatchSetTableLevel(int32_t level) = 0;
    virtual bool BatchExists() = 0;
    virtual void BatchDeleteTable() = 0;
    virtual void BatchCreateTable() = 0;
    // Raises, and changes nothing, unless the table made anew with columns
    // of these names keeps its index definitions and its current index.
    virtual void BatchCheckIndexes(const std::vector<std::string>& columnNames) = 0;
    virtual void BatchSetKey() = 0;
    virtual bool BatchGotoKey() = 0;
};
