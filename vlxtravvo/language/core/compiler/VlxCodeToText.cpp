// Code turned back into readable text, for messages: each item of the code
// becomes one piece of text.  The text need not compile again (quotes in
// strings are not doubled, link paths show ">>"), and it is cut at 255
// characters.
#include "VlxCoreCoder.h"

#include "EasyObjects.h"
#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxDate.h"
#include "VlxExternalCalls.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxResWords.h"
#include "VlxServices.h"
#include "VlxVariables.h"
#include "kxUtils.h"

using namespace VlxCode;

namespace {

// Turns a stretch of code into text for a message and finds the text position that belongs to a
// given code position. CodeToText sets up one TTextWalk; its Walk reads the tag of each item, adds
// a piece of text and steps on by the item's length, calling itself for lists. Code positions
// count from 1, so the tag at position at is code_[at - 1] and the byte after it is code_[at]. All
// text goes through Add, which keeps this limit.
constexpr size_t kMaxText = 255;

// Holds the coder and the code by reference, so both must outlive the walk.
class TTextWalk {
public:
    TTextWalk(TVlxCoreCoder& coder, const std::string& code, int32_t classId)
        : coder_(coder), code_(code), classId_(classId)
    {
    }

    // Walks code from a position up to its end (or the first item that does
    // not fit); mark is the code position whose text position is wanted.
    void Walk(int32_t from, int32_t to, int32_t mark);

    std::u16string Text;
    // Stays -1 until the mark is reached; the first hit is kept, also when it happens inside a
    // nested list.
    int32_t MarkPosition = -1;

private:
    void Add(const std::string& piece) { Add(AnsiToWide(piece)); }
    void Add(const std::u16string& piece)
    {
        // Cuts a piece to the room that is left: at 250 characters a piece of 10 adds 5. The walk
        // goes on when the text is full, so a mark met later gets 255.
        if (Text.size() < kMaxText)
            Text += piece.substr(0, kMaxText - Text.size());
    }
    void AddWord(uint8_t group, uint8_t number);
    std::string TableName(int32_t table);
    std::string ColumnName(int32_t table, int32_t column);
    std::string VariableText(int32_t index);
    std::string MemberName(int32_t code, bool global);

