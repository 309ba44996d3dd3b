// The engine's table definitions beyond fields and indexes, as collections
// of the class layer: foreign keys (TVlxForeignKeyDefs, owned by a dataset)
// and full-text indexes (TVlxFulltextIndexDefs, owned by a dataset table).
//
// Both are definition collections: Update reads them from the table
// through the reader their dataset installs (the dataset table's reading
// of its foreign keys and full-text indexes), and only when they are not
// up to date. A dataset without a reader has nothing to read. Calls the
// class layer's definition collections.
//
// The foreign-key classes live in namespace VlxDataSet: the engine's own
// table definitions (storage, VlxKeyDefs.h) have a foreign-key class of the
// same name, and one program links both.
#pragma once

#include "DefCollections.h"
#include "SysSets.h"

#include <cstdint>
#include <functional>
#include <string>

namespace VlxDataSet {

enum TVlxForeignKeyAction { tiaReject, tiaSetNull, tiaSetDefault, tiaCascade };

class TVlxForeignKeyDef : public TNamedItem {
public:
    explicit TVlxForeignKeyDef(TCollection* collection);

    std::string ParentTableName;
    // Field lists (names separated by ";").
    std::string ParentFields;
    std::string ChildFields;
    TVlxForeignKeyAction UpdateAction = tiaReject;
    TVlxForeignKeyAction DeleteAction = tiaReject;

    // From another foreign key: name, parent table, both field lists and
    // both actions.
    void Assign(TPersistent* source) override;
};

class TVlxForeignKeyDefs : public TDefCollection {
public:
    explicit TVlxForeignKeyDefs(TDataSet* dataSet);

    TVlxForeignKeyDef* Add();
    TVlxForeignKeyDef* Items(int32_t index) const;
    // Reads the definitions through the reader unless they are up to date.
    void Update();
    std::function<void()> Reader;
};

} // namespace VlxDataSet

enum TVlxFulltextIndexOption { tfoUpdateDictionary };
using TVlxFulltextIndexOptions = TSet<TVlxFulltextIndexOption>;

class TVlxFulltextIndexDef : public TNamedItem {
public:
    explicit TVlxFulltextIndexDef(TCollection* collection);

    // The indexed fields (names separated by ";").
    std::string Fields;
    // The dictionary table.
    std::string Dictionary;
    TVlxFulltextIndexOptions Options;
    int16_t MinRelevance = 0;

    // From another full-text index: name, fields, dictionary, options and
    // minimum relevance.
    void Assign(TPersistent* source) override;
};

class TVlxFulltextIndexDefs : public TDefCollection {
public:
    // table: the dataset table that owns the definitions.
    explicit TVlxFulltextIndexDefs(TDataSet* table);

    TDataSet* Table() const { return DataSet(); }
    TVlxFulltextIndexDef* Add();
    TVlxFulltextIndexDef* Items(int32_t index) const;
    // Reads the definitions through the reader unless they are up to date.
    void Update();
    std::function<void()> Reader;
};
