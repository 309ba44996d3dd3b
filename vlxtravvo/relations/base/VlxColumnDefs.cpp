/*
 * Describes table columns by name, type, flags and size in bytes, with extra fields for some
 * types, and moves these descriptions to and from a stream. The base class writes the common
 * fields, and a derived class that has fields of its own adds them behind. ReadColumnDef reads the
 * type number first, creates the class that fits it and lets that object load the rest, so every
 * SaveToStream and LoadFromStream pair must keep the same order. The size follows from type,
 * length and null indicator until a loaded one replaces it.
 */
#include "VlxColumnDefs.h"

#include "SysExceptions.h"
#include "SysUnicode.h"
#include "TStream.h"
#include "TStringList.h"
#include "VlxDataFile.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"
#include "kxUtils.h"

#include <array>

namespace {

constexpr size_t kShortStringMax = 255;
// The level whose type sizes the column definitions use.
constexpr int32_t kCurrentLevel = 5;

// Cuts by bytes: a text of 300 keeps its first 255. The constructors, setters and stream readers
// here pass their texts through it, so an overlong one is shortened without an error.
std::string ShortString(const std::string& text)
{
    return text.size() > kShortStringMax ? text.substr(0, kShortStringMax) : text;
}

void WriteText(TStream& stream, const std::string& text)
{
    kxUtils::WriteWideString(stream, AnsiToWide(text));
}

// Reverses WriteText and cuts again, because a stream may hold a longer text than the setters
// would let in.
std::string ReadText(TStream& stream)
{
    return ShortString(WideToAnsi(kxUtils::ReadWideString(stream)));
}

void WriteInt16(TStream& stream, int16_t value)
{
    uint8_t bytes[2];
    kxLE::PutI16(bytes, value);
    stream.WriteBuffer(bytes, 2);
}

int16_t ReadInt16(TStream& stream)
{
    uint8_t bytes[2];
    stream.ReadBuffer(bytes, 2);
    return kxLE::GetI16(bytes);
}

void WriteInt32(TStream& stream, int32_t value)
{
    uint8_t bytes[4];
    kxLE::PutI32(bytes, value);
    stream.WriteBuffer(bytes, 4);
}

int32_t ReadInt32(TStream& stream)
{
    uint8_t bytes[4];
    stream.ReadBuffer(bytes, 4);
    return kxLE::GetI32(bytes);
}

std::vector<std::string> CopyValues(const TStrings* values)
{
    // A null list gives no values, which ReadColumnDef relies on when it creates an empty
    // enumeration to load into.
    std::vector<std::string> copy;
    if (values)
        for (int32_t i = 0; i < values->Count(); ++i)
            copy.push_back(ShortString(values->Get(i)));
    return copy;
}

} // namespace

namespace VlxColumnDefs {

// The numbers 14 and 15 have empty names, and a number outside the table gives an empty name too.
// ReadColumnDef takes an empty name as the sign of an unknown type. The reference is to a static
// string and stays valid.
const std::string& TypeName(int32_t type)
{
    static const std::array<std::string, kTypeNameCount> names
        = {"Char",    "String",   "Int16",      "Float",    "Byte",     "Boolean", "Date", "Memo",
           "Enum",    "RecordId", "Link",       "Blob",     "Relation", "Time",    "",     "",
           "LongInt", "DateTime", "WideString", "WideMemo", "Int64",    "Guid"};
    static const std::string none;
    return type >= 0 && type < kTypeNameCount ? names[type] : none;
}

int32_t TypeSize(int32_t type)
{
    // Checked before the cast to 8 bits, which would turn 256 into type 0.
    if (type < 0 || type > 255)
        return 0;
    return VlxDataFile::ColumnValueSize(static_cast<uint8_t>(type), kCurrentLevel);
}

bool IsKeyableType(int32_t type)
{
    return type != ftMemo && type != ftBlob && type != ftRelation && type != ftWideMemo;
}

} // namespace VlxColumnDefs

// TVlxColumnDef

TVlxColumnDef::TVlxColumnDef(const std::string& name, int32_t flags, int16_t type)
    : name_(ShortString(name)), type_(type), flags_(flags)
{
    // A first size from the type alone; the string and time constructors replace it by calling
    // SetValueSize again.
    SetValueSize(VlxColumnDefs::TypeSize(type));
}

