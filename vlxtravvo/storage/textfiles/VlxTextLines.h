// Line lists: texts split into lines of at most 255 characters with the kind
// of break that ended each, joined again, read from a file with a line width
// and written back; the name "RAMTEXT" stands for the in-memory text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TTextLine {
    std::string Text; // at most 255 characters
    // 0 a line end, 1 broken at a blank (not kept), 2 cut (or the last line).
    uint8_t Kind = 0;
};
using TTextLines = std::vector<TTextLine>;

TTextLines SplitTextLines(const std::string& text);
std::string JoinTextLines(const TTextLines& lines);
void FreeTextLines(TTextLines& lines);
TTextLines RamTextToLines();
// The in-memory text becomes the lines; answers the in-memory text's status.
int16_t RamTextFromLines(const TTextLines& lines);
// 0, 37 when the file cannot be read or is too large, 99 when memory ran short.
int32_t ReadTextLines(const std::string& fileName, TTextLines& lines, int32_t width);
// The I/O result: 0, or the system's error.
int16_t WriteTextFile(const std::string& fileName, const std::string& text);
