// One output file of the export, with every step checked: it is opened
// without emptying it, so that nothing is lost when another output cannot
// be opened; it is emptied only when the export is sure to run; every
// write converts to UTF-8 and writes all its bytes or reports failure.
// Calls the C library's file functions only.
#pragma once

#include <wx/string.h>

#include <string>

class ExportFile {
public:
    ExportFile() = default;
    // Closes the file when still open; a failure then goes unreported.
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Opens the file for writing, creating it when missing; its contents
    // stay until Truncate.  False when it cannot be opened.
    bool Open(const wxString& path);
    bool IsOpened() const { return m_fd >= 0; }

    // Whether both are open on the same file.
    bool IsSameFile(const ExportFile& other) const;

    // Empties a regular file; other files (devices, pipes) are left as they
    // are, as writing to them replaces nothing.
    bool Truncate();

    // Writes the text as UTF-8; false when it cannot be converted or not
    // every byte is written.
    bool Write(const wxString& text);
    bool Write(const std::string& bytes);

    // Closes the file; false when the system reports a failure (a delayed
    // write error).
    bool Close();

    // Closes the file and removes it when this Open created it: an export
    // that cannot start leaves no new file behind.
    void Discard();

private:
    int m_fd = -1;
    bool m_created = false;
    wxString m_path;
};
