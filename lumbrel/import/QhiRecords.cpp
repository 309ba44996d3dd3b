/*
 * Decodes assembled records: three readers turn little-endian bytes into numbers, a fourth cuts
 * out zero-ended text, and the base constructor walks a field list once to note where each value
 * starts. The record classes differ in the kind function they pass, which fixes each value's
 * length, and in whether an unknown field number ends the walk. Later lookups go through the noted
 * offsets.
 */
#include "QhiRecords.h"

#include <bit>
#include <cstring>

// The low byte comes first: 34 12 gives 0x1234, and FF FF gives -1. There is no bounds check here,
// so offset + 2 must not exceed the size.
int16_t ReadInt16(const std::string& bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<int16_t>(uint16_t(p[0] | (p[1] << 8)));
}

int32_t ReadInt32(const std::string& bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    // Each byte is widened to uint32_t before its shift, since shifting a high byte in plain int
    // could run into the sign bit.
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)
                                | (uint32_t(p[3]) << 24));
}

double ReadDouble(const std::string& bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    uint64_t bits = 0;
    // Starts at the last byte, which is the most significant, so the result does not depend on the
    // byte order of the machine.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

std::string ReadText(const std::string& bytes, size_t offset)
{
    if (offset >= bytes.size())
        return std::string();
    const size_t end = bytes.find('\0', offset);
    return bytes.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

QhiFieldRecord::QhiFieldRecord(std::string bytes, QhiFieldKind (*kindOf)(int16_t), bool skipUnknown)
    : m_bytes(std::move(bytes))
{
    size_t position = kQhiFieldList;
    // Each entry is a two-byte field number followed by its value. With a four-byte field first,
    // the number is at 13, its value at 15 and the next number at 19.
    while (position + 2 <= m_bytes.size()) {
        const int16_t field = ReadInt16(m_bytes, position);
        if (field == -1)
            break;
        position += 2;
        size_t end = 0;
        switch (kindOf(field)) {
        case QhiFieldKind::Number4:
            end = position + 4;
            break;
        case QhiFieldKind::Number8:
            end = position + 8;
            break;
        case QhiFieldKind::Text: {
            const size_t zero = m_bytes.find('\0', position);
            // Without a closing zero the end is put one past the record, so the check below drops
            // the text and ends the list.
            end = zero == std::string::npos ? m_bytes.size() + 1 : zero + 1;
            break;
        }
        case QhiFieldKind::Unknown:
            if (!skipUnknown)
                return;
            if (m_unknownCount++ == 0)
                m_firstUnknown = field;
            // Skips the end check and the store below, because no length is known; only the field
            // number has been passed.
            continue;
        }
        if (end > m_bytes.size())
            return; // the value would run past the record
        // A field number that occurs twice keeps the offset of its later value.
        m_offsets[field] = position;
        position = end;
    }
}

namespace {

QhiFieldKind ItemFieldKind(int16_t field)
{
    switch (field) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 7:
        return QhiFieldKind::Number4;
    case 5:
    case 6:
        return QhiFieldKind::Number8;
    default:
        return field >= 8 && field <= 13 ? QhiFieldKind::Text : QhiFieldKind::Unknown;
    }
}

QhiFieldKind PolicyFieldKind(int16_t field)
{
    if (field == 0)
        return QhiFieldKind::Number8;
    return field >= 1 && field <= 8 ? QhiFieldKind::Text : QhiFieldKind::Unknown;
}

QhiFieldKind PriceFieldKind(int16_t field)
{
    if (field == 0 || field == 1)
        return QhiFieldKind::Number4;
    return field == 2 ? QhiFieldKind::Number8 : QhiFieldKind::Unknown;
}

} // namespace

QhiItemRecord::QhiItemRecord(std::string bytes) : QhiFieldRecord(std::move(bytes), ItemFieldKind, true) {}

bool QhiItemRecord::GetComment(std::string& comment) const
{
    // Has() must guard every Text() call, since looking up the offset of an absent field throws.
    if (!Has(10) && !Has(11) && !Has(13))
        return false;
    comment.clear();
    if (Has(10))
        comment += Text(10) + "\r\n";
    if (Has(11))
        comment += Text(11) + "\r\n";
    if (Has(13))
        comment += Text(13);
    return true;
}

QhiPolicyRecord::QhiPolicyRecord(std::string bytes) : QhiFieldRecord(std::move(bytes), PolicyFieldKind, false)
{
}

bool QhiPolicyRecord::GetPolicyTexts(std::string& policy, std::string& insurer) const
{
    // With field 2 alone the result is true, policy is set and insurer keeps what the caller had
    // in it.
    if (!Has(1) && !Has(2) && !Has(4) && !Has(8))
        return false;
    if (Has(2))
        policy = Text(2);
    else if (Has(4))
        policy = Text(4);
    if (Has(8))
        insurer = Text(8);
    else if (Has(1))
        insurer = Text(1);
    return true;
}

QhiPriceRecord::QhiPriceRecord(std::string bytes) : QhiFieldRecord(std::move(bytes), PriceFieldKind, false) {}
