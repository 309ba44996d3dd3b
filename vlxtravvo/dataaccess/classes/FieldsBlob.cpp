/*
 * Moves blob values between callers and the dataset's blob streams, with no copy kept in the
 * field. Each access opens its own stream through OpenBlob, which raises an error rather than
 * return null, and closes it when the unique_ptr goes out of scope. The text, variant and byte
 * accessors rest on ReadAll and WriteAll; the wide memo adds a conversion between UTF-16 units and
 * bytes on top of them.
 */
#include "FieldsBlob.h"

#include "DBErrors.h"
#include "DataSet.h"
#include "SysUnicode.h"
#include "TStream.h"

#include <limits>

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, Db::ftBlob) {}

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner)
{
    SetDataType(type);
}

void TBlobField::CheckTypeSize(int32_t size)
{
    if (size < 0)
        DatabaseError(DBMessages::FieldSizeInvalid);
}

std::unique_ptr<TStream> TBlobField::OpenBlob(TBlobStreamMode mode)
{
    if (!DataSet())
        DatabaseErrorFmt(DBMessages::FieldNoDataSet, {DisplayName()});
    std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, mode);
    if (!stream)
        AccessError("Blob");
    return stream;
}

std::string TBlobField::ReadAll()
{
    std::unique_ptr<TStream> stream = OpenBlob(bmRead);
    std::string bytes;
    char chunk[4096];
    // Reads until the stream gives nothing more, so short reads are fine: 10000 bytes can arrive
    // as 4096, 4096 and 1808, and the next read ends the loop.
    for (;;) {
        const int32_t n = stream->Read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

// A count of 0 still opens the stream for writing, which by itself leaves an empty value, as in
// Clear.
void TBlobField::WriteAll(const void* data, size_t count)
{
    std::unique_ptr<TStream> stream = OpenBlob(bmWrite);
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // WriteBuffer is given a 32-bit count, so larger data goes in pieces: 3000000000 bytes
        // become 2147483647 and then 852516353.
        const int32_t n = static_cast<int32_t>(std::min<size_t>(count, std::numeric_limits<int32_t>::max()));
        stream->WriteBuffer(bytes, n);
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

bool TBlobField::GetIsNull()
{
    // The writing methods here do not touch modified_; it changes through SetModified.
    if (!modified_)
        return TField::GetIsNull();
    return OpenBlob(bmRead)->GetSize() == 0;
}

std::string TBlobField::GetAsString()
{
    return ReadAll();
}

Variant TBlobField::GetAsVariant()
{
    if (IsNull())
        return Variant::Null();
    return Variant(GetAsString());
}

void TBlobField::SetAsString(const std::string& value)
{
    WriteAll(value.data(), value.size());
}

void TBlobField::SetVarValue(const Variant& value)
{
    SetAsString(value.AsString());
}

void TBlobField::Clear()
{
    OpenBlob(bmWrite);
}

// Gives the stored bytes unconverted, so for a wide memo they are the UTF-16 bytes, low byte
// first.
TBytes TBlobField::AsBytes()
{
    const std::string bytes = ReadAll();
    return TBytes(bytes.begin(), bytes.end());
}

void TBlobField::SetAsBytes(const TBytes& value)
{
    WriteAll(value.data(), value.size());
}

void TBlobField::LoadFromStream(TStream& stream)
{
    std::unique_ptr<TStream> blob = OpenBlob(bmWrite);
    // Rewinds the source, so the copy does not depend on where the caller left it. SaveToStream
    // does not move its target beforehand.
    stream.SetPosition(0);
    blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream& stream)
{
    std::unique_ptr<TStream> blob = OpenBlob(bmRead);
    stream.CopyFrom(*blob, 0);
}

std::u16string TWideMemoField::GetAsWideString()
{
    const std::string bytes = ReadAll();
    // An odd last byte is dropped: 5 bytes give 2 characters.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i])
                                        | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return text;
}

std::string TWideMemoField::GetAsString()
{
    return WideToAnsi(GetAsWideString());
}

Variant TWideMemoField::GetAsVariant()
{
    if (IsNull())
        return Variant::Null();
    return Variant(GetAsWideString());
}

void TWideMemoField::SetAsWideString(const std::u16string& value)
{
    std::string bytes(value.size() * 2, '\0');
    for (size_t i = 0; i < value.size(); ++i) {
        bytes[2 * i] = static_cast<char>(value[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(value[i] >> 8);
    }
    WriteAll(bytes.data(), bytes.size());
}

void TWideMemoField::SetAsString(const std::string& value)
{
    SetAsWideString(AnsiToWide(value));
}

void TWideMemoField::SetVarValue(const Variant& value)
{
    SetAsWideString(value.AsWideString());
}
