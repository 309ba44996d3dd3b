// Member declaration tables and the built-in attribute list.
#include "VlxMemberAttributes.h"

#include "EasyPars.h"
#include "VlxCommon.h"
#include "VlxLanguageTypes.h"
#include "VlxResWords.h"
#include "SysUnicode.h"

namespace VlxMembers {

// Appends one entry per parameter to signature, which already holds the result at index 0 when the
// callers here pass it, so parameter 1 sits at index 1. An empty text adds no entry and succeeds.
int32_t ParseParameters(const std::string& text, std::vector<TEasyMemberSignature>& signature)
{
    if (text.empty())
        return 0;
    TDynArray items(8, sizeof(TEasyParameter));
    try {
        TEasyParser parser;
        parser.SetSource(text);
        parser.Start();
        parser.ParseParameterList(items);
        // Text left over after a complete list is an error too.
        if (parser.Token() != etEnd)
            parser.SyntaxError();
    } catch (const EParser& e) {
        // Entries are appended only after the whole text has parsed, so a failure here leaves
        // signature unchanged. The parser's code is returned negated.
        return -e.Code();
    }
    for (int32_t i = 0; i < items.GetCount(); ++i) {
        TEasyParameter parameter;
        items.GetItem(i, &parameter);
        TEasyMemberSignature entry;
        entry.Name = EasyParameterName(parameter);
        entry.Type = static_cast<uint16_t>(parameter.Type);
        entry.Flags = parameter.ByReference ? msfByReference : 0;
        entry.DimensionCount = static_cast<int16_t>(parameter.DimensionCount);
        signature.push_back(entry);
    }
    return 0;
}

// Fails in three ways: an invalid name raises engine message 45, an unknown result type returns
// -50, and a bad parameter list returns the parser's negative code. Rows read before the failing
// one stay in members.
int32_t ReadMemberDeclarations(const TMemberDeclaration* table, int32_t count,
                               std::vector<TMemberAttributes>& members)
{
    for (int32_t i = 0; i < count; ++i) {
        const TMemberDeclaration& row = table[i];
        if (!EasyPars::IsValidName(row.Name))
            RaiseEngineMessage(45, {AnsiToWide(row.Name)});
        TMemberAttributes member;
        member.Code = row.Number;
        member.Name = row.Name;
        // A row without a second name repeats the first, so AltName can be compared without a test
        // for empty.
        member.AltName = row.AltName && *row.AltName ? row.AltName : row.Name;
        // Bit 0 of Flags goes to KindFlag and bit 1 to SecondFlag, so a value of 3 sets both.
        member.KindFlag = row.Flags & 1;
        member.SecondFlag = (row.Flags >> 1) & 1;
        member.ParamCountOverride = row.ParamCountOverride;
        member.Description = row.Description ? row.Description : "";
        TEasyMemberSignature result;
        if (row.ResultType && *row.ResultType) {
            const int32_t type = Vlx02::TypeNameToType(row.ResultType);
            if (type == 0)
                return -50;
            result.Type = static_cast<uint16_t>(type);
        }
        // The result entry is pushed even when no result type is declared, which keeps the
        // parameters starting at index 1.
        member.Signature.push_back(result);
        if (const int32_t failed = ParseParameters(row.Params ? row.Params : "", member.Signature))
            return failed;
        members.push_back(std::move(member));
    }
    return 0;
}

namespace {

std::vector<TMemberAttributes> BuildBuiltinAttributes()
{
    std::vector<TMemberAttributes> list;
    for (int32_t index = 1; index <= kResWordCount; ++index) {
        const TVlxResWord& word = VlxParse::ResWord(index);
        if (word.Kind != rwFunction)
            continue;
        const int32_t resultType = Vlx02::TypeNameToType(word.ResultType);
        // A word whose result type has no known name is left out and the rest of the list is still
        // built.
        if (resultType == 0)
            continue;
        TMemberAttributes attributes;
        // Packs group and number into one code, the same way as GetBuiltinAttributes: group 2,
        // number 5 gives 517. The two formulas must stay alike or lookups miss.
        attributes.Code = word.Group * 256 + word.Number;
        attributes.Name = word.Name;
        attributes.AltName = word.Name;
        attributes.Description = word.Description;
        attributes.ParamCountOverride = word.RequiredCount;
        TEasyMemberSignature result;
        result.Type = static_cast<uint16_t>(resultType);
        attributes.Signature.push_back(result);
        // The entry is still local at this point, so a parameter text that does not parse drops
        // the whole function from the list.
        if (ParseParameters(word.Params, attributes.Signature) != 0)
            continue;
        list.push_back(std::move(attributes));
    }
    return list;
}

} // namespace

const std::vector<TMemberAttributes>& BuiltinAttributes()
{
    // Built once, at the first call; C++ makes that initialisation thread-safe. Callers may keep
    // the reference, as the list is const and lives until the program ends.
    static const std::vector<TMemberAttributes> list = BuildBuiltinAttributes();
    return list;
}

// Searches the list from the start and copies out the first entry with the code.
bool GetBuiltinAttributes(uint8_t group, uint8_t number, TMemberAttributes& attributes)
{
    const int32_t code = group * 256 + number;
    for (const TMemberAttributes& entry : BuiltinAttributes()) {
        if (entry.Code == code) {
            attributes = entry;
            return true;
        }
    }
    // Resets the output on a miss, so a reused variable does not keep the attributes of an earlier
    // lookup.
    attributes = TMemberAttributes();
    return false;
}

} // namespace VlxMembers
