/*
 * Implements the lists, the memory stream, the text holder and the free routines for storage code.
 * Owning lists free objects through SetItem and Delete, and the synchronized list wraps one in a
 * lock. Strings on streams pass through little-endian helpers, which check a stored count against
 * the rest of the stream before reading the bytes. Tokenizers for both character widths share one
 * template, which carries its place between calls in a 1-based position. File, lock, time and
 * error calls forward to global functions.
 */
#include "kxUtils.h"

#include "SysFormat.h"
#include "SysNumbers.h"
#include "SysTime.h"
#include "SysUnicode.h"
#include "WinError.h"
#include "WinFiles.h"
#include "kxByteOrder.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// ---- TkxObjectList ----

TkxObjectList::~TkxObjectList()
{
    // Null entries need no test, since deleting nullptr does nothing.
    if (ownsObjects_)
        for (int32_t i = 0; i < list_.Count(); ++i)
            delete static_cast<TObject*>(list_.Get(i));
}

int32_t TkxObjectList::Add(TObject* object)
{
    return list_.Add(object);
}

void TkxObjectList::Insert(int32_t index, TObject* object)
{
    list_.Insert(index, object);
}

void TkxObjectList::SetItem(int32_t index, TObject* object)
{
    // Fetched before the overwrite, so a bad index raises while the list is still unchanged.
    TObject* old = GetItem(index);
    list_.Put(index, object);
    // Storing the same pointer again must not free it, or the entry would dangle.
    if (ownsObjects_ && old != object)
        delete old;
}

void TkxObjectList::SetCount(int32_t count)
{
    if (count < 0)
        list_.SetCount(count); // raises the list error
    // Shrinking goes through Delete, from the end, so that owned objects are freed: with 5 entries
    // and a count of 3, entries 4 and 3 go.
    while (list_.Count() > count)
        Delete(list_.Count() - 1);
    list_.SetCount(count);
}

void TkxObjectList::Delete(int32_t index)
{
    // The entry leaves the list before its object is freed, so a destructor that looks at the list
    // no longer finds the dying object.
    TObject* object = GetItem(index);
    list_.Delete(index);
    if (ownsObjects_)
        delete object;
}

int32_t TkxObjectList::Remove(TObject* object)
{
    // The result is the index the object had. A negative one means it was absent and nothing was
    // freed.
    const int32_t index = IndexOf(object);
    if (index >= 0)
        Delete(index);
    return index;
}

TObject* TkxObjectList::Extract(TObject* object)
{
    return static_cast<TObject*>(list_.Extract(object));
}

TObject* TkxObjectList::ExtractAt(int32_t index)
{
    // Bypasses Delete, which would free the object; from here on the caller is responsible for it.
    TObject* object = GetItem(index);
    list_.Delete(index);
    return object;
}

void TkxObjectList::Clear()
{
    // SetItem frees each owned object and leaves nullptr in its place. The count stays the same
    // during the loop, so no entry is skipped.
    for (int32_t i = 0; i < list_.Count(); ++i)
        SetItem(i, nullptr);
    list_.Clear();
}

// ---- TkxSynchronizedObjectList ----

TkxSynchronizedObjectList::TkxSynchronizedObjectList()
{
    Acquire();
    list_ = new TkxObjectList(true);
    Release();
}

TkxSynchronizedObjectList::~TkxSynchronizedObjectList()
{
    // Frees the objects still in the list unless SetOwnsObjects(false) came first. No lock is
    // taken, so other threads must be done with the list.
    delete list_;
}

int32_t TkxSynchronizedObjectList::Add(TObject* object)
{
    TCriticalSectionGuard guard(lock_);
    return list_->Add(object);
}

TObject* TkxSynchronizedObjectList::Extract(TObject* object)
{
    TCriticalSectionGuard guard(lock_);
    return list_->Extract(object);
}

int32_t TkxSynchronizedObjectList::GetCount()
{
    TCriticalSectionGuard guard(lock_);
    return list_->GetCount();
}

TObject* TkxSynchronizedObjectList::GetItem(int32_t index)
{
    // The lock covers the lookup only, not later use of the object. The caller must know that no
    // other thread extracts and frees it meanwhile.
    TCriticalSectionGuard guard(lock_);
    return list_->GetItem(index);
}

void TkxSynchronizedObjectList::SetOwnsObjects(bool owns)
{
    TCriticalSectionGuard guard(lock_);
    list_->SetOwnsObjects(owns);
}

// ---- TkxMemoryStream ----

