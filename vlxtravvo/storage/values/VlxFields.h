// Readers and writers of the fields of a record buffer.
//
// A record holds the fields of all columns one after the other.  A field is
// the value bytes, followed by a value-present byte (1 value, 0 null) when the
// column carries one; `option` says whether it does (for links: whether 0
// means null).  Multi-byte values are little-endian and unaligned.  Below
// table level 2 characters are stored in the OEM character set.
//
// Readers answer whether the field holds a value; writers always write the
// value bytes and, with the option, the value-present byte. No reader or
// writer touches a byte outside the field's width: a field too narrow for
// its type's value reads as null (zero) and a write to it stores nothing but
// a null flag.
#pragma once

#include <cstdint>
#include <string>

#include "SysObject.h"
#include "VlxDate.h"

// Field strings use a 16-bit length from this value-part size on.
constexpr int32_t LongStringValueSize = 257;

bool GetFieldString(const void* record, int32_t offset, int32_t width, std::string& value, int level,
                    bool option);
void SetFieldString(void* record, int32_t offset, int32_t width, bool isNull, const std::string& value,
                    int level, bool option);

bool GetFieldChar(const void* record, int32_t offset, int32_t width, char& value, int level, bool option);
void SetFieldChar(void* record, int32_t offset, int32_t width, bool isNull, char value, int level,
                  bool option);

bool GetFieldFloat(const void* record, int32_t offset, int32_t width, double& value, int level, bool option);
void SetFieldFloat(void* record, int32_t offset, int32_t width, bool isNull, double value, int level,
                   bool option);

bool GetFieldEnum(const void* record, int32_t offset, int32_t width, uint8_t& value, int level, bool option);

bool GetFieldGuid(const void* record, int32_t offset, int32_t width, TGUID& value, int level, bool option);
void SetFieldGuid(void* record, int32_t offset, int32_t width, bool isNull, const TGUID& value, int level,
                  bool option);

bool GetFieldSmallInt(const void* record, int32_t offset, int32_t width, int16_t& value, int level,
                      bool option);
void SetFieldSmallInt(void* record, int32_t offset, int32_t width, bool isNull, int16_t value, int level,
                      bool option);

bool GetFieldInteger(const void* record, int32_t offset, int32_t width, int32_t& value, int level,
                     bool option);
void SetFieldInteger(void* record, int32_t offset, int32_t width, bool isNull, int32_t value, int level,
                     bool option);

bool GetFieldInt64(const void* record, int32_t offset, int32_t width, int64_t& value, int level, bool option);
void SetFieldInt64(void* record, int32_t offset, int32_t width, bool isNull, int64_t value, int level,
                   bool option);

bool GetFieldLink(const void* record, int32_t offset, int32_t width, int32_t& value, int level, bool option);
void SetFieldLink(void* record, int32_t offset, int32_t width, bool isNull, int32_t value, int level,
                  bool option);

// Times in 100-ns units; stored as minutes (2/3-byte fields), milliseconds
// (4/5) or the whole count (8/9).
bool GetFieldTime(const void* record, int32_t offset, int32_t width, int64_t& value, int level, bool option);
void SetFieldTime(void* record, int32_t offset, int32_t width, bool isNull, int64_t value, int level,
                  bool option);

bool GetFieldTimeStamp(const void* record, int32_t offset, int32_t width, TVlxTimeStamp& value, int level,
                       bool option);
void SetFieldTimeStamp(void* record, int32_t offset, int32_t width, bool isNull, const TVlxTimeStamp& value,
                       int level, bool option);

bool GetFieldByte(const void* record, int32_t offset, int32_t width, uint8_t& value, int level, bool option);
void SetFieldByte(void* record, int32_t offset, int32_t width, bool isNull, uint8_t value, int level,
                  bool option);

bool GetFieldWideString(const void* record, int32_t offset, int32_t width, std::u16string& value, int level,
                        bool option);
void SetFieldWideString(void* record, int32_t offset, int32_t width, bool isNull, const std::u16string& value,
                        int level, bool option);

namespace VlxFields {

// Whether a String field of this width uses the 16-bit length.
bool UsesLongStringForm(int32_t width, bool option);

// The 6-byte real of level-1 tables.
void DoubleToReal48(double value, uint8_t bytes[6]);
double Real48ToDouble(const uint8_t bytes[6]);

} // namespace VlxFields
