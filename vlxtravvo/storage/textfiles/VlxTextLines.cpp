// Line lists over texts, files and the in-memory text.
#include "VlxTextLines.h"

#include "VlxHeapBlocks.h"
#include "VlxRamFile.h"
#include "VlxRamText.h"
#include "WinError.h"
#include "WinFiles.h"

namespace {

// Converts between flat text, lists of lines, disk files and the in-memory text. Each line carries
// the kind of break that ended it, which lets joining put back a line end, a blank or nothing. The
// name check in ReadTextLines and WriteTextFile sends the in-memory text down its own path, while
// other names go through the RAM file loader or the file calls. The in-memory path rebuilds the
// text from lines, so its line ends and trailing blanks can differ from the input, whereas a disk
// file gets the bytes unchanged.
constexpr size_t kMaxLine = 255;

std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    // Going through uint8_t stops sign extension where char is signed: byte E9 becomes 00E9, not
    // FFE9.
    for (char c : text)
        wide += static_cast<char16_t>(static_cast<uint8_t>(c));
    return wide;
}

} // namespace

// Blanks do not break a line by themselves; one is consumed as a break only when it stands right
// after 255 characters. 300 times "x" gives lines of 255 and 45, both kind 2. Each round consumes
// at least one character, so the loop ends, and a text that ends in a line break gets no extra
// empty line.
TTextLines SplitTextLines(const std::string& text)
{
    TTextLines lines;
    size_t p = 0;
    while (p < text.size()) {
        TTextLine line;
        while (p < text.size() && text[p] != '\r' && text[p] != '\n' && line.Text.size() < kMaxLine)
            line.Text += text[p++];
        if (p < text.size() && (text[p] == '\r' || text[p] == '\n')) {
            line.Kind = 0;
            // CR LF counts as one break; a lone CR or LF is also kind 0.
            if (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n')
                p += 2;
            else
                ++p;
        } else if (p < text.size() && text[p] == ' ') {
            line.Kind = 1;
            ++p;
        } else {
            line.Kind = 2;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Writes CR LF for each kind 0 line whatever ended it before, so "cd\nef" split and joined comes
// back as "cd\r\nef".
std::string JoinTextLines(const TTextLines& lines)
{
    size_t total = 0;
    for (const TTextLine& line : lines)
        total += line.Text.size() + (line.Kind == 0 ? 2 : line.Kind == 1 ? 1 : 0);
    std::string text;
    text.reserve(total);
    for (const TTextLine& line : lines) {
        text += line.Text;
        if (line.Kind == 0)
            text += "\r\n";
        else if (line.Kind == 1)
            text += ' ';
    }
    return text;
}

void FreeTextLines(TTextLines& lines)
{
    lines.clear();
}

// Unlike SplitTextLines, a lone LF gives kind 1 here, and a zero or character 26 ends the text
// even before Count is reached.
TTextLines RamTextToLines()
{
    TTextLines lines;
    TTextLine line;
    const std::u16string& all = RamText.Text;
    for (int32_t i = 0; i < RamText.Count; ++i) {
        const char16_t c = all[static_cast<size_t>(i)];
        if (c == u'\r') {
            line.Kind = 0;
            lines.push_back(std::move(line));
            // A moved-from string has no specified content, so the line is started afresh.
            line = TTextLine();
            if (i + 1 < RamText.Count && all[static_cast<size_t>(i + 1)] == u'\n')
                ++i;
            continue;
        }
        if (c == u'\n') {
            line.Kind = 1;
            lines.push_back(std::move(line));
            line = TTextLine();
            continue;
        }
        if (c == 0 || c == 26)
            break;
        // Tested before adding, so the cut happens only when a 256th character arrives; 255
        // characters followed by CR stay one kind 0 line.
        if (line.Text.size() >= kMaxLine) {
            line.Kind = 2;
            lines.push_back(std::move(line));
            line = TTextLine();
        }
        line.Text += static_cast<char>(c);
    }
    if (!line.Text.empty()) {
        line.Kind = 2;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Trailing blanks are dropped only before a real line end, since in the other kinds they belong to
// text that continues. "ab  " of kind 0 becomes "ab\r\n", while "gh  " of kind 1 becomes "gh" and
// three blanks.
int16_t RamTextFromLines(const TTextLines& lines)
{
    RamTextReset();
    for (const TTextLine& line : lines) {
        if (line.Kind == 0) {
            std::string text = line.Text;
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            RamTextAppend(Widen(text) + u"\r\n");
        } else if (line.Kind == 1) {
            RamTextAppend(Widen(line.Text) + u" ");
        } else {
            RamTextAppend(Widen(line.Text));
        }
        if (RamTextStatus != 0)
            break;
    }
    // The reset above left Position at 1, so the text can be read from its start without a rewind.
    RamTextSetReadMode();
    return RamTextStatus;
}

// The width applies to disk files only; the in-memory text is split by its own rules.
int32_t ReadTextLines(const std::string& fileName, TTextLines& lines, int32_t width)
{
    lines.clear();
    if (IsRamTextName(fileName)) {
        lines = RamTextToLines();
        return 0;
    }
    RamFileLoad(fileName);
    if (RamIOResult != 0)
        return 37;
    bool shortOfMemory = false;
    while (!RamFileAtEnd()) {
        // Checked before each line, so the lines read so far stay in the list when 99 is returned.
        if (MemAvail() <= 19999) {
            shortOfMemory = true;
            break;
        }
        TTextLine line;
        line.Text = RamFileReadLine(width, line.Kind);
        lines.push_back(std::move(line));
    }
    RamFileFree(false);
    return shortOfMemory ? 99 : 0;
}

int16_t WriteTextFile(const std::string& fileName, const std::string& text)
{
    if (IsRamTextName(fileName))
        return RamTextFromLines(SplitTextLines(text));
    const THandle handle = FileCreate(fileName);
    // The fallback code keeps a failed call from being reported as 0, which means success.
    if (handle == INVALID_HANDLE_VALUE)
        return static_cast<int16_t>(GetLastError() != 0 ? GetLastError() : 5);
    int16_t result = 0;
    // An empty text still creates the file but skips the write. A short write counts as a failure,
    // and its error is fetched before FileClose can change it.
    if (!text.empty()
        && FileWrite(handle, text.data(), static_cast<int32_t>(text.size()))
            != static_cast<int32_t>(text.size()))
        result = static_cast<int16_t>(GetLastError() != 0 ? GetLastError() : 29);
    FileClose(handle);
    return result;
}