// The calculation and the origin numbers are not copied, so a clone reports calculation kind 0
// until it is given a calculation of its own. The derived classes' copies pass through here as
// well.
TVlxColumnDef::TVlxColumnDef(const TVlxColumnDef& other)
    : TObject(), name_(other.name_), type_(other.type_), size_(other.size_), flags_(other.flags_),
      offset_(other.offset_)
{
}

TVlxColumnDef::~TVlxColumnDef() = default;

// A null indicator takes one byte more than the value: a value of 4 bytes gives a size of 5. The
// sum is stored in 16 bits, so it must not exceed 32767.
void TVlxColumnDef::SetValueSize(int32_t valueSize)
{
    size_ = static_cast<int16_t>(valueSize + (HasNullIndicator() ? 1 : 0));
}

void TVlxColumnDef::SetName(const std::string& name)
{
    name_ = ShortString(name);
}

void TVlxColumnDef::SetOrigin(uint16_t relationNo, uint16_t columnNo)
{
    originRelationNo_ = relationNo;
    originColumnNo_ = columnNo;
}

void TVlxColumnDef::SetCalculation(std::unique_ptr<TVlxCalculation> calculation)
{
    // The column owns its calculation; setting another one destroys the previous.
    calculation_ = std::move(calculation);
}

// Without an attached calculation the kind is 0 whatever the flags say. An attached one counts as
// 1 unless cdfCalculated is set; then cdfCalculatedKind2 decides between 2 and 4.
int32_t TVlxColumnDef::GetCalculationKind() const
{
    if (!calculation_)
        return 0;
    if ((flags_ & cdfCalculated) == 0)
        return 1;
    return (flags_ & cdfCalculatedKind2) != 0 ? 2 : 4;
}

// Each derived class overrides this, so that a copy made through a base pointer keeps its class
// and its extra fields.
std::unique_ptr<TVlxColumnDef> TVlxColumnDef::Clone() const
{
    return std::unique_ptr<TVlxColumnDef>(new TVlxColumnDef(*this));
}

// Offset, origin and calculation are not written, so they have to be set again after loading.
void TVlxColumnDef::SaveToStream(TStream& stream) const
{
    WriteInt16(stream, type_);
    WriteText(stream, name_);
    WriteInt32(stream, flags_);
    WriteInt16(stream, size_);
}

// The type number that SaveToStream writes first is not read here: ReadColumnDef has already taken
// it to choose the class. A direct caller must consume those two bytes beforehand.
void TVlxColumnDef::LoadFromStream(TStream& stream)
{
    name_ = ReadText(stream);
    flags_ = ReadInt32(stream);
    // Replaces the size worked out by the constructor, which is why ReadColumnDef can create
    // strings with length 0.
    size_ = ReadInt16(stream);
}

// TVlxNumberColumnDef

TVlxNumberColumnDef::TVlxNumberColumnDef(const std::string& name, int16_t decimals, int32_t flags,
                                         int16_t type)
    : TVlxColumnDef(name, flags, type), decimals_(decimals)
{
}

std::unique_ptr<TVlxColumnDef> TVlxNumberColumnDef::Clone() const
{
    return std::unique_ptr<TVlxColumnDef>(new TVlxNumberColumnDef(*this));
}

void TVlxNumberColumnDef::SaveToStream(TStream& stream) const
{
    TVlxColumnDef::SaveToStream(stream);
    WriteInt16(stream, precision_);
    WriteInt16(stream, decimals_);
}

void TVlxNumberColumnDef::LoadFromStream(TStream& stream)
{
    TVlxColumnDef::LoadFromStream(stream);
    precision_ = ReadInt16(stream);
    decimals_ = ReadInt16(stream);
}

// TVlxStringColumnDef

TVlxStringColumnDef::TVlxStringColumnDef(const std::string& name, int32_t length, int32_t flags, int16_t type)
    : TVlxColumnDef(name, flags, type)
{
    // The value needs room beyond its text: length 20 takes 21 bytes, or 42 as a wide string, and
    // from 256 on there are two extra bytes instead of one, so 300 takes 302.
    int32_t valueSize;
    if (type == ftChar)
        valueSize = 1;
    else if (type == ftWideString)
        valueSize = 2 * length + 2;
    else
        valueSize = length < 256 ? length + 1 : length + 2;
    SetValueSize(valueSize);
}

std::unique_ptr<TVlxColumnDef> TVlxStringColumnDef::Clone() const
{
    return std::unique_ptr<TVlxColumnDef>(new TVlxStringColumnDef(*this));
}

