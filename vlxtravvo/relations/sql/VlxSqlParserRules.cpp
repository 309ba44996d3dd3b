// The grammar half of TSqlParser: search conditions and value expressions by
// recursive descent.  Every rule answers a new node that the caller owns; a
// node under construction is freed when a rule raises.  Chains are read in
// loops that append to the chain's last node; the rules where the grammar
// nests (a predicate, an operand) take one level each.
#include "VlxSqlErrors.h"
#include "VlxSqlLimits.h"
#include "VlxSqlParser.h"

#include "SysNumbers.h"
#include "SysUnicode.h"
#include "VlxCoder.h"
#include "VlxDate.h"
#include "EasyObjects.h"
#include "VlxLanguageTypes.h"
#include "VlxMemberAttributes.h"
#include "VlxResWords.h"

namespace {

constexpr int16_t kSyntaxError = 25;
constexpr int16_t kIncompleteExpression = 41;
constexpr int16_t kInvalidNumber = 46;
constexpr int16_t kInvalidTimeStamp = 158;
constexpr int16_t kUnknownIdentifier = 50;

// Measures a syntax tree: each node that an Accept walk hands to Visit adds one. CaseExpression
// uses the count as the cost of one copy of its operand.
class TNodeCounter : public TVlxSyntaxNodeVisitor {
public:
    void Visit(TObject&) override { ++Count; }
    size_t Count = 0;
};

int32_t CountChar(const std::u16string& text, char16_t c)
{
    int32_t count = 0;
    for (const char16_t ch : text) {
        if (ch == c)
            ++count;
    }
    return count;
}

} // namespace

namespace VlxSqlParse {

// Turns a table qualifier written as a file path into a bare table name. Everything up to the last
// backslash, slash or colon goes, then an ending ".dat" in upper, lower or mixed case:
// "C:\data\Orders.DAT" becomes "Orders". A qualifier that ends in a separator, or whose last part
// is just ".dat", gives an empty name.
std::u16string ReduceQualifier(const std::u16string& qualifier)
{
    const size_t cut = qualifier.find_last_of(u"\\/:");
    std::u16string name = cut == std::u16string::npos ? qualifier : qualifier.substr(cut + 1);
    if (name.size() >= 4) {
        std::u16string tail = name.substr(name.size() - 4);
        // Only this copy of the last four characters is lowered, and only for A to Z, so the
        // answered name keeps the case it was written in.
        for (auto& c : tail) {
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
        }
        if (tail == u".dat")
            name.resize(name.size() - 4);
    }
    return name;
}

} // namespace VlxSqlParse

// Guards recursion for the lifetime of a local object. The limit is tested before the counter goes
// up: when the constructor raises, no destructor runs for the object, so a counter raised earlier
// would stay one too high.
TSqlParser::TLevel::TLevel(TSqlParser& parser) : parser_(parser)
{
    if (parser_.nesting_ >= VlxSqlLimits::kMaxNesting)
        parser_.RaiseSyntaxError(VlxSqlLimits::kTooComplex, std::string());
    ++parser_.nesting_;
}

TSqlParser::TLevel::~TLevel()
{
    --parser_.nesting_;
}

// Resets the position and the counters that belong to one text, then reads the first token. The
// rules expect their first token to be current already, so NextToken comes last, after Position is
// set.
void TSqlParser::Start(TVlxServices* session)
{
    Session = session;
    Position = 1;
    lastColumnWord_.clear();
    predicates_ = 0;
    listSeparators_ = 0;
    NextToken();
}

std::unique_ptr<TVlxSearchCondition> TSqlParser::ParseCondition(TVlxServices* session)
{
    Start(session);
    return SearchCondition();
}

// Goes on from the current token and, unlike ParseCondition, does not call Start, so the first
// token must have been read before. What follows the expression is left unread; ExpectEnd is the
// test for a text that should stop there.
std::unique_ptr<TVlxExpression> TSqlParser::ParseExpression()
{
    return Expression();
}

void TSqlParser::ExpectEnd()
{
    if (Token != sqEndOfStatement)
        Unexpected(sqEndOfStatement);
}

void TSqlParser::Expect(TSqlToken kind)
{
    Check(kind);
    NextToken();
}

// Tests the token but leaves it current. Rules that still need the token's text, such as a size or
// an escape string, call this and then NextToken; Expect does both at once and loses the text.
void TSqlParser::Check(TSqlToken kind)
{
    if (Token != kind)
        Unexpected(kind);
}

void TSqlParser::CheckName()
{
    if (Token != sqIdentifier && Token != sqName && Token != sqString)
        Unexpected(sqName);
}

