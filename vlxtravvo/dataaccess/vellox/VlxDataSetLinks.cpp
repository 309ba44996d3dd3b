// TVlxDataSet: link and relation fields. A link field holds the record id
// of a record of the linked table; its text is that record's display text,
// and a text set is resolved to the record it names. A relation field
// stands for the entries of an n:m relation table (source id, target id)
// of the record: its text is the display texts of the related records
// joined by "/", kept per record buffer in the relation cache and written
// back to the relation table when the record is posted.
#include "VlxDataSet.h"

#include "DBErrors.h"
#include "SysUnicode.h"
#include "VlxEng.h"
#include "VlxFields.h"

#include <cstring>

namespace VlxDataSet {

namespace {

constexpr uint16_t kNullFlagOption = 8;
constexpr int32_t kNotFound = -11;
constexpr int32_t kNoLinkText = -10;
constexpr int32_t kMaxLinkText = 255;
constexpr int32_t kMaxRelationText = 8192;
// A relation table's second column holds the target id.
constexpr int32_t kTargetColumn = 2;
constexpr int32_t kTargetOffset = 4;
constexpr int32_t kGrowth = 100;

bool Option(const TVlxFieldDef* def)
{
    return (def->ColumnFlags & kNullFlagOption) != 0;
}

std::string Parenthesized(int32_t id)
{
    return "(" + std::to_string(id) + ")";
}

} // namespace

int32_t TVlxDataSet::GetLinkRecordId(TField* field)
{
    TVlxFieldDef* def = VlxDefOf(field);
    if (def == nullptr || def->DataTypeVlx() != dtLink)
        DatabaseErrorFmt("Field %s is not a link field", {field->FieldName()});
    TRecordBuffer buffer = ActiveRecordBuffer();
    int32_t id = 0;
    if (buffer != nullptr)
        GetFieldLink(buffer, def->RecordOffset, def->RecordSize, id, tableLevel_, Option(def));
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
                 Option(def));
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

// ---- link texts ---------------------------------------------------------------------

std::string TVlxDataSet::LinkedRecordText(int32_t cursor, int32_t column, int32_t id, bool& found)
{
    char16_t text[kMaxLinkText + 1] = {};
    const int32_t r = VlxEng::GetLinkedRecordText(cursor, column, id, text, kMaxLinkText);
    found = r >= 0;
    if (r == kNoLinkText)
        return Parenthesized(id);
    if (r < 0)
        RaiseCursorError(r, "Reading Data");
    return WideToAnsi(text);
}

bool TVlxDataSet::ReadLinkValue(TField* field, TVlxFieldDef* def, void* buffer, const void* record)
{
    int32_t id = 0;
    GetFieldLink(record, def->RecordOffset, def->RecordSize, id, tableLevel_, Option(def));
    if (id <= 0)
        return false;
    bool found = false;
    const std::string text = LinkedRecordText(cursor_, field->FieldNo(), id, found);
    if (buffer != nullptr) {
        const size_t n = std::min(text.size(), static_cast<size_t>(kMaxLinkText));
        std::memcpy(buffer, text.data(), n);
        static_cast<char*>(buffer)[n] = '\0';
    }
    return !found || !text.empty();
}

bool TVlxDataSet::ResolveLinkText(TField* field, const std::string& text, int32_t& id)
{
    int16_t match = 0;
    id = VlxEng::ResolveLink(cursor_, field->FieldNo(), AnsiToWide(text).c_str(), &match);
    if (id < 0) {
        if (id != kNotFound)
            RaiseCursorError(id, "Finding linked record");
        id = 0;
        match = 0;
    }
    if (match == 2)
        return true;
    bool cancel = true;
    if (OnResolveLink)
        OnResolveLink(this, field->FieldNo(), text, id, cancel);
    return !cancel;
}

void TVlxDataSet::WriteLinkValue(TField* field, TVlxFieldDef* def, const void* buffer, void* record)
{
    const std::string text = buffer != nullptr
        ? std::string(static_cast<const char*>(buffer),
                      strnlen(static_cast<const char*>(buffer), static_cast<size_t>(field->DataSize())))
        : std::string();
    int32_t id = 0;
    if (!text.empty() && !ResolveLinkText(field, text, id))
        throw EConvertError("\"" + AnsiToUtf8(text)
                            + "\" ist kein g\xC3\xBCltiger Wert f\xC3\xBCr das Feld \""
                            + AnsiToUtf8(field->DisplayName()) + "\"");
    SetFieldLink(record, def->RecordOffset, def->RecordSize, id == 0, id, tableLevel_, Option(def));
}

// ---- relation fields --------------------------------------------------------------------

TRelations* TVlxDataSet::GetRelations(TField* field, TRecordBuffer buffer, bool create)
{
    const size_t slot = static_cast<size_t>(field->FieldNo() - 1);
    int32_t index = BufferRelationIndex(buffer);
    if (index >= 0 && index < static_cast<int32_t>(relationCache_.size())
        && relationCache_[static_cast<size_t>(index)]) {
        auto& entry = *relationCache_[static_cast<size_t>(index)];
        if (slot < entry.size() && entry[slot])
            return entry[slot].get();
    }
    std::unique_ptr<TRelations> list = LoadRelations(field, buffer);
    if (!list) {
        if (!create)
            return nullptr;
        list = std::make_unique<TRelations>();
    }
    if (index < 0 || index >= static_cast<int32_t>(relationCache_.size())
        || !relationCache_[static_cast<size_t>(index)]) {
        index = -1;
        for (size_t i = 0; i < relationCache_.size() && index < 0; ++i)
            if (!relationCache_[i])
                index = static_cast<int32_t>(i);
        if (index < 0) {
            index = static_cast<int32_t>(relationCache_.size());
            relationCache_.resize(relationCache_.size() + kGrowth);
        }
        relationCache_[static_cast<size_t>(index)]
            = std::make_unique<std::vector<std::unique_ptr<TRelations>>>();
        SetBufferRelationIndex(buffer, index);
    }
    auto& entry = *relationCache_[static_cast<size_t>(index)];
    if (slot >= entry.size())
        entry.resize(slot + 11);
    entry[slot] = std::move(list);
    return entry[slot].get();
}

std::unique_ptr<TRelations> TVlxDataSet::LoadRelations(TField* field, TRecordBuffer buffer)
{
    const int32_t r = VlxEng::OpenRelationCursor(cursor_, buffer, recordSize_, field->FieldName().c_str());
    if (r <= 0)
        return nullptr;
    auto list = std::make_unique<TRelations>();
    try {
        uint8_t pair[8];
        for (int32_t step = VlxEng::First(r); step >= 0; step = VlxEng::MoveBy(r, 1)) {
            std::memset(pair, 0, sizeof pair);
            VlxEng::GetRecordBuffer(r, pair, sizeof pair);
            int32_t target;
            std::memcpy(&target, pair + kTargetOffset, sizeof target);
            bool found = false;
            TRelation relation;
            relation.StoredId = target;
            relation.CurrentId = target;
            relation.Text = LinkedRecordText(r, kTargetColumn, target, found);
            list->push_back(std::move(relation));
        }
    } catch (...) {
        VlxEng::CloseCursor(r);
        throw;
    }
    VlxEng::CloseCursor(r);
    return list;
}

bool TVlxDataSet::ReadRelationValue(TField* field, void* buffer, TRecordBuffer recordBuffer)
{
    std::string text;
    if (const TRelations* list = GetRelations(field, recordBuffer, false)) {
        for (const TRelation& relation : *list) {
            if (relation.CurrentId == 0)
                continue;
            if (!text.empty())
                text += "/";
            text += relation.Text;
        }
    }
    if (text.size() > static_cast<size_t>(kMaxRelationText))
        text.resize(static_cast<size_t>(kMaxRelationText));
    if (buffer != nullptr) {
        std::memcpy(buffer, text.data(), text.size());
        static_cast<char*>(buffer)[text.size()] = '\0';
    }
    return !text.empty();
}

void TVlxDataSet::WriteRelationValue(TField* field, const void* buffer)
{
    if (buffer == nullptr)
        return;
    const std::string text(static_cast<const char*>(buffer),
                           strnlen(static_cast<const char*>(buffer), static_cast<size_t>(field->DataSize())));
    TRelations& list = *GetRelations(field, ActiveRecordBuffer(), true);
    for (TRelation& relation : list)
        relation.CurrentId = 0;
    if (text.empty())
        return;
    size_t k = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        int32_t id = 0;
        if (!ResolveLinkText(field, text.substr(start, end - start), id))
            break;
        bool found = false;
        const std::string display = LinkedRecordText(cursor_, field->FieldNo(), id, found);
        if (k >= list.size())
            list.push_back(TRelation {});
        list[k].CurrentId = id;
        list[k].Text = display;
        ++k;
        start = end + 1;
    }
}