    TVlxCoreCoder& coder_;
    const std::string& code_;
    // The class in which the next member name is looked up first, 0 for none. It changes with each
    // member found, so members must be walked in code order.
    int32_t classId_;
};

void TTextWalk::AddWord(uint8_t group, uint8_t number)
{
    const int32_t index = VlxParse::FindResWordByCode(group, number);
    const std::string name = VlxParse::ResWordNameByCode(group, number);
    if (name.empty())
        return;
    // Puts a blank before words of group 0 and operators, unless the text is empty or already ends
    // in one. Every word brings its own blank behind it.
    if (index > 0 && (group == 0 || VlxParse::ResWordKind(index) == rwOperator) && !Text.empty()
        && Text.back() != u' ')
        Add(" ");
    Add(name + " ");
}

std::string TTextWalk::TableName(int32_t table)
{
    TVlxRelation* relation = VlxLanguageHost::OpenRelation(coder_.Services().Host(), table);
    // A relation that cannot be opened gives a placeholder, so the message can still be built.
    if (relation == nullptr)
        return "<unknown table>";
    return relation->GetRelationName().empty() ? relation->GetTableName() : relation->GetRelationName();
}

std::string TTextWalk::ColumnName(int32_t table, int32_t column)
{
    TVlxRelation* relation = VlxLanguageHost::OpenRelation(coder_.Services().Host(), table);
    if (relation == nullptr || relation->GetColumnDef(column) == nullptr)
        return "<unknown field>";
    return "$" + TableName(table) + "." + relation->GetColumnName(column);
}

std::string TTextWalk::VariableText(int32_t index)
{
    TVlxVariables& variables = coder_.Services().Variables();
    std::string name;
    uint16_t type = 0;
    if (!variables.GetNameAndType(index, name, type))
        return "<unknown Variable>";
    // The length test protects the reads of name[1] and name[2] below; a shorter name is returned
    // as it is.
    if (variables.IsStatistic(index) && name.size() >= 3 && static_cast<uint8_t>(name[0]) == bcAggregate) {
        // An aggregate's name is its key: the aggregate and its argument.
        TTextWalk inner(coder_, name, classId_);
        inner.Walk(4, static_cast<int32_t>(name.size()), -1);
        std::string level = name[2] != 0 ? "[" + std::to_string(static_cast<uint8_t>(name[2])) + "]" : "";
        return VlxParse::ResWordNameByCode(bcAggregate, static_cast<uint8_t>(name[1])) + level + "("
            + WideToAnsi(inner.Text) + ")";
    }
    return name;
}

std::string TTextWalk::MemberName(int32_t code, bool global)
{
    const int32_t classId = TVlxCoder::MemberCodeClass(code);
    const int32_t member = TVlxCoder::MemberCodeNumber(code);
    TMemberAttributes attributes;
    // Tries the class left by the preceding member first and the class packed into the code
    // second. A global member skips the first try.
    if ((!global && classId_ != 0 && EasyObjectClasses().GetMemberAttributes(classId_, member, attributes))
        || EasyObjectClasses().GetMemberAttributes(classId, member, attributes)) {
        // In a chain of members the next one belongs to the result of this one. A member that is
        // not found leaves the class as it was.
        classId_ = Vlx02::EasyTypeToClassId(attributes.ResultType());
        return attributes.Name;
    }
    return "<unknown member>";
}

void TTextWalk::Walk(int32_t from, int32_t to, int32_t mark)
{
    int32_t at = from;
    while (at <= to && at <= static_cast<int32_t>(code_.size())) {
        // Taken at the first item that starts at or after the mark. With items at 1 and 4, a mark
        // of 3 gives the text position of the item at 4. A mark of 0 or less is never recorded.
        if (MarkPosition < 0 && at >= mark && mark > 0)
            MarkPosition = static_cast<int32_t>(Text.size());
        const int32_t head = HeadLength(code_, at);
        if (head == 0)
            break;
        const uint8_t tag = static_cast<uint8_t>(code_[at - 1]);
        int32_t next = at + head;
        switch (tag) {
        // These tags are themselves the character to show; the arithmetic ones further down also
        // get a blank on each side.
        case 33:
        case 40:
        case 41:
        case 58:
        case 59:
        case 93:
        case 123:
        case 125:
        case 91:
        case 46:
            Add(std::string(1, static_cast<char>(tag)));
            break;
        case 42:
        case 43:
        case 45:
        case 47:
            Add(std::string(" ") + static_cast<char>(tag) + " ");
            break;
        case opAnd:
            Add(", ");
            break;
        case bcNull:
            Add("NULL");
            break;
        case bcReal:
            Add(kxUtils::FloatToStr15(Real(code_, at + 1)));
            break;
        case bcString: {
            // The word at at + 1 counts two-byte units, which begin at at + 3. Tabs become blanks
            // to keep the message on even spacing.
            std::u16string text = Units(code_, at + 3, Word(code_, at + 1));
            for (char16_t& c : text)
                if (c == u'\t')
                    c = u' ';
            Add(u"'" + text + u"'");
            break;
        }
        case bcInt64:
            Add(std::to_string(Int64(code_, at + 1)));
            break;
        case bcInt16:
            Add(std::to_string(Word(code_, at + 1)));
            break;
        case bcInt8:
            Add(std::to_string(static_cast<uint8_t>(code_[at])));
            break;
        case bcTime:
            Add(VlxDate::TimeMsToStr(VlxDate::TimeToMilliSeconds(Int64(code_, at + 1)), 2));
            break;
        case bcDate: {
            const int32_t packed = Int32(code_, at + 1);
            // A negative date adds no text at all.
            if (packed >= 0)
                Add(VlxDate::DateToStr(packed));
            break;
        }
        case bcTimeStamp:
            Add(VlxDate::TimeStampToStr(VlxDate::MakeTimeStamp(Int32(code_, at + 1), Int32(code_, at + 5)),
                                        2));
            break;
        case bcTable:
            Add(TableName(static_cast<uint8_t>(code_[at])));
            break;
        case bcHostName:
            // The length byte is code_[at] and the name starts one byte later; substr counts from
            // 0, so at + 1 is right here although positions otherwise count from 1.
            Add("@" + code_.substr(static_cast<size_t>(at + 1), static_cast<uint8_t>(code_[at])));
            break;
        case bcColumn:
            // The column number is read as signed, so a negative one reaches the lookup as such
            // and not as a large number.
            Add(ColumnName(static_cast<uint8_t>(code_[at]), static_cast<int16_t>(Word(code_, at + 2))));
            break;
        case bcLinkPath:
            Add(">>");
            break;
        case bcConvert:
            Add(" as " + Vlx02::EasyTypeToName(static_cast<int16_t>(Word(code_, at + 1))));
            break;
        case opLess:
            Add("<");
            break;
        case opLessEqual:
            Add("<=");
            break;
        case opEqual:
            Add("=");
            break;
        case opNotEqual:
            Add("<>");
            break;
        case opGreaterEqual:
            Add(">=");
            break;
        case opGreater:
            Add(">");
            break;
        case opAssign:
            Add(":=");
            break;
        case bcSkip:
            break;
        case bcVariable:
        case bcVariableAlt:
        case bcArrayElement:
            Add(VariableText(Word(code_, at + 1)));
            break;
        case bcProcedure:
            Add(coder_.Services().Variables().ProcedureName(Word(code_, at + 1)));
            break;
        case bcMember:
        case bcProperty:
            Add(MemberName(Word(code_, at + 1), false));
            break;
        case bcOleMember:
            Add(Units(code_, at + 3, Word(code_, at + 1)));
            break;
        case bcExternal: {
            TMemberAttributes attributes;
            Add(coder_.Services().Calls().GetAttributes(Word(code_, at + 1), attributes)
                    ? attributes.Name
                    : "<unknown external call>");
            break;
        }
        case bcClassMember:
            Add(MemberName(Word(code_, at + 1), true));
            break;
        case bcChoice:
        case bcChoiceProbe:
            Add("Choice ");
            break;
        case bcList: {
            Add("[");
            const int32_t length = Int32(code_, at + 1);
            // The same walk goes on inside the list, so a mark in there is found. At position 10
            // with length 6 the content is 15 to 20 and the next item starts at 21.
            Walk(at + 5, at + 4 + length, mark);
            Add("]");
            // A negative length counts as 0, so that the walk cannot step backwards.
            next = at + 5 + std::max(length, 0);
            break;
        }
        case bcIntegerSet: {
            // The numbers up to the length of a message.
            Add("[");
            const int32_t count = Int32(code_, at + 1);
            // Number i lies at at + 5 + 8 * i. The loop ends once the text is full, since a large
            // set could add nothing more.
            for (int32_t i = 0; i < count && Text.size() < kMaxText; ++i)
                Add((i == 0 ? "" : ", ") + std::to_string(Int64(code_, at + 5 + 8 * i)));
            Add("]");
            break;
        }
        case bcConstantSet: {
            // The constants in written order up to the length of a message.
            Add("[");
            const int32_t count = Int32(code_, at + 3);
            // Between the header and the constants lies a table of four bytes per constant, which
            // is skipped. At position 1 with 3 constants the first one is at 1 + 11 + 12 = 24. The
            // length at at + 7 covers the table and the constants together.
            int32_t entry = at + 11 + 4 * count;
            const int32_t end = at + 11 + Int32(code_, at + 7);
            for (int32_t i = 0; i < count && entry < end && Text.size() < kMaxText; ++i) {
                Add(i == 0 ? "" : ", ");
                const uint8_t kind = static_cast<uint8_t>(code_[entry - 1]);
                if (kind == vtString) {
                    const int32_t n = Word(code_, entry + 1);
                    Add(u"'" + Units(code_, entry + 3, n) + u"'");
                    // A kind byte, a two-byte count and two bytes per unit: 5 units take 13 bytes.
                    // The other kinds take 9, a kind byte and an eight-byte value.
                    entry += 3 + 2 * n;
                    continue;
                }
                if (kind == vtFloat)
                    Add(kxUtils::FloatToStr15(Real(code_, entry + 1)));
                else if (kind == vtDate)
                    Add(VlxDate::DateToStr(VlxDate::DayNumberToDate(static_cast<int32_t>(Int64(code_, entry + 1)))));
                else
                    Add(std::to_string(Int64(code_, entry + 1)));
                entry += 9;
            }
            Add("]");
            break;
        }
        case bcNLoop:
            AddWord(0, bcNLoop);
            break;
        case bcPrint:
        case bcFields:
            AddWord(0, tag);
            Add("(" + code_.substr(static_cast<size_t>(at + 1), static_cast<uint8_t>(code_[at])) + ")");
            break;
        default:
            // Builtin and aggregate words carry their number in the second byte; for the rest the
            // tag itself is the number in group 0. A number without a name adds nothing.
            if (IsBuiltinGroup(tag))
                AddWord(tag, static_cast<uint8_t>(code_[at]));
            else if (tag == bcAggregate)
                AddWord(bcAggregate, static_cast<uint8_t>(code_[at]));
            else
                AddWord(0, tag);
            break;
        }
        at = next;
    }
    // A mark just behind the last item is not met in the loop, so it is caught here. If the walk
    // broke off before the mark, the position stays -1.
    if (MarkPosition < 0 && mark > 0 && at >= mark)
        MarkPosition = static_cast<int32_t>(Text.size());
}

} // namespace

void TVlxCoreCoder::CodeToText(int32_t resultClassId, const std::string& code, std::u16string& text,
                               int32_t& textPosition, int32_t codePosition, int32_t startPosition)
{
    TTextWalk walk(*this, code, resultClassId);
    // A start below 1 is raised to 1, the first position in the code.
    walk.Walk(startPosition < 1 ? 1 : startPosition, static_cast<int32_t>(code.size()), codePosition);
    text = walk.Text;
    // Without a usable mark the position is the end of the text, so the caller gets a position
    // within it in either case.
    textPosition = walk.MarkPosition >= 0 ? walk.MarkPosition : static_cast<int32_t>(text.size());
}
