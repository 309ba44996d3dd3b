// The language's text files behind integer handles: one process-wide table
// of open files; handle 255 is the in-memory text "RAMTEXT". Text goes in
// and out as wide strings and is stored in one of five encodings: 0 ANSI
// (Ctrl-Z skipped when read), 1 OEM, 2 Latin-1, 3 and 4 UTF-16.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SysObject.h"

class TFileStream;

class TVlxEasyFile : public TObject {
public:
    TVlxEasyFile(const std::string& fileName, uint8_t encoding, std::unique_ptr<TFileStream> stream);
    ~TVlxEasyFile() override;

    const std::string FileName;
    const uint8_t Encoding;
    TFileStream& Stream() { return *stream_; }
    // Closes the stream; false when that failed.
    bool CloseStream();

private:
    std::unique_ptr<TFileStream> stream_;
};

namespace VlxEasyFile {

constexpr int32_t kRamTextHandle = 255;

// Mode 0 rewrite, 1 read, 2 append; another mode opens read-only.
int32_t Open(const std::string& name, uint8_t encoding, int32_t mode);
std::u16string Read(int32_t handle, int32_t count, bool fileOnly = false);
std::u16string ReadLine(int32_t handle, bool fileOnly = false);
void Write(int32_t handle, const std::u16string& text, bool fileOnly = false);
void WriteLn(int32_t handle, const std::u16string& text, bool fileOnly = false);
bool Eof(int32_t handle, bool fileOnly = false);
void Close(int32_t handle, bool fileOnly = false);
int64_t FileSize(const std::string& name);
int32_t FreeHandles();
// Closes every open file (end of the process, and tests).
void CloseAll();

} // namespace VlxEasyFile
