// A memory buffer with typed reads and writes: a whole text file of up to
// 2,000,000 bytes read line by line, and the variable store's save data.
// The routines report through the process-wide RamIOResult: 0 ok, 1 file
// larger than 2,000,000 bytes, 2 buffer exhausted, else the system's error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TRamFileBuffer {
    std::vector<uint8_t> Data; // base address .. base + size
    int32_t Position = 0;      // the current address is base + position
    bool Loaded = false;
    std::string WriteBackName; // file to write the first position bytes to
};

extern TRamFileBuffer RamFile;
extern int16_t RamIOResult;

constexpr int32_t kRamFileMaxSize = 2000000;

void RamFileLoad(const std::string& fileName);
// A fresh buffer of size bytes for writing (loaded flag set, position 0).
void RamBufferAllocate(int32_t size, const std::string& writeBackName = std::string());
// The next line of at most width - 1 characters and its break kind (0 line
// end, 1 broken at a blank, 2 cut).
std::string RamFileReadLine(int32_t width, uint8_t& kind);
bool RamFileAtEnd();
void RamFileFree(bool writeBack);

void RamBufferRead(void* destination, int32_t count);
void RamBufferWrite(const void* source, int32_t count);
std::string RamBufferReadString();
void RamBufferWriteString(const std::string& text);
