// Index key descriptions: "-Name, +Age:10, Var" lists of columns and
// variables, or an expression key "(expression):length", parsed into key
// parts and copied into the key-description form of the index files.
#include "VlxCoreCoder.h"

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxColumnDefs.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxNumText.h"
#include "VlxParse.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxTableColumns.h"
#include "VlxTableHeaderData.h"
#include "VlxVariables.h"

using namespace VlxCode;

namespace {

constexpr int32_t kMaxKeyParts = 256;
constexpr int32_t kMaxShortKeyParts = 10;
constexpr uint16_t kExpressionColumn = 0xFFFF;

// Bytes of a key part of a value type.
int32_t ValueKeyLength(int32_t type)
{
    switch (type) {
    case ltInteger:
    case ltReal:
    case ltTime:
    case ltDate:
    case ltDateTime:
        return 8;
    default:
        // Zero means no fixed length; an expression key then takes 256 or, for a string, a length
        // given in the text.
        return 0;
    }
}

// Characters (String) or bytes of characters (WideString) a text column
// holds, the longest key part it gives.
int32_t TextKeyLength(const TVlxColumnDef* definition)
{
    const auto* text = dynamic_cast<const TVlxStringColumnDef*>(definition);
    if (text == nullptr)
        return definition->GetSize();
    // 30 characters give 30 for String and 60 for WideString, whose characters take two bytes
    // each.
    return definition->GetType() == ftWideString ? 2 * text->GetMaxLength() : text->GetMaxLength();
}

} // namespace

