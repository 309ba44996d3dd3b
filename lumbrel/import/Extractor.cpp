/*
 * Runs one child process, collects what it prints and turns that into import lines. The checks
 * have a fixed order: how the run ended, its exit code, then whether the output decodes as text.
 * Lines are appended only after all three pass, so the caller's list is unchanged on every false
 * return.
 */
#include "Extractor.h"

#include "ChildProgram.h"
#include "ImportPrompts.h"
#include "ImportSupport.h"
#include "StrictText.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

bool RunExtractor(ImportPrompts& prompts, const wxString& programPath, int nextId, int imagesFlag,
                  int targetId, const wxString& databasePath, wxArrayString& lines)
{
    std::string output;
    const wxString activity = _("Reading the old database with the extractor program");
    const ChildRun extraction = RunChildProgram({programPath, wxString::Format(wxS("%d"), nextId),
                                                 wxString::Format(wxS("%d"), imagesFlag),
                                                 wxString::Format(wxS("%d"), targetId), databasePath},
                                                activity, &output);
    // Only these two ends are reported here; any other end is judged by its exit code below.
    if (extraction.end == ChildRun::Cancelled || extraction.end == ChildRun::TimedOut) {
        prompts.Message(ChildRunFailureText(extraction, activity), _("Extract error"), wxOK | wxICON_ERROR,
                        prompts.GetParent());
        return false;
    }
    const long code = extraction.exitCode;
    if (code != 0) {
        const int answer = prompts.Message(
            wxString::Format(_("Extractor program cannot be started. Error code: %d"), int(code))
                + _("\n\nYou probably need to install supporting system libraries. For more details and "
                    "download please visit:\n\n")
                + SupportWebAddress() + _("\n\nWould you like to go to the website now?"),
            _("Extract error"), wxYES_NO | wxICON_ERROR, prompts.GetParent());
        // The answer decides only whether the web page opens; the result is false either way.
        if (answer == wxYES)
            prompts.OpenBrowser(SupportWebAddress() + wxS("/qhi/index.php?error=extractor"));
        return false;
    }
    wxString text;
    // The output is decoded as a whole, so one invalid sequence refuses all of it and not just the
    // line it stands in.
    if (!DecodeStrictText(output, text)) {
        prompts.Message(_("The extractor program's output is not valid text."), _("Extract error"),
                        wxOK | wxICON_ERROR, prompts.GetParent());
        return false;
    }
    for (const wxString& line : SplitLines(text))
        lines.Add(line);
    return true;
}
