// The parsed form of an SQL value expression: an additive chain
// (TVlxExpression) of multiplicative chains (TVlxTerm) of operands
// (TVlxFactor: a TVlxSimpleFactor, or the CASE node of the functions), the
// abstract function call, the statement variables and the value list of IN.
//
// Every node binds itself to an evaluation context (column names become
// column references, literals typed values, a result type is inferred and
// checked), evaluates itself against the context's current records, renders
// itself as SQL text and as engine-language text (the text a filter written
// in SQL is compiled from, so its spelling is a contract), and can be copied
// deeply, compared structurally, renamed (table qualifiers) and visited.
//
// Children are owned by their parent; accessors, relations and variables are
// not.  A tree is evaluated by one thread at a time: evaluation writes into
// the nodes' value slots.  Only a literal's node (TVlxLiteralFactor) holds a
// value of its own, the one binding gives it: an operand that reads a column
// or calls a function is a few dozen bytes.
//
// Errors are EVlxEngine (SqlRaiseEngineError) with the message's argument.
// Uses the session's services object (solver, separator character), the
// evaluation context with its accessors, and the relation base.
#pragma once

#include "SysObject.h"
#include "VlxVariant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IVlxAccessor;
class TVlxColumnDef;
class TVlxDbContext;
class TVlxServices;
class TVlxSolver;
class TVlxLiteralFactor;
class TVlxSimpleFactor;
class TVlxSqlVariable;
class TVlxSqlQuery;

// Visits every node of a tree once, in pre-order.
class TVlxSyntaxNodeVisitor {
public:
    virtual ~TVlxSyntaxNodeVisitor() = default;
    virtual void Visit(TObject& node) = 0;
};

// Binds a name that no relation of the context has to a statement variable:
// true with the variable set when it does.
using TSqlNameCallback
    = std::function<bool(TVlxSimpleFactor& factor, const std::string& name, TVlxSqlVariable*& variable)>;

// Bind options: bit value 1 lets literals fall back to the locale's formats;
// bit values 2 and 4 form the comparison mode of conditions, 8 the
// alternative LIKE wildcards.
enum : uint8_t {
    sboLocaleFallback = 1,
    sboCompareModeMask = 6,
    sboPrefixMatch = 4,
    sboAltWildcards = 8,
};

// What a tree is bound against: the session's services object (its solver,
// separator character and collation), the evaluation context and the
// options.
struct TSqlBinding {
    TVlxServices& Session;
    TVlxDbContext& Context;
    uint8_t Options = 0;
    TSqlNameCallback NameCallback;
    // The query whose name callback this is; nullptr outside any query.
    TVlxSqlQuery* Query = nullptr;
};

// The relation rating of an evaluation: the smallest position, in the
// context's relation order, of the relations whose columns were read.
constexpr int16_t kNoRating = 32767;

// A named value a statement supplies to an expression.
class TVlxSqlVariable : public TObject {
public:
    explicit TVlxSqlVariable(std::string name);
    ~TVlxSqlVariable() override;

    // Frees the previous definition.
    void SetColumnDef(std::unique_ptr<TVlxColumnDef> columnDef);
    TVlxColumnDef* GetColumnDef() const { return columnDef_.get(); }
    void GetValue(TVlxVariant& value) const { value = Value; }

    std::string Name;
    TVlxVariant Value;

private:
    std::unique_ptr<TVlxColumnDef> columnDef_;
};

using TVlxSqlVariableList = std::vector<std::unique_ptr<TVlxSqlVariable>>;

namespace VlxSqlVariables {
// The first variable whose name equals under the engine's name comparison.
TVlxSqlVariable* FindVariable(const TVlxSqlVariableList& list, const std::string& name);
void AddVariable(TVlxSqlVariableList& list, std::unique_ptr<TVlxSqlVariable> variable);
} // namespace VlxSqlVariables

class TVlxFactor;

// A multiplicative chain: this node's factor, then Operator and the next.
class TVlxTerm : public TObject {
public:
    TVlxTerm();
    explicit TVlxTerm(std::unique_ptr<TVlxFactor> factor);
    ~TVlxTerm() override;
    TVlxTerm(const TVlxTerm&) = delete;
    TVlxTerm& operator=(const TVlxTerm&) = delete;