// Fills parts and returns 0, or records the error through failure and returns its negative code;
// parts may then hold the items read so far. An opening parenthesis selects the expression form,
// which yields a single part. Anything else is read token by token with the compiler's own name
// resolvers, and each part is built from the code they emit.
int16_t TVlxCoreCoder::ParseKeyDescription(const std::u16string& description, int16_t table,
                                           TVlxKeyParts& parts, const TVlxTableSet& linkTableSet)
{
    parts = TVlxKeyParts();
    const std::string narrow = WideToAnsi(description);
    auto failure = [&](int32_t code, const std::string& text) {
        services_.SetError(code, text);
        return static_cast<int16_t>(-code);
    };
    // Positions in text count from 1, so the character at start is description[start - 1].
    int32_t start = 1;
    VlxParse::SkipBlanksWide(description, start);
    if (start > static_cast<int32_t>(description.size()))
        return failure(41, narrow);
    TVlxRelation* relation = Relation(table);

    if (description[start - 1] == u'(') {
        // An expression key; from level 5 on written "(@…)".
        std::u16string text = description.substr(static_cast<size_t>(start - 1));
        // Position 1 is the parenthesis, so the search for the sign starts at 2. "(@Name):10"
        // becomes "(Name):10"; without a relation the level is unknown and the text is compiled as
        // it stands.
        if (relation != nullptr && relation->GetLevel() >= 5) {
            int32_t at = 2;
            VlxParse::SkipBlanksWide(text, at);
            if (at > static_cast<int32_t>(text.size()) || text[at - 1] != u'@')
                return failure(56, "@");
            text.erase(static_cast<size_t>(at - 1), 1);
        }
        const std::string expression = WideToAnsi(text);
        // The length must fit in the single byte that CopyKeyFields stores before the text.
        if (expression.size() > 255)
            return failure(60, narrow);
        TVlxTableSet tables {};
        TVlxTableSet link = linkTableSet;
        std::string code;
        int32_t position = 1;
        // Compile must not add the tables behind definition variables, which ResolveVariable does
        // while this flag is set. The old value goes back before the result is tested, so a failed
        // compile leaves it restored as well.
        const uint8_t collect = CollectDefinitionTables;
        CollectDefinitionTables = 0;
        const int16_t compiled = Compile(0, table, position, text, tables, code, link);
        CollectDefinitionTables = collect;
        if (compiled < 0)
            return compiled;
        TVlxVariant value;
        int32_t length = 0;
        // A trial evaluation supplies the type of the result and the position from which the
        // operand after the colon is read.
        if (TVlxSolver* solver = services_.Solver()) {
            uint16_t level = 0;
            int32_t at = 1;
            solver->Evaluate(0, code, level, value, emTrial, at);
            length = solver->ReadColonOperand(at, code);
        }
        int32_t keyLength = ValueKeyLength(value.Tag);
        // A string takes one less than the operand read: 11 gives 10, while 0 or 1 gives 256.
        // Types of fixed size keep their 8 bytes whatever the operand says.
        if (value.Tag == vtString)
            keyLength = length > 1 ? length - 1 : 256;
        else if (keyLength == 0)
            keyLength = 256;
        TVlxKeyPart part;
        part.Column = kExpressionColumn;
        part.Length = static_cast<int16_t>(keyLength);
        const int32_t columnType
            = Vlx02::EasyTypeToColumnType(value.Tag == vtEmpty ? int32_t(ltString) : int32_t(value.Tag));
        part.ColumnType = static_cast<uint8_t>(columnType < 0 ? ftString : columnType);
        parts.Parts.push_back(part);
        parts.Expression = expression;
        return 0;
    }

    // A list of columns and variables.
    if (StartDescent(description, 1, table, 0) < 0)
        return failure(error_, narrow);
    LinkTableSet = linkTableSet;
    for (;;) {
        bool descending = false;
        // 45 is the minus sign and 43 the plus sign; a plus is read past and leaves the part
        // ascending, the same as no sign.
        if (TokenKind == 45 || TokenKind == 43) {
            descending = TokenKind == 45;
            if (Next() < 0)
                return failure(98, narrow);
        }
        // The tests below look at the first byte and the size of Code, so it may hold nothing but
        // this part.
        Code.clear();
        if (TokenKind != tkWord && TokenKind != tkName)
            return failure(98, narrow);
        const std::u16string word = TokenText;
        int16_t resolved = TokenKind == tkName ? ResolveName(word, true) : ResolveColumn(word);
        if (resolved == 0 && TokenKind == tkWord)
            resolved = ResolveVariable(word, true);
        if (resolved <= 0) {
            // Code 174, a name found in more than one linked table, is passed on with the word;
            // other failures count as a bad description, 98.
            if (resolved < 0 && error_ == 174)
                return failure(174, WideToAnsi(word));
            return failure(98, narrow);
        }
        if (Next() < 0)
            return failure(98, narrow);
        int32_t given = 0;
        if (TokenKind == 58) {
            if (Next() < 0 || TokenKind != tkNumber)
                return failure(98, narrow);
            int64_t value = 0;
            if (ValInt64Wide(TokenText, value) != 0 || value < 0 || value > 32767)
                return failure(98, narrow);
            given = static_cast<int32_t>(value);
            if (Next() < 0)
                return failure(98, narrow);
        }
        TVlxKeyPart part;
        const uint8_t tag = static_cast<uint8_t>(Code[0]);
        // A plain column is four bytes: tag, table and a two-byte column number. A link path has
        // another tag and ends in error 98, as does a bare table name.
        if (tag == bcColumn && Code.size() == 4) {
            const int32_t partTable = static_cast<uint8_t>(Code[1]);
            const int32_t column = static_cast<int16_t>(Word(Code, 3));
            TVlxRelation* owner = Relation(partTable);
            const TVlxColumnDef* definition = owner ? owner->GetColumnDef(column) : nullptr;
            if (definition == nullptr)
                return failure(98, narrow);
            if (!VlxColumnDefs::IsKeyableType(definition->GetType()))
                return failure(162, definition->GetName());
            int32_t length = definition->GetSize();
            if (definition->GetType() == ftString || definition->GetType() == ftWideString) {
                length = TextKeyLength(definition);
                // A given length can shorten the part but not stretch it: for a String of 30
                // characters, ":10" gives 10 while ":1" and ":40" leave 30. Types of fixed size
                // ignore it.
                if (given > 1 && given <= length)
                    length = given;
            }
            part.Table = static_cast<int16_t>(partTable);
            part.Column = static_cast<uint16_t>(column);
            part.Length = static_cast<int16_t>(length);
            part.ColumnType = static_cast<uint8_t>(definition->GetType());
        } else if (tag == bcVariable && Code.size() == 3) {
            const int32_t index = Word(Code, 2);
            const uint16_t type = services_.Variables().GetType(index);
            const int32_t columnType = Vlx02::EasyTypeToColumnType(type);
            // The index keeps the low 14 bits, up to 16383, and the flag marks it as a variable
            // number.
            part.Column = static_cast<uint16_t>((index & 0x3FFF) | kpVariable);
            part.Length = static_cast<int16_t>(type == ltReal ? 8 : given);
            part.ColumnType = static_cast<uint8_t>(columnType < 0 ? ftString : columnType);
        } else {
            return failure(98, narrow);
        }
        if (descending)
            part.Column |= kpDescending;
        if (static_cast<int32_t>(parts.Parts.size()) >= kMaxKeyParts)
            return failure(61, narrow);
        parts.Parts.push_back(part);
        if (TokenKind == tkEnd)
            return 0;
        // A separator must be followed by another part: after a trailing one the loop meets no
        // word and fails with 98.
        if (TokenKind != opAnd || Next() < 0)
            return failure(98, narrow);
    }
}

