// TVlxDataSet: link fields. A link field holds the record id of a record of
// the linked table; its text is that record's display text.
#include "VlxDataSet.h"

#include "DBErrors.h"
#include "VlxFields.h"

namespace VlxDataSet {

namespace {

constexpr uint16_t kNullFlagOption = 8;

} // namespace

int32_t TVlxDataSet::GetLinkRecordId(TField* field)
{
    TVlxFieldDef* def = VlxDefOf(field);
    if (def == nullptr || def->DataTypeVlx() != dtLink)
        DatabaseErrorFmt("Field %s is not a link field", {field->FieldName()});
    TRecordBuffer buffer = ActiveRecordBuffer();
    int32_t id = 0;
    if (buffer != nullptr)
        GetFieldLink(buffer, def->RecordOffset, def->RecordSize, id, tableLevel_,
                     (def->ColumnFlags & kNullFlagOption) != 0);
    return id;
}

void TVlxDataSet::SetLinkRecordId(TField* field, int32_t id)
{
    TVlxFieldDef* def = VlxDefOf(field);
    if (def == nullptr || def->DataTypeVlx() != dtLink)
        DatabaseErrorFmt("Field %s is not a link field", {field->FieldName()});
    const TDataSetState state = State();
    if (!((state >= dsEdit && state <= dsNewValue) || state == dsInternalCalc))
        DatabaseError(DBMessages::NotEditing);
    SetFieldLink(ActiveRecordBuffer(), def->RecordOffset, def->RecordSize, false, id, tableLevel_,
                 (def->ColumnFlags & kNullFlagOption) != 0);
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

} // namespace VlxDataSet
