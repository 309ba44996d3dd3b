// The maker's utility classes and routines on which the engine stands: the
// owning object list, its thread-safe variant, the memory stream, the
// output-buffer pair of the flat interface, the critical section, and
// routines for paths, file sizes, region locks, length-prefixed strings on
// streams, tokens and float text.
#pragma once

#include "SyncObjs.h"
#include "SysExceptions.h"
#include "SysObject.h"
#include "TList.h"
#include "TStream.h"
#include "TStringList.h"

#include <cstdint>
#include <string>
#include <vector>

// Raised by kxUtils::Precondition.
class EkxPreconditionFailed : public Exception {
public:
    explicit EkxPreconditionFailed(std::string message) : Exception(std::move(message)) {}
};

// The engine's list type. When it owns its objects, an object is freed when
// its entry is overwritten, deleted or cleared, and when the list goes.
// Entries may be nullptr. A bad index raises EListError.
class TkxObjectList : public TObject {
public:
    explicit TkxObjectList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
    ~TkxObjectList() override;
    TkxObjectList(const TkxObjectList&) = delete;
    TkxObjectList& operator=(const TkxObjectList&) = delete;

    int32_t Add(TObject* object);
    void Insert(int32_t index, TObject* object);
    TObject* GetItem(int32_t index) const { return static_cast<TObject*>(list_.Get(index)); }
    void SetItem(int32_t index, TObject* object);
    TObject* operator[](int32_t index) const { return GetItem(index); }
    template <typename T> T* ItemAs(int32_t index) const { return dynamic_cast<T*>(GetItem(index)); }
    int32_t GetCount() const { return list_.Count(); }
    void SetCount(int32_t count);
    void SetCapacity(int32_t capacity) { list_.SetCapacity(capacity); }
    int32_t IndexOf(TObject* object) const { return list_.IndexOf(object); }
    void Delete(int32_t index);
    int32_t Remove(TObject* object);
    // Removes the entry without freeing the object; nullptr when absent.
    TObject* Extract(TObject* object);
    TObject* ExtractAt(int32_t index);
    void Clear();
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

private:
    TList list_;
    bool ownsObjects_;
};

// An owning object list whose operations run inside a critical section.
class TkxSynchronizedObjectList : public TSynchroObject {
public:
    TkxSynchronizedObjectList();
    ~TkxSynchronizedObjectList() override;
    TkxSynchronizedObjectList(const TkxSynchronizedObjectList&) = delete;
    TkxSynchronizedObjectList& operator=(const TkxSynchronizedObjectList&) = delete;

    void Acquire() override { lock_.Enter(); }
    void Release() override { lock_.Leave(); }
    int32_t Add(TObject* object);
    TObject* Extract(TObject* object);
    int32_t GetCount();
    TObject* GetItem(int32_t index);
    void SetOwnsObjects(bool owns);

private:
    TCriticalSection lock_;
    TkxObjectList* list_ = nullptr;
};

// Base of objects handed out through interfaces without reference counting:
// their owners free them explicitly.
class TkxObjectWithInterfaces : public TObject {
public:
    int32_t _AddRef() { return -1; }
    int32_t _Release() { return -1; }
};

// A memory stream whose capacity grows in steps of 4096 bytes. A write
// after a seek past the end fills the gap with zero bytes.
class TkxMemoryStream : public TStream {
public:
    TkxMemoryStream() = default;
    ~TkxMemoryStream() override;
    TkxMemoryStream(const TkxMemoryStream&) = delete;
    TkxMemoryStream& operator=(const TkxMemoryStream&) = delete;

    // Grows the capacity to n rounded up to 4096 (never shrinks).
    void Reserve(int32_t n);
    void SetSize(int64_t n) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // No bound: the position may lie beyond the end (reads give 0 bytes).
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return size_; }
    int32_t Capacity() const { return capacity_; }
    uint8_t* Memory() { return memory_; }

private:
    uint8_t* memory_ = nullptr;
    int64_t position_ = 0;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
};

// An 8-bit and a wide buffer that a callee fills with zero-terminated text.
class TkxOutString : public TObject {
public:
    char* AnsiBuffer(int32_t n);
    char16_t* WideBuffer(int32_t n);
    // The 8-bit buffer cut at its first zero; else the wide result in 8 bits.
    std::string GetString();
    // The wide buffer cut at its first zero; else the 8-bit result widened.
    std::u16string GetWideString();

private:
    std::string ansi_;
    std::u16string wide_;
};