    std::unique_ptr<TVlxTerm> Clone() const;
    void Evaluate(TVlxVariant& result, int16_t& rating);
    void Bind(const TSqlBinding& binding);
    std::u16string GetSqlText() const;
    std::u16string GetLanguageText() const;
    void CollectTableNames(std::vector<std::string>& names) const;
    bool IsEqual(const TVlxTerm& other) const;
    void RenameTable(const std::string& oldName, const std::string& newName);
    void Accept(TVlxSyntaxNodeVisitor& visitor);
    bool IsConstant() const;
    bool Present() const { return Factor != nullptr; }
    // This node's fields and chain become those of another node, which is
    // left without them.
    void TakeOver(TVlxTerm& other);
    // This node's fields and chain become copies of another node's.
    void CopyFrom(const TVlxTerm& other);

    TVlxSolver* Solver = nullptr;
    std::unique_ptr<TVlxFactor> Factor;
    std::unique_ptr<TVlxTerm> Next;
    uint8_t Operator = 0; // 0 "*", 1 "/", 2 DIV, 3 MOD
    uint8_t ResultType;
};

// A node held in place by the node that owns it (the head of an operand's
// or a condition's chain: most chains are one node long, and a chain of
// 100,000 links is 100,000 owners): a pointer's interface over a node that
// is present once it has content (TNode::Present).  TNode takes over and
// copies another node's fields and chain (TakeOver, CopyFrom).
template <typename TNode>
class TVlxHeldNode {
public:
    TVlxHeldNode() = default;
    TVlxHeldNode(const TVlxHeldNode&) = delete;
    TVlxHeldNode& operator=(const TVlxHeldNode&) = delete;

    TNode* get() const { return node_.Present() ? &node_ : nullptr; }
    TNode* operator->() const { return &node_; }
    // The node itself, also while it is absent (to be filled in place).
    TNode& operator*() const { return node_; }
    explicit operator bool() const { return node_.Present(); }
    bool operator==(std::nullptr_t) const { return !node_.Present(); }
    // Takes over the fields and the chain of a node (nullptr empties it).
    TVlxHeldNode& operator=(std::unique_ptr<TNode> node)
    {
        TNode empty;
        node_.TakeOver(node ? *node : empty);
        return *this;
    }
    // Takes over another owner's node and its chain.
    void TakeOver(TVlxHeldNode& other) { node_.TakeOver(other.node_); }
    // A copy of another owner's node and its chain.
    void CopyFrom(const TVlxHeldNode& other) { node_.CopyFrom(other.node_); }

private:
    mutable TNode node_;
};

using TVlxFirstTerm = TVlxHeldNode<TVlxTerm>;

// An additive chain: this node's term, then Operator and the next node.
class TVlxExpression : public TObject {
public:
    TVlxExpression();
    explicit TVlxExpression(std::unique_ptr<TVlxTerm> firstTerm);
    // An expression of the one operand.
    explicit TVlxExpression(std::unique_ptr<TVlxFactor> factor);
    ~TVlxExpression() override;
    TVlxExpression(const TVlxExpression&) = delete;
    TVlxExpression& operator=(const TVlxExpression&) = delete;

    std::unique_ptr<TVlxExpression> Clone() const;
    void CreateCopy(const TVlxExpression& source);

    // rating is lowered to the positions of the relations read.
    void Evaluate(TVlxVariant& result, int16_t& rating);
    void EvaluateValue(TVlxVariant& result);
    void Bind(const TSqlBinding& binding);

    std::u16string GetSqlText() const;
    std::u16string GetLanguageText() const;
    // The table qualifiers used, as a sorted comma text without duplicates.
    std::string GetTableNames() const;
    // Appends the qualifiers used (unsorted, with duplicates).
    void CollectTableNames(std::vector<std::string>& names) const;
    bool IsEqual(const TVlxExpression& other) const;
    void RenameTable(const std::string& oldName, const std::string& newName);
    void Accept(TVlxSyntaxNodeVisitor& visitor);
    void ColumnsToVariables();
    void ResetAggregates();
    void UpdateAggregates();

    bool IsSingleColumn() const;
    bool IsSingleLiteral() const;
    // The first factor of the first term is an aggregate.
    bool IsAggregate() const;
    bool IsConstant() const;
    // ResultType becomes the column type of the language type.
    void SetResultType(int32_t languageType);
    // The single factor of a single term, else nullptr.
    TVlxSimpleFactor* SingleFactor() const;
    // The single factor of a single term where it is a literal, else
    // nullptr.
    TVlxLiteralFactor* SingleLiteral() const;
    // The value of a literal operand where evaluating it would only copy
    // it (no sign to apply, no conversion to make), else nullptr.
    const TVlxVariant* LiteralValue() const;
    bool Present() const { return static_cast<bool>(FirstTerm); }
    // This node's fields and chain become those of another node, which is
    // left without them.
    void TakeOver(TVlxExpression& other);
    // This node's fields and chain become copies of another node's.
    void CopyFrom(const TVlxExpression& other) { CreateCopy(other); }

