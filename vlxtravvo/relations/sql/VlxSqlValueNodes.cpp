// Structure of the value-expression nodes: construction, deep copies,
// structural equality, renaming of table qualifiers, table names, visits
// and the queries over chains.  Rendering, binding and evaluation live in
// VlxSqlValueText.cpp, VlxSqlValueBind.cpp and VlxSqlValueEval.cpp.
//
// Chains are walked in loops (also when they are copied and freed); every
// walk of an expression takes one level of TSqlNesting, which bounds the
// walks through sub-expressions, function arguments and CASE.
#include "VlxSqlValueNodes.h"

#include "SysUnicode.h"
#include "TStringList.h"
#include "VlxCollate.h"
#include "VlxColumnDefs.h"
#include "VlxLanguageTypes.h"
#include "VlxSqlLimits.h"
#include "VlxSqlVocabulary.h"

namespace VlxSqlNodes {

std::string TableNamesText(std::vector<std::string> names)
{
    TStringList list;
    list.SetSorted(true);
    // Duplicates are dropped only by a sorted list, so the sorting above is part of the result's
    // meaning: b, a, b becomes a,b.
    list.Duplicates = dupIgnore;
    for (const auto& name : names) {
        if (!name.empty())
            list.Add(name);
    }
    return list.CommaText();
}

bool SameName(const std::string& a, const std::string& b)
{
    return CollateCompareStr(a, b) == 0;
}

bool SameName(const std::u16string& a, const std::u16string& b)
{
    return CollateCompareWideStr(a, b) == 0;
}

} // namespace VlxSqlNodes

// ---- statement variables

TVlxSqlVariable::TVlxSqlVariable(std::string name) : Name(std::move(name)) {}

// Defined here because the header only declares TVlxColumnDef, and deleting the definition needs
// the complete type.
TVlxSqlVariable::~TVlxSqlVariable() = default;

void TVlxSqlVariable::SetColumnDef(std::unique_ptr<TVlxColumnDef> columnDef)
{
    // A pointer obtained earlier from GetColumnDef is invalid after this.
    columnDef_ = std::move(columnDef);
}

namespace VlxSqlVariables {

// Searches from the front, one comparison per variable. The list keeps ownership; the pointer
// stays good while the list grows, since the vector moves only the owning pointers.
TVlxSqlVariable* FindVariable(const TVlxSqlVariableList& list, const std::string& name)
{
    for (const auto& variable : list) {
        if (VlxSqlNodes::SameName(variable->Name, name))
            return variable.get();
    }
    return nullptr;
}

void AddVariable(TVlxSqlVariableList& list, std::unique_ptr<TVlxSqlVariable> variable)
{
    // No test for a name already present: of two equal names FindVariable finds the one added
    // first.
    list.push_back(std::move(variable));
}

} // namespace VlxSqlVariables

// ---- expressions

TVlxExpression::TVlxExpression() : ResultType(ctUnknown) {}

TVlxExpression::TVlxExpression(std::unique_ptr<TVlxTerm> firstTerm) : ResultType(ctUnknown)
{
    // The held head takes over the term's fields and chain; the emptied term object itself is
    // freed on return.
    FirstTerm = std::move(firstTerm);
}

TVlxExpression::TVlxExpression(std::unique_ptr<TVlxFactor> factor) : ResultType(ctUnknown)
{
    // The arrow reaches the held term even while it counts as absent. Giving it a factor is what
    // makes it present.
    FirstTerm->Factor = std::move(factor);
}

TVlxExpression::~TVlxExpression()
{
    // Frees the links in a loop. Left to the owning pointers alone, each node's destructor would
    // call the next one's, and a long chain could exhaust the stack.
    VlxSqlChains::FreeChain(*this);
}

std::unique_ptr<TVlxExpression> TVlxExpression::Clone() const
{
    auto copy = std::make_unique<TVlxExpression>();
    copy->CreateCopy(*this);
    return copy;
}

