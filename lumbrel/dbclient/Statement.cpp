// Preparing, executing, fetching and closing dynamic SQL statements.
#include "Statement.h"

#include "Database.h"
#include "Exceptions.h"
#include "Loader.h"
#include "ParameterBuffers.h"
#include "Row.h"
#include "Transaction.h"

namespace dbc_internals {

namespace {

// Limits of the client API: the text's length travels as an unsigned 16-bit
// number, and the slot guesses are 16-bit signed counts.
const size_t maxSqlLength = 65535;
// The largest signed 16-bit number, as the slot counts in an XSQLDA are shorts.
const int maxParameters = 32767;
// One less than the limit above, because Prepare guesses commas + 1 columns: 32766 commas give
// 32767 slots, which still fits.
const int maxCommas = 32766;

// Maps the engine's number to the public type. Kinds without a case, such as commit or rollback
// given as SQL text, become Unsupported, and Prepare then refuses them.
DBC::StatementType TypeFromEngine(int value)
{
    switch (value) {
    case isc_info_sql_stmt_select:
        return DBC::Select;
    case isc_info_sql_stmt_insert:
        return DBC::Insert;
    case isc_info_sql_stmt_update:
        return DBC::Update;
    case isc_info_sql_stmt_delete:
        return DBC::Delete;
    case isc_info_sql_stmt_ddl:
        return DBC::Ddl;
    case isc_info_sql_stmt_exec_procedure:
        return DBC::ExecuteProcedure;
    case isc_info_sql_stmt_select_for_upd:
        return DBC::SelectForUpdate;
    case isc_info_sql_stmt_set_generator:
        return DBC::SetGenerator;
    case isc_info_sql_stmt_savepoint:
        return DBC::Savepoint;
    default:
        return DBC::Unsupported;
    }
}

} // namespace

// A null db throws in AttachDatabase before anything is registered, so that call stays outside the
// try. The transaction and the text are optional here; a text without a transaction fails in
// CheckBound.
StatementImpl::StatementImpl(DatabaseImpl* db, TransactionImpl* tr, const std::string& sql)
{
    AttachDatabase(db);
    try {
        if (tr != nullptr)
            AttachTransaction(tr);
        if (!sql.empty())
            Prepare(sql);
    } catch (...) {
        // No list may keep a statement that is never made.
        CloseQuietly();
        if (transaction != nullptr)
            transaction->DetachStatement(this);
        // The destructor doesn't run for an object whose constructor throws, so the links must be
        // undone by hand. The database pointer is set by now, as AttachDatabase has succeeded.
        database->DetachStatement(this);
        throw;
    }
}

// Each step has its own try block: an exception leaving a destructor would end the program, and a
// failed Close must not keep the later detach calls from running. Otherwise the transaction or
// database would hold a pointer to a deleted statement.
StatementImpl::~StatementImpl()
{
    try {
        Close();
    } catch (...) {
    }
    try {
        if (transaction != nullptr)
            transaction->DetachStatement(this);
    } catch (...) {
    }
    try {
        if (database != nullptr)
            database->DetachStatement(this);
    } catch (...) {
    }
}

DBC::IStatement* StatementImpl::AddRef()
{
    ++refcount;
    return this;
}

// The object deletes itself when the count reaches zero, so the caller must not touch it after its
// last Release.
void StatementImpl::Release()
{
    if (--refcount <= 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
}

DBC::Database StatementImpl::DatabasePtr() const
{
    return DBC::Database(database);
}

DBC::Transaction StatementImpl::TransactionPtr() const
{
    return DBC::Transaction(transaction);
}

// Keeps both sides of the link in step: the statement leaves the old database's list before it
// joins the new one.
void StatementImpl::AttachDatabase(DatabaseImpl* db)
{
    if (db == nullptr)
        throw LogicExceptionImpl("Statement::AttachDatabase", "Can't attach a 0 IDatabase object.");
    if (database != nullptr)
        database->DetachStatement(this);
    database = db;
    database->AttachStatement(this);
}

void StatementImpl::AttachTransaction(TransactionImpl* tr)
{
    if (tr == nullptr)
        throw LogicExceptionImpl("Statement::AttachTransaction", "Can't attach a 0 ITransaction object.");
    if (transaction != nullptr)
        transaction->DetachStatement(this);
    transaction = tr;
    transaction->AttachStatement(this);
}

// Closes first, while the database pointer is still set, because the statement handle belongs to
// that connection. Does nothing when no database is attached.
void StatementImpl::DetachDatabase()
{
    if (database == nullptr)
        return;
    Close();
    database->DetachStatement(this);
    database = nullptr;
}

// Also drops the prepared statement, so it must be prepared again after another transaction is
// attached. This lets Execute use the transaction pointer after testing only the handle: a nonzero
// handle implies an attached transaction.
void StatementImpl::DetachTransaction()
{
    if (transaction == nullptr)
        return;
    Close();
    transaction->DetachStatement(this);
    transaction = nullptr;
}

// Preconditions shared by Prepare and ExecuteImmediate. Each pointer is tested before its handle
// is read. The length limit keeps the cast to unsigned short in Prepare from cutting the size:
// 65535 passes, 65536 throws.
void StatementImpl::CheckBound(const char* context, const std::string& sql)
{
    if (database == nullptr)
        throw LogicExceptionImpl(context, "An IDatabase must be attached.");
    if (database->handle == 0)
        throw LogicExceptionImpl(context, "IDatabase must be connected.");
    if (transaction == nullptr)
        throw LogicExceptionImpl(context, "An ITransaction must be attached.");
    if (transaction->handle == 0)
        throw LogicExceptionImpl(context, "ITransaction must be started.");
    if (sql.empty())
        throw LogicExceptionImpl(context, "SQL statement can't be 0.");
    if (sql.size() > maxSqlLength)
        throw LogicExceptionImpl(context, "SQL statement is longer than %zu bytes.", maxSqlLength);
}

// For error paths that already have an exception to report: a second failure from Close must not
// replace it. Close has its own StatusVector, so the caller's status still holds the first error.
void StatementImpl::CloseQuietly()
{
    try {
        Close();
    } catch (...) {
    }
}

// Allocates a statement handle, prepares the text, asks for its type, then sizes the result and
// parameter rows. The rows start from guesses made by counting characters and are corrected by
// what the engine reports. From the prepare call on, each failure closes the statement, so it ends
// up either fully prepared or unprepared.
void StatementImpl::Prepare(const std::string& sql)
{
    const char* context = "Statement::Prepare";
    CheckBound(context, sql);
    // The counts are only guesses, since marks and commas inside literals or function calls count
    // too. "select a, b from t where c = '?'" gives one comma, so two columns, and one question
    // mark, though it takes no parameters.
    int questionMarks = 0;
    int commas = 0;
    for (char c : sql) {
        if (c == '\0')
            break;
        questionMarks += c == '?';
        commas += c == ',';
    }
    if (questionMarks > maxParameters || commas > maxCommas)
        throw LogicExceptionImpl(context, "SQL statement has too many parameters or columns.");

    // Close leaves sqlText alone, so the messages below can still quote it after the statement is
    // closed. The checks above come before Close, so a text they refuse leaves the earlier
    // prepared statement usable.
    sqlText = sql;
    Close();

    GDS* library = gds.Call();
    StatusVector status;
    library->isc_dsql_allocate_statement(status, &database->handle, &handle);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_dsql_allocate_statement failed");

    int dialect = database->Dialect();
    // Prepare fills this row's descriptor with the column descriptions, so it must exist before
    // the call. The AddRef is the statement's own reference, given back by Release in Close.
    resultRow = new RowImpl(dialect, commas + 1, database, transaction);
    resultRow->AddRef();

    status.Clear();
    library->isc_dsql_prepare(status, &transaction->handle, &handle,
                              static_cast<unsigned short>(sqlText.size()), sqlText.c_str(),
                              static_cast<unsigned short>(dialect), resultRow->sqlda);
    if (status.HasErrors()) {
        CloseQuietly();
        throw SQLExceptionImpl(status, "Statement::Prepare( " + sqlText + " )", "isc_dsql_prepare failed");
    }

    const char typeItem[] = {isc_info_sql_stmt_type};
    char answer[8] = {};
    status.Clear();
    library->isc_dsql_sql_info(status, &handle, 1, typeItem, sizeof answer, answer);
    if (status.HasErrors()) {
        CloseQuietly();
        throw SQLExceptionImpl(status, context, "isc_dsql_sql_info failed");
    }
    // The reply is one item byte, a two-byte length, then the value with its low byte first, so
    // the type is at offset 3. If the item byte doesn't match, the type stays Unprepared from the
    // Close above and the next test throws.
    if (answer[0] == isc_info_sql_stmt_type)
        statementType = TypeFromEngine(static_cast<unsigned char>(answer[3]));
    if (statementType == DBC::Unprepared || statementType == DBC::Unsupported) {
        CloseQuietly();
        throw LogicExceptionImpl(context, "Unknown or unsupported statement type");
    }

    try {
        int n = resultRow->Columns();
        // No columns means the statement returns no data, as with a plain insert. A null resultRow
        // is how the other methods recognise this.
        if (n == 0) {
            resultRow->Release();
            resultRow = nullptr;
        } else if (resultRow->sqlda->sqln < n) {
            resultRow->Reallocate(n);
            status.Clear();
            library->isc_dsql_describe(status, &handle, SQLDA_VERSION1, resultRow->sqlda);
            if (status.HasErrors())
                throw SQLExceptionImpl(status, context, "isc_dsql_describe failed");
        }

        // Without a question mark there can be no parameter, so the call is saved. Otherwise the
        // same correction follows as for columns: the row is dropped when the engine finds no
        // parameters and enlarged when it finds more than guessed.
        if (questionMarks > 0) {
            parameterRow = new RowImpl(dialect, questionMarks, database, transaction);
            parameterRow->AddRef();
            status.Clear();
            library->isc_dsql_describe_bind(status, &handle, SQLDA_VERSION1, parameterRow->sqlda);
            if (status.HasErrors())
                throw SQLExceptionImpl(status, context, "isc_dsql_describe_bind failed");
            n = parameterRow->Columns();
            if (n == 0) {
                parameterRow->Release();
                parameterRow = nullptr;
            } else if (parameterRow->sqlda->sqln < n) {
                parameterRow->Reallocate(n);
                status.Clear();
                library->isc_dsql_describe_bind(status, &handle, SQLDA_VERSION1, parameterRow->sqlda);
                if (status.HasErrors())
                    throw SQLExceptionImpl(status, context, "isc_dsql_describe_bind failed");
            }
        }

        if (parameterRow != nullptr) {
            // The low bit of sqltype marks a value as nullable, for example 496 becomes 497 for a
            // 32-bit integer. Setting it on each parameter lets SetNull work even where the engine
            // described the target as not null. It is done before AllocVariables so that the
            // storage is made for the final types.
            for (int i = 0; i < parameterRow->sqlda->sqld; ++i)
                parameterRow->sqlda->sqlvar[i].sqltype |= 1;
            parameterRow->AllocVariables();
        }
        if (resultRow != nullptr)
            resultRow->AllocVariables();
    } catch (...) {
        CloseQuietly();
        throw;
    }
}

// Closes the cursor but keeps the statement prepared, so it can be executed again; Close uses
// DSQL_drop to give up the handle as well. The flag is cleared first, so a failing call is not
// repeated later.
void StatementImpl::CursorFree()
{
    if (!cursorIsOpen)
        return;
    cursorIsOpen = false;
    if (handle == 0)
        return;
    StatusVector status;
    gds.Call()->isc_dsql_free_statement(status, &handle, DSQL_close);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "StatementImpl::CursorFree(DSQL_close)",
                               "isc_dsql_free_statement failed.");
}

// With an empty sql the statement prepared earlier runs again, using the parameter row as it
// stands. A nonempty sql is prepared anew, which discards any parameters set before; a text with
// parameters must therefore go through Prepare, then Set, then Execute.
void StatementImpl::Execute(const std::string& sql)
{
    if (!sql.empty())
        Prepare(sql);
    if (handle == 0)
        throw LogicExceptionImpl("Statement::Execute", "No statement has been prepared.");
    if (parameterRow != nullptr && parameterRow->AnyUnassigned())
        throw LogicExceptionImpl("Statement::Execute", "All parameters must be specified.");
    // The engine refuses to execute a select whose cursor is still open, so a result set that was
    // not read to its end is closed here.
    CursorFree();
    GDS* library = gds.Call();
    StatusVector status;
    XSQLDA* in = parameterRow != nullptr ? parameterRow->sqlda : nullptr;
    // A select opens a cursor and its rows come later through Fetch. The other types have no rows
    // to fetch: execute2 writes what they return, such as the output of a procedure, straight into
    // resultRow.
    if (statementType == DBC::Select) {
        library->isc_dsql_execute(status, &transaction->handle, &handle, SQLDA_VERSION1, in);
        if (status.HasErrors())
            throw SQLExceptionImpl(status, "Statement::Execute( " + sqlText + " )",
                                   "isc_dsql_execute failed");
        if (resultRow != nullptr)
            resultsAvailable = true;
        // The cursor is open now: a new execution closes it first.
        cursorIsOpen = true;
    } else {
        XSQLDA* out = resultRow != nullptr ? resultRow->sqlda : nullptr;
        library->isc_dsql_execute2(status, &transaction->handle, &handle, SQLDA_VERSION1, in, out);
        if (status.HasErrors())
            throw SQLExceptionImpl(status, "Statement::Execute( " + sqlText + " )",
                                   "isc_dsql_execute2 failed");
    }
}

// Runs a SELECT FOR UPDATE under a cursor name, so that another statement can update or delete the
// current row with WHERE CURRENT OF. The tests follow Prepare because the type and the rows are
// known only then.
void StatementImpl::CursorExecute(const std::string& cursor, const std::string& sql)
{
    const char* context = "Statement::CursorExecute";
    if (cursor.empty())
        throw LogicExceptionImpl(context, "Cursor name can't be 0.");
    if (!sql.empty())
        Prepare(sql);
    if (handle == 0)
        throw LogicExceptionImpl(context, "No statement has been prepared.");
    if (statementType != DBC::SelectForUpdate)
        throw LogicExceptionImpl(context, "Statement must be a SELECT FOR UPDATE.");
    if (resultRow == nullptr)
        throw LogicExceptionImpl(context, "Statement would return no rows.");
    if (parameterRow != nullptr && parameterRow->AnyUnassigned())
        throw LogicExceptionImpl(context, "All parameters must be specified.");
    CursorFree();
    GDS* library = gds.Call();
    StatusVector status;
    library->isc_dsql_execute(status, &transaction->handle, &handle, SQLDA_VERSION1,
                              parameterRow != nullptr ? parameterRow->sqlda : nullptr);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Statement::CursorExecute( " + sqlText + " )",
                               "isc_dsql_execute failed");
    status.Clear();
    // The name is given after the execution that opens the cursor. The final 0 is the type
    // argument, which the API reserves.
    library->isc_dsql_set_cursor_name(status, &handle, cursor.c_str(), 0);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_dsql_set_cursor_name failed");
    resultsAvailable = true;
    cursorIsOpen = true;
}

