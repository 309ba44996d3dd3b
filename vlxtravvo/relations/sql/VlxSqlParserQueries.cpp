// The grammar of sub-queries and of the full-text predicate: queries with
// their sort lists, table expressions and terms (UNION, EXCEPT, INTERSECT),
// table primitives, select expressions, FROM lists with joins.  Every list
// skips one "," in front of each of its items, the first included.  Set
// operators chain in loops; a table primitive, a table reference and each
// join take one level of nesting.
#include "VlxSqlErrors.h"
#include "VlxSqlParser.h"

#include "SysNumbers.h"

namespace {

constexpr int16_t kSyntaxError = 25;
constexpr int16_t kUnknownIdentifier = 50;
constexpr int16_t kTableNameExpected = 58;
constexpr int32_t kNotSupported = 117;

} // namespace

TSqlParser::TQueryScope::TQueryScope(TSqlParser& parser, bool exists)
    : Exists(exists), Outer(parser.query_), parser_(parser)
{
    parser_.query_ = this;
}

TSqlParser::TQueryScope::~TQueryScope()
{
    parser_.query_ = Outer;
}

std::unique_ptr<TVlxSqlQuery> TSqlParser::ParseQuery(TVlxServices* session)
{
    Session = session;
    return Query();
}

void TSqlParser::SkipListComma()
{
    if (Token == sqComma)
        NextToken();
}

bool TSqlParser::IsJoinWord() const
{
    return Token == sqFull || Token == sqInner || Token == sqJoin || Token == sqLeft || Token == sqRight;
}

// CONTAINS ( (string | parameter) IN (* | table . *) )
std::unique_ptr<TVlxBooleanFactor> TSqlParser::FulltextPredicate(uint8_t negated)
{
    ReadQueryPredicate = true;
    auto predicate = std::make_unique<TVlxSqlFulltextPredicate>();
    predicate->Negated = negated;
    NextToken();
    Expect(sqOpenParen);
    if (Token != sqParameter && Token != sqString)
        Unexpected(sqString);
    predicate->Left = Expression();
    Expect(sqIn);
    if (Token == sqStar) {
        NextToken();
    } else if (Token == sqIdentifier) {
        predicate->TableName = TokenTextAnsi();
        NextToken();
        Expect(sqDot);
        Expect(sqStar);
    } else {
        Unexpected(sqIdentifier);
    }
    Expect(sqCloseParen);
    return predicate;
}

// query: table-expression [ORDER BY sort-key {"," ...}]
std::unique_ptr<TVlxSqlQuery> TSqlParser::Query(bool exists)
{
    ReadQueryPredicate = true;
    const TQueryScope scope(*this, exists);
    auto query = std::make_unique<TVlxSqlQuery>(Session, nullptr);
    query->TableExpression = TableExpression();
    if (Token == sqOrder) {
        NextToken();
        Expect(sqBy);
        do {
            SkipListComma();
            query->SortKeys.push_back(SortKey());
        } while (Token == sqComma);
    }
    return query;
}

void TSqlParser::SetOperatorOptions(bool& all, std::vector<std::string>& columns)
{
    if (Token == sqAll) {
        all = true;
        NextToken();
    }
    if (Token == sqCorresponding) {
        NextToken();
        if (Token == sqBy) {
            NextToken();
            columns = ColumnList();
        }
    }
}

// table-expression: table-term [(UNION | EXCEPT) [ALL] [CORRESPONDING [BY
// column-list]] table-expression], a right-linked chain whose nodes hold
// the operator after their term.
std::unique_ptr<TVlxSqlTableExpression> TSqlParser::TableExpression()
{
    if (QueriesAsText)
        return TableExpressionText();
    auto expression = std::make_unique<TVlxSqlTableExpression>(TableTerm());
    for (TVlxSqlTableExpression* last = expression.get(); Token == sqUnion || Token == sqExcept;
         last = last->Next.get()) {
        CheckSetOperator();
        last->IsUnion = Token == sqUnion;
        NextToken();
        SetOperatorOptions(last->All, last->CorrespondingColumns);
        last->Next = std::make_unique<TVlxSqlTableExpression>(TableTerm());
    }
    return expression;
}

// The same read into one node whose one primitive holds the text the chain
// writes: its terms joined by " UNION " and " EXCEPT ".
std::unique_ptr<TVlxSqlTableExpression> TSqlParser::TableExpressionText()
{
    std::u16string text = TableTerm()->GetSqlText();
    while (Token == sqUnion || Token == sqExcept) {
        CheckSetOperator();
        text += Token == sqUnion ? u" UNION " : u" EXCEPT ";
        NextToken();
        bool all = false;
        std::vector<std::string> columns;
        SetOperatorOptions(all, columns);
        text += TableTerm()->GetSqlText();
    }
    auto primitive = std::make_unique<TVlxSqlTextPrimitive>(std::move(text));
    return std::make_unique<TVlxSqlTableExpression>(std::make_unique<TVlxSqlTableTerm>(std::move(primitive)));
}

