// The table side of a query: sort keys, FROM lists with joins,
// select elements, table primitives (SELECT, TABLE name, a parenthesised
// table expression), INTERSECT terms and UNION / EXCEPT expressions, with
// their texts, copies, renaming, binding and simplification.  The set
// operator chains are walked in loops; table expressions and references
// take a level of TSqlNesting per walk.
#include "VlxSqlCommand.h"

#include "SysUnicode.h"
#include "TStringList.h"
#include "VlxCollate.h"
#include "VlxRelation.h"
#include "VlxSqlLimits.h"

namespace {

// The quotes keep a name with a space or comma as one item when CommaItems splits the list again.
// An empty name still gives a pair of quotes, so it counts as an item and JoinComma does not drop
// it.
std::string Quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

// An empty side adds no comma, so a join with one side missing yields just the other side's names.
std::string JoinComma(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + "," + b;
}

// names becomes JoinComma(names, more) in place.
void AppendComma(std::string& names, const std::string& more)
{
    if (more.empty())
        return;
    if (!names.empty())
        names += ',';
    names += more;
}

// A null child is copied as null, so callers can pass optional parts such as Where or
// JoinCondition untested.
template <typename T> std::unique_ptr<T> CloneOf(const std::unique_ptr<T>& node)
{
    return node ? node->Clone() : nullptr;
}

} // namespace

namespace VlxSqlCommands {

// Both names go through TableNameFromFileName first, so a table given by its file name can match
// the plain table name. The collation decides equality, not a byte comparison.
bool SameTableName(const std::string& a, const std::string& b)
{
    return CollateCompareShortStr(TVlxRelation::TableNameFromFileName(a),
                                  TVlxRelation::TableNameFromFileName(b))
        == 0;
}

// Reverses what Quoted and the comma joins build: the text "a b","c" comes back as the two items a
// b and c. SimplifyPrimitive relies on this round trip to count the tables of a FROM list.
std::vector<std::string> CommaItems(const std::string& text)
{
    TStringList list;
    list.SetCommaText(text);
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.Count(); ++i)
        items.push_back(list[i]);
    return items;
}

} // namespace VlxSqlCommands

// ---- sort keys

TVlxSqlSortKey::TVlxSqlSortKey(bool ascending, std::string column)
    : Column(std::move(column)), Ascending(ascending)
{
}

std::unique_ptr<TVlxSqlSortKey> TVlxSqlSortKey::Clone() const
{
    return std::make_unique<TVlxSqlSortKey>(Ascending, Column);
}

// Ascending order is the default in SQL and is left unwritten; only a descending key gets a
// suffix.
std::u16string TVlxSqlSortKey::GetSqlText() const
{
    return AnsiToWide(Column) + (Ascending ? u"" : u" DESC");
}

void TVlxSqlSortKey::ReplaceQualifier(const std::string& oldName, const std::string& newName)
{
    // The size test comes first, so that the index oldName.size() lies inside Column. With oldName
    // o and newName orders, the key o.id has its dot at index 1 and becomes orders.id. The key
    // ox.id has x there and stays. The kept tail starts at the dot, so newName must not bring one.
    if (Column.size() > oldName.size() && Column[oldName.size()] == '.'
        && VlxSqlNodes::SameName(Column.substr(0, oldName.size()), oldName))
        Column = newName + Column.substr(oldName.size());
}

// ---- table references

TVlxSqlTableReference::TVlxSqlTableReference(std::string tableName) : TableName(std::move(tableName)) {}

TVlxSqlTableReference::~TVlxSqlTableReference() = default;

std::unique_ptr<TVlxSqlTableReference> TVlxSqlTableReference::Clone() const
{
    // The level is held until the function returns, so the copies of Left and Right below count on
    // top of it.
    const TSqlNesting nesting;
    auto copy = std::make_unique<TVlxSqlTableReference>(TableName);
    copy->Alias = Alias;
    copy->SourceName = SourceName;
    copy->IsJoin = IsJoin;
    copy->JoinKind = JoinKind;
    copy->Left = CloneOf(Left);
    copy->Right = CloneOf(Right);
    copy->JoinCondition = CloneOf(JoinCondition);
    return copy;
}