// Runs a text once without keeping a handle. Close drops any statement prepared before, so a later
// Execute with an empty sql throws. No parameter row is passed, so the text can't contain question
// marks to be filled in.
void StatementImpl::ExecuteImmediate(const std::string& sql)
{
    CheckBound("Statement::ExecuteImmediate", sql);
    Close();
    StatusVector status;
    // A length of 0 tells the client library that the text ends at its null byte.
    gds.Call()->isc_dsql_execute_immediate(status, &database->handle, &transaction->handle, 0, sql.c_str(),
                                           static_cast<unsigned short>(database->Dialect()), nullptr);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Statement::ExecuteImmediate( " + sql + " )",
                               "isc_dsql_execute_immediate failed");
}

// Reads the next row into resultRow, overwriting the previous one. Returns false once at the end;
// a further call then throws, because resultsAvailable has been cleared.
bool StatementImpl::Fetch()
{
    if (!resultsAvailable)
        throw LogicExceptionImpl("Statement::Fetch",
                                 "No statement has been executed or no result set available.");
    StatusVector status;
    ISC_STATUS r = gds.Call()->isc_dsql_fetch(status, &handle, SQLDA_VERSION1, resultRow->sqlda);
    // The client API returns 100 when there are no more rows. That is not an error, so it is
    // tested before the status.
    if (r == 100) {
        resultsAvailable = false;
        // CursorFree does nothing unless this flag is set, so setting it makes sure that the
        // cursor is closed and the statement can be executed again.
        cursorIsOpen = true;
        CursorFree();
        return false;
    }
    if (status.HasErrors()) {
        // A failed fetch drops the whole statement, not just the cursor, so it must be prepared
        // again.
        CloseQuietly();
        throw SQLExceptionImpl(status, "Statement::Fetch", "isc_dsql_fetch failed.");
    }
    return true;
}