// search-condition: boolean-term [OR search-condition], a right-linked
// chain.
std::unique_ptr<TVlxSearchCondition> TSqlParser::SearchCondition()
{
    auto condition = std::make_unique<TVlxSearchCondition>();
    BooleanTerm(*condition->FirstTerm);
    // The step to last->Next runs after the body has created that node, so it is not null there.
    // For "a OR b AND c" the first condition holds a and the second holds the whole term "b AND
    // c", because BooleanTerm consumes the AND before this loop sees a token.
    for (TVlxSearchCondition* last = condition.get(); Token == sqOr; last = last->Next.get()) {
        NextToken();
        last->Next = std::make_unique<TVlxSearchCondition>();
        BooleanTerm(*last->Next->FirstTerm);
    }
    return condition;
}

// boolean-term: boolean-factor [AND boolean-term], a right-linked chain,
// read into a condition's first term.
void TSqlParser::BooleanTerm(TVlxBooleanTerm& term)
{
    term.Factor = BooleanFactor();
    for (TVlxBooleanTerm* last = &term; Token == sqAnd; last = last->Next.get()) {
        NextToken();
        last->Next = std::make_unique<TVlxBooleanTerm>(BooleanFactor());
    }
}

// Runs the optional CheckPredicate callback on outermost predicates only, once they are read
// completely. Predicates inside parentheses, sub-queries or CASE conditions come through here too,
// but find openPredicates_ above zero afterwards. For "(a = 1 OR b = 2) AND c = 3" the callback
// runs twice: for the parenthesised group and for "c = 3".
std::unique_ptr<TVlxBooleanFactor> TSqlParser::BooleanFactor()
{
    if (!CheckPredicate)
        return Predicate();
    ++openPredicates_;
    std::unique_ptr<TVlxBooleanFactor> factor = Predicate();
    if (--openPredicates_ == 0)
        CheckPredicate(*factor);
    return factor;
}

std::unique_ptr<TVlxBooleanFactor> TSqlParser::Predicate()
{
    const TLevel level(*this);
    // Counts predicates over the whole text since Start, while TLevel measures depth. A long flat
    // chain of ANDs gives its level back after each predicate, so it is this total that bounds it.
    if (++predicates_ > VlxSqlLimits::kMaxPredicates)
        RaiseSyntaxError(VlxSqlLimits::kTooComplex, std::string());
    uint8_t negated = 0;
    if (Token == sqNot) {
        negated = 1;
        NextToken();
    }
    auto factor = std::make_unique<TVlxBooleanFactor>();
    // A parenthesis at this place opens a nested condition. The node then carries Nested and
    // Negated, and its operator and operands are not filled in here.
    if (Token == sqOpenParen) {
        NextToken();
        factor->Nested = SearchCondition();
        factor->Negated = negated;
        Expect(sqCloseParen);
        return factor;
    }
    if (Token == sqContains)
        return FulltextPredicate(negated);
    if (Token == sqExists) {
        auto exists = std::make_unique<TVlxSqlSubQueryComparison>();
        exists->Negated = negated;
        exists->Operator = scoExists;
        NextToken();
        Check(sqOpenParen);
        NextToken();
        // The argument marks the query scope as belonging to EXISTS. DecideSetOperators reads that
        // mark, so that for EXISTS the refusal of set operators does not depend on what the first
        // SELECT lists.
        exists->SubQuery = Query(true);
        Expect(sqCloseParen);
        return exists;
    }
    Expression(*factor->Left);
    // A second NOT, after the left operand, cancels one in front of it: "NOT a NOT LIKE b" ends
    // with negated 0, while "a NOT LIKE b" ends with 1. This must come before the switch, where a
    // NOT would be an unexpected token.
    if (Token == sqNot) {
        negated = negated ? 0 : 1;
        NextToken();
    }
    factor->Negated = negated;
    uint8_t code = scoNone;
    switch (Token) {
    // The lower bound goes to Lower and the upper bound to Right. Expression stops at AND, so the
    // first AND is consumed here and a later one is left to BooleanTerm: "x BETWEEN 1 AND 5 AND y
    // = 2" gives two factors.
    case sqBetween:
        NextToken();
        factor->Operator = scoBetween;
        factor->Lower = Expression();
        Expect(sqAnd);
        Expression(*factor->Right);
        return factor;
    case sqEqual:
        code = scoEqual;
        break;
    case sqNotEqual:
        code = scoNotEqual;
        break;
    case sqLess:
        code = scoLess;
        break;
    case sqLessEqual:
        code = scoLessEqual;
        break;
    case sqGreater:
        code = scoGreater;
        break;
    case sqGreaterEqual:
        code = scoGreaterEqual;
        break;
    case sqLike:
        code = scoLike;
        break;
    case sqHas:
        code = scoHas;
        break;
    case sqIn:
        NextToken();
        Expect(sqOpenParen);
        // The token after the parenthesis decides the form: SELECT starts a sub-query, anything
        // else a value list. The left operand is already parsed into the plain factor, so the
        // sub-query node takes it over instead of reading it again.
        if (Token == sqSelect) {
            auto in = std::make_unique<TVlxSqlSubQueryComparison>();
            in->Negated = negated;
            in->Operator = scoIn;
            in->Left.TakeOver(factor->Left);
            in->SubQuery = Query();
            Expect(sqCloseParen);
            return in;
        }
        factor->Operator = scoIn;
        factor->ValueSet = ValueList();
        Expect(sqCloseParen);
        return factor;
    case sqIs:
        NextToken();
        factor->Operator = scoIsNull;
        // This NOT selects a different operator and leaves Negated alone, so both can be set: "NOT
        // a IS NOT NULL" gives scoIsNotNull with Negated 1.
        if (Token == sqNot) {
            factor->Operator = scoIsNotNull;
            NextToken();
        }
        Expect(sqNull);
        return factor;
    default:
        Unexpected(sqEqual);
    }
    // Steps over the comparison operator for the cases that left the switch with a code. BETWEEN,
    // IN and IS consume their own words and have returned by now. LIKE and HAS arrive here too, so
    // they may also be followed by ALL, ANY or SOME.
    NextToken();
    if (Token == sqAll || Token == sqAny || Token == sqSome) {
        auto quantified = std::make_unique<TVlxSqlSubQueryComparison>();
        quantified->Negated = negated;
        quantified->Operator = code;
        quantified->Left.TakeOver(factor->Left);
        // ALL is stored as 1; ANY and SOME share the value 0.
        quantified->Quantifier = VlxSqlNodes::SameName(TokenTextAnsi(), "ALL") ? 1 : 0;
        NextToken();
        Expect(sqOpenParen);
        quantified->SubQuery = Query();
        Expect(sqCloseParen);
        return quantified;
    }
    factor->Operator = code;
    Expression(*factor->Right);
    if (code == scoLike && Token == sqEscape) {
        NextToken();
        Check(sqString);
        // The escape must be exactly one UTF-16 unit, so an empty string and a character written
        // as a surrogate pair are both refused. For the message the text is put back into SQL form
        // with its quotes doubled: the two characters a' are shown as ESCAPE 'a'''.
        if (TokenText.size() != 1) {
            std::u16string written = u"ESCAPE '";
            for (const char16_t c : TokenText)
                written += c == u'\'' ? u"''" : std::u16string(1, c);
            RaiseSyntaxError(kSyntaxError, WideToAnsi(written + u"'"));
        }
        // The character has to be taken before NextToken replaces TokenText.
        factor->EscapeChar = TokenText[0];
        NextToken();
    }
    return factor;
}