// SourceName takes precedence over TableName. The name lists and the alias pairs use this result,
// while GetSqlText writes TableName.
std::string TVlxSqlTableReference::GetName() const
{
    return SourceName.empty() ? TableName : SourceName;
}

bool TVlxSqlTableReference::ReferencesTable(const std::string& name) const
{
    const TSqlNesting nesting;
    // A join answers only through its two sides; its own name fields are not compared.
    if (IsJoin)
        return (Left && Left->ReferencesTable(name)) || (Right && Right->ReferencesTable(name));
    // A plain table matches by any of three names: the one written in the query, the one from
    // GetName, or the alias.
    return VlxSqlCommands::SameTableName(name, TableName) || VlxSqlCommands::SameTableName(name, GetName())
        || VlxSqlCommands::SameTableName(name, Alias);
}

std::string TVlxSqlTableReference::GetSourceNames() const
{
    const TSqlNesting nesting;
    // Sides are listed left before right at each level, so a nested join gives its tables in the
    // order they are written.
    if (IsJoin)
        return JoinComma(Left ? Left->GetSourceNames() : "", Right ? Right->GetSourceNames() : "");
    return Quoted(GetName());
}

std::string TVlxSqlTableReference::GetAliasNames() const
{
    const TSqlNesting nesting;
    if (IsJoin)
        return JoinComma(Left ? Left->GetAliasNames() : "", Right ? Right->GetAliasNames() : "");
    return Quoted(Alias);
}

std::string TVlxSqlTableReference::GetTableNames() const
{
    const TSqlNesting nesting;
    if (JoinKind >= 1 && JoinKind <= 4)
        return JoinComma(Left ? Left->GetTableNames() : "", Right ? Right->GetTableNames() : "");
    return Quoted(GetName());
}

std::u16string TVlxSqlTableReference::GetSqlText() const
{
    static const char16_t* const kJoinWords[5]
        = {u"JOIN", u"INNER JOIN", u"LEFT OUTER JOIN", u"RIGHT OUTER JOIN", u"FULL OUTER JOIN"};
    const TSqlNesting nesting;
    std::u16string text;
    // JoinKind picks the words, for example 2 gives LEFT OUTER JOIN. A value above 4 falls back to
    // entry 0, plain JOIN, which keeps the index inside the five entries.
    if (IsJoin)
        text = (Left ? Left->GetSqlText() : u"") + u" " + kJoinWords[JoinKind <= 4 ? JoinKind : 0] + u" "
            + (Right ? Right->GetSqlText() : u"") + u"\n\r" + u"ON ("
            + (JoinCondition ? JoinCondition->GetSqlText() : u"") + u")";
    else
        text = AnsiToWide(TableName);
    // An alias is written only when it differs from the table name: orders with alias o gives
    // "orders o", and orders with alias orders gives "orders".
    if (Alias != TableName)
        text += u" " + AnsiToWide(Alias);
    return text;
}

void TVlxSqlTableReference::Bind(const TSqlBinding& binding)
{
    // A plain table holds no expression to bind, so only joins go on.
    if (!IsJoin)
        return;
    const TSqlNesting nesting;
    // The same binding without its name callback. A name in the join condition that is no column
    // of the context then raises an unknown identifier instead of becoming a variable. Left and
    // Right still receive the caller's binding, and a nested join strips the callback for its own
    // condition.
    const TSqlBinding plain {binding.Session, binding.Context, binding.Options, nullptr};
    if (Left)
        Left->Bind(binding);
    if (Right)
        Right->Bind(binding);
    if (JoinCondition)
        JoinCondition->Bind(plain);
}

// Only join conditions change. A plain table's TableName and Alias are left as they are, so
// ResolveAliases can run this over the FROM list without altering which tables it names.
void TVlxSqlTableReference::RenameTable(const std::string& oldName, const std::string& newName)
{
    const TSqlNesting nesting;
    if (Left)
        Left->RenameTable(oldName, newName);
    if (Right)
        Right->RenameTable(oldName, newName);
    if (JoinCondition)
        JoinCondition->RenameTable(oldName, newName);
}

