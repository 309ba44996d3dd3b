// The field classes a TVlxDataSet makes for its default fields, and the
// stream over a blob value of a record buffer.
//
//   TVlxStringField      a link field's integer is the raw record id of the
//                        linked record (its text the record's display text)
//   TVlxWideStringField  an empty text is an empty value, not null
//   TVlxLargeIntField    a variant is set as its 64-bit integer
//   TVlxBlobField        a wide memo reads and writes UTF-16 text
//
// TVlxBlobStream reads and writes the value bytes the dataset caches for a
// buffer (TVlxDataSet::GetBlobBytes). A blob's value starts with its 2-byte
// type word; a linked-file blob's type word has bit 0 set and the file name
// (16-bit length, then the name) follows it. Reading starts after what
// comes before the data proper (the header); writing a blob puts type word
// 0 in front of the data.
//
// Calls the class layer's fields and streams and TVlxDataSet's value
// services.
#pragma once

#include "FieldsBlob.h"
#include "FieldsNumeric.h"
#include "FieldsText.h"
#include "TStream.h"

#include <cstdint>

namespace VlxDataSet {

class TVlxDataSet;

class TVlxStringField : public TStringField {
public:
    explicit TVlxStringField(TComponent* owner) : TStringField(owner) {}
    void SetAsInteger(int32_t value) override;

protected:
    int32_t GetAsInteger() override;

private:
    bool IsLink();
};

class TVlxWideStringField : public TWideStringField {
public:
    explicit TVlxWideStringField(TComponent* owner) : TWideStringField(owner) {}
    void SetAsString(const std::string& value) override;
    void SetAsWideString(const std::u16string& value) override;
};

class TVlxLargeIntField : public TLargeintField {
public:
    explicit TVlxLargeIntField(TComponent* owner) : TLargeintField(owner) {}

protected:
    void SetVarValue(const Variant& value) override;
};

class TVlxBlobField : public TBlobField {
public:
    explicit TVlxBlobField(TComponent* owner) : TBlobField(owner) {}
    void SetAsString(const std::string& value) override;
    void SetAsWideString(const std::u16string& value) override;

protected:
    std::string GetAsString() override;
    std::u16string GetAsWideString() override;
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& value) override;

private:
    bool IsWideMemo();
};

class TVlxBlobStream : public TStream {
public:
    // Works on the dataset's active record buffer. Writing (bmWrite,
    // bmReadWrite) empties the value first and needs dsEdit or dsInsert.
    TVlxBlobStream(TBlobField* field, TBlobStreamMode mode);
    // Tells the dataset that the value changed when it was written.
    ~TVlxBlobStream() override;

    // From the current position; 0 without a record buffer.
    int32_t Read(void* buffer, int32_t count) override;
    // At the current position; the value ends after what was written.
    int32_t Write(const void* buffer, int32_t count) override;
    // Positions count from the end of the header; a position before the
    // header is taken as the header itself.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // The stream's size follows its value; setting it does nothing.
    void SetSize(int64_t) override {}
    // The first count bytes of the value (header included) as UTF-16 text,
    // (count + 1) / 2 characters; answers the length.
    int32_t ReadWide(std::u16string& text, int32_t count);

private:
    int64_t ValueLength();

    TVlxDataSet* dataSet_;
    TBlobField* field_;
    TRecordBuffer buffer_;
    int64_t header_ = 0;
    int64_t position_ = 0;
    uint16_t typeWord_ = 0;
    bool blob_ = false;
    bool modified_ = false;
    bool valid_ = false;
};

} // namespace VlxDataSet