// value-list: expression {"," expression}
std::unique_ptr<TVlxSqlValueSet> TSqlParser::ValueList()
{
    auto set = std::make_unique<TVlxSqlValueSet>();
    ListItem(*set);
    while (Token == sqComma) {
        // Charges two units for each comma against MaxLanguageText, added up over the lists of the
        // text and not per list. With a limit of 10 the fifth comma still passes and the sixth
        // raises at 12. A limit of 0 switches the test off, and lists inside a sub-query are not
        // charged, because the addition is reached only when query_ is null.
        if (MaxLanguageText != 0 && !query_ && (listSeparators_ += 2) > MaxLanguageText)
            SqlRaiseEngineError(VlxSqlLimits::kTooComplex, std::string());
        NextToken();
        ListItem(*set);
    }
    return set;
}

// Tries a short way for plain literals before building an expression tree. An optional sign and
// one literal token are stored directly if a comma or ")" follows and the set accepts them;
// otherwise the parser goes back to the start of the item. "-5," can take the short way, while "5
// + 1" is read again by Expression.
void TSqlParser::ListItem(TVlxSqlValueSet& set)
{
    SaveState();
    {
        // Takes the same single level that Factor would take for this item. The enclosing block
        // ends it before the fallback calls Expression, where Factor takes its own, so an item is
        // not charged twice.
        const TLevel level(*this);
        uint8_t sign = 0;
        if (Token == sqPlus || Token == sqMinus) {
            sign = Token == sqPlus ? 2 : 1;
            NextToken();
        }
        uint8_t type = ctUnknown;
        switch (Token) {
        case sqTrue:
        case sqFalse:
            type = ctBoolean;
            break;
        case sqNull:
            type = ctNullLiteral;
            break;
        case sqNumber: {
            // LiteralNumberType may rewrite the decimal separator in its argument. It gets a copy,
            // so that the literal is stored with the text as it was written.
            std::u16string text = TokenText;
            type = LiteralNumberType(text);
            break;
        }
        case sqString:
            type = ctWideString;
            break;
        default:
            break;
        }
        if (type != ctUnknown) {
            std::u16string text = TokenText;
            NextToken();
            if ((Token == sqComma || Token == sqCloseParen) && set.AddLiteral(std::move(text), type, sign))
                return;
        }
    }
    // Only tokens were read since SaveState and no other rule has run, so the saved state is still
    // the one taken at the start of this item.
    RestoreState();
    set.Add(Expression());
}