// The visitor is not called for the reference itself; the walk only serves to reach the join
// conditions.
void TVlxSqlTableReference::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    const TSqlNesting nesting;
    if (Left)
        Left->Accept(visitor);
    if (Right)
        Right->Accept(visitor);
    if (JoinCondition)
        JoinCondition->Accept(visitor);
}

void TVlxSqlTableReference::CollectAliases(std::vector<std::pair<std::string, std::string>>& pairs) const
{
    const TSqlNesting nesting;
    // A join adds no pair of its own, only those of its sides, so an alias set on the join node is
    // not collected.
    if (IsJoin) {
        if (Left)
            Left->CollectAliases(pairs);
        if (Right)
            Right->CollectAliases(pairs);
        return;
    }
    // The alias comes first and the real name second, the order in which ResolveAliases unpacks
    // the pair.
    pairs.emplace_back(Alias, GetName());
}

// Takes ownership. The reference must not be null, because the walks over Items dereference each
// entry without a test.
void TVlxSqlTableReferenceList::Add(std::unique_ptr<TVlxSqlTableReference> reference)
{
    Items.push_back(std::move(reference));
}

std::string TVlxSqlTableReferenceList::GetAliasNames() const
{
    std::string names;
    for (const auto& item : Items)
        AppendComma(names, item->GetAliasNames());
    return names;
}

std::string TVlxSqlTableReferenceList::GetSourceNames() const
{
    std::string names;
    for (const auto& item : Items)
        AppendComma(names, item->GetSourceNames());
    return names;
}

std::string TVlxSqlTableReferenceList::GetTableNames() const
{
    std::string names;
    for (const auto& item : Items)
        AppendComma(names, item->GetTableNames());
    return names;
}

// ---- select elements

TVlxSqlSelectElement::TVlxSqlSelectElement(std::string tableName, std::unique_ptr<TVlxExpression> expression)
    : TableName(std::move(tableName)), Expression(std::move(expression))
{
}

TVlxSqlSelectElement::~TVlxSqlSelectElement() = default;

std::unique_ptr<TVlxSqlSelectElement> TVlxSqlSelectElement::Clone() const
{
    return std::make_unique<TVlxSqlSelectElement>(TableName, CloneOf(Expression));
}

// An element without an Expression is a star: "*" when TableName is empty, "t.*" when it is t.
std::u16string TVlxSqlSelectElement::GetSqlText() const
{
    if (Expression)
        return Expression->GetSqlText();
    return TableName.empty() ? u"*" : AnsiToWide(TableName) + u".*";
}

// The expression renames its own qualifiers. For a star element the qualifier is TableName itself,
// which must equal oldName exactly.
void TVlxSqlSelectElement::RenameTable(const std::string& oldName, const std::string& newName)
{
    if (Expression)
        Expression->RenameTable(oldName, newName);
    else if (TableName == oldName)
        TableName = newName;
}

// ---- primitives

TVlxSqlTablePrimitive::~TVlxSqlTablePrimitive() = default;

// The node has two forms, told apart by TableName: a non-empty name means TABLE name, an empty one
// a parenthesised Expression. GetSqlText and SimplifyTerms both depend on this, so a parenthesised
// node must keep TableName empty.
TVlxSqlTableSimplePrimitive::TVlxSqlTableSimplePrimitive(std::string tableName)
    : TableName(std::move(tableName))
{
}

TVlxSqlTableSimplePrimitive::~TVlxSqlTableSimplePrimitive() = default;

// The parenthesised form returns empty text, which AppendComma skips, so tables inside the
// parentheses do not appear in the outer expression's list.
std::string TVlxSqlTableSimplePrimitive::GetTableNames() const
{
    return TableName.empty() ? std::string() : Quoted(TableName);
}

// Without an alias the table goes by its own name. A parenthesised expression with no alias yields
// a quoted empty name, which still takes a place in the list.
std::string TVlxSqlTableSimplePrimitive::GetAliasNames() const
{
    return Quoted(Alias.empty() ? TableName : Alias);
}

