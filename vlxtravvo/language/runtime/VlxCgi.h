// CGI input and output of the engine language: the built-ins "CgiWrite",
// "CgiWriteLn" and "CgiWriteHtm" send text to the web server through a
// process-wide write routine (standard output, flushed after each write).
// The read and environment routines and the request parameter tree exist
// for completeness; nothing in the engine fills the tree or reads a request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace VlxCgi {

// Writes zero-terminated 8-bit text; 0 on success.
using TWriteRoutine = std::function<int32_t(const char* text)>;
// Reads count characters into the buffer (nothing when count <= 0); 0.
using TReadRoutine = std::function<int32_t(char* buffer, int32_t count)>;
// Copies a variable's value (zero-terminated) into a buffer of 256 bytes;
// 0 when the variable is set and fits.
using TEnvironmentRoutine = std::function<int32_t(const char* name, char* buffer)>;

// Replaces a routine; an empty routine restores the default.
void SetWriteRoutine(TWriteRoutine routine);
void SetReadRoutine(TReadRoutine routine);
void SetEnvironmentRoutine(TEnvironmentRoutine routine);
int32_t CallRead(char* buffer, int32_t count);
// The value of an environment variable through the environment routine;
// a value of 255 characters or more answers the empty text.
std::string GetVariable(const std::string& name);

// The text (a short string: at most 255 characters) through the write routine.
int32_t Write(const std::string& text);
// The same, then CR LF in a second write.
int32_t WriteLn(const std::string& text);
// Each character in its HTML form, one write per character.
int32_t WriteHtml(const std::string& text);

struct CGIRec {
    std::string Name;
    std::string Value;
    std::unique_ptr<CGIRec> Left;
    std::unique_ptr<CGIRec> Right;
};

// The request parameter tree (empty at start-up).
std::unique_ptr<CGIRec>& Params();
void ClearParams();

} // namespace VlxCgi
