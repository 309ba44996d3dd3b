// The private folder of one import's exchange with the exchange tool: made
// new (mode 0700) under the temporary folder, it holds the copy of the old
// database that the tool opens (the user's file is never opened by it) and
// the data packet the tool writes, and is removed with everything in it when
// the object goes.  Its name carries the making process's id, so that the
// folders of a program that was killed can be told apart from those of a
// program still running, and removed at the next start.
#pragma once

#include <wx/string.h>

class ExchangeFolder {
public:
    // Makes the folder; raises JXError when it cannot be made.
    ExchangeFolder();
    ~ExchangeFolder();
    ExchangeFolder(const ExchangeFolder&) = delete;
    ExchangeFolder& operator=(const ExchangeFolder&) = delete;

    const wxString& Path() const { return m_path; }
    // The tool's target "<folder>/dump" and the packet it writes there.
    wxString DumpTarget() const;
    wxString DumpFile() const;

    // Copies the file into the folder under its own name, readable and
    // writable by the owner only; the copy's path, or "" when it cannot be
    // copied.
    wxString CopyIn(const wxString& file) const;

private:
    wxString m_path;
};

// Removes the exchange folders that programs which have ended left in the
// folder (the temporary folder when empty): only folders named as this
// program names them, owned by this user, whose making process is gone;
// symbolic links are neither followed nor removed.  Returns how many went.
int RemoveLeftoverExchangeFolders(const wxString& folder = wxString());