// Fetches into a fresh copy of resultRow, so rows returned by earlier calls are not overwritten.
// At the end of the data and on a fetch error the caller's row is emptied, so it doesn't show a
// row that was never read.
bool StatementImpl::Fetch(DBC::Row& row)
{
    if (!resultsAvailable)
        throw LogicExceptionImpl("Statement::Fetch(row)",
                                 "No statement has been executed or no result set available.");
    RowImpl* copy = new RowImpl(*resultRow);
    // From here the smart pointer owns the copy; assigning an empty Row below lets go of it.
    row = DBC::Row(copy);
    StatusVector status;
    ISC_STATUS r = gds.Call()->isc_dsql_fetch(status, &handle, SQLDA_VERSION1, copy->sqlda);
    if (r == 100) {
        resultsAvailable = false;
        cursorIsOpen = true;
        CursorFree();
        row = DBC::Row();
        return false;
    }
    if (status.HasErrors()) {
        CloseQuietly();
        row = DBC::Row();
        throw SQLExceptionImpl(status, "Statement::Fetch(row)", "isc_dsql_fetch failed.");
    }
    return true;
}

void StatementImpl::CheckPrepared(const char* context)
{
    if (handle == 0)
        throw LogicExceptionImpl(context, "No statement has been prepared.");
}

