// Column values of the accessor's current record in the forms its callers
// need: values of the engine language and the queries, 8-bit and wide texts
// of the export and import loops, the typed forms and raw bytes of the flat
// interface. Plain columns live in the record image and are converted by
// the relation's field routines; memo, blob and wide-memo columns go through
// the accessor's value cache (VlxAccessorBlobs.cpp).
#include "VlxAccessor.h"

#include "SysUnicode.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxTableColumns.h"
#include "VlxVariant.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlobType(int32_t type)
{
    return type == ftMemo || type == ftBlob || type == ftWideMemo;
}

// The bytes a byte-text value carries (its byte length in Int).
std::string BytesOf(const TVlxVariant& value)
{
    // The text packs two bytes into each 16-bit unit, so three units hold at most 6 bytes. A
    // length of 5 copies 5 bytes, a length of 9 is cut to 6, and a negative one gives an empty
    // result.
    const size_t count
        = std::min(static_cast<size_t>(std::max<int64_t>(value.Int, 0)), value.Text.size() * 2);
    std::string bytes(count, '\0');
    if (count > 0)
        std::memcpy(bytes.data(), value.Text.data(), count);
    return bytes;
}

// Each byte one character.
std::u16string Widened(const std::string& bytes)
{
    std::u16string text(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<uint8_t>(c)); });
    return text;
}

std::string Narrowed(const std::u16string& text)
{
    // Keeps the low byte of each unit, which exactly reverses Widened. Characters above 00FF lose
    // their high byte.
    std::string bytes(text.size(), '\0');
    std::transform(text.begin(), text.end(), bytes.begin(), [](char16_t c) { return static_cast<char>(c); });
    return bytes;
}

} // namespace

// ---------------------------------------------------------------- values

bool TVlxAccessor::ReadLargeValue(int32_t column, int32_t type, bool blobAsBytes, TVlxVariant& value,
                                  int32_t& result)
{
    // Answers false for a plain column and leaves value and result alone, so the caller reads the
    // record image instead. For a large column it answers true even when the read failed; the code
    // is then in result.
    if (type == ftMemo) {
        std::string text;
        result = GetMemoString(column, text, -1);
        VlxVariant::SetString(value, AnsiToWide(text), false);
    } else if (type == ftWideMemo) {
        std::u16string text;
        result = GetWideMemoString(column, text, -1);
        VlxVariant::SetString(value, text, false);
    } else if (type == ftBlob) {
        std::string bytes;
        result = GetBlobString(column, bytes, -1);
        // In string form an empty blob is an empty string, while in byte form it becomes null. The
        // string form maps each byte to one character, without a code page conversion.
        if (!blobAsBytes)
            VlxVariant::SetString(value, Widened(bytes), false);
        else if (bytes.empty())
            VlxVariant::SetNull(value);
        else
            VlxVariant::SetWideText(value, bytes.data(), static_cast<int32_t>(bytes.size()), false);
    } else {
        return false;
    }
    return true;
}

int32_t TVlxAccessor::GetVariant(int32_t column, TVlxVariant& value)
{
    // A negative type means that the column does not exist. The error then names the column by its
    // number, since there is no definition to take a name from.
    const int32_t type = relation_->GetColumnType(column);
    if (type < 0)
        return Fail(14, "#" + std::to_string(column));
    int32_t result = 0;
    if (!ReadLargeValue(column, type, true, value, result))
        relation_->GetFieldValue(GetRecordBuffer(), column, value);
    // Only errors are passed on; positive codes from the large-value reads become 0.
    return result < 0 ? result : 0;
}

// Writes a value into the current record buffer and hands the code back to the engine language.
// StoreVariant does the same work but reports a failure through Fail, with the column's name.
int32_t TVlxAccessor::SetVariant(int32_t column, const TVlxVariant& value)
{
    const int32_t type = relation_->GetColumnType(column);
    if (type < 0)
        return Fail(14, "#" + std::to_string(column));
    if (IsBlobType(type))
        return SetBlobVariant(column, value);
    const int32_t result = relation_->SetFieldValue(GetRecordBuffer(), column, value);
    // The language reads -50 as a value its column cannot take.
    return result == -44 ? -50 : result;
}

