// File and folder choosers of the program.  Every file or folder the user
// picks goes through these functions, so that tests can answer them: GTK's
// native choosers cannot be driven by wx's modal-dialog test hook (they
// return an empty path under it).
//
// The real choosers are wxFileSelector, wxDirDialog and wxDirSelector,
// called with exactly the arguments given here.  A test installs a
// ChooserAnswers object; while it lives, each call takes the next answer
// from it instead of showing anything, and for wxFD_CHANGE_DIR changes the
// working folder to the chosen file's folder, as GTK does.
#pragma once

#include <wx/string.h>

#include <deque>
#include <vector>

class wxWindow;

// wxFileSelector: the chosen path, or "" when the user cancelled.
wxString ChooseFile(const wxString& message, const wxString& defaultDir, const wxString& defaultFile,
                    const wxString& defaultExtension, const wxString& wildcard, int flags, wxWindow* parent,
                    int x = -1, int y = -1);

// wxDirDialog shown modally: true when the user confirmed (path receives the
// chosen folder, which may be empty), false when cancelled.
bool ChooseDirectory(wxWindow* parent, const wxString& message, const wxString& defaultPath, long style,
                     wxString& path);

// wxDirSelector: the chosen folder, or "" when the user cancelled.
wxString SelectDirectory(const wxString& message, const wxString& defaultPath, wxWindow* parent);

// One recorded call of a chooser, for tests.
struct ChooserCall {
    enum Kind { File, Directory, DirectorySelector } kind = File;
    wxString message;
    wxString defaultDir;
    wxString defaultFile;
    wxString defaultExtension;
    wxString wildcard;
    long flags = 0;
    wxWindow* parent = nullptr;
};

// Answers the choosers while it lives (the most recent one wins) and records
// their calls.  An answer given by Cancel() cancels.
class ChooserAnswers {
public:
    struct Answer {
        wxString path;
        bool cancelled = false;
    };

    ChooserAnswers();
    ~ChooserAnswers();
    ChooserAnswers(const ChooserAnswers&) = delete;
    ChooserAnswers& operator=(const ChooserAnswers&) = delete;

    void Choose(const wxString& path) { answers.push_back({path, false}); }
    void Cancel() { answers.push_back({wxString(), true}); }

    std::deque<Answer> answers;
    std::vector<ChooserCall> calls;

private:
    ChooserAnswers* m_previous;
};