void StatementImpl::CheckAttachedAndConnected(const char* context)
{
    CheckPrepared(context);
    if (database == nullptr)
        throw LogicExceptionImpl(context, "A Database must be attached.");
    if (database->handle == 0)
        throw LogicExceptionImpl(context, "Database must be connected.");
}

// Asks the engine for its record counts and picks the one that fits the statement type. The reply
// nests one count per operation inside isc_info_sql_records, hence the two keys. Types without a
// case, procedures and SELECT FOR UPDATE among them, give 0.
int StatementImpl::AffectedRows()
{
    const char* context = "Statement::AffectedRows";
    CheckAttachedAndConnected(context);
    RB reply;
    const char item[] = {isc_info_sql_records};
    StatusVector status;
    gds.Call()->isc_dsql_sql_info(status, &handle, 1, item, static_cast<short>(reply.Size()), reply.Buffer());
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_dsql_sql_info failed.");
    switch (statementType) {
    case DBC::Select:
        return reply.GetValue(isc_info_sql_records, isc_info_req_select_count);
    case DBC::Insert:
        return reply.GetValue(isc_info_sql_records, isc_info_req_insert_count);
    case DBC::Update:
        return reply.GetValue(isc_info_sql_records, isc_info_req_update_count);
    case DBC::Delete:
        return reply.GetValue(isc_info_sql_records, isc_info_req_delete_count);
    default:
        return 0;
    }
}

