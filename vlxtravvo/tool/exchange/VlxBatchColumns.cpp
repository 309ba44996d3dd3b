// The column lists of the batch move's file transfers.
#include "VlxBatchColumns.h"

#include "DBErrors.h"
#include "SysNumbers.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "TStringList.h"
#include "VlxEng.h"

namespace VlxBatchMove {
namespace {

// Columns of this type get new ids when an import recalculates them, so ImportColumns leaves them
// at 0 or refuses a mapping to them.
constexpr int16_t kRecordIdType = 9;

int32_t ColumnCount(int32_t cursor)
{
    // A negative count becomes 0, because the callers turn it into a vector size, where it would
    // be enormous.
    return std::max<int32_t>(VlxEng::GetColumnCount(cursor), 0);
}

int16_t SourceColumnNumber(const std::string& digits)
{
    const int32_t value = StrToInt(digits);
    // The range is checked before narrowing; 40000 would otherwise wrap to -25536 and name a wrong
    // column.
    if (value < INT16_MIN || value > INT16_MAX)
        throw EConvertError(Format("'%s' is not a valid integer value", {digits}));
    return static_cast<int16_t>(value);
}

} // namespace

TColumnList ExportColumns(int32_t cursor)
{
    TColumnList columns(static_cast<size_t>(ColumnCount(cursor)));
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = static_cast<int16_t>(i + 1);
    return columns;
}

TColumnList ImportColumns(int32_t cursor, const TStrings& mappings, bool recalcAutoInc)
{
    const int32_t count = ColumnCount(cursor);
    TColumnList columns(static_cast<size_t>(count), 0);
    // With no mappings a three-column table gives 1, 2, 3; if the second is a record id column to
    // be recalculated, it gives 1, 0, 3.
    if (mappings.Count() == 0) {
        for (int32_t i = 1; i <= count; ++i) {
            if (!recalcAutoInc || VlxEng::GetColumnType(cursor, i) != kRecordIdType)
                columns[static_cast<size_t>(i - 1)] = static_cast<int16_t>(i);
        }
        return columns;
    }
    for (int32_t line = 0; line < mappings.Count(); ++line) {
        const std::string text = mappings.Get(line);
        // The line is split at its first "="; without one, the target stays empty and the whole
        // line counts as the source.
        const size_t p = text.find('=');
        const std::string before = p == std::string::npos ? std::string() : text.substr(0, p);
        const std::string after = p == std::string::npos ? text : text.substr(p + 1);

        const std::string target = Trim(before);
        // The name is looked up first, so "$3" is taken as a number only if no column is found
        // under that name. Text that is no number gives 0, which the range check below refuses.
        int32_t column = VlxEng::GetColumnNo(cursor, target.c_str());
        if (column <= 0 && !target.empty() && target[0] == '$')
            column = StrToIntDef(target.substr(1), 0);
        // Must come before the type query and the store below, which both rely on a column from 1
        // to count.
        if (column < 1 || column > count)
            DatabaseErrorFmt("Wrong target column name '%s'", {before});

        const std::string source = Trim(after);
        if (source.empty() || source[0] != '$')
            DatabaseErrorFmt("Wrong source column name '%s'", {source});
        if (recalcAutoInc && VlxEng::GetColumnType(cursor, column) == kRecordIdType)
            DatabaseErrorFmt("Must not import into AutoInc field \"%s\" if property RecalcAutoInc is set",
                             {target});
        // "Name=$3" with Name as engine column 2 sets entry 1 to 3. If two lines name the same
        // target, the later one wins.
        columns[static_cast<size_t>(column - 1)] = SourceColumnNumber(Trim(source.substr(1)));
    }
    return columns;
}

// The first record id column found decides; the rest of the list is not looked at.
bool FillsRecordId(int32_t cursor, const TColumnList& columns)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (VlxEng::GetColumnType(cursor, static_cast<int32_t>(i + 1)) == kRecordIdType)
            return columns[i] != 0;
    }
    return true;
}

// Collects every misplaced name before raising, so one message lists them all. For a table with
// columns a, b and a file with b, a, both are reported: b as column 1 of the file and 2 of the
// table.
void CheckColumnOrder(int32_t cursor, const std::vector<std::string>& names, const std::string& subject)
{
    std::string misplaced;
    for (size_t i = 0; i < names.size(); ++i) {
        const int32_t column = VlxEng::GetColumnNo(cursor, names[i].c_str());
        // Names the table does not have are passed over here; only a known column at another
        // position counts as misplaced.
        if (column <= 0 || static_cast<size_t>(column) == i + 1)
            continue;
        misplaced += Format("%s%s (column %d of the file, %d of the table)",
                            {misplaced.empty() ? "" : ", ", AnsiToUtf8(names[i]), static_cast<int32_t>(i + 1),
                             column});
    }
    if (!misplaced.empty())
        DatabaseErrorFmt("%s columns of the table at other places: %s; map them with -a", {subject, misplaced});
}

} // namespace VlxBatchMove