TkxMemoryStream::~TkxMemoryStream()
{
    std::free(memory_);
}

void TkxMemoryStream::Reserve(int32_t n)
{
    if (n <= capacity_)
        return;
    // Computed in 64 bits, because adding 4095 to a large n would overflow 32. 1 gives 4096, 4096
    // stays, 4097 gives 8192.
    const int64_t rounded = (static_cast<int64_t>(n) + 4095) / 4096 * 4096;
    if (rounded > std::numeric_limits<int32_t>::max())
        throw EOutOfMemory("Out of memory");
    // Kept apart from memory_ until it is known to be good: a failed realloc leaves the old block
    // valid. A successful one may move the block, so pointers from Memory() don't survive growth.
    auto* grown = static_cast<uint8_t*>(std::realloc(memory_, static_cast<size_t>(rounded)));
    if (!grown)
        throw EOutOfMemory("Out of memory");
    memory_ = grown;
    capacity_ = static_cast<int32_t>(rounded);
}

void TkxMemoryStream::SetSize(int64_t n)
{
    if (n < 0 || n > std::numeric_limits<int32_t>::max())
        throw EStreamError("Invalid stream size");
    // May throw, so it runs before the size and position change.
    Reserve(static_cast<int32_t>(n));
    // New bytes read as zeros.
    if (n > size_)
        std::memset(memory_ + size_, 0, static_cast<size_t>(n - size_));
    // A smaller size keeps the block and its old bytes, which is why growing again has to zero
    // them.
    size_ = static_cast<int32_t>(n);
    if (position_ > n)
        position_ = n;
}

int32_t TkxMemoryStream::Read(void* buffer, int32_t count)
{
    // Negative after a seek past the end, which counts as nothing to read.
    const int64_t available = static_cast<int64_t>(size_) - position_;
    if (count <= 0 || available <= 0 || position_ < 0)
        return 0;
    // A short read is normal: size 10, position 8 and count 5 give 2 bytes.
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, available));
    std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int32_t TkxMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || position_ < 0)
        return 0;
    // An end beyond the 32-bit range refuses the whole write with 0, whereas lack of memory raises
    // from Reserve.
    const int64_t end = position_ + count;
    if (end > std::numeric_limits<int32_t>::max())
        return 0;
    Reserve(static_cast<int32_t>(end));
    // The gap may hold uninitialized memory or bytes from before a shrink. With size 10 and
    // position 100, bytes 10 to 99 are zeroed.
    if (position_ > size_)
        std::memset(memory_ + size_, 0, static_cast<size_t>(position_ - size_));
    std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    if (end > size_)
        size_ = static_cast<int32_t>(end);
    return count;
}

int64_t TkxMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // A negative result is stored too; Read and Write then return 0 until the position is valid
    // again.
    switch (origin) {
    case soBeginning:
        position_ = offset;
        break;
    case soCurrent:
        position_ += offset;
        break;
    case soEnd:
        position_ = size_ + offset;
        break;
    }
    return position_;
}

// ---- TkxOutString ----

char* TkxOutString::AnsiBuffer(int32_t n)
{
    // A count of 0 or less leaves the buffer empty, which GetString takes as no 8-bit result. The
    // zero fill makes an untouched buffer read as empty text.
    ansi_.assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
    return ansi_.data();
}