void StatementImpl::Plan(std::string& plan)
{
    const char* context = "Statement::Plan";
    CheckAttachedAndConnected(context);
    // Plans are text and can be long, so the buffer size is given explicitly; it still fits the
    // short that the call takes.
    RB reply(4096);
    const char item[] = {isc_info_sql_get_plan};
    StatusVector status;
    gds.Call()->isc_dsql_sql_info(status, &handle, 1, item, static_cast<short>(reply.Size()), reply.Buffer());
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_dsql_sql_info failed.");
    reply.GetString(isc_info_sql_get_plan, plan);
    // The engine starts the plan with a line break, which is removed. The empty test comes first
    // because there may be no first character.
    if (!plan.empty() && plan[0] == '\n')
        plan.erase(0, 1);
}

// Returns the object to its unprepared state but keeps the database and transaction links, so
// Prepare can follow. Calling it twice is harmless, as each part is tested before it is released.
void StatementImpl::Close()
{
    if (parameterRow != nullptr) {
        parameterRow->Release();
        parameterRow = nullptr;
    }
    if (resultRow != nullptr) {
        resultRow->Release();
        resultRow = nullptr;
    }
    resultsAvailable = false;
    cursorIsOpen = false;
    statementType = DBC::Unprepared;
    if (handle != 0) {
        StatusVector status;
        gds.Call()->isc_dsql_free_statement(status, &handle, DSQL_drop);
        // Zeroed before the status test, so even when the drop fails the object counts as
        // unprepared and a later Close doesn't try the same handle again.
        handle = 0;
        if (status.HasErrors())
            throw SQLExceptionImpl(status, "Statement::Close(DSQL_drop)", "isc_dsql_free_statement failed.");
    }
}