void TVlxDataSet::WriteRelations()
{
    TRecordBuffer buffer = ActiveBuffer();
    int32_t sourceId = 0;
    for (int32_t i = 0; i < fieldDefsVlx_->Count(); ++i) {
        TVlxFieldDef* def = fieldDefsVlx_->Items(i);
        if (def->FieldType() == Db::ftAutoInc) {
            GetFieldInteger(buffer, def->RecordOffset, def->RecordSize, sourceId, tableLevel_, Option(def));
            break;
        }
    }
    const int32_t index = BufferRelationIndex(buffer);
    if (index < 0 || index >= static_cast<int32_t>(relationCache_.size())
        || !relationCache_[static_cast<size_t>(index)])
        return;
    auto& entry = *relationCache_[static_cast<size_t>(index)];
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        TField* field = Fields().Fields(i);
        TVlxFieldDef* def = field->FieldNo() > 0 ? VlxDefOf(field) : nullptr;
        const size_t slot = static_cast<size_t>(field->FieldNo() - 1);
        if (def == nullptr || def->DataTypeVlx() != dtRelation || slot >= entry.size() || !entry[slot])
            continue;
        const int32_t r
            = VlxEng::OpenRelationCursor(cursor_, buffer, recordSize_, field->FieldName().c_str());
        if (r <= 0)
            continue;
        try {
            for (TRelation& relation : *entry[slot]) {
                // An entry added and taken away again before the post never
                // reached the table.
                if (relation.StoredId > 0 || relation.CurrentId > 0) {
                    const int32_t written
                        = VlxEng::UpdateRelationEntry(r, sourceId, relation.StoredId, relation.CurrentId);
                    if (written < 0 && written != kNotFound)
                        RaiseCursorError(written, Format("Writing relation field %s", {field->FieldName()}));
                }
                relation.StoredId = relation.CurrentId;
            }
        } catch (...) {
            VlxEng::CloseCursor(r);
            throw;
        }
        VlxEng::CloseCursor(r);
    }
}

} // namespace VlxDataSet