// expression: term [("+" | "-") expression], a right-linked chain whose
// nodes hold the operator after their term; "||" is the plus token.
std::unique_ptr<TVlxExpression> TSqlParser::Expression()
{
    auto expression = std::make_unique<TVlxExpression>();
    Expression(*expression);
    return expression;
}

void TSqlParser::Expression(TVlxExpression& expression)
{
    Term(*expression.FirstTerm);
    for (TVlxExpression* last = &expression; Token == sqPlus || Token == sqMinus; last = last->Next.get()) {
        // 0 stands for plus and 1 for minus, stored on the node in front of the operator. "a - b +
        // c" becomes a with 1, b with 0, then c, in written order; the last node gets no operator
        // here.
        last->Operator = Token == sqPlus ? 0 : 1;
        NextToken();
        last->Next = std::make_unique<TVlxExpression>();
        Term(*last->Next->FirstTerm);
    }
}

// term: factor [("*" | "/" | DIV | MOD) term], a right-linked chain, read
// into an expression's first term.
void TSqlParser::Term(TVlxTerm& term)
{
    term.Factor = Factor();
    // The loop has no condition of its own: it ends when the current token is none of the four
    // operators, leaving that token for the caller. The operator is stored before NextToken moves
    // on: "a * b MOD c" becomes a with 0, b with 3, then c.
    for (TVlxTerm* last = &term;; last = last->Next.get()) {
        switch (Token) {
        case sqStar:
            last->Operator = 0;
            break;
        case sqSlash:
            last->Operator = 1;
            break;
        case sqDiv:
            last->Operator = 2;
            break;
        case sqMod:
            last->Operator = 3;
            break;
        default:
            return;
        }
        NextToken();
        last->Next = std::make_unique<TVlxTerm>(Factor());
    }
}

std::unique_ptr<TVlxFactor> TSqlParser::Factor()
{
    const TLevel level(*this);
    // 0 means no sign, 1 minus and 2 plus, the same codes that ListItem hands to AddLiteral. A
    // plus is recorded as well, so it stays distinct from an operand without a sign. Only one sign
    // is read; a second one ends in the default case below.
    uint8_t sign = 0;
    if (Token == sqPlus) {
        sign = 2;
        NextToken();
    } else if (Token == sqMinus) {
        sign = 1;
        NextToken();
    }
    // CASE returns early because its node is kept apart from the simple factors built below; its
    // sign therefore has to be set here.
    if (Token == sqCase) {
        auto caseNode = CaseExpression();
        caseNode->Sign = sign;
        return caseNode;
    }
    std::unique_ptr<TVlxSimpleFactor> factor;
    switch (Token) {
    case sqOpenParen:
        NextToken();
        factor = std::make_unique<TVlxSimpleFactor>();
        factor->SetSubExpression(Expression());
        Expect(sqCloseParen);
        break;
    case sqTrue:
    case sqFalse:
        factor = std::make_unique<TVlxLiteralFactor>(TokenText, ctBoolean);
        NextToken();
        break;
    case sqIdentifier:
    case sqName:
        factor = ColumnFactor();
        break;
    case sqNull:
        factor = std::make_unique<TVlxLiteralFactor>(TokenText, ctNullLiteral);
        NextToken();
        break;
    case sqNumber: {
        std::u16string text = TokenText;
        factor = std::make_unique<TVlxLiteralFactor>(TokenText, LiteralNumberType(text));
        NextToken();
        break;
    }
    case sqParameter:
        factor = std::make_unique<TVlxSimpleFactor>();
        factor->SetParameter(TokenTextAnsi());
        NextToken();
        break;
    case sqString:
        factor = std::make_unique<TVlxLiteralFactor>(TokenText, ctWideString);
        NextToken();
        break;
    default:
        Unexpected(sqIdentifier);
    }
    factor->Sign = sign;
    return factor;
}