std::string TVlxSqlTableSimplePrimitive::GetSourceNames() const
{
    return Quoted(GetName());
}

std::string TVlxSqlTableSimplePrimitive::GetName() const
{
    return Name.empty() ? TableName : Name;
}

std::u16string TVlxSqlTableSimplePrimitive::GetSqlText() const
{
    if (!TableName.empty())
        return u"TABLE " + AnsiToWide(TableName);
    return u"(" + (Expression ? Expression->GetSqlText() : u"") + u") ";
}

std::unique_ptr<TVlxSqlTablePrimitive> TVlxSqlTableSimplePrimitive::Clone() const
{
    auto copy = std::make_unique<TVlxSqlTableSimplePrimitive>(TableName);
    copy->Name = Name;
    copy->Alias = Alias;
    copy->Expression = CloneOf(Expression);
    return copy;
}

// Goes down into the parentheses, where the inner TVlxSqlTableExpression takes its own nesting
// level. A plain TABLE name has nothing to simplify.
void TVlxSqlTableSimplePrimitive::Simplify()
{
    if (Expression)
        Expression->Simplify();
}

void TVlxSqlTableSimplePrimitive::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    // The node is visited before its content, so a visitor sees the outer primitive ahead of the
    // inner ones.
    visitor.Visit(*this);
    if (Expression)
        Expression->Accept(visitor);
}

TVlxSqlTextPrimitive::TVlxSqlTextPrimitive(std::u16string text) : text_(std::move(text)) {}

std::unique_ptr<TVlxSqlTablePrimitive> TVlxSqlTextPrimitive::Clone() const
{
    return std::make_unique<TVlxSqlTextPrimitive>(text_);
}

TVlxSqlSelectExpression::TVlxSqlSelectExpression(TVlxServices* session) : Session(session) {}

TVlxSqlSelectExpression::~TVlxSqlSelectExpression() = default;

// Elements and Aliases grow together, one alias slot for each element, empty until SetAlias fills
// it. GetSqlText reads Aliases by the element's index, so code that adds an element another way
// must add its alias too.
void TVlxSqlSelectExpression::AddElement(std::unique_ptr<TVlxSqlSelectElement> element)
{
    Elements.push_back(std::move(element));
    Aliases.emplace_back();
}

// The element number counts from 0. A number outside the list is ignored without an error, so with
// two elements only 0 and 1 have an effect.
void TVlxSqlSelectExpression::SetAlias(const std::string& alias, int32_t element)
{
    if (element >= 0 && element < static_cast<int32_t>(Aliases.size()))
        Aliases[static_cast<size_t>(element)] = alias;
}

void TVlxSqlSelectExpression::AddGroupExpression(std::unique_ptr<TVlxExpression> expression)
{
    GroupBy.push_back(std::move(expression));
}

std::u16string TVlxSqlSelectExpression::GetSqlText() const
{
    std::u16string text = u"SELECT ";
    if (Distinct)
        text += u"DISTINCT ";
    for (size_t i = 0; i < Elements.size(); ++i) {
        if (i != 0)
            text += u", ";
        text += Elements[i]->GetSqlText();
        if (!Aliases[i].empty())
            text += u" " + AnsiToWide(Aliases[i]);
    }
    text += u" FROM ";
    for (int32_t i = 0; i < FromList.Count(); ++i) {
        if (i != 0)
            text += u", ";
        text += FromList.Item(i).GetSqlText();
    }
    if (Where)
        text += u" WHERE " + Where->GetSqlText();
    // The first key brings the GROUP BY words and later ones a comma, so an empty list writes
    // nothing: keys a and b give " GROUP BY a, b".
    for (size_t i = 0; i < GroupBy.size(); ++i)
        text += (i == 0 ? u" GROUP BY " : u", ") + GroupBy[i]->GetSqlText();
    if (Having)
        text += u" HAVING " + Having->GetSqlText();
    return text;
}