    TVlxServices* Session = nullptr;
    TVlxFirstTerm FirstTerm;
    std::unique_ptr<TVlxExpression> Next;
    uint8_t Operator = 0; // 0 "+", 1 "-"
    uint8_t ResultType;
};

// An operand.  The CASE node of the functions is the other subclass.
class TVlxFactor : public TObject {
public:
    TVlxFactor();
    ~TVlxFactor() override;
    TVlxFactor(const TVlxFactor&) = delete;
    TVlxFactor& operator=(const TVlxFactor&) = delete;

    /*  0 */ virtual bool IsAggregate() const = 0;
    /*  1 */ virtual bool IsColumn() const = 0;
    /*  2 */ virtual bool IsConstant() const = 0;
    /*  3 */ virtual bool IsFunction() const = 0;
    /*  4 */ virtual bool IsParameter() const = 0;
    /*  5 */ virtual bool IsCase() const = 0;
    /*  6 */ virtual bool IsLiteral() const = 0;
    /*  7 */ virtual bool IsVariable() const { return false; }
    /*  8 */ virtual std::u16string GetLiteralText() const = 0;
    /*  9 */ virtual std::string GetLiteralTextAnsi() const = 0;
    // Appends the qualifiers used (the callers sort and join them).
    /* 10 */ virtual void CollectTableNames(std::vector<std::string>& names) const = 0;
    /* 11 */ virtual void Evaluate(TVlxVariant& result, int16_t& rating) = 0;
    /* 12 */ virtual std::u16string GetLanguageText() const = 0;
    /* 13 */ virtual std::u16string GetSqlText() const = 0;
    // Copies Sign and ResultType.
    /* 14 */ virtual void CreateCopy(const TVlxFactor& source);
    /* 15 */ virtual std::unique_ptr<TVlxFactor> Clone() const = 0;
    /* 16 */ virtual void Accept(TVlxSyntaxNodeVisitor& visitor) = 0;
    /* 17 */ virtual bool IsEqual(const TVlxFactor& other) const = 0;
    /* 18 */ virtual void RenameTable(const std::string& oldName, const std::string& newName) = 0;
    /* 19 */ virtual void SetReferenceColumn(const TVlxExpression&) {}
    /* 20 */ virtual void ColumnsToVariables() {}
    /* 21 */ virtual void Bind(const TSqlBinding& binding) = 0;
    /* 22 */ virtual void ResetAggregates() {}
    /* 23 */ virtual void UpdateAggregates() {}

    uint8_t Sign = 0; // 0 none, 1 unary minus, 2 unary plus
    uint8_t ResultType;
};

class TVlxFunction;

// Kinds of a simple factor.
enum : uint8_t {
    sfkNone = 0,
    sfkFunction = 1,
    sfkSubExpression = 2,
    sfkLiteral = 3,
    sfkColumn = 4,
    sfkParameter = 5,
    sfkVariable = 6,
};

// An operand of one of the kinds above.  A literal is a TVlxLiteralFactor,
// which alone holds a value slot: the kind sfkLiteral is set there only.
class TVlxSimpleFactor : public TVlxFactor {
public:
    TVlxSimpleFactor();
    ~TVlxSimpleFactor() override;

    void SetColumn(const std::string& name);
    void SetColumnText(const std::u16string& name);
    void SetSubExpression(std::unique_ptr<TVlxExpression> expression);
    // The parameter's name is kept as Text.
    void SetParameter(const std::string& name);
    std::string ParameterName() const;
    void SetFunction(std::unique_ptr<TVlxFunction> function);
    void SetType(uint8_t type);

    bool IsAggregate() const override;
    bool IsColumn() const override { return Kind == sfkColumn; }
    bool IsConstant() const override;
    bool IsFunction() const override { return Kind == sfkFunction; }
    bool IsParameter() const override { return Kind == sfkParameter; }
    bool IsCase() const override { return false; }
    bool IsLiteral() const override { return Kind == sfkLiteral; }
    bool IsVariable() const override { return Kind == sfkVariable; }
    std::u16string GetLiteralText() const override { return Text; }
    std::string GetLiteralTextAnsi() const override;
    void CollectTableNames(std::vector<std::string>& names) const override;
    void Evaluate(TVlxVariant& result, int16_t& rating) override;
    std::u16string GetLanguageText() const override;
    std::u16string GetSqlText() const override;
    void CreateCopy(const TVlxFactor& source) override;
    std::unique_ptr<TVlxFactor> Clone() const override;
    void Accept(TVlxSyntaxNodeVisitor& visitor) override;
    bool IsEqual(const TVlxFactor& other) const override;
    void RenameTable(const std::string& oldName, const std::string& newName) override;
    void SetReferenceColumn(const TVlxExpression& expression) override;
    void ColumnsToVariables() override;
    void Bind(const TSqlBinding& binding) override;
    void ResetAggregates() override;
    void UpdateAggregates() override;

