/*
 * Makes and frees heap strings and zeroed blocks, and pauses the calling thread.
 */
#include "VlxHeapBlocks.h"

#include "SysTime.h"

#include <algorithm>
#include <cstdlib>

std::string* NewShortStr(const std::string& text)
{
    return new std::string(text, 0, 255);
}

std::string* NewShortStrCopy(const std::string& text, int32_t index, int32_t count)
{
    const size_t from = static_cast<size_t>(std::max(index, 1)) - 1;
    // An index past the end still gives a new, empty string, which has to be disposed of as well.
    if (from >= text.size() || count <= 0)
        return new std::string();
    return new std::string(text, from, std::min<size_t>(static_cast<size_t>(count), 255));
}

void DisposeShortStr(std::string*& text)
{
    delete text;
    text = nullptr;
}

void* AllocBlock(int32_t size)
{
    // A size of 0 or less becomes 1 byte.
    return std::calloc(static_cast<size_t>(std::max(size, 1)), 1);
}

void FreeBlock(void*& block)
{
    std::free(block);
    block = nullptr;
}

void Delay(int32_t milliseconds)
{
    // Cast directly, a negative time would become a huge unsigned one.
    Sleep(milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0);
}