// Gate for SetNull and the Set overloads: it separates "not prepared" from "takes no parameters"
// and reports either under the caller's name. The row it returns still belongs to the statement
// and is gone after Close or a new Prepare.
RowImpl* StatementImpl::ParameterRow(const char* context)
{
    if (handle == 0)
        throw LogicExceptionImpl(context, "No statement has been prepared.");
    if (parameterRow == nullptr)
        throw LogicExceptionImpl(context, "The statement does not take parameters.");
    return parameterRow;
}

// This and the Set overloads below only store a value in the parameter row; nothing reaches the
// server until Execute or CursorExecute, which refuse to run while a parameter is unassigned.
void StatementImpl::SetNull(int param)
{
    ParameterRow("Statement::SetNull")->SetNull(param);
}
void StatementImpl::Set(int param, bool value)
{
    ParameterRow("Statement::Set[bool]")->Set(param, value);
}
void StatementImpl::Set(int param, const void* value, int length)
{
    ParameterRow("Statement::Set[void*]")->Set(param, value, length);
}
void StatementImpl::Set(int param, const char* value)
{
    ParameterRow("Statement::Set[char*]")->Set(param, value);
}
void StatementImpl::Set(int param, const std::string& value)
{
    ParameterRow("Statement::Set[string]")->Set(param, value);
}
void StatementImpl::Set(int param, int16_t value)
{
    ParameterRow("Statement::Set[int16_t]")->Set(param, value);
}
void StatementImpl::Set(int param, int32_t value)
{
    ParameterRow("Statement::Set[int32_t]")->Set(param, value);
}
void StatementImpl::Set(int param, int64_t value)
{
    ParameterRow("Statement::Set[int64_t]")->Set(param, value);
}
void StatementImpl::Set(int param, float value)
{
    ParameterRow("Statement::Set[float]")->Set(param, value);
}
void StatementImpl::Set(int param, double value)
{
    ParameterRow("Statement::Set[double]")->Set(param, value);
}
void StatementImpl::Set(int param, const DBC::Timestamp& value)
{
    ParameterRow("Statement::Set[Timestamp]")->Set(param, value);
}
void StatementImpl::Set(int param, const DBC::Date& value)
{
    ParameterRow("Statement::Set[Date]")->Set(param, value);
}
void StatementImpl::Set(int param, const DBC::Time& value)
{
    ParameterRow("Statement::Set[Time]")->Set(param, value);
}
void StatementImpl::Set(int param, const DBC::DBKey& value)
{
    ParameterRow("Statement::Set[DBKey]")->Set(param, value);
}
void StatementImpl::Set(int param, const DBC::Blob& value)
{
    ParameterRow("Statement::Set[Blob]")->Set(param, value);
}
void StatementImpl::Set(int param, const DBC::Array& value)
{
    ParameterRow("Statement::Set[Array]")->Set(param, value);
}

// Looks at the row read last by Fetch() or filled by Execute. Fetch(row) writes to its own copy,
// so its values are not seen here.
bool StatementImpl::IsNull(int column)
{
    if (resultRow == nullptr)
        throw LogicExceptionImpl("Statement::IsNull", "The row is not initialized.");
    return resultRow->IsNull(column);
}

} // namespace dbc_internals

DBC::Statement DBC::StatementFactory(DBC::Database db, DBC::Transaction tr, const std::string& sql)
{
    // Reaches for the client library before the statement object is made, so a failure there
    // leaves nothing to undo.
    dbc_internals::gds.Call();
    // The casts give null for an empty handle: a null database makes the constructor throw, while
    // a null transaction is accepted as "none yet" if sql is empty.
    return DBC::Statement(
        new dbc_internals::StatementImpl(dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer()),
                                         dynamic_cast<dbc_internals::TransactionImpl*>(tr.Pointer()), sql));
}