    // The column a bound column reference (or a literal with a reference
    // column) reads; nullptr otherwise.
    TVlxColumnDef* GetColumnDefinition() const;
    // A literal's value slot (empty until bound); nullptr on any other
    // node.
    TVlxVariant* ValueSlot();
    const TVlxVariant* ValueSlot() const;

    uint8_t Kind = sfkNone;
    uint8_t HasNullFlag = 0;
    uint8_t ReadFromKey = 0;

protected:
    // Set by TVlxLiteralFactor, whose Value the slot is (kept beside the
    // other small fields).
    uint8_t holdsValue_ = 0;

public:
    int16_t RelationPosition = kNoRating;
    int16_t ColumnNo = 0;
    int16_t ValueOffset = 0;
    int16_t ColumnSize = 0;
    TVlxSqlVariableList* VariableList = nullptr; // not owned
    std::u16string Text;
    std::unique_ptr<TVlxExpression> SubExpression;
    std::unique_ptr<TVlxFunction> Function;
    TVlxSqlVariable* Variable = nullptr; // not owned
    IVlxAccessor* Accessor = nullptr;    // not owned

private:
    void BindLiteral(const TSqlBinding& binding);
    void BindColumn(const TSqlBinding& binding);
    void BindParameter();
    void BindVariable(const TSqlBinding& binding);
    bool BindThroughCallback(const TSqlBinding& binding, const std::string& name);
    std::u16string LiteralLanguageText() const;
};

// A literal: its text as written, its type, and the value binding gives.
class TVlxLiteralFactor : public TVlxSimpleFactor {
public:
    TVlxLiteralFactor();
    TVlxLiteralFactor(const std::u16string& text, uint8_t type);
    ~TVlxLiteralFactor() override;

    void SetLiteral(const std::u16string& text, uint8_t type);
    // Copies the value too.
    void CreateCopy(const TVlxFactor& source) override;
    std::unique_ptr<TVlxFactor> Clone() const override;

    TVlxVariant Value;
};

inline TVlxVariant* TVlxSimpleFactor::ValueSlot()
{
    return holdsValue_ ? &static_cast<TVlxLiteralFactor*>(this)->Value : nullptr;
}

inline const TVlxVariant* TVlxSimpleFactor::ValueSlot() const
{
    return holdsValue_ ? &static_cast<const TVlxLiteralFactor*>(this)->Value : nullptr;
}

// An abstract function call: the engine built-ins called from SQL and the
// standard SQL functions derive from it.
class TVlxFunction : public TObject {
public:
    TVlxFunction();
    ~TVlxFunction() override;
    TVlxFunction(const TVlxFunction&) = delete;
    TVlxFunction& operator=(const TVlxFunction&) = delete;

    /*  0 */ virtual bool IsDeterministic() const { return true; }
    /*  1 */ virtual bool IsConstant() const;
    /*  2 */ virtual bool IsAggregate() const { return false; }
    /*  3 */ virtual void Evaluate(TVlxVariant& result, int16_t& rating) = 0;
    /*  4 */ virtual std::u16string GetLanguageText() const = 0;
    /*  5 */ virtual std::u16string GetSqlText() const = 0;
    // Takes Solver and ResultType (not SeparatorChar) and clones every
    // argument.
    /*  6 */ virtual void CreateCopy(const TVlxFunction& source);
    /*  7 */ virtual std::unique_ptr<TVlxFunction> Clone() const = 0;
    /*  8 */ virtual bool IsEqual(const TVlxFunction& other) const;
    /*  9 */ virtual void Bind(const TSqlBinding& binding);
    /* 10 */ virtual void ResetAggregate() {}
    /* 11 */ virtual void UpdateAggregate() {}
    // The value is NULL whenever an argument is NULL, and otherwise decided
    // by the argument values (a scalar function).
    virtual bool IsNullOfArguments() const { return false; }

