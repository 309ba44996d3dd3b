// Blob fields: memo (8-bit text), blob (bytes) and wide memo (UTF-16 text)
// values, read and written through the dataset's blob streams
// (TDataSet::CreateBlobStream). A blob field has no field buffer
// (DataSize 0); its Offset is its blob number among the dataset's blob
// fields and its Size the size the table gives. Modified tells that the
// value was written since the record was read. A dataset without blob
// streams raises "Cannot access field '%s' as type Blob".
#pragma once

#include "Field.h"

#include <memory>

class TStream;

class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner);
    bool IsBlob() const override { return true; }
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    TFieldType BlobType() const { return DataType(); }

    TBytes AsBytes();
    void SetAsBytes(const TBytes& value);
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);

    void SetAsString(const std::string& value) override;
    // Writing an empty value.
    void Clear() override;

protected:
    TBlobField(TComponent* owner, TFieldType type);
    void CheckTypeSize(int32_t size) override;
    // A modified value is null when it is empty; else the dataset tells.
    bool GetIsNull() override;
    std::string GetAsString() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;
    std::unique_ptr<TStream> OpenBlob(TBlobStreamMode mode);
    std::string ReadAll();
    void WriteAll(const void* data, size_t count);

private:
    bool modified_ = false;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* owner) : TBlobField(owner, Db::ftMemo) {}
};

// The value's bytes are UTF-16 text, two bytes a character, low byte first.
class TWideMemoField : public TBlobField {
public:
    explicit TWideMemoField(TComponent* owner) : TBlobField(owner, Db::ftWideMemo) {}
    void SetAsString(const std::string& value) override;
    void SetAsWideString(const std::u16string& value) override;

protected:
    std::string GetAsString() override;
    std::u16string GetAsWideString() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;
};
