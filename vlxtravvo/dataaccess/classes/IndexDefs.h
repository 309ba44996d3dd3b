// Index definitions of a dataset's table: the fields of each index (names
// separated by ";"), the descending and case-insensitive ones among them,
// an expression for an expression index, and the options (primary, unique,
// descending, case-insensitive, expression, not maintained).
#pragma once

#include "DefCollections.h"

class TIndexDef : public TNamedItem {
public:
    explicit TIndexDef(TCollection* collection);
    // Name, fields and options at once; joins the collection.
    TIndexDef(TCollection* collection, const std::string& name, const std::string& fields,
              TIndexOptions options);

    // Fields and Expression share one text: the field list of a field
    // index, the expression of an expression index (ixExpression).
    const std::string& Fields() const { return fieldExpression_; }
    void SetFields(const std::string& fields);
    const std::string& Expression() const { return fieldExpression_; }
    void SetExpression(const std::string& expression);
    const std::string& DescFields() const { return descFields_; }
    void SetDescFields(const std::string& fields);
    const std::string& CaseInsFields() const { return caseInsFields_; }
    void SetCaseInsFields(const std::string& fields);
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions options);
    const std::string& Source() const { return source_; }
    void SetSource(const std::string& source);

    void Assign(TPersistent* source) override;

private:
    std::string fieldExpression_;
    std::string descFields_;
    std::string caseInsFields_;
    std::string source_;
    TIndexOptions options_;
};

class TIndexDefs : public TDefCollection {
public:
    explicit TIndexDefs(TDataSet* dataSet);

    TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options);
    TIndexDef* AddIndexDef();
    TIndexDef* Items(int32_t index) const;
    // The definition of that name; "Index '%s' not found" when none.
    TIndexDef* Find(const std::string& name) const;
    // The first field index whose field list begins with the given fields
    // (without regard to case) and, when asked, is case-insensitive;
    // nullptr when none.
    TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;
    // The same, raising "No index for fields '%s'" when none.
    TIndexDef* FindIndexForFields(const std::string& fields) const;
    // Reads the definitions from the dataset's table unless they are up to
    // date (TDataSet::UpdateIndexDefs).
    void Update();
};