// table-term: table-primitive [INTERSECT [ALL] [CORRESPONDING ...]
// table-term], a right-linked chain.
std::unique_ptr<TVlxSqlTableTerm> TSqlParser::TableTerm()
{
    auto term = std::make_unique<TVlxSqlTableTerm>(TablePrimitive());
    for (TVlxSqlTableTerm* last = term.get(); Token == sqIntersect; last = last->Next.get()) {
        CheckSetOperator();
        NextToken();
        SetOperatorOptions(last->All, last->CorrespondingColumns);
        last->Next = std::make_unique<TVlxSqlTableTerm>(TablePrimitive());
    }
    return term;
}

// Binding reaches the runner of a sub-query when it reaches the runners of
// the sub-queries around it, and for an IN or ANY/ALL when the query begins
// with a SELECT of an expression; the runner then refuses a set operator.
void TSqlParser::DecideSetOperators(const TVlxSqlSelectExpression* first)
{
    if (!query_ || !query_->AwaitingFirst)
        return;
    query_->AwaitingFirst = false;
    query_->RefusesSetOperators = RefuseSetOperators && (!query_->Outer || query_->Outer->RefusesSetOperators)
        && (query_->Exists || (first && first->Elements[0]->Expression));
}

void TSqlParser::CheckSetOperator() const
{
    if (query_ && query_->RefusesSetOperators)
        SqlRaiseEngineError(kNotSupported, std::string());
}

std::unique_ptr<TVlxSqlTablePrimitive> TSqlParser::TablePrimitive()
{
    std::unique_ptr<TVlxSqlTablePrimitive> primitive = TablePrimitiveTree();
    if (QueriesAsText)
        return std::make_unique<TVlxSqlTextPrimitive>(primitive->GetSqlText());
    return primitive;
}

// table-primitive: "(" table-expression ")" | TABLE name | select-expression
std::unique_ptr<TVlxSqlTablePrimitive> TSqlParser::TablePrimitiveTree()
{
    const TLevel level(*this);
    if (Token != sqSelect)
        DecideSetOperators(nullptr);
    if (Token == sqOpenParen) {
        NextToken();
        auto nested = std::make_unique<TVlxSqlTableSimplePrimitive>(std::string());
        nested->Expression = TableExpression();
        Check(sqCloseParen);
        NextToken();
        return nested;
    }
    if (Token == sqTable) {
        NextToken();
        auto table = std::make_unique<TVlxSqlTableSimplePrimitive>(TokenTextAnsi());
        NextToken();
        return table;
    }
    if (Token == sqSelect)
        return SelectExpression();
    Unexpected(sqSelect);
}

// select-expression: SELECT [TOP n] [DISTINCT] (* | select-item [[AS]
// alias] {"," ...}) FROM table-reference {"," ...} [WHERE condition]
// [GROUP BY expression {"," ...} [RASTER FROM e TO e STEP e]] [HAVING
// condition]
std::unique_ptr<TVlxSqlSelectExpression> TSqlParser::SelectExpression()
{
    auto select = std::make_unique<TVlxSqlSelectExpression>(Session);
    Check(sqSelect);
    NextToken();
    if (Token == sqTop) {
        NextToken();
        Check(sqNumber);
        int64_t top = 0;
        if (!TryStrToInt64(TokenTextAnsi(), top) || top < INT32_MIN || top > INT32_MAX)
            RaiseSyntaxError(kSyntaxError, "TOP " + TokenTextAnsi());
        select->Top = static_cast<int32_t>(top);
        NextToken();
    }
    if (Token == sqDistinct) {
        select->Distinct = true;
        NextToken();
    }
    if (Token == sqStar) {
        NextToken();
        select->AddElement(std::make_unique<TVlxSqlSelectElement>(std::string(), nullptr));
    } else {
        do {
            SkipListComma();
            select->AddElement(SelectItem());
            if (Token == sqAs || Token == sqIdentifier) {
                if (Token == sqAs)
                    NextToken();
                select->SetAlias(DottedName(), static_cast<int32_t>(select->Elements.size()) - 1);
            }
        } while (Token == sqComma);
    }
    DecideSetOperators(select.get());
    Expect(sqFrom);
    do {
        SkipListComma();
        select->FromList.Add(TableReference());
    } while (Token == sqComma);
    if (Token == sqWhere) {
        NextToken();
        select->Where = SearchCondition();
    }
    if (Token == sqGroup) {
        NextToken();
        Expect(sqBy);
        do {
            SkipListComma();
            select->AddGroupExpression(Expression());
        } while (Token == sqComma);
        if (Token == sqRaster) {
            NextToken();
            Expect(sqFrom);
            select->RasterFrom = Expression();
            Expect(sqTo);
            select->RasterTo = Expression();
            Expect(sqStep);
            select->RasterStep = Expression();
        }
    }
    if (Token == sqHaving) {
        NextToken();
        select->Having = SearchCondition();
    }
    return select;
}

