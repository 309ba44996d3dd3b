// The in-memory text "RAMTEXT".
#include "VlxRamText.h"

#include <algorithm>

#include "VlxCollate.h"
#include "VlxHtml.h"

namespace {

// Keeps one process-wide UTF-16 buffer that is appended to, read back by position, searched and
// swapped with a process-local clipboard. The buffer's size is its capacity and Count marks how
// much of it is text, so code that looks at the characters has to stop at Count. Reads advance the
// 1-based Position and set RamTextStatus to 2 when they start past the end; a reset or a rewind
// sets it back to 0. A typical round is reset, append, rewind, read.
constexpr int32_t kInitialCapacity = 4096;
// Extra room added when the buffer must grow, so that a run of short appends does not resize it
// each time.
constexpr int32_t kSpare = 255;

struct Clipboard {
    // Kept apart from Text because copying an empty in-memory text still counts as holding text.
    bool HasText = false;
    std::u16string Text;
};

// The function-local static is built on first use, so it does not depend on the order in which
// globals are initialized.
Clipboard& TheClipboard()
{
    static Clipboard clipboard;
    return clipboard;
}

TRamText MakeRamText()
{
    TRamText text;
    text.Text.assign(kInitialCapacity, u'\0');
    text.Mode = 1;
    return text;
}

} // namespace

TRamText RamText = MakeRamText();
int16_t RamTextStatus = 0;

bool IsRamTextName(const std::string& name)
{
    return CollateCompareStr(name, "RAMTEXT") == 0;
}

// Keeps the capacity reached so far and only blanks the characters, so a refill up to that size
// needs no new memory.
void RamTextReset()
{
    RamText.Mode = 1;
    RamText.Count = 0;
    RamText.Position = 1;
    RamTextStatus = 0;
    std::fill(RamText.Text.begin(), RamText.Text.end(), u'\0');
}

void RamTextRewind()
{
    RamText.Mode = 0;
    RamText.Position = 1;
    RamTextStatus = 0;
}

void RamTextSetReadMode()
{
    RamText.Mode = 2;
}

int32_t RamTextLength()
{
    return RamText.Count;
}

void RamTextAppend(const std::u16string& text)
{
    const auto length = static_cast<int32_t>(text.size());
    // Growth goes to the exact need plus the spare: with 4096 characters of capacity and 4097
    // appended to an empty text, the size becomes 4352.
    if (static_cast<int32_t>(RamText.Text.size()) < RamText.Count + length)
        RamText.Text.resize(static_cast<size_t>(RamText.Count + length + kSpare), u'\0');
    std::copy(text.begin(), text.end(), RamText.Text.begin() + RamText.Count);
    RamText.Count += length;
}

void RamTextAppendLine(const std::u16string& text)
{
    RamTextAppend(text);
    if (RamTextStatus == 0)
        RamTextAppend(u"\r\n");
}

void RamTextRead(std::u16string& text, int32_t count)
{
    text.clear();
    if (RamText.Position > RamText.Count) {
        RamTextStatus = 2;
        return;
    }
    // Position is 1-based, so the rest is Count - Position + 1. A count beyond the rest is cut to
    // it, and a negative count reads nothing and leaves Position alone.
    const int32_t n = std::max(0, std::min(count, RamText.Count - RamText.Position + 1));
    text.assign(RamText.Text, static_cast<size_t>(RamText.Position - 1), static_cast<size_t>(n));
    RamText.Position += n;
}

// Only CR LF ends a line; the status changes only when the call starts past the end. For
// "one\r\ntw\ro\r\nlast" the second call starts at Position 6, takes "tw", then the CR together
// with "o", skips the CR LF and leaves Position at 12, the "l" of "last".
int32_t RamTextReadLine(std::u16string& text, int32_t maxLength)
{
    text.clear();
    if (RamText.Position > RamText.Count) {
        RamTextStatus = 2;
        return 2;
    }
    const std::u16string& all = RamText.Text;
    int32_t p = RamText.Position - 1; // 0-based
    int32_t result = 2;
    while (static_cast<int32_t>(text.size()) < maxLength && p < RamText.Count) {
        const char16_t c = all[static_cast<size_t>(p)];
        if (c == u'\r') {
            if (p + 1 < RamText.Count && all[static_cast<size_t>(p + 1)] == u'\n') {
                p += 2;
                result = 0;
                break;
            }
            // A CR alone is kept with the character after it.
            text += c;
            ++p;
            if (p < RamText.Count)
                text += all[static_cast<size_t>(p++)];
            continue;
        }
        text += c;
        ++p;
    }
    RamText.Position = p + 1;
    return result;
}

bool RamTextEof()
{
    // Turns true as soon as the last character has been read, before a failing read sets the
    // status.
    return RamTextStatus == 2 || RamText.Position > RamText.Count;
}

int32_t RamTextReplace(const std::u16string& find, const std::u16string& replacement, bool html)
{
    // A copy of the used part, so the search cannot match in the unused tail and the buffer can be
    // overwritten below.
    const std::u16string used = RamText.Text.substr(0, static_cast<size_t>(RamText.Count));
    const size_t at = find.empty() ? std::u16string::npos : used.find(find);
    if (at == std::u16string::npos)
        return 1;
    // Encoding works on a copy and touches only the inserted text; find is compared as given.
    // Position is not moved by the replacement.
    std::u16string value = replacement;
    if (html)
        HtmlEncodeWide(value, u"");
    std::u16string result = used.substr(0, at) + value + used.substr(at + find.size());
    const auto count = static_cast<int32_t>(result.size());
    if (static_cast<int32_t>(RamText.Text.size()) < count)
        RamText.Text.resize(static_cast<size_t>(count + kSpare));
    // Blanking the whole buffer first leaves no remains of the old text behind a shorter result.
    std::fill(RamText.Text.begin(), RamText.Text.end(), u'\0');
    std::copy(result.begin(), result.end(), RamText.Text.begin());
    RamText.Count = count;
    return 0;
}

void RamTextToClipboard()
{
    Clipboard& clipboard = TheClipboard();
    clipboard.Text = RamText.Text.substr(0, static_cast<size_t>(RamText.Count));
    clipboard.HasText = true;
}

void RamTextFromClipboard()
{
    const Clipboard& clipboard = TheClipboard();
    if (!clipboard.HasText)
        return;
    // The capacity becomes the length of the clipboard text, so the next append of any characters
    // has to grow the buffer. For an empty clipboard text one zero character keeps the buffer
    // non-empty while Count is 0.
    RamText.Text = clipboard.Text;
    if (RamText.Text.empty())
        RamText.Text.assign(1, u'\0');
    RamText.Count = static_cast<int32_t>(clipboard.Text.size());
    RamText.Position = 1;
    RamText.Mode = 2;
}

bool ClipboardHasText()
{
    return TheClipboard().HasText;
}
// Hands out a reference to the live clipboard text, so its content changes with the next copy or
// clear.
const std::u16string& ClipboardText()
{
    return TheClipboard().Text;
}
void ClearClipboard()
{
    TheClipboard() = Clipboard();
}