void TVlxExpression::CreateCopy(const TVlxExpression& source)
{
    const TSqlNesting nesting;
    // The old chain goes first, so source must not be this node or one further down its chain.
    VlxSqlChains::FreeChain(*this);
    TVlxExpression* target = this;
    for (const TVlxExpression* node = &source; node; node = node->Next.get()) {
        // The first source node is copied into this object itself; a new link is made for each
        // node after it.
        if (node != &source) {
            target->Next = std::make_unique<TVlxExpression>();
            target = target->Next.get();
        }
        target->Session = node->Session;
        target->Operator = node->Operator;
        target->ResultType = node->ResultType;
        // Copies the whole multiplicative chain of the node, factors included, while Session above
        // is only shared.
        target->FirstTerm.CopyFrom(node->FirstTerm);
    }
}

void TVlxExpression::TakeOver(TVlxExpression& other)
{
    FirstTerm.TakeOver(other.FirstTerm);
    // Frees the chain this node had, before the remaining fields of other are read; other must
    // therefore not be a node of that chain. The other node keeps its Session, Operator and
    // ResultType but has no content any more.
    Next = std::move(other.Next);
    Session = other.Session;
    Operator = other.Operator;
    ResultType = other.ResultType;
}

void TVlxExpression::CollectTableNames(std::vector<std::string>& names) const
{
    const TSqlNesting nesting;
    for (const TVlxExpression* node = this; node; node = node->Next.get()) {
        if (node->FirstTerm)
            node->FirstTerm->CollectTableNames(names);
    }
}

std::string TVlxExpression::GetTableNames() const
{
    std::vector<std::string> names;
    CollectTableNames(names);
    return VlxSqlNodes::TableNamesText(std::move(names));
}

// A longer chain on the other side is not examined.
bool TVlxExpression::IsEqual(const TVlxExpression& other) const
{
    const TSqlNesting nesting;
    const TVlxExpression* theirs = &other;
    for (const TVlxExpression* node = this; node; node = node->Next.get(), theirs = theirs->Next.get()) {
        // A shorter chain on the other side ends here with false, which also keeps the loop's step
        // from following a null pointer. An absent term equals nothing, not even another absent
        // term.
        if (!theirs || node->Operator != theirs->Operator || !node->FirstTerm || !theirs->FirstTerm
            || !node->FirstTerm->IsEqual(*theirs->FirstTerm))
            return false;
    }
    return true;
}

void TVlxExpression::RenameTable(const std::string& oldName, const std::string& newName)
{
    const TSqlNesting nesting;
    for (TVlxExpression* node = this; node; node = node->Next.get()) {
        if (node->FirstTerm)
            node->FirstTerm->RenameTable(oldName, newName);
    }
}

void TVlxExpression::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    const TSqlNesting nesting;
    // Each link counts as an expression of its own: a + b over two columns gives six visits,
    // namely expression, term and factor for a, then the same three for b.
    for (TVlxExpression* node = this; node; node = node->Next.get()) {
        visitor.Visit(*node);
        if (node->FirstTerm)
            node->FirstTerm->Accept(visitor);
    }
}

void TVlxExpression::ColumnsToVariables()
{
    const TSqlNesting nesting;
    for (TVlxExpression* node = this; node; node = node->Next.get()) {
        // Goes straight to the factors, as a term has nothing of its own to change. A term in a
        // chain must have its factor, for the pointer is not tested.
        for (TVlxTerm* term = node->FirstTerm.get(); term; term = term->Next.get())
            term->Factor->ColumnsToVariables();
    }
}

void TVlxExpression::ResetAggregates()
{
    const TSqlNesting nesting;
    for (TVlxExpression* node = this; node; node = node->Next.get()) {
        // The same walk as ColumnsToVariables. Factor classes that do not override the call ignore
        // it.
        for (TVlxTerm* term = node->FirstTerm.get(); term; term = term->Next.get())
            term->Factor->ResetAggregates();
    }
}