    void AddArgument(std::unique_ptr<TVlxExpression> argument);
    // 0-based.
    TVlxExpression* GetArgument(int32_t index) const;
    int32_t GetArgumentCount() const { return static_cast<int32_t>(Arguments.size()); }
    // Evaluates the arguments in order into ArgumentValues; the first null
    // one stops the loop, makes the result null and answers false.
    bool EvaluateArguments(TVlxVariant& result, int16_t& rating);
    // The value of an argument EvaluateArguments evaluated last (0-based).
    const TVlxVariant& ArgumentValue(int32_t index) const { return ArgumentValues[static_cast<size_t>(index)]; }
    void CollectTableNames(std::vector<std::string>& names) const;
    // The function, then its arguments (and what a function holds besides).
    virtual void Accept(TVlxSyntaxNodeVisitor& visitor);
    void ColumnsToVariables();
    virtual void RenameTable(const std::string& oldName, const std::string& newName);

    TVlxSolver* Solver = nullptr;
    char SeparatorChar = ',';
    uint8_t ResultType;
    std::vector<std::unique_ptr<TVlxExpression>> Arguments;
    // The arguments' values while the function is evaluated.
    std::vector<TVlxVariant> ArgumentValues;
};

// The value list of an IN predicate.  A list whose items are all plain
// literals (a literal, signed or not) keeps them side by side (text, type,
// sign, and the value binding gives) and lends one expression, loaded with
// each in turn, where an item is asked for: a list of a million constants
// then takes a few dozen bytes a value beside its text, not a tree.  The
// lent expression answers, binds, evaluates and writes itself as the item's
// own expression would.
class TVlxSqlValueSet : public TObject {
public:
    TVlxSqlValueSet();
    ~TVlxSqlValueSet() override;
    TVlxSqlValueSet(const TVlxSqlValueSet&) = delete;
    TVlxSqlValueSet& operator=(const TVlxSqlValueSet&) = delete;

    std::unique_ptr<TVlxSqlValueSet> Clone() const;
    // Adds an item as the parser read it (a literal not yet bound is kept
    // compactly while every item is one).
    void Add(std::unique_ptr<TVlxExpression> item);
    // Adds a literal as the parser read it (its text, type and sign) while
    // every item is one; false, with nothing added, once the list holds
    // other items.
    bool AddLiteral(std::u16string text, uint8_t type, uint8_t sign);
    int32_t Count() const;
    // Calls visit with each item in order until it answers false; what a
    // call changes in an item is kept.
    void ForEachItem(const std::function<bool(TVlxExpression&)>& visit);
    void ForEachItem(const std::function<bool(const TVlxExpression&)>& visit) const;
    // The items' engine-language texts joined by ", ".
    std::u16string GetLanguageText() const;
    std::u16string GetSqlText() const;
    // The literals and parameters among the items read their texts in the
    // type of the column compared (TVlxSimpleFactor::SetReferenceColumn).
    void ReferTo(const TVlxExpression& column);
    void Bind(const TSqlBinding& binding);
    void Accept(TVlxSyntaxNodeVisitor& visitor);

private:
    struct TLiteral {
        std::u16string Text;
        uint8_t Type; // as read, then as bound
        uint8_t Sign;
    };
    // Moves a literal into the lent expression (and back).
    void Lend(size_t index) const;
    void TakeBack(size_t index) const;
    // The kept literals become expressions of their own.
    void ExpandLiterals();
    // The kept literals (lent in turn), then the other items.
    template <typename TVisit> void EachItem(const TVisit& visit) const;

    std::vector<std::unique_ptr<TVlxExpression>> items_;
    mutable std::vector<TLiteral> literals_;
    // One per literal once bound.
    mutable std::vector<TVlxVariant> values_;
    // The lent expression and its factor, while literals are kept.
    std::unique_ptr<TVlxExpression> lent_;
    TVlxLiteralFactor* lentFactor_ = nullptr;
};

namespace VlxSqlNodes {

// Sorted, duplicates dropped (engine name comparison), joined as a comma
// text.
std::string TableNamesText(std::vector<std::string> names);
// The engine's 8-bit name comparison.
bool SameName(const std::string& a, const std::string& b);
bool SameName(const std::u16string& a, const std::u16string& b);
// The language type of a column type; the NULL literal's is "nothing", an
// unknown type's none.
int32_t LanguageType(uint8_t columnType);
// Unary minus: NULL stays NULL; the smallest integer has no negative (43);
// a value that is no number is refused (42, "- & " and its type).
void NegateValue(TVlxVariant& value);
// Refuses unary minus on an operand of a type that is no number (42, "- & "
// and the type's name); unknown types and NULL pass.
void CheckNegatable(uint8_t columnType);

} // namespace VlxSqlNodes