// An identifier may be a typed literal, a function or a user aggregate
// before it is a column; a name is always a column.
std::unique_ptr<TVlxSimpleFactor> TSqlParser::ColumnFactor()
{
    auto factor = std::make_unique<TVlxSimpleFactor>();
    // lastColumnWord_ remembers the last identifier that passed all the lookups below without a
    // match, so a column repeated in a long condition skips them. The comparison is exact, so
    // another spelling is looked up again. The word is stored only after every lookup has failed,
    // hence it cannot hide a function.
    if (Token == sqIdentifier && TokenText != lastColumnWord_) {
        const std::string word = TokenTextAnsi();
        const uint8_t dataType = FindDataType(word);
        // An identifier that names one of these three types must be followed by a string, as in
        // DATE '...'. Other data type words fall through to the function and column lookups.
        if (dataType == sdtTime || dataType == sdtDate || dataType == sdtTimeStamp) {
            NextToken();
            Check(sqString);
            const uint8_t type = dataType == sdtTime ? ctTime : dataType == sdtDate ? ctDate : ctDateTime;
            auto literal = std::make_unique<TVlxLiteralFactor>(TokenText, type);
            NextToken();
            return literal;
        }
        // The order of the lookups sets the precedence: standard functions, then engine functions,
        // then user aggregates. Each of the called rules expects the function's word to be the
        // current token still and steps over it itself.
        if (const uint8_t kind = FindStdFunction(word); kind != 0) {
            factor->SetFunction(StdFunction(kind));
            return factor;
        }
        const int32_t resWord = VlxParse::FindResWordIndex(word);
        if (resWord != 0 && VlxParse::ResWordKind(resWord) == rwFunction) {
            factor->SetFunction(EngineFunction(resWord));
            return factor;
        }
        if (const int32_t classId = TVlxCoder::FindAggregateClass(word); classId != 0) {
            factor->SetFunction(UserAggregate(classId));
            return factor;
        }
        lastColumnWord_ = TokenText;
    }
    factor->SetColumnText(TokenText);
    NextToken();
    if (Token == sqDot) {
        NextToken();
        CheckName();
        // The first word was stored as a plain column and turns out to be a qualifier. It is cut
        // to the bare table name before the two are joined, so a first part "orders.dat" with the
        // column id gives "orders.id".
        const std::u16string qualifier = VlxSqlParse::ReduceQualifier(factor->Text);
        factor->SetColumnText(qualifier + u"." + TokenText);
        NextToken();
    }
    return factor;
}

// The type of a number literal: a time stamp (with "_"), a date (two
// dots), a time (with ":"), a 64-bit integer, else a float.  Dates and
// times must read.
uint8_t TSqlParser::LiteralNumberType(std::u16string& text)
{
    // Brings the text to the point as decimal separator, in the caller's string: with a comma as
    // the locale's separator "3,5" becomes "3.5". It has to happen before the dots are counted.
    if (LocalNumberFormat) {
        const char16_t separator = LocaleDecimalSeparator();
        for (auto& c : text) {
            if (c == separator)
                c = u'.';
        }
    }
    const std::string narrow = WideToAnsi(text);
    const int32_t dots = CountChar(text, u'.');
    // The order of the tests matters. A time stamp can hold dots and colons of its own, so the "_"
    // is looked for first; otherwise "1.5.2024_10:30", with its two dots, would be taken for a
    // date. A date part that reads as 0 is refused just like a text that does not read.
    if (text.find(u'_') != std::u16string::npos) {
        TVlxTimeStamp stamp;
        if (VlxDate::ShortStrToTimeStamp(narrow, stamp) != 0 || stamp.Date == 0)
            RaiseSyntaxError(kInvalidTimeStamp, narrow);
        return ctDateTime;
    }
    if (dots == 2) {
        int32_t packed;
        if (VlxDate::StrToDate(narrow, packed) != 0 || packed == 0)
            RaiseSyntaxError(kInvalidTimeStamp, narrow);
        return ctDate;
    }
    if (text.find(u':') != std::u16string::npos) {
        int32_t ms;
        if (VlxDate::StrToMilliSeconds(narrow, ms) != 0)
            RaiseSyntaxError(kInvalidTimeStamp, narrow);
        return ctTime;
    }
    if (dots > 2)
        RaiseSyntaxError(kIncompleteExpression, narrow);
    // The integer is tried before the float, since a whole number would read as both: 42 gives
    // ctInt64 and 4.5 gives ctFloat.
    int64_t integer;
    if (TryStrToInt64(narrow, integer))
        return ctInt64;
    double real;
    if (TryStrToFloat(narrow, real))
        return ctFloat;
    RaiseSyntaxError(kInvalidNumber, narrow);
}

void TSqlParser::CheckCaseBranches(const TVlxSqlCaseOperation& node) const
{
    // Runs before each WHEN is read, so the size is the number of branches already stored: with a
    // limit of 3 the fourth WHEN raises. A limit of 0 means none, and a CASE inside a sub-query is
    // not limited here.
    if (MaxCaseBranches != 0 && !query_ && node.Conditions.size() >= MaxCaseBranches)
        SqlRaiseEngineError(VlxSqlLimits::kTooComplex, std::string());
}