namespace {

// Writes the parts into the byte form for both the long and the short limit. The fields are
// cleared first, so places after the last part read as zero.
int16_t CopyKeyFields(TVlxServices& services, TVlxRelation* relation, const TVlxKeyParts& parts,
                      const std::string& description, int32_t maxParts, TVlxKeyDescription& fields)
{
    fields.fill(0);
    if (static_cast<int32_t>(parts.Parts.size()) > maxParts) {
        services.SetError(61, description);
        return -61;
    }
    const int16_t level = relation != nullptr ? relation->GetLevel() : 5;
    int32_t total = 0;
    for (size_t i = 0; i < parts.Parts.size(); ++i) {
        const TVlxKeyPart& part = parts.Parts[i];
        total += part.Length;
        VlxIndexFile::SetKeyField(fields.data(), static_cast<int32_t>(i) + 1, part.Column,
                                  static_cast<uint16_t>(part.Length), part.ColumnType);
    }
    if (parts.IsExpression()) {
        // The short form keeps the text in its 50 bytes.
        const size_t room
            = (maxParts == kMaxShortKeyParts ? sizeof(TVlxHeaderKeyDescription) : fields.size()) - 11;
        // Eleven bytes go off for what stands before the text, the last of them its length, so the
        // 50 bytes of the short form leave 39 for the expression.
        if (parts.Expression.size() > room) {
            services.SetError(60, description);
            return -60;
        }
        // The text follows the expression part and the empty part.
        fields[10] = static_cast<uint8_t>(parts.Expression.size());
        std::copy(parts.Expression.begin(), parts.Expression.end(), fields.begin() + 11);
    } else if (total > VlxRelation::MaxKeySize(level)) {
        // The sum of the part lengths is tested for lists alone; an expression key is bound by its
        // text length above.
        services.SetError(11, description);
        return -11;
    }
    return 0;
}

} // namespace

// The table itself is the one link table, so names resolve to its columns or to variables. When
// parsing fails, fields stays untouched.
int16_t TVlxCoreCoder::CompileKeyFields(const std::u16string& description, int16_t table,
                                        TVlxKeyDescription& fields)
{
    TVlxKeyParts parts;
    const int16_t result = ParseKeyDescription(description, table, parts, VlxServices::RelSetOf(table));
    if (result < 0)
        return result;
    return CopyKeyFields(services_, Relation(table), parts, WideToAnsi(description), kMaxKeyParts, fields);
}

// Takes the same path with the limit of 10 parts: an eleventh gives 61, and an expression must fit
// the short room.
int16_t TVlxCoreCoder::CompileKeyFields10(const std::u16string& description, int16_t table,
                                          TVlxKeyDescription& fields)
{
    TVlxKeyParts parts;
    const int16_t result = ParseKeyDescription(description, table, parts, VlxServices::RelSetOf(table));
    if (result < 0)
        return result;
    return CopyKeyFields(services_, Relation(table), parts, WideToAnsi(description), kMaxShortKeyParts,
                         fields);
}
