// Columns of another accessor's current record copied into this accessor's
// current record by a column map: the engine language copies a record
// between tables with it after ClearRecord. Three passes: every plain pair;
// then, after the record's calculations, the pairs whose target is
// calculated (so that copied values win); last the texts that resolve into
// links of the target.
#include "VlxAccessor.h"

#include "SysUnicode.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxTableColumns.h"
#include "VlxVariant.h"

using namespace VlxAccessor;

namespace {

// A target Link or Relation column fed by a source column that the
// language reads as a string: its text is a linked record's indication.
bool IsLinkFromText(TVlxRelation& target, int32_t targetColumn, TVlxRelation& source, int32_t sourceColumn)
{
    const int32_t type = target.GetColumnType(targetColumn);
    return (type == ftLink || type == ftRelation)
        && Vlx02::ColumnTypeToEasyType(source.GetColumnType(sourceColumn)) == vtString;
}

} // namespace

int32_t TVlxAccessor::AssignColumns(TVlxAccessor& source, const uint16_t* map)
{
    // The pair count decides how far the map is read.
    if (map[0] > kMaxColumnPairs)
        return Fail(49, "AssignColumns");
    int32_t result = AssignColumnsPass(source, map, 1);
    if (result >= 0)
        result = CalculateInSession(*relation_, GetRecordBuffer(), 6);
    if (result >= 0)
        result = AssignColumnsPass(source, map, 2);
    if (result >= 0)
        result = AssignColumnsPass(source, map, 3);
    return result;
}

int32_t TVlxAccessor::AssignColumnsPass(TVlxAccessor& source, const uint16_t* map, int32_t pass)
{
    TVlxRelation& from = *source.GetRelation();
    const int32_t pairs = map[0];
    int32_t result = 0;
    for (int32_t i = 1; i <= pairs; ++i) {
        const int32_t sourceColumn = map[i];
        const int32_t targetColumn = map[kMaxColumnPairs + i];
        const bool linkFromText = IsLinkFromText(*relation_, targetColumn, from, sourceColumn);
        if ((pass == 2 && !relation_->TestColumnFlag(targetColumn, 1)) || (pass == 3 && !linkFromText)) {
            result = 0;
            continue;
        }
        const int32_t sourceType = from.GetColumnType(sourceColumn);
        const int32_t targetType = relation_->GetColumnType(targetColumn);
        if (sourceType == ftFloat && targetType == ftFloat) {
            TVlxVariant value;
            result = source.GetVariant(sourceColumn, value);
            if (result == 0)
                result = StoreVariant(targetColumn, value);
            continue;
        }
        const bool wide = sourceType == ftWideString || sourceType == ftWideMemo;
        std::u16string text;
        if (wide) {
            result = source.GetWideText(sourceColumn, text);
        } else {
            std::string narrow;
            result = source.GetText(sourceColumn, narrow);
            text = AnsiToWide(narrow);
            if (result >= 0 && !linkFromText) {
                result = SetText(targetColumn, narrow, result == 0);
                continue;
            }
        }
        if (result < 0)
            continue;
        if (linkFromText) {
            // Only the last pass resolves a display text into a link.
            if (pass == 3) {
                TVlxVariant value;
                if (result == 0)
                    VlxVariant::SetNull(value);
                else
                    VlxVariant::SetString(value, text, false);
                result = SetVariant(targetColumn, value);
            } else {
                result = 0;
            }
            continue;
        }
        result = SetWideText(targetColumn, text, result == 0);
    }
    return result;
}