int32_t TVlxAccessor::StoreVariant(int32_t column, const TVlxVariant& value)
{
    const TVlxColumnDef* definition = relation_->GetColumnDef(column);
    if (definition == nullptr)
        return Fail(14, "#" + std::to_string(column));
    if (IsBlobType(definition->GetType()))
        return SetBlobVariant(column, value);
    const int32_t result = TVlxRelation::SetFieldValueByType(
        GetRecordBuffer(), definition->GetType(), definition->GetOffset(), value, relation_->GetLevel(),
        definition->HasNullIndicator(), definition->GetSize());
    // Fail takes a positive code, so -44 is passed as 44. Unlike SetVariant, this path does not
    // turn it into -50.
    return result < 0 ? Fail(-result, definition->GetName()) : result;
}

int32_t TVlxAccessor::SetBlobVariant(int32_t column, const TVlxVariant& value)
{
    const int32_t type = relation_->GetColumnType(column);
    // Null and empty values are treated alike: the text or bytes stay empty, and an empty value is
    // written.
    const bool absent = VlxVariant::IsNull(value) || value.Tag == vtEmpty;
    if (type == ftWideMemo) {
        std::u16string text;
        if (!absent)
            text = value.Tag == vtString ? value.Text : AnsiToWide(VlxVariant::ToStr(value));
        return SetWideMemoString(column, text);
    }
    if (type == ftMemo) {
        std::string text;
        if (!absent)
            text = value.Tag == vtString ? WideToAnsi(value.Text) : VlxVariant::ToStr(value);
        return SetMemoString(column, text);
    }
    // A blob takes the bytes of a byte text (its 64-bit length), or the
    // 8-bit form of a string.
    std::string bytes;
    // Only byte texts and strings carry content for a blob. Other tags, null among them, leave
    // bytes empty.
    if (value.Tag == vtWideText)
        bytes = BytesOf(value);
    else if (value.Tag == vtString)
        bytes = WideToAnsi(value.Text);
    return SetBlobString(column, bytes);
}

int32_t TVlxAccessor::ReadFieldValue(uint8_t mode, int32_t column, TVlxVariant& value)
{
    const int32_t type = relation_->GetColumnType(column);
    if (type < 0)
        return Fail(14, "#" + std::to_string(column));
    // Outside emRun a column that is part of the current index key is answered from the key,
    // without loading the record. While the current record is being edited this is not done,
    // because the key may no longer match the values in the buffer.
    if (mode != emRun && InIndexOrder() && recordNo_ > 0 && !IsEditingCurrent()
        && relation_->GetKeyFieldValue(currentKey_.data(), indexNo_, value, column, 2))
        return 0;
    int32_t result = 0;
    if (!ReadLargeValue(column, type, false, value, result))
        relation_->GetFieldValue(GetRecordBuffer(), column, value);
    if (result < 0)
        return result;
    // Outside emRun, 1 tells the caller that the value came from the record and 0 that the key was
    // enough. In emRun success is always 0.
    return mode != emRun ? 1 : 0;
}

int32_t TVlxAccessor::GetFieldValue(uint8_t mode, int32_t column, TVlxVariant& value)
{
    const int32_t result = ReadFieldValue(mode, column, value);
    // A value that had to come from the record is reported as -1, although value has been filled.
    return result == 1 ? -1 : result;
}

// ---------------------------------------------------------------- texts

int32_t TVlxAccessor::GetText(int32_t column, std::string& text)
{
    // Answers 1 with a text, 0 without one and a negative code on failure. The text is cleared
    // first, so an unknown column does not leave an old one behind.
    text.clear();
    const int32_t type = relation_->GetColumnType(column);
    if (type < 0)
        return Fail(14, "#" + std::to_string(column));
    int32_t result = 0;
    if (type == ftMemo) {
        result = GetMemoString(column, text, -1);
    } else if (type == ftBlob) {
        result = GetBlobString(column, text, -1);
    } else if (type == ftWideMemo) {
        std::u16string wide;
        result = GetWideMemoString(column, wide, -1);
        text = WideToAnsi(wide);
    } else {
        return relation_->GetFieldAsText(GetRecordBuffer(), column, text) ? 1 : 0;
    }
    if (result < 0)
        return result;
    // For the large columns an empty text and a missing one give the same answer, 0.
    return text.empty() ? 0 : 1;
}