// Works back from the stored size, so it also holds for a definition loaded from a stream, where
// no length is saved. A wide value of 42 bytes gives 42 / 2 - 1 = 20.
int32_t TVlxStringColumnDef::GetMaxLength() const
{
    if (GetType() == ftChar)
        return 1;
    const int32_t valueSize = GetSize() - (HasNullIndicator() ? 1 : 0);
    if (GetType() == ftWideString)
        return valueSize / 2 - 1;
    // The limit of 257 works with and without a null indicator: length 255 has size 256 or 257,
    // and length 256 has 258 or 259.
    return GetSize() > 257 ? valueSize - 2 : valueSize - 1;
}

// TVlxTimeColumnDef

TVlxTimeColumnDef::TVlxTimeColumnDef(const std::string& name, int16_t precision, int32_t flags, int16_t type)
    : TVlxColumnDef(name, flags, type), precision_(precision >= 1 && precision <= 4 ? precision : 2)
{
    // Precision 1 or 2 takes 2 bytes, 3 or 4 takes 4. The constructor has already turned anything
    // else into 2, so a precision of 7 gives 2 bytes.
    SetValueSize(precision_ <= 2 ? 2 : 4);
}

std::unique_ptr<TVlxColumnDef> TVlxTimeColumnDef::Clone() const
{
    return std::unique_ptr<TVlxColumnDef>(new TVlxTimeColumnDef(*this));
}

void TVlxTimeColumnDef::SaveToStream(TStream& stream) const
{
    TVlxColumnDef::SaveToStream(stream);
    WriteInt16(stream, precision_);
}

void TVlxTimeColumnDef::LoadFromStream(TStream& stream)
{
    TVlxColumnDef::LoadFromStream(stream);
    precision_ = ReadInt16(stream);
}

// TVlxAdlColumnDef

TVlxAdlColumnDef::TVlxAdlColumnDef(const std::string& name, const std::string& referencedTable, int32_t flags,
                                   int16_t type)
    : TVlxColumnDef(name, flags, type), referencedTable_(ShortString(referencedTable))
{
}

std::unique_ptr<TVlxColumnDef> TVlxAdlColumnDef::Clone() const
{
    return std::unique_ptr<TVlxColumnDef>(new TVlxAdlColumnDef(*this));
}

void TVlxAdlColumnDef::SetReferencedTable(const std::string& name)
{
    referencedTable_ = ShortString(name);
}

void TVlxAdlColumnDef::SaveToStream(TStream& stream) const
{
    TVlxColumnDef::SaveToStream(stream);
    WriteText(stream, referencedTable_);
}

void TVlxAdlColumnDef::LoadFromStream(TStream& stream)
{
    TVlxColumnDef::LoadFromStream(stream);
    referencedTable_ = ReadText(stream);
}

// TVlxRecordIdColumnDef

TVlxRecordIdColumnDef::TVlxRecordIdColumnDef(const std::string& name, const std::string& indication,
                                             int32_t flags, int16_t type)
    : TVlxColumnDef(name, flags, type), indication_(ShortString(indication))
{
}

std::unique_ptr<TVlxColumnDef> TVlxRecordIdColumnDef::Clone() const
{
    return std::unique_ptr<TVlxColumnDef>(new TVlxRecordIdColumnDef(*this));
}

void TVlxRecordIdColumnDef::SetIndication(const std::string& indication)
{
    indication_ = ShortString(indication);
}

void TVlxRecordIdColumnDef::SaveToStream(TStream& stream) const
{
    TVlxColumnDef::SaveToStream(stream);
    WriteText(stream, indication_);
}

void TVlxRecordIdColumnDef::LoadFromStream(TStream& stream)
{
    TVlxColumnDef::LoadFromStream(stream);
    indication_ = ReadText(stream);
}

// TVlxEnumColumnDef

TVlxEnumColumnDef::TVlxEnumColumnDef(const std::string& name, const TStrings* values, int32_t flags,
                                     int16_t type)
    : TVlxColumnDef(name, flags, type), values_(CopyValues(values))
{
}

TVlxEnumColumnDef::TVlxEnumColumnDef(const std::string& name, const std::vector<std::string>& values,
                                     int32_t flags, int16_t type)
    : TVlxColumnDef(name, flags, type)
{
    for (const auto& value : values)
        values_.push_back(ShortString(value));
}

std::unique_ptr<TVlxColumnDef> TVlxEnumColumnDef::Clone() const
{
    return std::unique_ptr<TVlxColumnDef>(new TVlxEnumColumnDef(*this));
}

