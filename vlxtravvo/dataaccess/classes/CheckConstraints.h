// Record-level check constraints of a dataset: a condition the table
// imposes (ImportedConstraint), one the application adds
// (CustomConstraint), and the message for a violation. Each constraint also
// keeps the display name given to it (the engine's constraint names).
#pragma once

#include "DBTypes.h"
#include "TCollection.h"

#include <string>

class TCheckConstraint : public TCollectionItem {
public:
    explicit TCheckConstraint(TCollection* collection);

    const std::string& CustomConstraint() const { return customConstraint_; }
    void SetCustomConstraint(const std::string& text);
    const std::string& ImportedConstraint() const { return importedConstraint_; }
    void SetImportedConstraint(const std::string& text);
    const std::string& ErrorMessage() const { return errorMessage_; }
    void SetErrorMessage(const std::string& text);
    bool FromDictionary() const { return fromDictionary_; }
    void SetFromDictionary(bool value);

    // The name given with SetDisplayName; else the imported constraint, else
    // the custom constraint.
    std::string GetDisplayName() const override;
    void SetDisplayName(const std::string& name) override;
    void Assign(TPersistent* source) override;

private:
    std::string displayName_;
    std::string customConstraint_;
    std::string importedConstraint_;
    std::string errorMessage_;
    bool fromDictionary_ = true;
};

class TCheckConstraints : public TOwnedCollection {
public:
    explicit TCheckConstraints(TObject* owner);
    TCheckConstraint* Add();
    TCheckConstraint* Items(int32_t index) const;
};
