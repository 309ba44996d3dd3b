// Named constraints of a table definition: candidate keys (the primary key and
// unique keys) and foreign keys, in an owning list.
#pragma once

#include <cstdint>
#include <string>

#include "SysObject.h"
#include "TStringList.h"
#include "kxUtils.h"

class TVlxNamedDef : public TObject {
public:
    explicit TVlxNamedDef(const std::string& name);
    // A new object equal to this one; the caller owns it.
    virtual TVlxNamedDef* Clone() const = 0;
    const std::string& Name() const { return name_; }
    // Names are length-prefixed strings: at most 255 characters are kept.
    void SetName(const std::string& name);

private:
    std::string name_;
};

// Owns its definitions.
class TVlxNamedDefs : public TkxObjectList {
public:
    TVlxNamedDefs() : TkxObjectList(true) {}
    int32_t Add(TVlxNamedDef* definition) { return TkxObjectList::Add(definition); }
    // The entry as a named definition; EInvalidCast when it is something else.
    virtual TVlxNamedDef* GetItem(int32_t index) const;
};

class TVlxCandidateKeyDef : public TVlxNamedDef {
public:
    // The columns as comma text; a leading "$" and enclosing braces of each
    // name are dropped.
    TVlxCandidateKeyDef(const std::string& name, const std::string& columns, bool primary);
    TVlxCandidateKeyDef(const std::string& name, const std::u16string& columns, bool primary);
    TVlxNamedDef* Clone() const override;

    // "${a},${b}": the expression that compiles into the key of an index.
    std::string GetKeyExpression() const;
    // "a,b": the form stored in the data file header.
    std::u16string GetColumnsWide() const;

    bool Primary;
    TStringList Columns;
};

enum TVlxForeignKeyAction : uint8_t {
    tiaReject = 0,
    tiaSetNull = 1,
    tiaSetDefault = 2,
    tiaCascade = 3,
};

class TVlxForeignKeyDef : public TVlxNamedDef {
public:
    // Column lists as comma text, taken as they are.
    TVlxForeignKeyDef(const std::string& name, const std::string& childColumns,
                      const std::string& parentTable, const std::string& parentColumns, uint8_t updateAction,
                      uint8_t deleteAction);
    // As read from a data file header: every column name gets a "$" prefix.
    TVlxForeignKeyDef(const std::string& name, const std::u16string& childColumns,
                      const std::string& parentTable, const std::u16string& parentColumns,
                      uint8_t updateAction, uint8_t deleteAction);
    TVlxNamedDef* Clone() const override;

    std::string GetColumnsText() const;
    std::string GetParentColumnsText() const;
    // The names joined by ",", each without a leading "$" (the header's form).
    std::u16string GetColumnsWide() const;
    std::u16string GetParentColumnsWide() const;

    TStringList ChildColumns;
    std::string ParentTable;
    TStringList ParentColumns;
    uint8_t UpdateAction;
    uint8_t DeleteAction;
};