void TVlxExpression::UpdateAggregates()
{
    const TSqlNesting nesting;
    for (TVlxExpression* node = this; node; node = node->Next.get()) {
        for (TVlxTerm* term = node->FirstTerm.get(); term; term = term->Next.get())
            term->Factor->UpdateAggregates();
    }
}

// An operand that is no CASE is a simple factor (VlxSqlValueNodes.h): asked
// for every operand bound and compared, this need not search the classes.
TVlxSimpleFactor* TVlxExpression::SingleFactor() const
{
    // The test for CASE guards the cast below: a CASE node is a factor but no TVlxSimpleFactor, so
    // casting it would be undefined.
    if (Next || !FirstTerm || FirstTerm->Next || FirstTerm->Factor->IsCase())
        return nullptr;
    return static_cast<TVlxSimpleFactor*>(FirstTerm->Factor.get());
}

// Only a simple factor answers IsLiteral, and only a TVlxLiteralFactor holds
// a value slot.
TVlxLiteralFactor* TVlxExpression::SingleLiteral() const
{
    if (Next || !FirstTerm || FirstTerm->Next || !FirstTerm->Factor->IsLiteral())
        return nullptr;
    auto* factor = static_cast<TVlxSimpleFactor*>(FirstTerm->Factor.get());
    return factor->ValueSlot() ? static_cast<TVlxLiteralFactor*>(factor) : nullptr;
}

bool TVlxExpression::IsSingleColumn() const
{
    if (Next || !FirstTerm || FirstTerm->Next)
        return false;
    // The sign is not looked at, so -a answers true like a. Callers that need the bare column must
    // test Sign themselves.
    return FirstTerm->Factor->IsColumn();
}

bool TVlxExpression::IsSingleLiteral() const
{
    if (Next || !FirstTerm || FirstTerm->Next)
        return false;
    return FirstTerm->Factor->IsLiteral();
}

bool TVlxExpression::IsAggregate() const
{
    // Looks at the first operand only: with an aggregate f, f(x) + 1 answers true and 1 + f(x)
    // answers false.
    return FirstTerm && FirstTerm->Factor->IsAggregate();
}

// One operand that is not constant decides the answer for the chain. Absent terms are passed over,
// so an expression without content counts as constant.
bool TVlxExpression::IsConstant() const
{
    const TSqlNesting nesting;
    for (const TVlxExpression* node = this; node; node = node->Next.get()) {
        if (node->FirstTerm && !node->FirstTerm->IsConstant())
            return false;
    }
    return true;
}

void TVlxExpression::SetResultType(int32_t languageType)
{
    // Takes a language type, whereas the field holds a column type; assigning a language type to
    // ResultType directly would mix the two numberings.
    ResultType = static_cast<uint8_t>(Vlx02::EasyTypeToColumnType(languageType));
}

// ---- terms

void TVlxTerm::TakeOver(TVlxTerm& other)
{
    Factor = std::move(other.Factor);
    // As with expressions, this frees the old chain, so other must not be part of it. Moving the
    // factor away is what makes the other term absent.
    Next = std::move(other.Next);
    Solver = other.Solver;
    Operator = other.Operator;
    ResultType = other.ResultType;
}

void TVlxTerm::CopyFrom(const TVlxTerm& other)
{
    Solver = other.Solver;
    Operator = other.Operator;
    ResultType = other.ResultType;
    Factor = other.Factor ? other.Factor->Clone() : nullptr;
    // Only the head is copied in place; the rest of the chain is cloned in a loop by Clone. The
    // solver is shared, not copied.
    Next = other.Next ? other.Next->Clone() : nullptr;
}

TVlxTerm::TVlxTerm() : ResultType(ctUnknown) {}

TVlxTerm::TVlxTerm(std::unique_ptr<TVlxFactor> factor) : Factor(std::move(factor)), ResultType(ctUnknown) {}

TVlxTerm::~TVlxTerm()
{
    // Freed in a loop for the same reason as an expression's chain.
    VlxSqlChains::FreeChain(*this);
}