std::unique_ptr<TVlxSqlTablePrimitive> TVlxSqlSelectExpression::Clone() const
{
    // The copy shares the Session pointer, while the elements, references and expressions below
    // are copied deeply.
    auto copy = std::make_unique<TVlxSqlSelectExpression>(Session);
    copy->Name = Name;
    // Elements are pushed directly rather than through AddElement, because Aliases is copied whole
    // right after the loop. Both lists keep the same length either way.
    for (const auto& element : Elements)
        copy->Elements.push_back(element->Clone());
    copy->Aliases = Aliases;
    for (const auto& reference : FromList.Items)
        copy->FromList.Add(reference->Clone());
    copy->Where = CloneOf(Where);
    for (const auto& expression : GroupBy)
        copy->GroupBy.push_back(expression->Clone());
    copy->RasterFrom = CloneOf(RasterFrom);
    copy->RasterTo = CloneOf(RasterTo);
    copy->RasterStep = CloneOf(RasterStep);
    copy->Having = CloneOf(Having);
    copy->Distinct = Distinct;
    copy->RelationSet = RelationSet;
    copy->Top = Top;
    copy->TopTest = CloneOf(TopTest);
    return copy;
}

// Only the conditions are simplified; select elements, grouping keys and join conditions stay as
// written.
void TVlxSqlSelectExpression::Simplify()
{
    if (Where)
        Where->Simplify();
    if (Having)
        Having->Simplify();
    if (TopTest)
        TopTest->Simplify();
}

// The select is visited first, then the join conditions of its FROM list, then its own conditions.
// Select elements and GROUP BY keys are not handed to the visitor.
void TVlxSqlSelectExpression::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    visitor.Visit(*this);
    for (const auto& reference : FromList.Items)
        reference->Accept(visitor);
    if (Where)
        Where->Accept(visitor);
    if (Having)
        Having->Accept(visitor);
    if (TopTest)
        TopTest->Accept(visitor);
}

// Binds the select list only, and without the name callback, so a name there must resolve as a
// column. The FROM list and the conditions are bound by Bind, with the caller's callback.
void TVlxSqlSelectExpression::Prepare(const TSqlBinding& binding)
{
    const TSqlBinding plain {binding.Session, binding.Context, binding.Options, nullptr};
    for (const auto& element : Elements) {
        if (element->Expression)
            element->Expression->Bind(plain);
    }
}

// The FROM list is bound before the conditions. The callback passed on here lets a name in WHERE
// or HAVING that is no column become a variable.
void TVlxSqlSelectExpression::Bind(const TSqlBinding& binding)
{
    for (const auto& reference : FromList.Items)
        reference->Bind(binding);
    if (Where)
        Where->Bind(binding);
    if (Having)
        Having->Bind(binding);
    if (TopTest)
        TopTest->Bind(binding);
}

// Replaces aliases by real table names throughout the select. For FROM orders o, the pair is o and
// orders, and a star element o.* becomes orders.*.
void TVlxSqlSelectExpression::ResolveAliases()
{
    // The pairs hold their own copies of the names and are complete before the first rename, so
    // renaming cannot disturb the loop over them.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& reference : FromList.Items)
        reference->CollectAliases(pairs);
    for (const auto& [alias, table] : pairs) {
        // An empty alias or one equal to the table name needs no renaming.
        if (alias.empty() || alias == table)
            continue;
        for (const auto& reference : FromList.Items)
            reference->RenameTable(alias, table);
        for (const auto& element : Elements)
            element->RenameTable(alias, table);
        if (Where)
            Where->RenameTable(alias, table);
        for (const auto& expression : GroupBy)
            expression->RenameTable(alias, table);
        // RasterTo and RasterStep are looked at only when RasterFrom is set; without it they are
        // not renamed.
        if (RasterFrom) {
            RasterFrom->RenameTable(alias, table);
            if (RasterTo)
                RasterTo->RenameTable(alias, table);
            if (RasterStep)
                RasterStep->RenameTable(alias, table);
        }
        if (Having)
            Having->RenameTable(alias, table);
        if (TopTest)
            TopTest->RenameTable(alias, table);
    }
}

