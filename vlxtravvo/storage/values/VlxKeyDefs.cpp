// Key and foreign-key definitions.
#include "VlxKeyDefs.h"

#include "SysExceptions.h"
#include "SysUnicode.h"

namespace {

// At most one "$" is removed, so "$$a" becomes "$a". The emptiness test has to come before name[0]
// is compared.
std::string WithoutDollar(const std::string& name)
{
    return !name.empty() && name[0] == '$' ? name.substr(1) : name;
}

// "a,b" from the lines, each without a leading "$".
std::u16string JoinPlainNames(const TStringList& list)
{
    std::string text;
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (i > 0)
            text += ',';
        text += WithoutDollar(list.Get(i));
    }
    return AnsiToWide(text);
}

// Splits a header's column text at commas and prefixes every name with "$".
void SetDollarNames(TStringList& list, const std::u16string& columns)
{
    // The list is replaced rather than extended. The "$" is added without looking at the name, so
    // "a,b" gives "$a" and "$b", and JoinPlainNames takes exactly that one "$" off again on the
    // way back.
    list.Clear();
    std::string text = WideToAnsi(columns);
    int32_t position = 1;
    std::string token;
    while (kxUtils::NextTokenStr(text, ',', 0, position, token))
        list.Add("$" + token);
}

} // namespace

TVlxNamedDef::TVlxNamedDef(const std::string& name)
{
    SetName(name);
}

void TVlxNamedDef::SetName(const std::string& name)
{
    // The cut is silent and counts bytes of the string, so two names that differ only after byte
    // 255 become equal.
    name_ = name.substr(0, 255);
}

TVlxNamedDef* TVlxNamedDefs::GetItem(int32_t index) const
{
    TObject* item = TkxObjectList::GetItem(index);
    // A null entry is returned as null before the cast. dynamic_cast also yields null for a null
    // pointer, and without this test such an entry would be reported as a wrong class.
    if (item == nullptr)
        return nullptr;
    auto* definition = dynamic_cast<TVlxNamedDef*>(item);
    if (definition == nullptr)
        throw EInvalidCast("Invalid class typecast");
    return definition;
}

TVlxCandidateKeyDef::TVlxCandidateKeyDef(const std::string& name, const std::string& columns, bool primary)
    : TVlxNamedDef(name), Primary(primary)
{
    int32_t position = 1;
    std::string token;
    while (kxUtils::NextTokenStr(columns, ',', 0, position, token)) {
        // The "$" must go first, because the brace test looks at the first character: "${a}"
        // becomes "{a}" and then "a". A plain "a" passes through both steps unchanged.
        token = WithoutDollar(token);
        if (!token.empty() && token[0] == '{')
            token = token.size() >= 2 ? token.substr(1, token.size() - 2) : "";
        Columns.Add(token);
    }
}

// Converts the text and delegates, so both forms of the column list are normalised by the same
// loop.
TVlxCandidateKeyDef::TVlxCandidateKeyDef(const std::string& name, const std::u16string& columns, bool primary)
    : TVlxCandidateKeyDef(name, WideToAnsi(columns), primary)
{
}

TVlxNamedDef* TVlxCandidateKeyDef::Clone() const
{
    // The copy starts with no columns and takes them over as comma text. Passing them to the
    // constructor would strip them a second time: a column stored as "$a" would arrive as "a".
    auto* copy = new TVlxCandidateKeyDef(Name(), std::string(), Primary);
    copy->Columns.SetCommaText(Columns.CommaText());
    return copy;
}

std::string TVlxCandidateKeyDef::GetKeyExpression() const
{
    // Columns "a" and "b" give "${a},${b}", which the constructor turns back into the same two
    // names. A key without columns gives an empty text.
    std::string text;
    for (int32_t i = 0; i < Columns.Count(); ++i) {
        if (i > 0)
            text += ',';
        text += "${" + Columns.Get(i) + "}";
    }
    return text;
}

std::u16string TVlxCandidateKeyDef::GetColumnsWide() const
{
    return JoinPlainNames(Columns);
}

TVlxForeignKeyDef::TVlxForeignKeyDef(const std::string& name, const std::string& childColumns,
                                     const std::string& parentTable, const std::string& parentColumns,
                                     uint8_t updateAction, uint8_t deleteAction)
    : TVlxNamedDef(name), ParentTable(parentTable), UpdateAction(updateAction), DeleteAction(deleteAction)
{
    ChildColumns.SetCommaText(childColumns);
    ParentColumns.SetCommaText(parentColumns);
}

TVlxForeignKeyDef::TVlxForeignKeyDef(const std::string& name, const std::u16string& childColumns,
                                     const std::string& parentTable, const std::u16string& parentColumns,
                                     uint8_t updateAction, uint8_t deleteAction)
    : TVlxNamedDef(name), ParentTable(parentTable), UpdateAction(updateAction), DeleteAction(deleteAction)
{
    SetDollarNames(ChildColumns, childColumns);
    SetDollarNames(ParentColumns, parentColumns);
}

TVlxNamedDef* TVlxForeignKeyDef::Clone() const
{
    // The text getters return narrow strings, which selects the constructor that takes the names
    // as they are. The wide one would add another "$" and turn "$a" into "$$a".
    return new TVlxForeignKeyDef(Name(), GetColumnsText(), ParentTable, GetParentColumnsText(), UpdateAction,
                                 DeleteAction);
}

std::string TVlxForeignKeyDef::GetColumnsText() const
{
    return ChildColumns.CommaText();
}
std::string TVlxForeignKeyDef::GetParentColumnsText() const
{
    return ParentColumns.CommaText();
}
std::u16string TVlxForeignKeyDef::GetColumnsWide() const
{
    return JoinPlainNames(ChildColumns);
}
std::u16string TVlxForeignKeyDef::GetParentColumnsWide() const
{
    return JoinPlainNames(ParentColumns);
}
