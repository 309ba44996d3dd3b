/*
 * Appends formatted lines to a numbered log file and moves on to the next number when the current
 * file is full. Write drives everything: it filters by level, builds the line, closes and opens
 * files when needed, and then appends. The open handle and the byte count are the state that
 * decides when to rotate. Opening scans the directory for numbered files each time, so numbering
 * continues after a restart.
 */
#include "kxLog.h"

#include "FindFiles.h"
#include "SysDateTime.h"
#include "SysExceptions.h"
#include "WinFiles.h"
#include "WinPaths.h"

#include <algorithm>
#include <vector>

namespace {

// Each name is three characters wide, blanks included, so the columns after it line up.
const char* LevelName(int32_t level)
{
    switch (level) {
    case 1:
        return "ERR";
    case 2:
        return "War";
    default:
        return "   ";
    }
}

std::string TimeText(bool milliseconds)
{
    // The clock is read once and both halves are decoded from that value; two readings could pair
    // the old date with a time after midnight.
    const TDateTime now = Now();
    int year, month, day, hour, minute, second, msec;
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, msec);
    if (milliseconds)
        return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", {year, month, day, hour, minute, second, msec});
    return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", {year, month, day, hour, minute, second});
}

struct NumberedFile {
    int32_t Number;
    std::string Name;
};

} // namespace

TkxLog::~TkxLog()
{
    Close();
}

std::string TkxLog::NumberedName(int32_t n) const
{
    const std::string ext = ExtractFileExt(FileName);
    const std::string stem = FileName.substr(0, FileName.size() - ext.size());
    // "logs/app.txt" with 12 gives "logs/app0012.txt".
    return stem + Format("%.4d", {n}) + ext;
}

std::string TkxLog::FormatLine(int32_t level, const std::string& category, const std::string& text) const
{
    if (LineFormat == 0)
        return std::string(LevelName(level)) + " " + TimeText(true) + " " + text + "\r\n";
    return TimeText(false) + ";" + std::to_string(level) + ";" + category + ";" + text + "\r\n";
}

void TkxLog::Write(int32_t level, const std::string& category, const std::string& format,
                   std::initializer_list<FormatArg> args)
{
    if (level > Level)
        return;
    // Formatted before any file is touched, so arguments that do not fit raise without causing a
    // rotation.
    const std::string line = FormatLine(level, category, Format(format, args));
    // The size is tested before the append, so the last line may carry a file past the limit.
    // Close must come first because OpenNext overwrites Handle; if opening raises, Handle stays -1
    // and the next Write tries again.
    if (Handle == -1 || BytesWritten >= SizeLimit) {
        Close();
        OpenNext();
    }
    if (FileWrite(Handle, line.data(), int32_t(line.size())) != int32_t(line.size()))
        throw EInOutError(Format("Cannot write log file \"%s\"", {currentName_}));
    BytesWritten += uint32_t(line.size());
}

void TkxLog::OpenNext()
{
    const std::string ext = ExtractFileExt(FileName);
    const std::string dir = ExtractFilePath(FileName);
    const std::string stem = ExtractFileName(FileName.substr(0, FileName.size() - ext.size()));

    // The numbered files present, oldest first.
    std::vector<NumberedFile> files;
    TSearchRec rec;
    if (::FindFirst(dir + stem + "????" + ext, 0, rec) == 0) {
        do {
            // The mask also matches names such as "nameabcd.ext"; only four digits above zero
            // count. The continue still advances the search, as it jumps to the loop condition.
            if (rec.Name.size() != stem.size() + 4 + ext.size())
                continue;
            const std::string digits = rec.Name.substr(stem.size(), 4);
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const int32_t number = std::stoi(digits);
            if (number > 0)
                files.push_back({number, dir + rec.Name});
        } while (::FindNext(rec) == 0);
        ::FindClose(rec);
    }
    std::sort(files.begin(), files.end(), [](const NumberedFile& a, const NumberedFile& b) {
        return a.Number != b.Number ? a.Number < b.Number : a.Name < b.Name;
    });

    // One place is reserved for the file about to be created: FilesKept 5 leaves 4 old ones.
    const size_t keep = size_t(std::max(0, FilesKept - 1));
    size_t first = 0;
    while (files.size() - first > keep) {
        DeleteFileA(files[first].Name); // one that cannot go stays; the log goes on
        ++first;
    }
    files.erase(files.begin(), files.begin() + std::ptrdiff_t(first));

    int32_t next = files.empty() ? 1 : files.back().Number + 1;
    // Four digits are exhausted. With 9996 to 9999 left, they become 0001 to 0004 and the new file
    // is 0005. Going in ascending order frees the higher numbers as it proceeds.
    if (next > 9999) {
        int32_t n = 0;
        for (const NumberedFile& file : files) {
            ++n;
            const std::string target = NumberedName(n);
            if (file.Number != n && !MoveFileA(file.Name, target))
                throw Exception(Format("Cannot create log file \"%s\"", {target}));
        }
        next = n + 1;
    }

    currentName_ = NumberedName(next);
    THandle handle = FileCreate(currentName_);
    // Reopened so that the handle kept has a share mode that lets others read the log while it is
    // written.
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = FileOpen(currentName_, fmOpenReadWrite | fmShareDenyWrite);
    }
    if (handle == INVALID_HANDLE_VALUE)
        throw Exception(Format("Cannot create log file \"%s\"", {currentName_}));
    Handle = handle;
    BytesWritten = 0;
}

void TkxLog::Close()
{
    if (Handle != -1)
        CloseHandle(Handle);
    Handle = -1;
}
