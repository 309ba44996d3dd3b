// Ordering of GUIDs as the engine sorts them in keys.
#pragma once

// a and b point to 16-byte GUIDs in their memory layout (a 32-bit and two
// 16-bit little-endian fields, then 8 bytes).  Compares unsigned: the 32-bit
// field, the two 16-bit fields, the 16-bit field at bytes 8-9, then bytes 15
// down to 10.  Answers -1, 0 or 1.
int CompareGuids(const void* a, const void* b);
