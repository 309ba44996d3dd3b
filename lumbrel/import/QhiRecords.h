// The records of a paged old inventory file, as QhiImporter assembles them
// from their pieces: the little-endian fields every record shares and the
// field lists of items (type 1), insurance policies (type 6) and price
// updates (type 19).  Every read is checked against the record's bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Offsets within an assembled record.
constexpr size_t kQhiRecordType = 1;
constexpr size_t kQhiRecordId = 3;
constexpr size_t kQhiLinkParent = 8;  // type 3 only
constexpr size_t kQhiFieldList = 13;  // types 1, 6 and 19
constexpr size_t kQhiRecordName = 15; // types 4 and 5
constexpr size_t kQhiRecordMinimum = 7;
constexpr size_t kQhiLinkMinimum = 12;

int16_t ReadInt16(const std::string& bytes, size_t offset);
int32_t ReadInt32(const std::string& bytes, size_t offset);
double ReadDouble(const std::string& bytes, size_t offset);

// The bytes of the zero-ended text at offset, without the zero; a text that
// reaches the end of the record without one ends there.
std::string ReadText(const std::string& bytes, size_t offset);

// What the value of a field is, by record class and field number.
enum class QhiFieldKind { Number4, Number8, Text, Unknown };

// A record with a field list: the offset of each field's value, read once
// when the object is made.
class QhiFieldRecord {
public:
    bool Has(int16_t field) const { return m_offsets.count(field) != 0; }
    size_t Offset(int16_t field) const { return m_offsets.at(field); }
    int32_t Number4(int16_t field) const { return ReadInt32(m_bytes, Offset(field)); }
    double Number8(int16_t field) const { return ReadDouble(m_bytes, Offset(field)); }
    // The field's text bytes (Windows-1252).
    std::string Text(int16_t field) const { return ReadText(m_bytes, Offset(field)); }
    const std::string& Bytes() const { return m_bytes; }

    // Field numbers the record class does not know, and the first of them.
    int UnknownCount() const { return m_unknownCount; }
    int FirstUnknown() const { return m_firstUnknown; }

protected:
    // kindOf gives the kind of each field number.  Unknown fields are counted
    // and skipped (the list goes on with the next two bytes) when
    // skipUnknown is set, else they end the list.  A value that would run
    // past the record ends the list.
    QhiFieldRecord(std::string bytes, QhiFieldKind (*kindOf)(int16_t), bool skipUnknown);

private:
    std::string m_bytes;
    std::map<int16_t, size_t> m_offsets;
    int m_unknownCount = 0;
    int m_firstUnknown = 0;
};

// Fields: 0 category, 1 location, 2 policy (record ids), 5 value, 6 purchase
// price, 7 purchase date, 8 purchase place, 9 name, 10, 11 and 13 the parts
// of the comment, 12 serial number.
class QhiItemRecord : public QhiFieldRecord {
public:
    explicit QhiItemRecord(std::string bytes);
    // Fields 10, 11 and 13 joined, the first two each followed by CR LF;
    // false when none exists.
    bool GetComment(std::string& comment) const;
};

// Fields 1 to 8 texts (policy text: 2, else 4; insurer: 8, else 1), 0 a
// number.
class QhiPolicyRecord : public QhiFieldRecord {
public:
    explicit QhiPolicyRecord(std::string bytes);
    // False when none of fields 1, 2, 4 and 8 exists; a text whose fields are
    // both missing is left unchanged.
    bool GetPolicyTexts(std::string& policy, std::string& insurer) const;
};

// Fields: 1 date, 2 price.
class QhiPriceRecord : public QhiFieldRecord {
public:
    explicit QhiPriceRecord(std::string bytes);
};