// case-expression: CASE (WHEN condition THEN expression)... [ELSE
// expression] END, or CASE operand (WHEN value THEN expression)... [ELSE
// expression] END, kept as "WHEN operand = value".
std::unique_ptr<TVlxSqlCaseOperation> TSqlParser::CaseExpression()
{
    auto node = std::make_unique<TVlxSqlCaseOperation>();
    NextToken();
    if (Token == sqWhen) {
        do {
            CheckCaseBranches(*node);
            Expect(sqWhen);
            node->AddCondition(SearchCondition());
            Expect(sqThen);
            node->AddResult(Expression());
        } while (Token == sqWhen);
    } else {
        // The operand is parsed once and then copied into every branch. Its size is measured up
        // front because each branch adds that many nodes to the tree.
        std::unique_ptr<TVlxExpression> operand = Expression();
        TNodeCounter operandSize;
        operand->Accept(operandSize);
        do {
            CheckCaseBranches(*node);
            // The total is kept in the parser, not per CASE, and is tested before the copy is
            // made. An operand of 5 nodes with 10 branches adds 50. When the operand is itself
            // such a CASE, its copies are part of its size, so nesting multiplies the cost, and
            // the length of the text alone would not bound it.
            copiedNodes_ += operandSize.Count;
            if (copiedNodes_ > VlxSqlLimits::kMaxCopiedNodes)
                RaiseSyntaxError(VlxSqlLimits::kTooComplex, std::string());
            // The loop body runs at least once, so an operand without any WHEN after it raises
            // here.
            Expect(sqWhen);
            auto predicate = std::make_unique<TVlxBooleanFactor>();
            predicate->Left->CopyFrom(*operand);
            predicate->Operator = scoEqual;
            Expression(*predicate->Right);
            // The comparison is wrapped by hand and does not pass through BooleanFactor. It is
            // therefore neither counted in predicates_ nor given to CheckPredicate, unlike the
            // conditions of the first form.
            node->AddCondition(std::make_unique<TVlxSearchCondition>(
                std::make_unique<TVlxBooleanTerm>(std::move(predicate))));
            Expect(sqThen);
            node->AddResult(Expression());
        } while (Token == sqWhen);
    }
    if (Token == sqElse) {
        NextToken();
        // ELSE is stored as one more result without a condition. Two WHEN branches with an ELSE
        // leave 2 conditions and 3 results; without ELSE the two counts are equal.
        node->AddResult(Expression());
    }
    Expect(sqEnd);
    return node;
}

// standard-function: PICK, EXTRACT, SUBSTRING, TRIM and CAST have their own
// forms; the rest take their table's number of arguments, none without
// parentheses.
std::unique_ptr<TVlxFunction> TSqlParser::StdFunction(uint8_t kind)
{
    switch (kind) {
    case sfnPick: {
        auto pick = std::make_unique<TSqlPickFunction>();
        NextToken();
        Expect(sqOpenParen);
        // PICK takes a value expression and, after FROM, a search condition. The condition is kept
        // in a field of its own and not among the arguments.
        pick->AddArgument(Expression());
        Expect(sqFrom);
        pick->Condition = SearchCondition();
        Expect(sqCloseParen);
        return pick;
    }
    case sfnExtract: {
        NextToken();
        Expect(sqOpenParen);
        Check(sqIdentifier);
        static const struct {
            const char* Part;
            uint8_t Kind;
        } kParts[] = {{"year", sfnYear},
                      {"month", sfnMonth},
                      {"day", sfnDay},
                      {"weekday", sfnWeekday},
                      {"weekdayname", sfnWeekdayName},
                      {"week", sfnWeek},
                      {"hour", sfnHour},
                      {"minute", sfnMinute},
                      {"second", sfnSecond},
                      {"millisecond", sfnMillisecond}};
        const std::string part = TokenTextAnsi();
        uint8_t partKind = 0;
        // The part's name selects the function: "EXTRACT(year FROM d)" becomes an sfnYear function
        // with d as its one argument, and sfnExtract itself is not stored. A name that is not in
        // the table leaves partKind at 0 and raises.
        for (const auto& entry : kParts) {
            if (VlxSqlNodes::SameName(part, entry.Part))
                partKind = entry.Kind;
        }
        if (partKind == 0)
            RaiseSyntaxError(kUnknownIdentifier, part);
        auto function = std::make_unique<TSqlStdFunction>(partKind);
        NextToken();
        Expect(sqFrom);
        function->AddArgument(Expression());
        Expect(sqCloseParen);
        return function;
    }
    case sfnSubstring: {
        auto function = std::make_unique<TSqlStdFunction>(sfnSubstring);
        NextToken();
        Expect(sqOpenParen);
        function->AddArgument(Expression());
        Expect(sqFrom);
        function->AddArgument(Expression());
        // FOR is optional. Without it the function has two arguments, and that count is what tells
        // the two forms apart.
        if (Token == sqCloseParen) {
            NextToken();
        } else if (Token == sqFor) {
            NextToken();
            function->AddArgument(Expression());
            Expect(sqCloseParen);
        } else {
            Unexpected(sqFor);
        }
        return function;
    }
    case sfnTrim: {
        NextToken();
        Expect(sqOpenParen);
        uint8_t trimKind = sfnTrimBoth;
        // Records whether BOTH, LEADING or TRAILING was written, since FROM is expected only after
        // one of them. "TRIM(x)" trims both sides and needs no FROM.
        bool worded = true;
        if (Token == sqBoth)
            trimKind = sfnTrimBoth;
        else if (Token == sqLeading)
            trimKind = sfnTrimLeading;
        else if (Token == sqTrailing)
            trimKind = sfnTrimTrailing;
        else
            worded = false;
        if (worded)
            NextToken();
        auto function = std::make_unique<TSqlStdFunction>(trimKind);
        // The characters to trim come first and the text second, in every form. "TRIM(LEADING '0'
        // FROM x)" gives '0' and x; "TRIM(x)" and "TRIM(BOTH FROM x)" give a blank and x, so a
        // reader of the node finds two arguments each time.
        if (worded && Token == sqString) {
            function->AddArgument(Expression());
        } else {
            auto blank = std::make_unique<TVlxLiteralFactor>(u" ", ctString);
            function->AddArgument(
                std::make_unique<TVlxExpression>(std::move(blank)));
        }
        if (worded)
            Expect(sqFrom);
        function->AddArgument(Expression());
        Expect(sqCloseParen);
        return function;
    }
    case sfnCast: {
        auto cast = std::make_unique<TSqlCastFunction>();
        NextToken();
        Expect(sqOpenParen);
        cast->AddArgument(Expression());
        Expect(sqAs);
        cast->Target = DataType();
        Expect(sqCloseParen);
        return cast;
    }
    default:
        break;
    }
    auto function = std::make_unique<TSqlStdFunction>(kind);
    NextToken();
    // A function with no arguments returns before any parenthesis is looked for, so a "(" after it
    // is left to the caller. The others need exactly this many expressions.
    const int32_t count = StdFunctionArgCount(kind);
    if (count == 0)
        return function;
    Expect(sqOpenParen);
    // COUNT(*) is turned into a count of the constant 1, so it has an argument like a COUNT of an
    // expression. The star has to be caught here because Expression does not accept it as an
    // operand.
    if (kind == sfnCount && Token == sqStar) {
        auto one = std::make_unique<TVlxLiteralFactor>(u"1", ctLongInt);
        function->AddArgument(std::make_unique<TVlxExpression>(std::move(one)));
        NextToken();
    } else {
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0)
                Expect(sqComma);
            function->AddArgument(Expression());
        }
    }
    Expect(sqCloseParen);
    return function;
}

