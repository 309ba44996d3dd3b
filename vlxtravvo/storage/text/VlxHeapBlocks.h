// Heap copies of short strings and raw heap blocks, and the engine's fixed
// answers about free memory and stack.
#pragma once

#include <cstdint>
#include <string>

// A heap copy of a short string (cut to 255 characters).
std::string* NewShortStr(const std::string& text);
// A heap copy of count characters of text from the 1-based index on.
std::string* NewShortStrCopy(const std::string& text, int32_t index, int32_t count);
// Frees the copy and clears the reference.
void DisposeShortStr(std::string*& text);

// A zeroed heap block of size bytes; FreeBlock frees it and clears the reference.
void* AllocBlock(int32_t size);
void FreeBlock(void*& block);

// Callers stop with engine error 99 below 10,000 or 20,000 bytes of memory
// and stop nesting below 2,000 bytes of stack; the answers are fixed.
inline int32_t MemAvail()
{
    return 2147483646;
}
inline int32_t StackAvail()
{
    return 30000;
}

// Waits the given milliseconds.
void Delay(int32_t milliseconds);