std::unique_ptr<TVlxTerm> TVlxTerm::Clone() const
{
    // The function given here copies one node without its Next; linking the copies is left to
    // CopyChain.
    return VlxSqlChains::CopyChain(*this, [](const TVlxTerm& node) {
        auto each = std::make_unique<TVlxTerm>();
        each->Solver = node.Solver;
        each->Operator = node.Operator;
        each->ResultType = node.ResultType;
        each->Factor = node.Factor ? node.Factor->Clone() : nullptr;
        return each;
    });
}

void TVlxTerm::CollectTableNames(std::vector<std::string>& names) const
{
    // Terms take no nesting level of their own: the expression that holds them has taken one, and
    // only a factor can lead into another expression.
    for (const TVlxTerm* node = this; node; node = node->Next.get())
        node->Factor->CollectTableNames(names);
}

bool TVlxTerm::IsEqual(const TVlxTerm& other) const
{
    const TVlxTerm* theirs = &other;
    for (const TVlxTerm* node = this; node; node = node->Next.get(), theirs = theirs->Next.get()) {
        // Works like the comparison of expressions: a shorter other chain answers false before the
        // loop would step past its end.
        if (!theirs || node->Operator != theirs->Operator || !node->Factor->IsEqual(*theirs->Factor))
            return false;
    }
    return true;
}

void TVlxTerm::RenameTable(const std::string& oldName, const std::string& newName)
{
    for (TVlxTerm* node = this; node; node = node->Next.get())
        node->Factor->RenameTable(oldName, newName);
}

void TVlxTerm::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    for (TVlxTerm* node = this; node; node = node->Next.get()) {
        visitor.Visit(*node);
        node->Factor->Accept(visitor);
    }
}

bool TVlxTerm::IsConstant() const
{
    // The whole chain has to be constant: 2 * 3 is, 2 * a with a column a is not.
    for (const TVlxTerm* node = this; node; node = node->Next.get()) {
        if (!node->Factor->IsConstant())
            return false;
    }
    return true;
}

// ---- factors

TVlxFactor::TVlxFactor() : ResultType(ctUnknown) {}

TVlxFactor::~TVlxFactor() = default;

void TVlxFactor::CreateCopy(const TVlxFactor& source)
{
    // The overrides call this first and then add the fields of their own class.
    Sign = source.Sign;
    ResultType = source.ResultType;
}

TVlxSimpleFactor::TVlxSimpleFactor() = default;

TVlxSimpleFactor::~TVlxSimpleFactor() = default;

TVlxLiteralFactor::TVlxLiteralFactor()
{
    // The mark that lets ValueSlot cast to this class without a run-time type test. It must be set
    // in no other class, or the cast would reach a Value that is not there.
    holdsValue_ = 1;
}

// Delegates to the default constructor so that the slot is marked here too.
TVlxLiteralFactor::TVlxLiteralFactor(const std::u16string& text, uint8_t type) : TVlxLiteralFactor()
{
    SetLiteral(text, type);
}

TVlxLiteralFactor::~TVlxLiteralFactor() = default;

void TVlxLiteralFactor::SetLiteral(const std::u16string& text, uint8_t type)
{
    Kind = sfkLiteral;
    Text = text;
    ResultType = type;
}

// The base copy does not know about the slot, so the value is added here. A source without a slot
// leaves Value as it was.
void TVlxLiteralFactor::CreateCopy(const TVlxFactor& source)
{
    TVlxSimpleFactor::CreateCopy(source);
    if (const auto* other = dynamic_cast<const TVlxSimpleFactor*>(&source); other && other->ValueSlot())
        Value = *other->ValueSlot();
}

std::unique_ptr<TVlxFactor> TVlxLiteralFactor::Clone() const
{
    auto copy = std::make_unique<TVlxLiteralFactor>();
    copy->CreateCopy(*this);
    return copy;
}

void TVlxSimpleFactor::SetColumn(const std::string& name)
{
    SetColumnText(AnsiToWide(name));
}

void TVlxSimpleFactor::SetColumnText(const std::u16string& name)
{
    Kind = sfkColumn;
    // The name is kept as written, with its qualifier: t.id stays one text, and CollectTableNames
    // and RenameTable find the part before the dot.
    Text = name;
}