// engine-function: a built-in of the engine language by its reserved word.
std::unique_ptr<TVlxFunction> TSqlParser::EngineFunction(int32_t resWord)
{
    const TVlxResWord& entry = VlxParse::ResWord(resWord);
    auto function = std::make_unique<TVlxCoreFunction>(entry.Group, entry.Number);
    NextToken();
    if (entry.Group == rwgTables && entry.Number == 72) {
        // CurrentRecordId(table): the table's name as a text.
        Expect(sqOpenParen);
        Check(sqIdentifier);
        // The identifier is taken straight from the token. Read through Expression it would become
        // a column factor instead of a text.
        auto name = std::make_unique<TVlxLiteralFactor>(TokenText, ctWideString);
        function->AddArgument(std::make_unique<TVlxExpression>(std::move(name)));
        NextToken();
        Expect(sqCloseParen);
        return function;
    }
    ArgumentList(*function, VlxParse::ResWordRequiredCount(resWord), VlxParse::ResWordParamCount(resWord));
    return function;
}

// user-aggregate: an engine-language class whose member "Calculate"
// computes the aggregate; its signature gives the result type and the
// arguments.
std::unique_ptr<TVlxFunction> TSqlParser::UserAggregate(int32_t classId)
{
    TMemberAttributes attributes;
    const int32_t member = TVlxCoder::FindMember(classId, "Calculate");
    EasyObjectClasses().GetMemberAttributes(classId, member, attributes);
    const auto resultType = static_cast<uint8_t>(Vlx02::EasyTypeToColumnType(attributes.ResultType()));
    auto function = std::make_unique<TSqlUserAggregate>(resultType, classId);
    NextToken();
    // A positive override is the number of required arguments and the rest become optional: 3
    // parameters with an override of 1 accept one to three arguments. Without an override all of
    // them are required.
    const int32_t required
        = attributes.ParamCountOverride > 0 ? attributes.ParamCountOverride : attributes.ParamCount();
    ArgumentList(*function, required, attributes.ParamCount());
    return function;
}

