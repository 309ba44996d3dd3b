// A line-oriented log file that rotates into numbered files: the base name
// "dir/name.ext" gives "dir/name0001.ext", "dir/name0002.ext" and so on. A
// file is replaced by the next number once it has reached the size limit;
// only the newest `FilesKept` numbered files are kept.
//
// Lines, by line format:
//   0: level name, " ", local time "yyyy-mm-dd hh:nn:ss.zzz", " ", text, CR LF
//   1: local time "yyyy-mm-dd hh:nn:ss", ";", level, ";", category, ";", text, CR LF
// Level names (levels 0 to 4): "   ", "ERR", "War", "   ", "   ".
#pragma once

#include "SysFormat.h"

#include <cstdint>
#include <initializer_list>
#include <string>

struct TkxLog {
    std::string FileName;             // the base name
    int32_t Handle = -1;              // of the current file; -1 when closed
    uint8_t LineFormat = 0;           // 0 or 1
    int16_t Level = 0;                // lines of a higher level are dropped
    uint32_t SizeLimit = 1024 * 1024; // bytes per file
    uint32_t BytesWritten = 0;        // to the current file
    int32_t FilesKept = 5;            // numbered files that may exist, the current one included

    TkxLog() = default;
    ~TkxLog();
    TkxLog(const TkxLog&) = delete;
    TkxLog& operator=(const TkxLog&) = delete;

    // Formats one line and appends it; a full file is first replaced by the
    // next one, and a closed log opens its next file. A failed write raises
    // EInOutError "Cannot write log file "<name>"".
    void Write(int32_t level, const std::string& category, const std::string& format,
               std::initializer_list<FormatArg> args = {});
    // Deletes the oldest numbered files until FilesKept - 1 remain, and
    // creates the next numbered file (after 9999 the remaining files are
    // renumbered from 1). Raises Exception "Cannot create log file "<name>"".
    void OpenNext();
    void Close();

    // The numbered file name for n ("%.4d").
    std::string NumberedName(int32_t n) const;
    // The line as Write would append it now (without the size check).
    std::string FormatLine(int32_t level, const std::string& category, const std::string& text) const;

private:
    std::string currentName_;
};
