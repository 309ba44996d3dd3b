#include "VlxDataSetFields.h"

#include "SysUnicode.h"
#include "VlxDataSet.h"

#include <vector>

namespace VlxDataSet {

namespace {

TVlxDataType DataTypeOf(TField* field)
{
    auto* dataSet = dynamic_cast<TVlxDataSet*>(field->DataSet());
    TVlxFieldDef* def = dataSet != nullptr ? dataSet->VlxDefOf(field) : nullptr;
    return def != nullptr ? def->DataTypeVlx() : dtUnknown;
}

} // namespace

// ---- TVlxStringField -----------------------------------------------------------

bool TVlxStringField::IsLink()
{
    return DataTypeOf(this) == dtLink;
}

int32_t TVlxStringField::GetAsInteger()
{
    if (IsLink())
        return static_cast<TVlxDataSet*>(DataSet())->GetLinkRecordId(this);
    return TStringField::GetAsInteger();
}

void TVlxStringField::SetAsInteger(int32_t value)
{
    if (IsLink())
        static_cast<TVlxDataSet*>(DataSet())->SetLinkRecordId(this, value);
    else
        TStringField::SetAsInteger(value);
}

// ---- TVlxWideStringField ---------------------------------------------------------

void TVlxWideStringField::SetAsString(const std::string& value)
{
    if (value.empty())
        SetAsWideString(std::u16string());
    else
        TWideStringField::SetAsString(value);
}

void TVlxWideStringField::SetAsWideString(const std::u16string& value)
{
    if (!value.empty()) {
        TWideStringField::SetAsWideString(value);
        return;
    }
    // An empty value, not null: a buffer with only its terminating zero.
    std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
    SetData(buffer.data());
}

// ---- TVlxLargeIntField ------------------------------------------------------------

void TVlxLargeIntField::SetVarValue(const Variant& value)
{
    SetAsLargeInt(value.AsInt64());
}

// ---- TVlxBlobField ------------------------------------------------------------------

bool TVlxBlobField::IsWideMemo()
{
    return DataTypeOf(this) == dtWideMemo;
}

std::string TVlxBlobField::GetAsString()
{
    if (IsWideMemo())
        return WideToAnsi(GetAsWideString());
    return TBlobField::GetAsString();
}

std::u16string TVlxBlobField::GetAsWideString()
{
    std::unique_ptr<TStream> stream = OpenBlob(bmRead);
    std::u16string text;
    static_cast<TVlxBlobStream&>(*stream).ReadWide(text, static_cast<int32_t>(stream->GetSize()));
    return text;
}

Variant TVlxBlobField::GetAsVariant()
{
    if (IsWideMemo())
        return Variant(GetAsWideString());
    return Variant(GetAsString());
}

void TVlxBlobField::SetAsString(const std::string& value)
{
    if (IsWideMemo())
        SetAsWideString(AnsiToWide(value));
    else
        TBlobField::SetAsString(value);
}

void TVlxBlobField::SetAsWideString(const std::u16string& value)
{
    std::unique_ptr<TStream> stream = OpenBlob(bmWrite);
    std::vector<uint8_t> bytes(value.size() * 2);
    for (size_t i = 0; i < value.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(value[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(value[i] >> 8);
    }
    if (!bytes.empty())
        stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TVlxBlobField::SetVarValue(const Variant& value)
{
    if (value.VarType() == varOleStr)
        SetAsWideString(value.AsWideString());
    else
        TBlobField::SetVarValue(value);
}

} // namespace VlxDataSet
