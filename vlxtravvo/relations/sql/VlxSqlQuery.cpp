// The command base and the query: name lists, binding with the query as the
// resolver of its names (outer references of correlated sub-queries become
// statement variables), alias resolution before binding, and the refresh of
// outer references.
#include "VlxSqlCommand.h"

#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolver.h"

// ---- commands

TVlxSqlCommand::TVlxSqlCommand(TVlxServices* session) : Session(session) {}

TVlxSqlCommand::~TVlxSqlCommand() = default;

std::string TVlxSqlCommand::GetTableNames() const
{
    return "\"" + TableName + "\"";
}

bool TVlxSqlCommand::ReferencesTable(const std::string& name) const
{
    return VlxSqlCommands::SameTableName(name, TableName);
}

// The base command only stores the context. GetColumnType works through it, so before Bind that
// method finds no host and returns without an answer.
void TVlxSqlCommand::Bind(TVlxDbContext& context, uint8_t)
{
    Context = &context;
    Bound = true;
}

// Leaves `type` untouched when there is no context or host, or when no table has the column, so
// the caller must set a default first. Tables are tried in the order of GetTableNames, and for a
// name without a table the first one that has the column wins.
void TVlxSqlCommand::GetColumnType(const std::string& name, uint8_t& type) const
{
    IVlxSessionHost* host = Context ? Context->GetHost() : nullptr;
    if (!host)
        return;
    auto unbrace = [](std::string text) {
        // Drops the first and the last character of a braced name: "{Orders}" becomes "Orders",
        // and a lone "{" becomes empty.
        if (!text.empty() && text[0] == '{')
            text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        return text;
    };
    const size_t dot = name.find('.');
    // An empty table part means "look in every table". With "{Orders}.Id" only the candidate
    // matching "Orders" is searched for "Id".
    const std::string table = dot == std::string::npos ? std::string() : unbrace(name.substr(0, dot));
    const std::string column = dot == std::string::npos ? unbrace(name) : name.substr(dot + 1);
    for (const std::string& candidate : VlxSqlCommands::CommaItems(GetTableNames())) {
        if (!table.empty() && !VlxSqlNodes::SameName(candidate, table))
            continue;
        TVlxRelation* relation = host->GetRelation(host->FindRelation(candidate));
        // A missing relation counts as column 0, which the next test treats as not found, so the
        // search goes on with the next table.
        const int32_t columnNo = relation ? relation->FindColumnByName(column) : 0;
        if (columnNo > 0) {
            type = static_cast<uint8_t>(relation->GetColumnType(columnNo));
            return;
        }
    }
}

// ---- queries

TVlxSqlQuery::TVlxSqlQuery(TVlxServices* session, std::unique_ptr<TVlxSqlTableExpression> tableExpression)
    : TVlxSqlCommand(session), TableExpression(std::move(tableExpression))
{
}

TVlxSqlQuery::~TVlxSqlQuery() = default;

// The copy is unbound: context, variables, outer references and resolver are not carried over, so
// it needs its own Bind before it can resolve names.
std::unique_ptr<TVlxSqlQuery> TVlxSqlQuery::Clone() const
{
    auto copy = std::make_unique<TVlxSqlQuery>(Session, TableExpression ? TableExpression->Clone() : nullptr);
    copy->TableName = TableName;
    for (const auto& sort : SortKeys)
        copy->SortKeys.push_back(sort->Clone());
    return copy;
}

std::string TVlxSqlQuery::GetTableNames() const
{
    return TableExpression ? TableExpression->GetTableNames() : std::string();
}

std::string TVlxSqlQuery::GetAliasNames() const
{
    return TableExpression ? TableExpression->GetAliasNames() : std::string();
}

std::u16string TVlxSqlQuery::GetSqlText() const
{
    std::u16string text = TableExpression ? TableExpression->GetSqlText() : u"";
    for (size_t i = 0; i < SortKeys.size(); ++i)
        text += (i == 0 ? u" ORDER BY " : u", ") + SortKeys[i]->GetSqlText();
    return text;
}

// Only a query consisting of one single select can answer yes. A chained expression or term, or a
// primitive of another kind, gives false even if the table occurs in it.
bool TVlxSqlQuery::ReferencesTable(const std::string& name) const
{
    if (!TableExpression || TableExpression->Next || !TableExpression->FirstTerm
        || TableExpression->FirstTerm->Next)
        return false;
    const auto* select
        = dynamic_cast<const TVlxSqlSelectExpression*>(TableExpression->FirstTerm->Primitive.get());
    return select && select->ReferencesTable(name);
}

void TVlxSqlQuery::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    visitor.Visit(*this);
    if (TableExpression)
        TableExpression->Accept(visitor);
}

