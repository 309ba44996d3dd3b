// GUIDs as the engine sorts them in keys and as it writes them as text.
#pragma once

#include <string>

#include "SysObject.h"

// a and b point to 16-byte GUIDs in their memory layout (a 32-bit and two
// 16-bit little-endian fields, then 8 bytes).  Compares unsigned: the 32-bit
// field, the two 16-bit fields, the 16-bit field at bytes 8-9, then bytes 15
// down to 10.  Answers -1, 0 or 1.
int CompareGuids(const void* a, const void* b);

// The registry form: 38 characters, runs of 8, 4, 4, 4 and 12 upper-case
// hexadecimal digits separated by "-" in braces.
std::string GuidToText(const TGUID& guid);
// Reads the registry form (digits of either case, nothing around it); false
// for any other text, the GUID then left as it was.
bool TextToGuid(const std::string& text, TGUID& guid);