bool TVlxSqlSelectExpression::ReferencesTable(const std::string& name) const
{
    for (const auto& reference : FromList.Items) {
        if (reference->ReferencesTable(name))
            return true;
    }
    return false;
}

// True with a GROUP BY list, or with at least one aggregate in the select list, so SELECT COUNT(*)
// counts as grouped without any GROUP BY. Star elements have no Expression and are passed over.
bool TVlxSqlSelectExpression::HasGrouping() const
{
    if (!GroupBy.empty())
        return true;
    for (const auto& element : Elements) {
        if (element->Expression && element->Expression->IsAggregate())
            return true;
    }
    return false;
}

// ---- terms and expressions

TVlxSqlTableTerm::TVlxSqlTableTerm(std::unique_ptr<TVlxSqlTablePrimitive> primitive)
    : Primitive(std::move(primitive))
{
}

// Left to the default, destroying Next would call this destructor again for each further term, and
// a long INTERSECT chain would use stack for every link.
TVlxSqlTableTerm::~TVlxSqlTableTerm()
{
    VlxSqlChains::FreeChain(*this);
}

std::unique_ptr<TVlxSqlTableTerm> TVlxSqlTableTerm::Clone() const
{
    // The lambda copies one node's own content and leaves Next alone; linking the copies is the
    // work of CopyChain. A new field of the term must be added here or clones lose it.
    return VlxSqlChains::CopyChain(*this, [](const TVlxSqlTableTerm& node) {
        auto each = std::make_unique<TVlxSqlTableTerm>(CloneOf(node.Primitive));
        each->All = node.All;
        each->CorrespondingColumns = node.CorrespondingColumns;
        return each;
    });
}

std::u16string TVlxSqlTableTerm::GetSqlText() const
{
    std::u16string text;
    for (const TVlxSqlTableTerm* node = this; node; node = node->Next.get()) {
        // The operator is written before each term except the first, so terms a, b and c give "a
        // INTERSECT b INTERSECT c".
        if (node != this)
            text += u" INTERSECT ";
        if (node->Primitive)
            text += node->Primitive->GetSqlText();
    }
    return text;
}

void TVlxSqlTableTerm::Simplify()
{
    for (TVlxSqlTableTerm* node = this; node; node = node->Next.get())
        node->SimplifyPrimitive();
}

// SELECT * FROM t (nothing else) becomes TABLE t.
void TVlxSqlTableTerm::SimplifyPrimitive()
{
    auto* select = dynamic_cast<TVlxSqlSelectExpression*>(Primitive.get());
    // Each test guards something TABLE t cannot express: DISTINCT, a row limit, a column list, a
    // condition or grouping. The single element must be a bare star, since a qualified t.* has a
    // TableName and fails the test.
    if (select && !select->Distinct && select->Top == 0 && select->Elements.size() == 1
        && select->Elements[0]->TableName.empty() && !select->Elements[0]->Expression && !select->Where
        && select->GroupBy.empty() && !select->Having) {
        const std::vector<std::string> tables = VlxSqlCommands::CommaItems(select->FromList.GetTableNames());
        const std::vector<std::string> aliases = VlxSqlCommands::CommaItems(select->FromList.GetAliasNames());
        // SELECT * FROM orders o gives tables {orders} and aliases {o} and is replaced. FROM a, b
        // gives two tables and stays a select.
        if (tables.size() == 1) {
            auto table = std::make_unique<TVlxSqlTableSimplePrimitive>(tables[0]);
            table->Alias = aliases.size() == 1 ? aliases[0] : std::string();
            // This destroys the old select, so the select pointer must not be used from here on.
            // The table and alias names were copied out beforehand.
            Primitive = std::move(table);
        }
    }
    // Runs on whichever primitive is now in place, the new table or the original one.
    if (Primitive)
        Primitive->Simplify();
}

TVlxSqlTableExpression::TVlxSqlTableExpression(std::unique_ptr<TVlxSqlTableTerm> firstTerm)
    : FirstTerm(std::move(firstTerm))
{
}