// select-item: (identifier | name) "." "*", else an expression.
std::unique_ptr<TVlxSqlSelectElement> TSqlParser::SelectItem()
{
    SaveState();
    if (Token == sqIdentifier || Token == sqName) {
        const std::string table = TokenTextAnsi();
        NextToken();
        if (Token == sqDot) {
            NextToken();
            if (Token == sqStar) {
                NextToken();
                return std::make_unique<TVlxSqlSelectElement>(table, nullptr);
            }
        }
    }
    RestoreState();
    return std::make_unique<TVlxSqlSelectElement>(std::string(), Expression());
}

// dotted-name: name {"." name}
std::string TSqlParser::DottedName()
{
    CheckName();
    std::string name = TokenTextAnsi();
    NextToken();
    while (Token == sqDot) {
        name += ".";
        NextToken();
        if (Token != sqIdentifier && Token != sqName && Token != sqString)
            RaiseSyntaxError(kUnknownIdentifier, TokenTextAnsi());
        name += TokenTextAnsi();
        NextToken();
    }
    return name;
}

// table-reference: ("(" table-reference ")" | table-name [[AS] alias])
// [join-tail]
std::unique_ptr<TVlxSqlTableReference> TSqlParser::TableReference()
{
    const TLevel level(*this);
    std::unique_ptr<TVlxSqlTableReference> reference;
    if (Token == sqOpenParen) {
        NextToken();
        reference = TableReference();
        if (Token != sqCloseParen)
            Unexpected(sqCloseParen);
        NextToken();
    } else {
        reference = std::make_unique<TVlxSqlTableReference>(TableName());
        if (Token == sqAs)
            NextToken();
        if (Token == sqIdentifier || Token == sqName || Token == sqString)
            reference->Alias = DottedName();
        else
            reference->Alias = reference->TableName;
    }
    if (IsJoinWord())
        reference = JoinTail(std::move(reference));
    return reference;
}

std::string TSqlParser::TableName()
{
    if (Token != sqIdentifier && Token != sqName && Token != sqString)
        RaiseSyntaxError(kTableNameExpected, std::string());
    std::string name = TokenTextAnsi();
    NextToken();
    return name;
}

// join-tail: ([INNER] | LEFT [OUTER] | RIGHT [OUTER] | FULL [OUTER]) JOIN
// table-reference ON condition, repeated: joins chain to the left, so each
// join is one level deeper.
std::unique_ptr<TVlxSqlTableReference> TSqlParser::JoinTail(std::unique_ptr<TVlxSqlTableReference> left)
{
    std::vector<std::unique_ptr<TLevel>> levels;
    while (IsJoinWord()) {
        levels.push_back(std::make_unique<TLevel>(*this));
        auto join = std::make_unique<TVlxSqlTableReference>(std::string());
        join->IsJoin = true;
        join->Left = std::move(left);
        switch (Token) {
        case sqFull:
            join->JoinKind = 4;
            NextToken();
            break;
        case sqLeft:
            join->JoinKind = 2;
            NextToken();
            break;
        case sqRight:
            join->JoinKind = 3;
            NextToken();
            break;
        case sqInner:
            join->JoinKind = 1;
            NextToken();
            break;
        default:
            join->JoinKind = 1;
            break;
        }
        if (Token == sqOuter)
            NextToken();
        Expect(sqJoin);
        join->Right = TableReference();
        Expect(sqOn);
        join->JoinCondition = SearchCondition();
        join->JoinCondition->Simplify();
        left = std::move(join);
    }
    return left;
}

// sort-key: column ["." column] [DESC] [ASC]
std::unique_ptr<TVlxSqlSortKey> TSqlParser::SortKey()
{
    std::string column = TokenTextAnsi();
    NextToken();
    if (Token == sqDot) {
        NextToken();
        column += "." + TokenTextAnsi();
        NextToken();
    }
    bool ascending = true;
    if (Token == sqDesc) {
        ascending = false;
        NextToken();
    }
    if (Token == sqAsc)
        NextToken();
    return std::make_unique<TVlxSqlSortKey>(ascending, column);
}

// column-list: "(" name ["." name] {"," ...} ")"
std::vector<std::string> TSqlParser::ColumnList()
{
    std::vector<std::string> columns;
    Expect(sqOpenParen);
    do {
        SkipListComma();
        CheckName();
        std::string item = TokenTextAnsi();
        NextToken();
        if (Token == sqDot) {
            NextToken();
            item = TokenTextAnsi();
            NextToken();
        }
        columns.push_back(item);
    } while (Token == sqComma);
    Expect(sqCloseParen);
    return columns;
}