char16_t* TkxOutString::WideBuffer(int32_t n)
{
    wide_.assign(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    return wide_.data();
}

std::string TkxOutString::GetString()
{
    if (!ansi_.empty()) {
        // c_str ends in a zero of its own, so strlen stays in bounds even when the callee filled
        // the last byte.
        ansi_.resize(std::strlen(ansi_.c_str()));
        return ansi_;
    }
    // Cannot loop between the two getters: each calls the other only when the other's buffer is
    // not empty, and that one then answers from its own.
    if (!wide_.empty())
        return WideToAnsi(GetWideString());
    return {};
}

std::u16string TkxOutString::GetWideString()
{
    if (!wide_.empty()) {
        const size_t zero = wide_.find(u'\0');
        if (zero != std::u16string::npos)
            wide_.resize(zero);
        return wide_;
    }
    if (!ansi_.empty())
        return AnsiToWide(GetString());
    return {};
}

// ---- routines ----

namespace kxUtils {

namespace {

bool IsBlank(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Leaves position just past the separator that ended the token, so repeated calls walk the text.
// For "a, b" split at commas, the first call gives "a" and position 3, the second "b" and position
// 6, and the third returns false because 6 is beyond the length of 4.
template <typename S>
bool NextTokenOf(const S& text, typename S::value_type separator, typename S::value_type quote,
                 int32_t& position, S& token)
{
    using C = typename S::value_type;
    const auto length = static_cast<int32_t>(text.size());
    if (position < 1)
        position = 1;
    if (position > length) {
        token.clear();
        return false;
    }
    int32_t p = position;
    while (p <= length && IsBlank(static_cast<char32_t>(text[p - 1])))
        ++p;
    C closing = 0;
    bool inside = false;
    if (quote != 0 && p <= length && text[p - 1] == quote) {
        ++p;
        switch (quote) {
        case '(':
            closing = ')';
            break;
        case '[':
            closing = ']';
            break;
        case '{':
            closing = '}';
            break;
        default:
            closing = quote;
            break;
        }
        inside = true;
    }
    const int32_t start = p;
    while (p <= length) {
        const C c = text[p - 1];
        // A closing character flips the state instead of ending the token, so a doubled quote
        // carries on inside: "a""b" in double quotes gives a""b, with both inner quotes kept.
        if (closing != 0 && c == closing)
            inside = !inside;
        else if (!inside && c == separator)
            break;
        ++p;
    }
    int32_t last = p - 1;
    // Blanks go before the closing character, so (x) followed by a space still gives x, while
    // blanks inside the quotes survive.
    while (last >= start && IsBlank(static_cast<char32_t>(text[last - 1])))
        --last;
    if (closing != 0 && last >= start && text[last - 1] == closing)
        --last;
    if (start > length) {
        token.clear();
        position = p;
        return false;
    }
    // Two separators in a row give an empty token and true; a separator at the very end gives no
    // further token.
    token = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(last - start + 1));
    position = p + 1;
    return true;
}

void ReadExact(TStream& stream, void* buffer, int64_t bytes)
{
    // Refuse counts beyond the rest of the stream before allocating.
    if (bytes < 0 || bytes > stream.GetSize() - stream.GetPosition()
        || bytes > std::numeric_limits<int32_t>::max())
        throw EReadError("Stream read error");
    stream.ReadBuffer(buffer, static_cast<int32_t>(bytes));
}

int32_t ReadLE32(TStream& stream)
{
    uint8_t b[4];
    stream.ReadBuffer(b, 4);
    return kxLE::GetI32(b);
}

uint16_t ReadLE16(TStream& stream)
{
    uint8_t b[2];
    stream.ReadBuffer(b, 2);
    return kxLE::GetU16(b);
}

void WriteLE32(TStream& stream, int32_t value)
{
    uint8_t b[4];
    kxLE::PutI32(b, value);
    stream.WriteBuffer(b, 4);
}

void WriteLE16(TStream& stream, uint16_t value)
{
    uint8_t b[2];
    kxLE::PutU16(b, value);
    stream.WriteBuffer(b, 2);
}

std::u16string ReadUnits(TStream& stream, int64_t count)
{
    // Count is in 2-byte units. Checking before the vector is made keeps a damaged count from
    // forcing a huge allocation.
    if (count < 0 || count * 2 > stream.GetSize() - stream.GetPosition())
        throw EReadError("Stream read error");
    std::vector<uint8_t> bytes(static_cast<size_t>(count * 2));
    ReadExact(stream, bytes.data(), count * 2);
    return kxLE::GetUtf16(bytes.data(), static_cast<size_t>(count));
}

void WriteUnits(TStream& stream, const char16_t* units, size_t count)
{
    std::vector<uint8_t> bytes(count * 2);
    kxLE::PutUtf16(bytes.data(), std::u16string(units, count));
    if (!bytes.empty())
        stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace

TGUID NullGuid()
{
    return TGUID {};
}

std::string ExpandRelativePath(const std::string& base, const std::string& name)
{
    if (name.empty())
        return !base.empty() && base.back() == '\\' ? base : base + "\\";
    const bool hasDrive = name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (hasDrive || name[0] == '\\')
        return name;
    std::string dir = base;
    if (!dir.empty() && dir.back() == '\\')
        dir.pop_back();
    std::string rest = name;
    if (rest.compare(0, 2, ".\\") == 0)
        rest.erase(0, 2);
    bool rooted = true;
    // C:\a\b with ..\x gives C:\a\x. A drive is never removed: C:\a with ..\..\x gives C:\x.
    while (rest.compare(0, 3, "..\\") == 0) {
        rest.erase(0, 3);
        const size_t slash = dir.rfind('\\');
        if (slash == std::string::npos) {
            // A relative base without directories: nothing left of it.
            if (!dir.empty() && !(dir.size() == 2 && dir[1] == ':'))
                rooted = false;
            if (!rooted)
                dir.clear();
        } else {
            dir.erase(slash);
        }
    }
    // A relative base was used up: a with ..\x gives x, as a leading backslash would make it a
    // path from the root.
    if (!rooted && dir.empty())
        return rest;
    return dir + "\\" + rest;
}

bool DirectoryExists(const std::string& name)
{
    // Without the leading :: the name would find this function itself and recurse.
    return ::DirectoryExists(name);
}

int64_t GetFileSize64(int32_t handle)
{
    const int64_t size = ::GetFileSize64(handle);
    if (size < 0)
        throw Exception(Format("Windows cannot determine file size (%d).", {::GetLastError()}));
    return size;
}

bool SetFileSize64(int32_t handle, int64_t size)
{
    return ::SetFileSizeTo(handle, size);
}

bool LockFileRegion(int32_t handle, uint32_t from, uint32_t to)
{
    // The call takes a length: from 100 to 110 locks 10 bytes, 100 to 109. A `to` below `from`
    // would wrap to a huge length.
    return ::LockFile(handle, from, static_cast<uint32_t>(to - from));
}

int32_t UnlockFileRegion(int32_t handle, uint32_t from, uint32_t to)
{
    return ::UnlockFile(handle, from, static_cast<uint32_t>(to - from)) ? 1 : 0;
}

uint32_t GetLastErrorCode()
{
    return ::GetLastError();
}
void SetLastErrorCode(uint32_t code)
{
    ::SetLastError(code);
}

std::u16string ReadWideString(TStream& stream)
{
    return ReadUnits(stream, ReadLE32(stream));
}

void WriteWideString(TStream& stream, const std::u16string& text)
{
    WriteLE32(stream, static_cast<int32_t>(text.size()));
    WriteUnits(stream, text.data(), text.size());
}

std::string ReadString(TStream& stream)
{
    const int32_t count = ReadLE32(stream);
    if (count < 0)
        throw EReadError("Stream read error");
    std::string text(static_cast<size_t>(count), '\0');
    if (count > 0)
        ReadExact(stream, text.data(), count);
    return text;
}

void WriteString(TStream& stream, const std::string& text)
{
    WriteLE32(stream, static_cast<int32_t>(text.size()));
    if (!text.empty())
        stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

std::u16string ReadWideString16(TStream& stream)
{
    return ReadUnits(stream, ReadLE16(stream));
}

void WriteWideString16(TStream& stream, const std::u16string& text)
{
    // Prefix and data use the same 16-bit count, so they agree; a text must stay within 65535
    // units to be kept whole.
    const auto count = static_cast<uint16_t>(text.size());
    WriteLE16(stream, count);
    WriteUnits(stream, text.data(), count);
}

std::u16string ReadPaddedWideString(TStream& stream, int32_t width)
{
    std::u16string text = ReadWideString16(stream);
    if (static_cast<int32_t>(text.size()) > width)
        throw EReadError("Stream read error");
    // Width 10 and 3 units: 8 bytes are read and 14 skipped, 22 in all. The check above keeps this
    // seek from going backwards.
    stream.Seek(2 * (width - static_cast<int64_t>(text.size())), soCurrent);
    return text;
}

void WritePaddedWideString(TStream& stream, const std::u16string& text, int32_t width)
{
    // Must precede the padding size, an unsigned subtraction that would wrap for a longer text.
    Precondition(static_cast<int32_t>(text.size()) <= width, "Text longer than its field");
    WriteWideString16(stream, text);
    const std::u16string padding(static_cast<size_t>(width) - text.size(), u'\0');
    WriteUnits(stream, padding.data(), padding.size());
}

bool NextToken(const std::u16string& text, char16_t separator, char16_t quote, int32_t& position,
               std::u16string& token)
{
    return NextTokenOf(text, separator, quote, position, token);
}

bool NextTokenStr(const std::string& text, char separator, char quote, int32_t& position, std::string& token)
{
    return NextTokenOf(text, separator, quote, position, token);
}

bool NextTokenShortStr(const std::string& text, char separator, char quote, int32_t& position,
                       std::string& token, int32_t maxLength)
{
    const bool found = NextTokenOf(text, separator, quote, position, token);
    // Only the token is cut; position is already past the whole of it, so the next call starts at
    // the following token.
    if (maxLength >= 0 && static_cast<int32_t>(token.size()) > maxLength)
        token.resize(static_cast<size_t>(maxLength));
    return found;
}

void SplitTokens(const std::u16string& text, char16_t separator, char16_t quote, TStrings& strings)
{
    int32_t position = 1;
    std::u16string token;
    while (NextToken(text, separator, quote, position, token))
        strings.Add(WideToAnsi(token));
}

void SplitTokens(const std::string& text, char separator, char quote, TStrings& strings)
{
    int32_t position = 1;
    std::string token;
    while (NextTokenStr(text, separator, quote, position, token))
        strings.Add(token);
}

std::u16string JoinTokens(const TStrings& strings, char16_t separator, char16_t quote)
{
    std::u16string r;
    for (int32_t i = 0; i < strings.Count(); ++i) {
        if (i > 0 && separator != 0)
            r += separator;
        if (quote != 0)
            r += quote;
        r += AnsiToWide(strings.Get(i));
        if (quote != 0)
            r += quote;
    }
    return r;
}

std::string FloatToStr15(double x)
{
    std::string s = FloatToStrFixed(x, 15);
    const size_t point = s.find('.');
    if (point == std::string::npos)
        return s; // not finite
    const bool negative = s[0] == '-';
    // 16 digits and the point, plus the sign if negative. Further digits are cut, not rounded.
    const size_t keep = negative ? 18 : 17;
    if (point >= keep) {
        // 10^16 and above: the whole integer part, no decimals.
        return FloatToStrFixed(x, 0);
    }
    s.resize(std::min(s.size(), keep));
    // The point lies within the kept part, so this stops there at the latest: 100.000 becomes 100,
    // not 1.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    // Tiny negative numbers lose all their digits and would otherwise show as -0.
    if (s == "-0")
        s = "0";
    return s;
}

double StrToFloatDot(const std::string& text)
{
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(text + " is not a valid floating point number");
    return v;
}

double StrToFloatDot(const std::u16string& text)
{
    return StrToFloatDot(WideToUtf8(text));
}

int32_t LastCharPos(char c, const std::string& text)
{
    const size_t p = text.rfind(c);
    return p == std::string::npos ? 0 : static_cast<int32_t>(p) + 1;
}

std::u16string RandomLowerString(int32_t minLength, int32_t maxLength)
{
    // Keeps the argument of Random at 1 or more. For 3 and 5, Random(3) adds 0 to 2.
    if (maxLength < minLength)
        maxLength = minLength;
    const int32_t length = minLength + ::Random(maxLength - minLength + 1);
    std::u16string s;
    for (int32_t i = 0; i < length; ++i)
        s += static_cast<char16_t>(u'a' + ::Random(26));
    return s;
}

char16_t UpCaseAsciiWide(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

int32_t WideStrLen(const char16_t* text)
{
    int32_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

char16_t* WideStrCopy(char16_t* dest, const char16_t* source)
{
    // dest needs room for n + 1 units and must not overlap the source.
    const int32_t n = WideStrLen(source);
    std::memcpy(dest, source, static_cast<size_t>(n) * 2);
    dest[n] = 0;
    return dest;
}

char16_t* WideStrLCopy(char16_t* dest, const char16_t* source, int32_t n)
{
    // n leaves out the final zero, so dest needs n + 1 units.
    int32_t i = 0;
    while (i < n && source && source[i]) {
        dest[i] = source[i];
        ++i;
    }
    dest[i] = 0;
    return dest;
}

char16_t* WideStrPLCopy(char16_t* dest, const std::u16string& source, int32_t n)
{
    // Goes by the string's size, so zeros inside it are copied, unlike in WideStrLCopy.
    const int32_t count = std::min(n, static_cast<int32_t>(source.size()));
    std::memcpy(dest, source.data(), static_cast<size_t>(count > 0 ? count : 0) * 2);
    dest[count > 0 ? count : 0] = 0;
    return dest;
}

std::string PWideCharToShortStr(const char16_t* text, int32_t n)
{
    std::string r;
    for (int32_t i = 0; i < n && text && text[i]; ++i)
        r += static_cast<char>(text[i] & 0xFF);
    return r;
}

uint32_t GetTickCount()
{
    return ::GetTickCount();
}
void Sleep(uint32_t milliseconds)
{
    ::Sleep(milliseconds);
}

void Precondition(bool condition, const std::string& message)
{
    if (!condition)
        throw EkxPreconditionFailed(message);
}

} // namespace kxUtils