int32_t TVlxAccessor::GetWideText(int32_t column, std::u16string& text)
{
    text.clear();
    const int32_t type = relation_->GetColumnType(column);
    if (type < 0)
        return Fail(14, "#" + std::to_string(column));
    int32_t result = 0;
    if (type == ftMemo) {
        std::string bytes;
        result = GetMemoString(column, bytes, -1);
        text = AnsiToWide(bytes);
    } else if (type == ftBlob) {
        std::string bytes;
        result = GetBlobString(column, bytes, -1);
        // Blob bytes are widened one by one, while memo text goes through AnsiToWide. Mixing the
        // two would change blob bytes that the code page maps to other characters.
        text = Widened(bytes);
    } else if (type == ftWideMemo) {
        result = GetWideMemoString(column, text, -1);
    } else {
        return relation_->GetFieldAsWideText(GetRecordBuffer(), column, text) ? 1 : 0;
    }
    if (result < 0)
        return result;
    return text.empty() ? 0 : 1;
}

int32_t TVlxAccessor::SetText(int32_t column, const std::string& text, bool isNull)
{
    const int32_t type = relation_->GetColumnType(column);
    if (type < 0)
        return Fail(14, "#" + std::to_string(column));
    if (type == ftMemo || type == ftBlob || type == ftWideMemo) {
        // For the large columns null is written as an empty value; only plain columns receive the
        // isNull flag itself.
        const std::string value = isNull ? std::string() : text;
        if (type == ftMemo)
            return SetMemoString(column, value);
        if (type == ftBlob)
            return SetBlobString(column, value);
        return SetWideMemoString(column, AnsiToWide(value));
    }
    return relation_->SetFieldText(GetRecordBuffer(), column, isNull, text);
}

int32_t TVlxAccessor::SetWideText(int32_t column, const std::u16string& text, bool isNull)
{
    const int32_t type = relation_->GetColumnType(column);
    if (type < 0)
        return Fail(14, "#" + std::to_string(column));
    if (type == ftMemo || type == ftBlob || type == ftWideMemo) {
        const std::u16string value = isNull ? std::u16string() : text;
        if (type == ftMemo)
            return SetMemoString(column, WideToAnsi(value));
        // Narrowed and not WideToAnsi, so that a blob read by GetWideText can be written back with
        // the same bytes.
        if (type == ftBlob)
            return SetBlobString(column, Narrowed(value));
        return SetWideMemoString(column, value);
    }
    return relation_->SetFieldWideText(GetRecordBuffer(), column, isNull, text);
}

// ---------------------------------------------------------------- typed forms and bytes

int32_t TVlxAccessor::GetFieldAsType(int32_t column, int32_t form, void* buffer, int32_t bufferLength,
                                     bool& present)
{
    // Cleared before the column check, so that present is false on an unknown column as well.
    present = false;
    if (relation_->GetColumnDef(column) == nullptr)
        return Fail(14, "#" + std::to_string(column));
    return relation_->GetFieldAsType(GetRecordBuffer(), column, present, bufferLength, buffer, form);
}

int32_t TVlxAccessor::SetFieldAsType(int32_t column, int32_t form, bool isNull, const void* value)
{
    if (relation_->GetColumnDef(column) == nullptr)
        return Fail(14, "#" + std::to_string(column));
    return relation_->SetFieldAsType(GetRecordBuffer(), column, isNull, value, form);
}

int32_t TVlxAccessor::GetFieldBytes(int32_t column, std::string& bytes, bool& present)
{
    bytes.clear();
    const int32_t size = relation_->GetColumnSize(column);
    if (size < 0)
        return Fail(14, "#" + std::to_string(column));
    // The buffer has the full column size before the call, because GetFieldAsType writes through a
    // bare pointer. On success bytes keeps that size whether or not a value is present, so callers
    // have to look at present too.
    bytes.assign(static_cast<size_t>(size), '\0');
    const int32_t result = GetFieldAsType(column, 0, bytes.data(), size, present);
    if (result < 0)
        bytes.clear();
    return result;
}

int32_t TVlxAccessor::SetFieldBytes(int32_t column, const std::string& bytes, bool isNull)
{
    const int32_t size = relation_->GetColumnSize(column);
    if (size < 0)
        return Fail(14, "#" + std::to_string(column));
    std::string value = bytes;
    // SetFieldAsType gets a pointer without a length, so the value must be as long as the column.
    // In a column of 8 bytes, 3 given bytes are followed by five zeros, and of 10 given bytes the
    // last two are dropped.
    value.resize(static_cast<size_t>(size), '\0');
    return SetFieldAsType(column, 0, isNull, value.data());
}