// Looks the name up in the outer query's context and, if it is a column there, stands a new
// variable of the same column type in its place. When it returns false, nothing has been added and
// `variable` is unchanged.
bool TVlxSqlQuery::ResolveOuterReference(TVlxDbContext& context, TVlxSqlQuery& inner, const std::string& name,
                                         TVlxSqlVariableList& variables, TVlxSqlVariable*& variable)
{
    int32_t column = 0;
    int32_t relationNo = 0;
    if (!context.ResolveColumn(name, false, column, relationNo))
        return false;
    IVlxAccessor* accessor = context.GetAccessor(relationNo);
    TVlxRelation* relation = accessor ? accessor->GetRelation() : nullptr;
    const TVlxColumnDef* columnDef = relation ? relation->GetColumnDef(column) : nullptr;
    if (!columnDef)
        return false;
    auto created = std::make_unique<TVlxSqlVariable>(name);
    created->SetColumnDef(columnDef->Clone());
    // The raw pointer is taken before ownership passes to the list. The caller and the entry in
    // OuterReferences both go on using it, so the variable must live as long as the inner query
    // refers to it.
    variable = created.get();
    VlxSqlVariables::AddVariable(variables, std::move(created));
    // The entry is stored with the inner query but points to the outer context, because that is
    // where UpdateOuterReferences must read the value. Relation and column numbers have to fit
    // into 16 bits.
    inner.OuterReferences.push_back(
        {&inner, static_cast<int16_t>(relationNo), static_cast<int16_t>(column), variable, &context});
    return true;
}

// The requester decides the direction. An inner query asks this query to search its own context;
// any other requester is part of this query, so its name is handed outward through OuterResolver.
// A null requester or a missing resolver gives false.
bool TVlxSqlQuery::ResolveName(TObject* requester, const std::string& name, TVlxSqlVariable*& variable)
{
    if (auto* inner = dynamic_cast<TVlxSqlQuery*>(requester)) {
        if (!Context)
            return false;
        return ResolveOuterReference(*Context, *inner, name, Variables ? *Variables : ownVariables_,
                                     variable);
    }
    if (requester && OuterResolver)
        return OuterResolver(*this, name, variable);
    return false;
}

// The order matters: primitives resolve their aliases first, then the sort keys are rewritten to
// table names, and only then are the primitives prepared. The binding carries no resolver, so
// outer names have to wait for Bind.
void TVlxSqlQuery::Prepare(TVlxDbContext& context, uint8_t options)
{
    if (!TableExpression || !Session)
        return;
    for (TVlxSqlTablePrimitive* primitive : TableExpression->Primitives())
        primitive->ResolveAliases();
    // Aliases and tables are paired by position. If the first alias is "o" and the first table
    // "Orders", a sort key qualified with "o" is requalified with "Orders".
    const std::vector<std::string> aliases = VlxSqlCommands::CommaItems(TableExpression->GetAliasNames());
    const std::vector<std::string> tables = VlxSqlCommands::CommaItems(TableExpression->GetTableNames());
    for (size_t i = 0; i < aliases.size() && i < tables.size(); ++i) {
        for (const auto& sort : SortKeys)
            sort->ReplaceQualifier(aliases[i], tables[i]);
    }
    const TSqlBinding binding {*Session, context, options, nullptr};
    for (TVlxSqlTablePrimitive* primitive : TableExpression->Primitives())
        primitive->Prepare(binding);
}

void TVlxSqlQuery::Bind(TVlxDbContext& context, uint8_t options)
{
    // Must be set before the primitives are bound, since a sub-query bound among them may come
    // back to ResolveName, which fails without a context.
    Context = &context;
    if (!Session)
        return;
    const TSqlBinding binding {
        *Session, context, options,
        [this](TVlxSimpleFactor& factor, const std::string& name, TVlxSqlVariable*& variable) {
            return ResolveName(&factor, name, variable);
        },
        this};
    if (TableExpression) {
        for (TVlxSqlTablePrimitive* primitive : TableExpression->Primitives())
            primitive->Bind(binding);
    }
    Bound = true;
}

void TVlxSqlQuery::Simplify()
{
    if (TableExpression)
        TableExpression->Simplify();
}

// Copies the values of the outer accessors' current rows into the variables and marks the query
// for a rerun only if one has changed. The flag is never cleared here, so whoever reruns the query
// has to reset it.
void TVlxSqlQuery::UpdateOuterReferences()
{
    if (!Context)
        return;
    TVlxSolver* solver = Session ? Session->Solver() : nullptr;
    for (const TSqlOuterReference& reference : OuterReferences) {
        TVlxDbContext* context = reference.Context ? reference.Context : Context;
        IVlxAccessor* accessor = context->GetAccessor(reference.RelationNo);
        if (!accessor || !reference.Variable)
            continue;
        TVlxVariant value;
        // A negative result leaves the old value in place and asks for no rerun.
        if (accessor->GetFieldValue(emRun, reference.ColumnNo, value) < 0)
            continue;
        TVlxVariant& current = reference.Variable->Value;
        // A comparison result of 2 is taken as unchanged. An empty current value or a missing
        // solver skips the comparison, so the value is stored and a rerun requested.
        if (!VlxVariant::IsEmpty(current) && solver && solver->CompareVariants(current, value, 1) == 2)
            continue;
        current = value;
        if (reference.Query)
            reference.Query->NeedsRerun = true;
    }
}

// ---- renaming inside sub-queries

TVlxReplaceOuterAliasVisitor::TVlxReplaceOuterAliasVisitor(std::string oldName, std::string newName)
    : OldName(std::move(oldName)), NewName(std::move(newName))
{
}

// Nodes of other kinds pass through unchanged; table names are renamed only within search
// conditions.
void TVlxReplaceOuterAliasVisitor::Visit(TObject& node)
{
    if (auto* condition = dynamic_cast<TVlxSearchCondition*>(&node))
        condition->RenameTable(OldName, NewName);
}