void TVlxSimpleFactor::SetSubExpression(std::unique_ptr<TVlxExpression> expression)
{
    Kind = sfkSubExpression;
    SubExpression = std::move(expression);
}

void TVlxSimpleFactor::SetParameter(const std::string& name)
{
    Kind = sfkParameter;
    Text = AnsiToWide(name);
}

std::string TVlxSimpleFactor::ParameterName() const
{
    // Text also carries column names and literals, so other kinds answer an empty name instead of
    // their text.
    return Kind == sfkParameter ? WideToAnsi(Text) : std::string();
}

void TVlxSimpleFactor::SetFunction(std::unique_ptr<TVlxFunction> function)
{
    Kind = sfkFunction;
    Function = std::move(function);
}

void TVlxSimpleFactor::SetType(uint8_t type)
{
    if (ResultType != type)
        ResultType = type;
}

bool TVlxSimpleFactor::IsAggregate() const
{
    // Only the operand's own function is asked; an aggregate inside a sub-expression does not
    // count.
    return Function && Function->IsAggregate();
}

bool TVlxSimpleFactor::IsConstant() const
{
    switch (Kind) {
    case sfkLiteral:
    // Parameters and variables count as constant because evaluating them reads no relation.
    // Columns, and a factor with no kind set, fall to the default.
    case sfkParameter:
    case sfkVariable:
        return true;
    case sfkFunction:
        return Function && Function->IsConstant();
    case sfkSubExpression:
        return SubExpression && SubExpression->IsConstant();
    default:
        return false;
    }
}

std::string TVlxSimpleFactor::GetLiteralTextAnsi() const
{
    return WideToAnsi(Text);
}

void TVlxSimpleFactor::CollectTableNames(std::vector<std::string>& names) const
{
    if (Kind == sfkSubExpression && SubExpression) {
        SubExpression->CollectTableNames(names);
    } else if (Kind == sfkFunction && Function) {
        Function->CollectTableNames(names);
    } else if (Kind == sfkColumn) {
        // Splits at the first dot: orders.total adds orders, while a plain total adds nothing.
        const size_t dot = Text.find(u'.');
        if (dot != std::u16string::npos)
            names.push_back(WideToAnsi(Text.substr(0, dot)));
    }
}

// Copies every field except RelationPosition; Variable and Accessor are
// shared.
void TVlxSimpleFactor::CreateCopy(const TVlxFactor& source)
{
    TVlxFactor::CreateCopy(source);
    // A source of another factor class passes on only the sign and result type copied above.
    const auto* other = dynamic_cast<const TVlxSimpleFactor*>(&source);
    if (!other)
        return;
    VariableList = other->VariableList;
    Kind = other->Kind;
    Text = other->Text;
    // Children are cloned, so that changing or freeing one tree leaves the other alone.
    SubExpression = other->SubExpression ? other->SubExpression->Clone() : nullptr;
    Function = other->Function ? other->Function->Clone() : nullptr;
    Variable = other->Variable;
    Accessor = other->Accessor;
    ColumnNo = other->ColumnNo;
    ValueOffset = other->ValueOffset;
    ColumnSize = other->ColumnSize;
    HasNullFlag = other->HasNullFlag;
    ReadFromKey = other->ReadFromKey;
}

std::unique_ptr<TVlxFactor> TVlxSimpleFactor::Clone() const
{
    // A literal has its own override; cloning one with this method would lose the value slot.
    auto copy = std::make_unique<TVlxSimpleFactor>();
    copy->CreateCopy(*this);
    return copy;
}

void TVlxSimpleFactor::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    // The children are visited whenever they are present, whatever Kind says.
    visitor.Visit(*this);
    if (SubExpression)
        SubExpression->Accept(visitor);
    if (Function)
        Function->Accept(visitor);
}