class TkxCriticalSection : public TObject {
public:
    void Enter() { section_.Enter(); }
    void Leave() { section_.Leave(); }
    bool TryEnter() { return section_.TryEnter(); }
    bool OwnedByCurrentThread() const { return section_.OwnedByCurrentThread(); }

private:
    TCriticalSection section_;
};

namespace kxUtils {

TGUID NullGuid();

// Resolves a name against a base directory (backslash form): an empty name
// gives the base with a trailing backslash; a name with a drive ("D:"), a
// UNC prefix or a leading backslash is kept; otherwise one leading ".\" is
// dropped, each leading "..\" removes the last directory of the base, and
// base and name are joined with a backslash.
std::string ExpandRelativePath(const std::string& base, const std::string& name);
bool DirectoryExists(const std::string& name);
// Raises Exception "Windows cannot determine file size (%d)." on failure.
int64_t GetFileSize64(int32_t handle);
bool SetFileSize64(int32_t handle, int64_t size);
// Locks the bytes from `from` up to `to` (exclusive); 32-bit offsets.
bool LockFileRegion(int32_t handle, uint32_t from, uint32_t to);
// 1 on success, 0 on failure.
int32_t UnlockFileRegion(int32_t handle, uint32_t from, uint32_t to);
uint32_t GetLastErrorCode();
void SetLastErrorCode(uint32_t code);

// Length-prefixed strings on streams (little-endian). A count that does
// not fit the rest of the stream raises EReadError.
std::u16string ReadWideString(TStream& stream); // 32-bit count, UTF-16
void WriteWideString(TStream& stream, const std::u16string& text);
std::string ReadString(TStream& stream); // 32-bit count, bytes
void WriteString(TStream& stream, const std::string& text);
std::u16string ReadWideString16(TStream& stream); // 16-bit count, UTF-16
void WriteWideString16(TStream& stream, const std::u16string& text);
// A short wide string padded with zero units to 2 + 2 * width bytes. A text
// longer than the width raises EkxPreconditionFailed.
std::u16string ReadPaddedWideString(TStream& stream, int32_t width);
void WritePaddedWideString(TStream& stream, const std::u16string& text, int32_t width);

// The next token from a 1-based position: blanks (tab, LF, CR, space) are
// skipped; a token starting with the quote character runs to its closing
// character (")" for "(", "]" for "[", "}" for "{", else the quote itself),
// separators inside it do not count; trailing blanks and one closing
// character are dropped. False when no token starts before the end.
bool NextToken(const std::u16string& text, char16_t separator, char16_t quote, int32_t& position,
               std::u16string& token);
bool NextTokenStr(const std::string& text, char separator, char quote, int32_t& position, std::string& token);
// The same with the token cut to maxLength characters.
bool NextTokenShortStr(const std::string& text, char separator, char quote, int32_t& position,
                       std::string& token, int32_t maxLength = 255);
// Adds every token to the list (wide tokens as Windows-1252 text).
void SplitTokens(const std::u16string& text, char16_t separator, char16_t quote, TStrings& strings);
void SplitTokens(const std::string& text, char separator, char quote, TStrings& strings);
// The lines joined: the separator between items (when not 0), each item in
// the quote character (when not 0).
std::u16string JoinTokens(const TStrings& strings, char16_t separator, char16_t quote);

// Fixed notation with at most 15 decimals and 16 significant places;
// trailing zeros and a trailing point dropped ("1.5", "2",
// "0.333333333333333"). Numbers of 10^16 and above keep their whole integer
// part.
std::string FloatToStr15(double x);
// "." as the decimal point whatever the locale; raises EConvertError
// "%s is not a valid floating point number".
double StrToFloatDot(const std::string& text);
double StrToFloatDot(const std::u16string& text);

// 1-based position of the last occurrence; 0 when absent.
int32_t LastCharPos(char c, const std::string& text);
// A length from min..max, each character a random letter a..z.
std::u16string RandomLowerString(int32_t minLength, int32_t maxLength);
char16_t UpCaseAsciiWide(char16_t c);

// Zero-terminated wide text.
int32_t WideStrLen(const char16_t* text);
char16_t* WideStrCopy(char16_t* dest, const char16_t* source);
// At most n characters, then a zero.
char16_t* WideStrLCopy(char16_t* dest, const char16_t* source, int32_t n);
char16_t* WideStrPLCopy(char16_t* dest, const std::u16string& source, int32_t n);
// The low byte of each character, at most n characters.
std::string PWideCharToShortStr(const char16_t* text, int32_t n = 255);

uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);
using ::FreeAndNil;
void Precondition(bool condition, const std::string& message);
inline void DebugAssert(bool, const std::string&) {}

} // namespace kxUtils
