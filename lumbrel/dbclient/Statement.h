// StatementImpl: one dynamic SQL statement bound to a database and a
// transaction, with its parameter row and its result row.
#pragma once

#include "dbc.h"

#include <ibase.h>

#include <string>

namespace dbc_internals {

class DatabaseImpl;
class TransactionImpl;
class RowImpl;

// Get, IsNull by name and the column calls forward to resultRow and throw while there is none, so
// a result row must exist before anything is read. The transaction lists this object by plain
// pointer and this object points back at it, so whichever side goes first has to break the link.
// The Attach, Detach and Forget methods below serve that purpose.
class StatementImpl : public DBC::IStatement {
public:
    StatementImpl(DatabaseImpl* database, TransactionImpl* transaction, const std::string& sql);
    ~StatementImpl() override;

    void Prepare(const std::string& sql) override;
    // Passes an empty string on, so both forms of Execute share one path and the overload taking
    // text decides what empty text means.
    void Execute() override { Execute(std::string()); }
    void Execute(const std::string& sql) override;
    void ExecuteImmediate(const std::string& sql) override;
    // Keeps the cursor name and supplies empty SQL text, in the same way as Execute without
    // arguments.
    void CursorExecute(const std::string& cursor) override { CursorExecute(cursor, std::string()); }
    void CursorExecute(const std::string& cursor, const std::string& sql) override;
    bool Fetch() override;
    bool Fetch(DBC::Row& row) override;
    int AffectedRows() override;
    void Close() override;
    // Hands out a reference to the member itself, not a copy. A caller that needs the text after
    // the statement has changed must copy it first.
    const std::string& Sql() override { return sqlText; }
    // The enum converts to int here; compare the result with the DBC::StatementType constants.
    // Before any preparation it is DBC::Unprepared, which is 0.
    int Type() override { return statementType; }

    void SetNull(int param) override;
    void Set(int param, bool value) override;
    void Set(int param, const void* value, int length) override;
    void Set(int param, const char* value) override;
    void Set(int param, const std::string& value) override;
    void Set(int param, int16_t value) override;
    void Set(int param, int32_t value) override;
    void Set(int param, int64_t value) override;
    void Set(int param, float value) override;
    void Set(int param, double value) override;
    void Set(int param, const DBC::Timestamp& value) override;
    void Set(int param, const DBC::Date& value) override;
    void Set(int param, const DBC::Time& value) override;
    void Set(int param, const DBC::DBKey& value) override;
    void Set(int param, const DBC::Blob& value) override;
    void Set(int param, const DBC::Array& value) override;
    bool IsNull(int column) override;

    // The reference overloads select the conversion by the exact type of the caller's variable,
    // and each one ends in the matching Get of the result row.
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
    DBC::ColumnKind ParameterType(int param) override;
    int ParameterSubtype(int param) override;
    int ParameterSize(int param) override;
    int ParameterScale(int param) override;
    int Parameters() override;

    void Plan(std::string& plan) override;
    DBC::Database DatabasePtr() const override;
    DBC::Transaction TransactionPtr() const override;
    DBC::IStatement* AddRef() override;
    void Release() override;

    // No length comes with the buffer, so the caller must provide enough room for the column's
    // text.
    bool Get(int column, char* buffer) override;
    bool Get(const std::string& name, char* buffer) override;
    // The pointer forms check for null, dereference the pointer and then use the same row
    // conversion as the reference forms.
    bool Get(int column, bool* value) override;
    bool Get(const std::string& name, bool* value) override;
    bool Get(int column, int16_t* value) override;
    bool Get(const std::string& name, int16_t* value) override;
    bool Get(int column, int32_t* value) override;
    bool Get(const std::string& name, int32_t* value) override;
    bool Get(int column, int64_t* value) override;
    bool Get(const std::string& name, int64_t* value) override;
    bool Get(int column, float* value) override;
    bool Get(const std::string& name, float* value) override;
    bool Get(int column, double* value) override;
    bool Get(const std::string& name, double* value) override;

    void AttachDatabase(DatabaseImpl* database);
    // The transaction's side of this link is TransactionImpl::AttachStatement, which adds the
    // statement to its list.
    void AttachTransaction(TransactionImpl* transaction);
    void DetachDatabase();
    // The destructor of TransactionImpl calls this on the last listed statement until its list is
    // empty, so the call has to take this statement out of that list or the loop would not end.
    void DetachTransaction();
    // Drop the back pointer without any call.
    void ForgetDatabase() { database = nullptr; }
    // Used by the destructor of TransactionImpl while it iterates over its list. It must stay free
    // of calls back into the transaction, because removing an entry there would invalidate that
    // iteration.
    void ForgetTransaction() { transaction = nullptr; }
    void CursorFree();

private:
    // The checks shared by Prepare and ExecuteImmediate.
    void CheckBound(const char* context, const std::string& sql);
    // Closes after a failure, keeping the first failure's exception.
    void CloseQuietly();
    // Returns a usable row or throws a LogicException carrying context, so callers can dereference
    // the result without a test of their own.
    RowImpl* ResultRow(const char* context);
    RowImpl* ParameterRow(const char* context);
    // The describing calls run this before looking at a row pointer, so that an unprepared
    // statement is not mistaken for one without results or parameters.
    void CheckPrepared(const char* context);
    void CheckAttachedAndConnected(const char* context);

    // Starts at 0 because the first DBC::Ref made from the raw pointer adds the first reference.
    int refcount = 0;
    isc_stmt_handle handle = 0;
    // Back pointers, not counted references: they do not keep the database or the transaction
    // alive.
    DatabaseImpl* database = nullptr;
    TransactionImpl* transaction = nullptr;
    // Null on a prepared statement is read as "uses no parameters" by the Parameter calls.
    RowImpl* parameterRow = nullptr;
    // Null means there is nothing to read or describe, and the accessors turn that into an
    // exception.
    RowImpl* resultRow = nullptr;
    bool resultsAvailable = false;
    bool cursorIsOpen = false;
    DBC::StatementType statementType = DBC::Unprepared;
    std::string sqlText;
};

} // namespace dbc_internals