// Literal types are not compared: the literals 1 and '1' are equal.
bool TVlxSimpleFactor::IsEqual(const TVlxFactor& other) const
{
    const auto* factor = dynamic_cast<const TVlxSimpleFactor*>(&other);
    // No sign (0) and unary plus (2) are different here, so a and +a are unequal although they
    // evaluate alike.
    if (!factor || factor->Sign != Sign || factor->Kind != Kind)
        return false;
    if (!VlxSqlNodes::SameName(WideToAnsi(Text), WideToAnsi(factor->Text)))
        return false;
    if (SubExpression && (!factor->SubExpression || !SubExpression->IsEqual(*factor->SubExpression)))
        return false;
    if (Function && (!factor->Function || !Function->IsEqual(*factor->Function)))
        return false;
    return true;
}

void TVlxSimpleFactor::RenameTable(const std::string& oldName, const std::string& newName)
{
    if (Kind == sfkColumn && !oldName.empty()) {
        // The dot belongs to the prefix so that only whole qualifiers match. Renaming t to s turns
        // t.id into s.id, but leaves t2.id alone because its first two characters are t2, not t
        // followed by a dot.
        const std::u16string prefix = AnsiToWide(oldName) + u".";
        // The length test requires a column name after the dot. The comparison follows the
        // engine's name rules, so the new qualifier replaces whatever spelling was matched.
        if (Text.size() > prefix.size() && VlxSqlNodes::SameName(Text.substr(0, prefix.size()), prefix))
            Text = AnsiToWide(newName) + u"." + Text.substr(prefix.size());
    }
    if (Function)
        Function->RenameTable(oldName, newName);
    if (SubExpression)
        SubExpression->RenameTable(oldName, newName);
}

void TVlxSimpleFactor::ColumnsToVariables()
{
    if (Kind == sfkColumn) {
        // Text keeps the column's name, by which a variable can be found. With both pointers
        // cleared the factor cannot be evaluated until it is bound again, since Evaluate reads
        // through Variable.
        Kind = sfkVariable;
        Variable = nullptr;
        Accessor = nullptr;
    }
    if (SubExpression)
        SubExpression->ColumnsToVariables();
    if (Function)
        Function->ColumnsToVariables();
}

void TVlxSimpleFactor::ResetAggregates()
{
    // The base ResetAggregate does nothing and does not walk the arguments; a function class that
    // needs either overrides it.
    if (Function)
        Function->ResetAggregate();
    if (SubExpression)
        SubExpression->ResetAggregates();
}

void TVlxSimpleFactor::UpdateAggregates()
{
    // Takes the same path as ResetAggregates, with the same limit on arguments.
    if (Function)
        Function->UpdateAggregate();
    if (SubExpression)
        SubExpression->UpdateAggregates();
}

// ---- functions

TVlxFunction::TVlxFunction() : ResultType(ctUnknown) {}

TVlxFunction::~TVlxFunction() = default;

bool TVlxFunction::IsConstant() const
{
    // Asked first, because a function that may answer differently for equal arguments is not
    // constant whatever they are. A deterministic function without arguments is constant.
    if (!IsDeterministic())
        return false;
    for (const auto& argument : Arguments) {
        if (!argument->IsConstant())
            return false;
    }
    return true;
}

void TVlxFunction::CreateCopy(const TVlxFunction& source)
{
    Solver = source.Solver;
    ResultType = source.ResultType;
    // Drops the arguments held so far, so source must not be this function. ArgumentValues is not
    // copied, since EvaluateArguments sizes and fills it anew.
    Arguments.clear();
    for (const auto& argument : source.Arguments)
        Arguments.push_back(argument->Clone());
}

bool TVlxFunction::IsEqual(const TVlxFunction& other) const
{
    // Equal counts are what allow the loop to index both lists. Neither the class nor a name is
    // compared here; what tells two functions apart has to come from an override.
    if (other.Arguments.size() != Arguments.size())
        return false;
    for (size_t i = 0; i < Arguments.size(); ++i) {
        if (!Arguments[i]->IsEqual(*other.Arguments[i]))
            return false;
    }
    return true;
}