// argument-list: nothing when the minimum is 0 or less; else "(", the
// minimum number of expressions, up to the maximum, ")".
void TSqlParser::ArgumentList(TVlxFunction& function, int32_t minimum, int32_t maximum)
{
    if (minimum <= 0)
        return;
    Expect(sqOpenParen);
    for (int32_t i = 0; i < minimum; ++i) {
        if (i > 0)
            Expect(sqComma);
        function.AddArgument(Expression());
    }
    // Stops at the maximum even if a comma follows, and the closing parenthesis expected next then
    // raises on that comma. With a minimum of 1 and a maximum of 3, the third comma is the one
    // refused.
    while (Token == sqComma && function.GetArgumentCount() < maximum) {
        Expect(sqComma);
        function.AddArgument(Expression());
    }
    Expect(sqCloseParen);
}

// Reads the current token as a 32-bit number without consuming it and without raising. A text that
// is no number, or lies outside the range, gives the fallback, so callers that insist on a number
// check the token kind first.
int32_t TSqlParser::TokenInteger(int32_t fallback) const
{
    int64_t value = 0;
    if (!TryStrToInt64(TokenTextAnsi(), value) || value < INT32_MIN || value > INT32_MAX)
        return fallback;
    return static_cast<int32_t>(value);
}

// data-type: the target of CAST with its size, precision and options.
std::unique_ptr<TVlxSqlColumnDefinition> TSqlParser::DataType()
{
    Check(sqIdentifier);
    const uint8_t type = FindDataType(TokenTextAnsi());
    if (type == sdtNone)
        Unexpected(sqDataType);
    NextToken();
    auto definition = std::make_unique<TVlxSqlColumnDefinition>(std::string(), type);
    switch (type) {
    case sdtDecimal:
        if (Token == sqPrecision)
            NextToken();
        // 4 is both the default without parentheses and the fallback for a token that does not
        // read as a 32-bit number.
        definition->Precision = 4;
        if (Token == sqOpenParen) {
            NextToken();
            definition->Precision = TokenInteger(4);
            NextToken();
            Expect(sqCloseParen);
        }
        break;
    case sdtChar:
    case sdtVarChar:
    case sdtWChar:
    case sdtVarWChar:
        Expect(sqOpenParen);
        Check(sqNumber);
        definition->Size = TokenInteger(0);
        NextToken();
        Expect(sqCloseParen);
        break;
    case sdtTime:
        definition->Precision = 3;
        if (Token == sqPrecision)
            NextToken();
        if (Token == sqOpenParen) {
            NextToken();
            const int32_t precision = TokenInteger(0);
            // Only 2, 3 and 4 are taken over. Any other value is read past and leaves the default,
            // so a precision of 7 ends as 3.
            if (precision >= 2 && precision <= 4)
                definition->Precision = precision;
            NextToken();
            Expect(sqCloseParen);
        }
        break;
    case sdtAutoInc:
        definition->Precision = 1;
        if (Token == sqOpenParen) {
            NextToken();
            // The parentheses hold a string, a number, or both, with the comma between them
            // optional. ('A', 5) sets Extra to A and Precision to 5, and ('A') leaves Precision at
            // 1. Empty parentheses raise here; the later test admits ")" only because a string may
            // stand alone.
            if (Token != sqNumber && Token != sqString)
                Unexpected(sqString);
            if (Token == sqString) {
                definition->Extra = TokenTextAnsi();
                NextToken();
                if (Token == sqComma)
                    NextToken();
            }
            if (Token != sqNumber && Token != sqCloseParen)
                Unexpected(sqNumber);
            if (Token == sqNumber) {
                definition->Precision = TokenInteger(1);
                NextToken();
            }
            Expect(sqCloseParen);
        }
        break;
    case sdtLink:
    case sdtRelation:
        Expect(sqOpenParen);
        if (Token != sqIdentifier && Token != sqName)
            Unexpected(sqIdentifier);
        definition->Extra = TokenTextAnsi();
        NextToken();
        Expect(sqCloseParen);
        break;
    case sdtEnum:
        Expect(sqOpenParen);
        definition->Extra.clear();
        // Collects the names into one comma-separated text: (red, green) gives "red,green". The
        // comma between names is optional when reading but is written each time, and an empty list
        // leaves Extra empty.
        while (Token == sqIdentifier || Token == sqName) {
            if (!definition->Extra.empty())
                definition->Extra += ",";
            definition->Extra += TokenTextAnsi();
            NextToken();
            if (Token == sqComma)
                NextToken();
        }
        Expect(sqCloseParen);
        break;
    default:
        break;
    }
    // For sdtAutoInc the Nullable flag follows the word UNIQUE: true with it, false without. The
    // other types read an optional NOT NULL and are nullable unless it is written. The options
    // come last because they follow the size or precision in the text.
    if (type == sdtAutoInc) {
        definition->Nullable = false;
        if (Token == sqUnique) {
            definition->Nullable = true;
            NextToken();
        }
    } else if (Token == sqNot) {
        NextToken();
        Expect(sqNull);
        definition->Nullable = false;
    } else {
        definition->Nullable = true;
    }
    return definition;
}
