/*
 * Turns a comma-separated list of column names into the binary key description of an index. A
 * relation that its session knows by number goes to the session's compiler; any other is handled
 * by the local parser, which accepts plain column references only. Both entry points clear the
 * caller's description before filling it, and the local path answers 0 or a negated error code
 * that it has also reported on the relation.
 */
#include "VlxKeyCompiler.h"

#include "SysUnicode.h"
#include "VlxCoder.h"
#include "VlxColumnDefs.h"
#include "VlxLanguageHost.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"
#include "kxUtils.h"

#include <cstring>

namespace {

// The column name of one item, and whether it is descending; false for an
// item that is not a plain column reference.
bool ParseItem(std::string item, std::string& name, bool& descending)
{
    descending = false;
    // The prefixes are peeled in a fixed order, sign, dollar, braces: "-${Last Name}" becomes
    // "${Last Name}", then "{Last Name}", then "Last Name" with descending set.
    if (!item.empty() && item[0] == '-') {
        descending = true;
        item.erase(0, 1);
    }
    if (!item.empty() && item[0] == '$')
        item.erase(0, 1);
    if (item.size() >= 2 && item.front() == '{' && item.back() == '}')
        item = item.substr(1, item.size() - 2);
    // An item of markers alone, such as "-" or "{}", names no column.
    if (item.empty())
        return false;
    // Operators, calls and literals belong to expressions, not to column lists.
    for (char c : item)
        if (std::strchr("()+*/<>=&|'\"{}[]", c) != nullptr)
            return false;
    name = item;
    return true;
}

int32_t Fail(TVlxRelation& relation, int32_t code, const std::string& text)
{
    // Takes the code as a positive number and returns it negated, so callers can return the result
    // directly.
    relation.ReportError(code, text);
    return -code;
}

int32_t Compile(TVlxRelation& relation, const std::string& text, uint8_t* description, int32_t maxFields)
{
    const int32_t level = relation.GetLevel();
    int32_t position = 1;
    int32_t count = 0;
    int32_t size = 0;
    std::string item;
    while (kxUtils::NextTokenStr(text, ',', '{', position, item)) {
        std::string name;
        bool descending = false;
        if (!ParseItem(item, name, descending))
            return Fail(relation, 25, text);
        const int32_t column = relation.FindColumnByName(name);
        if (column <= 0)
            return Fail(relation, 14, name);
        const int32_t type = relation.GetColumnType(column);
        if (!VlxColumnDefs::IsKeyableType(type))
            return Fail(relation, 162, name);
        // Counting before the test accepts exactly maxFields items and stops the next one before
        // it is written to the description.
        if (++count > maxFields)
            return Fail(relation, 61, text);
        const int32_t length = relation.GetColumnSize(column);
        size += length;
        if (size > VlxRelation::MaxKeySize(level))
            return Fail(relation, 11, text);
        // The top bit marks a descending field and the low bits hold the column number: column 3
        // descending is stored as 0x8003.
        uint16_t entry = static_cast<uint16_t>(column);
        if (descending)
            entry |= 0x8000;
        VlxIndexFile::SetKeyField(description, count, entry, static_cast<uint16_t>(length),
                                  static_cast<uint8_t>(type));
    }
    return 0;
}

// The session's compiler when the relation is the session's relation of its
// number; nullptr otherwise.
TVlxCoder* CoderOf(TVlxRelation& relation)
{
    TVlxServices* services = relation.GetServices();
    if (services == nullptr || services->Coder() == nullptr || services->Host() == nullptr)
        return nullptr;
    const int32_t relationNo = relation.GetRelationNo();
    // The compiler receives only the number, so the number must lead back to this very object;
    // otherwise the names would be looked up in another relation.
    if (relationNo <= 0 || services->Host()->GetRelation(relationNo) != &relation)
        return nullptr;
    return services->Coder();
}

} // namespace

namespace VlxKeyCompiler {

int32_t CompileKeyFields(TVlxRelation& relation, const std::string& text, TVlxKeyDescription& description)
{
    description.fill(0);
    if (TVlxCoder* coder = CoderOf(relation))
        return coder->CompileKeyFields(AnsiToWide(text), static_cast<int16_t>(relation.GetRelationNo()),
                                       description);
    const int32_t result
        = Compile(relation, text, description.data(), VlxRelation::MaxKeyFields(relation.GetLevel()));
    // A failure at a later item leaves the earlier fields already written, so they are wiped.
    if (result < 0)
        description.fill(0);
    return result;
}

int32_t CompileKeyFields10(TVlxRelation& relation, const std::string& text,
                           TVlxHeaderKeyDescription& description)
{
    // Compiled into a full-size buffer first; only its leading part is copied to the shorter
    // header form, and only on success.
    TVlxKeyDescription full {};
    int32_t result = 0;
    if (TVlxCoder* coder = CoderOf(relation))
        result = coder->CompileKeyFields10(AnsiToWide(text), static_cast<int16_t>(relation.GetRelationNo()),
                                           full);
    else
        result = Compile(relation, text, full.data(), VlxIndexFile::ShortDescriptionEntries);
    description.fill(0);
    if (result == 0)
        std::memcpy(description.data(), full.data(), description.size());
    return result;
}

} // namespace VlxKeyCompiler
