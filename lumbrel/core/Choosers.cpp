/*
 * Each of the three choosers branches on one shared pointer: null leads to the real wx dialog,
 * otherwise the arguments are packed into a ChooserCall and traded for a queued answer.
 * Constructing a ChooserAnswers sets that pointer and destroying it puts the earlier value back,
 * so installations nest like a stack. Answers are used up in the order they were queued, whichever
 * chooser asks.
 */
#include "Choosers.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <stdexcept>

namespace {

// Not owned; points to the innermost installed object, or null when the real dialogs are to be
// shown.
ChooserAnswers* g_answers = nullptr;

// The next answer of the installed test answers; a call with none left is a
// fault of the test, reported as an error rather than shown to nobody.
ChooserAnswers::Answer NextAnswer(ChooserCall call)
{
    // Recorded before the check below, so a call that finds no answer still appears in calls.
    g_answers->calls.push_back(std::move(call));
    if (g_answers->answers.empty())
        throw std::logic_error("a chooser was shown that the test did not answer");
    // Copied, because pop_front destroys the element that front refers to.
    ChooserAnswers::Answer answer = g_answers->answers.front();
    g_answers->answers.pop_front();
    return answer;
}

} // namespace

ChooserAnswers::ChooserAnswers() : m_previous(g_answers)
{
    g_answers = this;
}

ChooserAnswers::~ChooserAnswers()
{
    // Relies on destruction in reverse order of construction; otherwise g_answers could be set to
    // an object already gone.
    g_answers = m_previous;
}

wxString ChooseFile(const wxString& message, const wxString& defaultDir, const wxString& defaultFile,
                    const wxString& defaultExtension, const wxString& wildcard, int flags, wxWindow* parent,
                    int x, int y)
{
    if (!g_answers)
        return wxFileSelector(message, defaultDir, defaultFile, defaultExtension, wildcard, flags, parent, x,
                              y);
    ChooserCall call;
    call.kind = ChooserCall::File;
    call.message = message;
    call.defaultDir = defaultDir;
    call.defaultFile = defaultFile;
    call.defaultExtension = defaultExtension;
    call.wildcard = wildcard;
    call.flags = flags;
    call.parent = parent;
    const ChooserAnswers::Answer answer = NextAnswer(std::move(call));
    if (answer.cancelled)
        return wxString();
    // For "/tmp/a.txt" the working folder becomes "/tmp"; a bare "a.txt" has no folder part and
    // leaves it unchanged.
    if ((flags & wxFD_CHANGE_DIR) && !answer.path.empty()) {
        const wxString folder = wxFileName(answer.path).GetPath();
        if (!folder.empty())
            wxSetWorkingDirectory(folder);
    }
    return answer.path;
}

bool ChooseDirectory(wxWindow* parent, const wxString& message, const wxString& defaultPath, long style,
                     wxString& path)
{
    if (!g_answers) {
        wxDirDialog dialog(parent, message, defaultPath, style);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        // Written only on confirmation, so after a cancel the caller's path keeps its old value.
        path = dialog.GetPath();
        return true;
    }
    ChooserCall call;
    call.kind = ChooserCall::Directory;
    call.message = message;
    call.defaultDir = defaultPath;
    call.flags = style;
    call.parent = parent;
    const ChooserAnswers::Answer answer = NextAnswer(std::move(call));
    if (answer.cancelled)
        return false;
    path = answer.path;
    return true;
}

wxString SelectDirectory(const wxString& message, const wxString& defaultPath, wxWindow* parent)
{
    if (!g_answers)
        return wxDirSelector(message, defaultPath, wxDD_DEFAULT_STYLE, wxDefaultPosition, parent);
    ChooserCall call;
    call.kind = ChooserCall::DirectorySelector;
    call.message = message;
    call.defaultDir = defaultPath;
    call.parent = parent;
    const ChooserAnswers::Answer answer = NextAnswer(std::move(call));
    // An empty queued path gives the same result as a cancel here, whereas ChooseDirectory tells
    // the two apart by its return value.
    return answer.cancelled ? wxString() : answer.path;
}