// As with terms, a chain of UNION operands would otherwise be destroyed by recursion through Next.
TVlxSqlTableExpression::~TVlxSqlTableExpression()
{
    VlxSqlChains::FreeChain(*this);
}

std::unique_ptr<TVlxSqlTableExpression> TVlxSqlTableExpression::Clone() const
{
    const TSqlNesting nesting;
    return VlxSqlChains::CopyChain(*this, [](const TVlxSqlTableExpression& node) {
        auto each = std::make_unique<TVlxSqlTableExpression>(CloneOf(node.FirstTerm));
        each->IsUnion = node.IsUnion;
        each->All = node.All;
        each->CorrespondingColumns = node.CorrespondingColumns;
        return each;
    });
}

std::u16string TVlxSqlTableExpression::GetSqlText() const
{
    const TSqlNesting nesting;
    std::u16string text;
    for (const TVlxSqlTableExpression* node = this; node; node = node->Next.get()) {
        if (node->FirstTerm)
            text += node->FirstTerm->GetSqlText();
        // The operator between two operands is stored on the left one: in a UNION b, the node of a
        // has IsUnion set, and the flag of the last node is not read.
        if (node->Next)
            text += node->IsUnion ? u" UNION " : u" EXCEPT ";
    }
    return text;
}

void TVlxSqlTableExpression::Simplify()
{
    const TSqlNesting nesting;
    for (TVlxSqlTableExpression* node = this; node; node = node->Next.get())
        node->SimplifyTerms();
}

// "(inner)" alone becomes the inner expression's term, when the inner
// expression has no set operator of its own.
void TVlxSqlTableExpression::SimplifyTerms()
{
    // Next is tested on this node only, so the last operand of a chain qualifies too: in (a) UNION
    // (b), the node of b has no Next and loses its parentheses, while the node of a keeps them.
    if (!Next && FirstTerm && !FirstTerm->Next) {
        auto* nested = dynamic_cast<TVlxSqlTableSimplePrimitive*>(FirstTerm->Primitive.get());
        if (nested && nested->TableName.empty() && nested->Expression && !nested->Expression->Next
            && nested->Expression->FirstTerm && !nested->Expression->FirstTerm->Next) {
            // The inner term is taken out first, because the assignment destroys the old term and
            // with it nested and its now empty expression. After that line nested dangles.
            std::unique_ptr<TVlxSqlTableTerm> inner = std::move(nested->Expression->FirstTerm);
            FirstTerm = std::move(inner);
        }
    }
    if (FirstTerm)
        FirstTerm->Simplify(); // and the rest of the chain
}

void TVlxSqlTableExpression::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    const TSqlNesting nesting;
    for (TVlxSqlTablePrimitive* primitive : Primitives())
        primitive->Accept(visitor);
}

// Flattens both chain levels in the order of the text: a INTERSECT b UNION c gives a, b, c. The
// pointers are not owned and hold only until a primitive is replaced, as Simplify may do.
std::vector<TVlxSqlTablePrimitive*> TVlxSqlTableExpression::Primitives() const
{
    std::vector<TVlxSqlTablePrimitive*> primitives;
    for (const TVlxSqlTableExpression* expression = this; expression; expression = expression->Next.get()) {
        for (const TVlxSqlTableTerm* term = expression->FirstTerm.get(); term; term = term->Next.get()) {
            if (term->Primitive)
                primitives.push_back(term->Primitive.get());
        }
    }
    return primitives;
}

std::string TVlxSqlTableExpression::GetTableNames() const
{
    std::string names;
    for (TVlxSqlTablePrimitive* primitive : Primitives())
        AppendComma(names, primitive->GetTableNames());
    return names;
}

// This list can be longer than the one from GetTableNames. For (SELECT ...) UNION TABLE t, with no
// aliases set, the table names are "t" alone, while the alias names start with a quoted empty
// entry for the parentheses.
std::string TVlxSqlTableExpression::GetAliasNames() const
{
    std::string names;
    for (TVlxSqlTablePrimitive* primitive : Primitives())
        AppendComma(names, primitive->GetAliasNames());
    return names;
}