// A single character with a code from 1 to 15 is itself the ordinal and goes before the value
// list. Any other text must match a value exactly, including case, and gives its position counted
// from 1. With the values red and blue, "blue" gives 2 and "Blue" gives 0; of equal values the
// first one counts.
int32_t TVlxEnumColumnDef::GetOrdinal(const std::string& text) const
{
    if (text.size() == 1) {
        const auto code = static_cast<uint8_t>(text[0]);
        if (code >= 1 && code <= 15)
            return code;
    }
    for (size_t i = 0; i < values_.size(); ++i)
        if (values_[i] == text)
            return static_cast<int32_t>(i) + 1;
    return 0;
}

void TVlxEnumColumnDef::SaveToStream(TStream& stream) const
{
    TVlxColumnDef::SaveToStream(stream);
    WriteInt16(stream, static_cast<int16_t>(values_.size()));
    for (const auto& value : values_)
        WriteText(stream, value);
}

void TVlxEnumColumnDef::LoadFromStream(TStream& stream)
{
    TVlxColumnDef::LoadFromStream(stream);
    // Read as unsigned to match the 16 bits written: a stored -1 means 65535 values, never a
    // negative count.
    const auto count = static_cast<uint16_t>(ReadInt16(stream));
    // Every value takes at least its 4-byte count: a count that the rest of
    // the stream cannot hold is damage, not a reason to allocate.
    if (static_cast<int64_t>(count) * 4 > stream.GetSize() - stream.GetPosition())
        throw EReadError("Stream read error");
    // Collected apart, so that a read error halfway leaves the old values in place; the base
    // fields have been replaced by then.
    std::vector<std::string> values;
    values.reserve(count);
    for (uint16_t i = 0; i < count; ++i)
        values.push_back(ReadText(stream));
    values_ = std::move(values);
}

// TVlxColumnDefs

int32_t TVlxColumnDefs::Add(std::unique_ptr<TVlxColumnDef> definition)
{
    items_.push_back(std::move(definition));
    // The index of the new definition, 0 for the first, as GetItem expects it.
    return static_cast<int32_t>(items_.size()) - 1;
}

// The list keeps ownership of the definition, and an index outside it gives nullptr instead of an
// error.
TVlxColumnDef* TVlxColumnDefs::GetItem(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return items_[index].get();
}

// TVlxCheckDef

TVlxCheckDef::TVlxCheckDef(const std::string& name, std::unique_ptr<TVlxCondition> condition)
    : TVlxNamedDef(name), condition_(std::move(condition))
{
}

// The caller owns the returned object. The condition is cloned too, unprepared, so the two checks
// share no compiled form; a check without a condition stays without one.
TVlxNamedDef* TVlxCheckDef::Clone() const
{
    return new TVlxCheckDef(Name(), condition_ ? condition_->Clone() : nullptr);
}

namespace VlxColumnDefs {

// Expects the stream at the start of a definition and leaves it just behind. A type that gains
// fields of its own needs a case here, or the default creates the plain base class and the extra
// bytes are taken for the next definition.
std::unique_ptr<TVlxColumnDef> ReadColumnDef(TStream& stream)
{
    const int16_t type = ReadInt16(stream);
    std::unique_ptr<TVlxColumnDef> definition;
    switch (type) {
    case ftChar:
    case ftString:
    case ftWideString:
        // The empty arguments here and below are only placeholders that LoadFromStream overwrites.
        definition = std::make_unique<TVlxStringColumnDef>("", 0, 0, type);
        break;
    case ftFloat:
        definition = std::make_unique<TVlxNumberColumnDef>("", 0, 0, type);
        break;
    case ftTime:
        definition = std::make_unique<TVlxTimeColumnDef>("", 2, 0, type);
        break;
    case ftLink:
    case ftRelation:
        definition = std::make_unique<TVlxAdlColumnDef>("", "", 0, type);
        break;
    case ftRecordId:
        definition = std::make_unique<TVlxRecordIdColumnDef>("", "", 0, type);
        break;
    case ftEnum:
        definition = std::make_unique<TVlxEnumColumnDef>("", nullptr, 0, type);
        break;
    default:
        // Types 14 and 15 and numbers outside the name table are refused here, before any further
        // bytes are read.
        if (TypeName(type).empty())
            throw EReadError("Stream read error");
        definition = std::make_unique<TVlxColumnDef>("", 0, type);
        break;
    }
    definition->LoadFromStream(stream);
    return definition;
}

} // namespace VlxColumnDefs
