// RowImpl: one set of column values in the client library's descriptor area
// (XSQLDA), with the conversions between the program's value types and the
// engine's SQL types, access by name and the column descriptions.
#pragma once

#include "dbc.h"

#include <ibase.h>

#include <memory>
#include <vector>

namespace dbc_internals {

class DatabaseImpl;
class TransactionImpl;

class RowImpl : public DBC::IRow {
public:
    RowImpl(int dialect, int columns, DatabaseImpl* database, TransactionImpl* transaction);
    RowImpl(const RowImpl& other);
    RowImpl& operator=(const RowImpl& other);
    ~RowImpl() override;

    void SetNull(int column) override;
    void Set(int column, bool value) override;
    void Set(int column, const void* value, int length) override;
    void Set(int column, const char* value) override;
    void Set(int column, const std::string& value) override;
    void Set(int column, int16_t value) override;
    void Set(int column, int32_t value) override;
    void Set(int column, int64_t value) override;
    void Set(int column, float value) override;
    void Set(int column, double value) override;
    void Set(int column, const DBC::Timestamp& value) override;
    void Set(int column, const DBC::Date& value) override;
    void Set(int column, const DBC::Time& value) override;
    void Set(int column, const DBC::DBKey& value) override;
    void Set(int column, const DBC::Blob& value) override;
    void Set(int column, const DBC::Array& value) override;

    bool IsNull(int column) override;
    bool Get(int column, bool& value) override;
    bool Get(int column, void* buffer, int& length) override;
    bool Get(int column, std::string& value) override;
    bool Get(int column, int16_t& value) override;
    bool Get(int column, int32_t& value) override;
    bool Get(int column, int64_t& value) override;
    bool Get(int column, float& value) override;
    bool Get(int column, double& value) override;
    bool Get(int column, DBC::Timestamp& value) override;
    bool Get(int column, DBC::Date& value) override;
    bool Get(int column, DBC::Time& value) override;
    bool Get(int column, DBC::DBKey& value) override;
    bool Get(int column, DBC::Blob& value) override;
    bool Get(int column, DBC::Array& value) override;

    bool IsNull(const std::string& name) override;
    bool Get(const std::string& name, bool& value) override;
    bool Get(const std::string& name, void* buffer, int& length) override;
    bool Get(const std::string& name, std::string& value) override;
    bool Get(const std::string& name, int16_t& value) override;
    bool Get(const std::string& name, int32_t& value) override;
    bool Get(const std::string& name, int64_t& value) override;
    bool Get(const std::string& name, float& value) override;
    bool Get(const std::string& name, double& value) override;
    bool Get(const std::string& name, DBC::Timestamp& value) override;
    bool Get(const std::string& name, DBC::Date& value) override;
    bool Get(const std::string& name, DBC::Time& value) override;
    bool Get(const std::string& name, DBC::DBKey& value) override;
    bool Get(const std::string& name, DBC::Blob& value) override;
    bool Get(const std::string& name, DBC::Array& value) override;

    int ColumnNum(const std::string& name) override;
    const char* ColumnName(int column) override;
    const char* ColumnAlias(int column) override;
    const char* ColumnTable(int column) override;
    DBC::ColumnKind ColumnType(int column) override;
    int ColumnSubtype(int column) override;
    int ColumnSize(int column) override;
    int ColumnScale(int column) override;
    int Columns() override;
    bool ColumnUpdated(int column) override;
    bool Updated() override;
    DBC::Database DatabasePtr() const override;
    DBC::Transaction TransactionPtr() const override;
    DBC::IRow* Clone() override;
    DBC::IRow* AddRef() override;
    void Release() override;

    // A text column into a caller buffer of sqllen + 1 bytes, NUL-terminated.
    bool Get(int column, char* buffer);
    bool Get(const std::string& name, char* buffer);

    void Free();
    void Reallocate(int columns);
    void AllocVariables();
    bool AnyUnassigned();
    void SetValue(int column, DBC::ValueType type, const void* value, int length);
    void* GetValue(int column, DBC::ValueType type, void* target);

    XSQLDA* sqlda = nullptr;

private:
    XSQLVAR& Var(int column) { return sqlda->sqlvar[column - 1]; }
    void CheckInitialized(const char* context) const;
    void CheckColumn(const char* context, int column) const;
    void SetAndMark(int column, DBC::ValueType type, const void* value, int length = 0);
    const char* NameField(const char* context, const char* rangeContext, int column, ISC_SHORT& count,
                          char* field);

    int refcount = 0;
    // Every value and null indicator of the row, in the client library's
    // message layout (MessageLayout), so that the library reads parameters
    // from it and writes fetched rows into it directly.
    std::unique_ptr<char[]> message;
    size_t messageLength = 0;
    std::vector<double> convertedDoubles;
    std::vector<float> convertedFloats;
    std::vector<int64_t> convertedInt64s;
    std::vector<int32_t> convertedInt32s;
    std::vector<int16_t> convertedInt16s;
    std::unique_ptr<bool[]> convertedBools;
    std::vector<bool> assigned;
    int dialect;
    DatabaseImpl* database;
    TransactionImpl* transaction;
};

// Offsets of one column's value and 16-bit null indicator in a message.
struct MessagePlace {
    size_t data = 0;
    size_t indicator = 0;
};

// The places of the described columns (sqld of them) as the client library
// lays out a message: each value at the next offset aligned for its type,
// then its indicator at the next even offset. Returns the message's length;
// raises for a type the row does not support.
size_t MessageLayout(const XSQLDA& sqlda, std::vector<MessagePlace>& places);

} // namespace dbc_internals
