// CGI routines over standard input and output.
#include "VlxCgi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "VlxHtml.h"

namespace VlxCgi {

namespace {

// Sends text, reads input and looks up environment variables through three replaceable routines
// kept in one shared record under a lock. The setters swap a routine while holding the lock;
// callers copy a routine out under it and run the copy after releasing it. The writers build on
// that copy and pass failure codes back to the caller. The parameter tree is separate from the
// record and is not covered by its lock.
int32_t DefaultWrite(const char* text)
{
    const size_t length = std::strlen(text);
    // Empty text skips fwrite but still flushes what stdout holds.
    if (length > 0 && std::fwrite(text, 1, length, stdout) != length)
        return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int32_t DefaultRead(char* buffer, int32_t count)
{
    if (count > 0)
        (void)!std::fread(buffer, 1, static_cast<size_t>(count), stdin);
    return 0;
}

int32_t DefaultEnvironment(const char* name, char* buffer)
{
    // Emptied first, so both failure returns leave a valid empty text.
    buffer[0] = 0;
    const char* value = std::getenv(name);
    if (!value)
        return 1;
    const size_t length = std::strlen(value);
    // The buffer holds 255 characters and the zero; a longer value is not
    // copied at all.
    if (length >= 255)
        return 1;
    // The longest value copied has 254 characters, which makes 255 bytes with its zero.
    std::memcpy(buffer, value, length + 1);
    return 0;
}

struct Routines {
    std::mutex lock;
    TWriteRoutine write = DefaultWrite;
    TReadRoutine read = DefaultRead;
    TEnvironmentRoutine environment = DefaultEnvironment;
};

Routines& TheRoutines()
{
    // Built at the first call, which C++ makes thread-safe, so setters work even during static
    // initialisation.
    static Routines routines;
    return routines;
}

TWriteRoutine CurrentWrite()
{
    std::lock_guard<std::mutex> guard(TheRoutines().lock);
    return TheRoutines().write;
}

} // namespace

void SetWriteRoutine(TWriteRoutine routine)
{
    std::lock_guard<std::mutex> guard(TheRoutines().lock);
    // Calling an empty std::function throws, so the default is stored in its place and callers
    // need no check.
    TheRoutines().write = routine ? std::move(routine) : TWriteRoutine(DefaultWrite);
}

void SetReadRoutine(TReadRoutine routine)
{
    std::lock_guard<std::mutex> guard(TheRoutines().lock);
    TheRoutines().read = routine ? std::move(routine) : TReadRoutine(DefaultRead);
}

void SetEnvironmentRoutine(TEnvironmentRoutine routine)
{
    std::lock_guard<std::mutex> guard(TheRoutines().lock);
    TheRoutines().environment = routine ? std::move(routine) : TEnvironmentRoutine(DefaultEnvironment);
}

int32_t CallRead(char* buffer, int32_t count)
{
    TReadRoutine read;
    {
        std::lock_guard<std::mutex> guard(TheRoutines().lock);
        read = TheRoutines().read;
    }
    // Runs without the lock: std::mutex is not recursive, so a routine that called a setter here
    // would otherwise deadlock.
    return read(buffer, count);
}

std::string GetVariable(const std::string& name)
{
    TEnvironmentRoutine environment;
    {
        std::lock_guard<std::mutex> guard(TheRoutines().lock);
        environment = TheRoutines().environment;
    }
    char buffer[256] = {};
    if (environment(name.c_str(), buffer) != 0)
        return {};
    // The bound of 255 keeps the length inside the buffer even when a replaced routine leaves out
    // the zero.
    return std::string(buffer, strnlen(buffer, 255));
}

int32_t Write(const std::string& text)
{
    // A text of 300 bytes sends its first 255. The routine gets no length, so a zero byte inside
    // the text ends it earlier for a routine that goes by the zero.
    const std::string shortText = text.substr(0, 255);
    return CurrentWrite()(shortText.c_str());
}

int32_t WriteLn(const std::string& text)
{
    const int32_t result = Write(text);
    // The line end is sent even when the text failed; the text's error code wins over this one.
    const int32_t lineEnd = CurrentWrite()("\r\n");
    return result != 0 ? result : lineEnd;
}

int32_t WriteHtml(const std::string& text)
{
    // One copy serves the whole text, so a routine replaced meanwhile takes effect at the next
    // call. A failed write does not stop the loop; the first nonzero code is returned.
    const TWriteRoutine write = CurrentWrite();
    int32_t result = 0;
    for (char c : text) {
        const int32_t r = write(CharToHtmlEntity(c).c_str());
        if (result == 0)
            result = r;
    }
    return result;
}

std::unique_ptr<CGIRec>& Params()
{
    static std::unique_ptr<CGIRec> root;
    return root;
}

void ClearParams()
{
    // Subtrees first, without deep recursion on a degenerate tree.
    std::vector<std::unique_ptr<CGIRec>> pending;
    if (Params())
        pending.push_back(std::move(Params()));
    while (!pending.empty()) {
        // The node dies at the end of this pass with both children already moved out, so its
        // destructor has nothing to recurse into. A chain of 100000 Left nodes never holds more
        // than one entry in pending.
        std::unique_ptr<CGIRec> node = std::move(pending.back());
        pending.pop_back();
        if (node->Left)
            pending.push_back(std::move(node->Left));
        if (node->Right)
            pending.push_back(std::move(node->Right));
    }
}

} // namespace VlxCgi