void TVlxFunction::AddArgument(std::unique_ptr<TVlxExpression> argument)
{
    Arguments.push_back(std::move(argument));
}

TVlxExpression* TVlxFunction::GetArgument(int32_t index) const
{
    // An index out of range answers nullptr, unlike ArgumentValue, which indexes without a test.
    if (index < 0 || index >= GetArgumentCount())
        return nullptr;
    return Arguments[static_cast<size_t>(index)].get();
}

void TVlxFunction::CollectTableNames(std::vector<std::string>& names) const
{
    for (const auto& argument : Arguments)
        argument->CollectTableNames(names);
}

void TVlxFunction::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    // Pre-order: the function comes before its arguments, which are visited from left to right.
    visitor.Visit(*this);
    for (const auto& argument : Arguments)
        argument->Accept(visitor);
}

void TVlxFunction::ColumnsToVariables()
{
    for (const auto& argument : Arguments)
        argument->ColumnsToVariables();
}

void TVlxFunction::RenameTable(const std::string& oldName, const std::string& newName)
{
    for (const auto& argument : Arguments)
        argument->RenameTable(oldName, newName);
}

// ---- value sets

TVlxSqlValueSet::TVlxSqlValueSet() = default;

TVlxSqlValueSet::~TVlxSqlValueSet() = default;

// Copies whichever of the two storage forms is in use, with the bound values, so a bound list
// yields a bound copy.
std::unique_ptr<TVlxSqlValueSet> TVlxSqlValueSet::Clone() const
{
    auto copy = std::make_unique<TVlxSqlValueSet>();
    for (const auto& item : items_)
        copy->items_.push_back(item->Clone());
    copy->literals_ = literals_;
    copy->values_ = values_;
    if (lent_) {
        copy->lent_ = lent_->Clone();
        // The raw pointer must lead into the copy's own lent expression. Copying the source's
        // pointer would make both sets load the same factor.
        copy->lentFactor_ = copy->lent_->SingleLiteral();
    }
    return copy;
}

void TVlxSqlValueSet::Add(std::unique_ptr<TVlxExpression> item)
{
    TVlxLiteralFactor* factor = item->SingleLiteral();
    // The compact form keeps only text, type and sign, so it takes a literal that carries nothing
    // more: no session, value or accessor. The list itself must be unbound and free of other
    // items.
    if (items_.empty() && values_.empty() && factor && factor->IsLiteral() && !item->Session
        && VlxVariant::IsEmpty(factor->Value) && !factor->Accessor) {
        AddLiteral(std::move(factor->Text), factor->ResultType, factor->Sign);
        return;
    }
    // From here on all items are expressions, which preserves their order: for 1, 2, a the two
    // literals are expanded first and a becomes the third item. Literals added later then stay
    // expressions too.
    ExpandLiterals();
    items_.push_back(std::move(item));
}

bool TVlxSqlValueSet::AddLiteral(std::u16string text, uint8_t type, uint8_t sign)
{
    if (!items_.empty() || !values_.empty())
        return false;
    literals_.push_back({std::move(text), type, sign});
    // The first literal creates the one expression that is lent for all of them. Its empty text
    // and its type are placeholders that Lend replaces. The raw pointer is taken before ownership
    // moves into the expression.
    if (!lent_) {
        auto factor = std::make_unique<TVlxLiteralFactor>(std::u16string(), ctNullLiteral);
        lentFactor_ = factor.get();
        lent_ = std::make_unique<TVlxExpression>(std::move(factor));
    }
    return true;
}

int32_t TVlxSqlValueSet::Count() const
{
    // The lent expression exists exactly while the compact form is in use, so its presence tells
    // which list to count.
    return static_cast<int32_t>(lent_ ? literals_.size() : items_.size());
}

