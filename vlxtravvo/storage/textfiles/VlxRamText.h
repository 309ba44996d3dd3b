// The one process-wide text held in memory that behaves like a file named
// "RAMTEXT" (in any letter case), and its exchange with the clipboard. On
// this system the clipboard is a text kept inside the process.
#pragma once

#include <cstdint>
#include <string>

struct TRamText {
    std::u16string Text;  // its length is the capacity
    int32_t Mode = 2;     // 1 after Reset, 0 after Rewind, 2 after Close or a load
    int32_t Count = 0;    // characters in use
    int32_t Position = 1; // 1-based read position
};

extern TRamText RamText;
// 0 ok, 2 the end was reached.
extern int16_t RamTextStatus;

// True for the name "RAMTEXT" in any letter case.
bool IsRamTextName(const std::string& name);

void RamTextReset();
void RamTextRewind();
void RamTextSetReadMode();
int32_t RamTextLength();
void RamTextAppend(const std::u16string& text);
void RamTextAppendLine(const std::u16string& text);
void RamTextRead(std::u16string& text, int32_t count);
// 0 at a CR LF line end, 2 when the line ran to the end or to max characters.
int32_t RamTextReadLine(std::u16string& text, int32_t maxLength);
bool RamTextEof();
// 1 when find does not occur, else 0 after replacing its first occurrence.
int32_t RamTextReplace(const std::u16string& find, const std::u16string& replacement, bool html);
void RamTextToClipboard();
void RamTextFromClipboard();
// The process-local clipboard's Unicode text; empty when it holds none.
bool ClipboardHasText();
const std::u16string& ClipboardText();
void ClearClipboard();