// Swaps the text instead of copying it, so the stored literal is hollow until TakeBack. One
// literal can be on loan at a time: a visit must not walk or copy the same set.
void TVlxSqlValueSet::Lend(size_t index) const
{
    TLiteral& literal = literals_[index];
    lentFactor_->Text.swap(literal.Text);
    lentFactor_->ResultType = literal.Type;
    lentFactor_->Sign = literal.Sign;
    // Before binding there are no stored values. The lent expression and its term then show an
    // unknown type, as a newly built expression does.
    const bool bound = index < values_.size();
    if (bound)
        lentFactor_->Value = std::move(values_[index]);
    lent_->ResultType = lent_->FirstTerm->ResultType = bound ? literal.Type : static_cast<uint8_t>(ctUnknown);
}

void TVlxSqlValueSet::TakeBack(size_t index) const
{
    TLiteral& literal = literals_[index];
    lentFactor_->Text.swap(literal.Text);
    // Type and sign are written back along with the text, so what a visit changed in them, binding
    // for instance, is kept.
    literal.Type = lentFactor_->ResultType;
    literal.Sign = lentFactor_->Sign;
    // The size is read again here, so a value slot added during the visit receives the value.
    // Without a slot the value is cleared, lest the next literal start with it.
    if (index < values_.size())
        values_[index] = std::move(lentFactor_->Value);
    else if (!VlxVariant::IsEmpty(lentFactor_->Value))
        VlxVariant::Clear(lentFactor_->Value);
}

template <typename TVisit> void TVlxSqlValueSet::EachItem(const TVisit& visit) const
{
    for (size_t i = 0; i < literals_.size(); ++i) {
        // The destructor returns the literal on each way out: the normal step, the early return
        // when visit answers false, and an exception thrown by visit.
        struct TLoan {
            const TVlxSqlValueSet& Set;
            size_t Index;
            ~TLoan() { Set.TakeBack(Index); }
        };
        Lend(i);
        const TLoan loan {*this, i};
        // Each literal arrives in the same object, so a visit must not keep the item's address;
        // one that needs the item afterwards clones it.
        if (!visit(*lent_))
            return;
    }
    // At most one of the two loops has work, because literals are expanded before an ordinary item
    // is added.
    for (const auto& item : items_) {
        if (!visit(*item))
            return;
    }
}

void TVlxSqlValueSet::ForEachItem(const std::function<bool(TVlxExpression&)>& visit)
{
    EachItem(visit);
}

void TVlxSqlValueSet::ForEachItem(const std::function<bool(const TVlxExpression&)>& visit) const
{
    EachItem(visit);
}

void TVlxSqlValueSet::ExpandLiterals()
{
    if (!lent_)
        return;
    // Collected apart from items_, because EachItem goes on to walk items_ after the literals and
    // would run into the clones. The set also stays unchanged if cloning fails.
    std::vector<std::unique_ptr<TVlxExpression>> items;
    EachItem([&items](const TVlxExpression& item) {
        // Cloning the literal factor copies its value as well, so expanding a bound list does not
        // lose the binding.
        items.push_back(item.Clone());
        return true;
    });
    items_ = std::move(items);
    literals_.clear();
    values_.clear();
    // Ends the compact form; the factor pointer must be cleared with it, as it pointed into the
    // expression just freed.
    lent_.reset();
    lentFactor_ = nullptr;
}

void TVlxSqlValueSet::ReferTo(const TVlxExpression& column)
{
    if (lent_) {
        // Set once for all literals: Lend replaces text, type, sign and value, and leaves the
        // factor's other fields alone.
        lentFactor_->SetReferenceColumn(column);
        return;
    }
    for (const auto& item : items_) {
        // Items that are chains or a CASE have no single factor and are passed over.
        if (TVlxSimpleFactor* factor = item->SingleFactor())
            factor->SetReferenceColumn(column);
    }
}

void TVlxSqlValueSet::Accept(TVlxSyntaxNodeVisitor& visitor)
{
    visitor.Visit(*this);
    // Goes through ForEachItem, so literals in compact form are visited as expressions too and
    // keep the changes TakeBack stores.
    ForEachItem([&visitor](TVlxExpression& item) {
        item.Accept(visitor);
        return true;
    });
}
