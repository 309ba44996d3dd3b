/*
 * Runs a child program asynchronously behind a small dialog that has its own nested event loop,
 * and finds such a program on disk. RunChildProgram creates the process object and the dialog and
 * links the two. From then on the child's own end, the Cancel button, a close request and the
 * deadline compete for one shared result, and the first to set it wins. The process object deletes
 * itself once it is waited for or abandoned; until then the starter owns it.
 */
#include "ChildProgram.h"

#include "CloseRequest.h"
#include "ImportPrompts.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/stream.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdlib>
#include <optional>

namespace {

// The arguments as the file system's bytes, with the null end that exec
// wants.
class ArgumentList {
public:
    explicit ArgumentList(const std::vector<wxString>& argv)
    {
        for (const wxString& argument : argv)
            m_bytes.emplace_back(argument.fn_str());
        // The pointers refer to buffers held in m_bytes, so the array from Get is usable only
        // while this object lives.
        for (const wxCharBuffer& bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }

    const char* const* Get() const { return m_pointers.data(); }

private:
    std::vector<wxCharBuffer> m_bytes;
    std::vector<const char*> m_pointers;
};

// Empty until SetChildProgramTimeLimit is called; from then on it takes precedence over the
// environment setting.
std::optional<std::chrono::milliseconds> g_timeLimit;

class ChildWait;

// The child process as wxWidgets reports its end.  Waited for, it tells its
// wait and deletes itself; abandoned (its wait gave up on it), it deletes
// itself when the child has gone.  A child can end before its wait is set
// up (wxExecute may report a quick end before it returns): then the end is
// kept for the starter, who still owns the object.
class ChildProcess : public wxProcess {
public:
    // False when the child has ended already (EarlyEnd holds its status).
    bool WaitedBy(ChildWait* wait)
    {
        if (m_earlyEnd)
            return false;
        m_wait = wait;
        return true;
    }
    int EarlyEnd() const { return m_earlyEnd.value_or(-1); }
    void Abandon()
    {
        m_wait = nullptr;
        m_abandoned = true;
    }
    void OnTerminate(int pid, int status) override;

private:
    ChildWait* m_wait = nullptr;
    bool m_abandoned = false;
    std::optional<int> m_earlyEnd;
};

// The waiting window and its nested event loop.
class ChildWait : public wxDialog, public CancellableWait {
public:
    ChildWait(const wxString& activity, ChildProcess* process, long pid, std::string* output)
        : wxDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, _("Please wait"), wxDefaultPosition,
                   wxDefaultSize, wxCAPTION),
          m_process(process), m_pid(pid), m_output(output)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, activity + wxS("...")), wxSizerFlags().Border(wxALL, 12));
        auto* cancel = new wxButton(this, wxID_CANCEL, _("&Cancel"));
        sizer->Add(cancel, wxSizerFlags().Centre().Border(wxLEFT | wxRIGHT | wxBOTTOM, 12));
        SetSizerAndFit(sizer);
        cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Stop(ChildRun::Cancelled); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Stop(ChildRun::Cancelled); });
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });
    }

    ChildRun Run()
    {
        // The limit is read once, here, so changing it later does not move the deadline of a run
        // in progress.
        m_deadline = std::chrono::steady_clock::now() + ChildProgramTimeLimit();
        CentreOnParent();
        Show();
        wxWindowDisabler disabler(this);
        // Each tick drains the pipe and checks the deadline. Without the draining, a child that
        // writes a lot to redirected output would fill the pipe and block.
        m_timer.Start(20);
        // The child may have ended already. Leave schedules no exit for a loop that is not
        // running, so entering the loop with a result at hand would wait for an exit that has
        // already been passed over.
        if (!m_result)
            m_loop.Run();
        m_timer.Stop();
        Hide();
        ReadOutput();
        return *m_result;
    }

    void Cancel() override { Stop(ChildRun::Cancelled); }

    // The child ended by itself; what it wrote last is still in the pipe.
    void Ended(int status)
    {
        // This has to come before m_process is cleared, because ReadOutput gets the stream from
        // it.
        if (!m_result)
            ReadOutput();
        // The process object is deleted soon after this call, by itself or by RunChildProgram.
        // Dropping the pointer also tells the destructor that there is nothing left to kill.
        m_process = nullptr;
        if (m_result)
            return;
        m_result = ChildRun{ChildRun::Exited, status};
        Leave();
    }

    ~ChildWait() override
    {
        if (m_process) {
            // Still running after all (the wait ended otherwise): it goes.
            m_process->Abandon();
            wxProcess::Kill(m_pid, wxSIGKILL, wxKILL_CHILDREN);
        }
    }

private:
    void OnTick()
    {
        ReadOutput();
        if (std::chrono::steady_clock::now() >= m_deadline)
            Stop(ChildRun::TimedOut);
    }

    // Ends the child and everything it started; its end is no longer
    // waited for.
    void Stop(ChildRun::End end)
    {
        if (m_result)
            return;
        // Set before the kill, so a second Stop returns at the check above: a Cancel click after
        // the deadline leaves TimedOut in place.
        m_result = ChildRun{end, -1};
        if (m_process) {
            // Abandoning comes before the kill. When the end is reported later, OnTerminate then
            // finds no wait to call and just deletes the process object, even if the dialog is
            // gone by that time.
            m_process->Abandon();
            m_process = nullptr;
            wxProcess::Kill(m_pid, wxSIGKILL, wxKILL_CHILDREN);
        }
        Leave();
    }

    void Leave()
    {
        if (m_loop.IsRunning())
            m_loop.ScheduleExit();
    }

    void ReadOutput()
    {
        if (!m_output || !m_process)
            return;
        wxInputStream* stream = m_process->GetInputStream();
        if (!stream)
            return;
        char buffer[65536];
        // CanRead keeps Read from blocking the event loop while the child is silent; a read of
        // zero bytes stops the loop too.
        while (stream->CanRead()) {
            stream->Read(buffer, sizeof buffer);
            const size_t count = stream->LastRead();
            if (count == 0)
                break;
            m_output->append(buffer, count);
        }
    }

    ChildProcess* m_process;
    long m_pid;
    std::string* m_output;
    std::optional<ChildRun> m_result;
    std::chrono::steady_clock::time_point m_deadline;
    wxTimer m_timer;
    wxGUIEventLoop m_loop;
};

void ChildProcess::OnTerminate(int, int status)
{
    // Three cases: a wait is told and the object goes; an abandoned object goes silently; with
    // neither, the status is kept and the object stays, because RunChildProgram still holds its
    // pointer.
    if (m_wait) {
        ChildWait* wait = m_wait;
        m_wait = nullptr;
        wait->Ended(status);
    } else if (!m_abandoned) {
        m_earlyEnd = status;
        return;
    }
    delete this;
}

} // namespace

wxArrayString DefaultToolFolders()
{
    wxArrayString folders;
    folders.Add(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    folders.Add(wxGetCwd());
    return folders;
}

wxString FindToolProgram(ImportPrompts& prompts, const wxString& programName, const wxArrayString& folders)
{
    for (const wxString& folder : folders) {
        // An empty folder would be made absolute against the working folder and so search a place
        // the list did not name.
        if (folder.empty())
            continue;
        wxFileName candidate(folder, programName);
        candidate.MakeAbsolute();
        if (candidate.FileExists())
            return candidate.GetFullPath();
    }
    prompts.Message(wxString(_("Lumbrel Manager needs to run ")) + programName
                        + _(" to load the QHI data. This file should be found alongside lumbrel.exe file in "
                            "installation directory.\n\nPlease try to locate the ")
                        + programName + _(" manually using the dialog that follows..."),
                    wxString(_("Unable to find ")) + programName, wxOK | wxICON_INFORMATION,
                    prompts.GetParent());
    const wxString chosen = prompts.ChooseFile(wxString(_("Please locate ")) + programName,
                                               wxString(_("Lumbrel Manager Extractor(")) + programName
                                                   + wxS(")|") + programName + _("|All files (*.*)|*.*"),
                                               wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chosen.empty())
        return wxString();
    wxFileName located(chosen);
    located.MakeAbsolute();
    return located.GetFullPath();
}

ChildRun RunChildProgram(const std::vector<wxString>& argv, const wxString& activity, std::string* output)
{
    // Cleared ahead of the early returns, so a run that never starts leaves no text of an earlier
    // one.
    if (output)
        output->clear();
    // A program that is closing starts nothing more.
    if (IsCloseRequested())
        return ChildRun{ChildRun::Cancelled, -1};
    const ArgumentList arguments(argv);
    auto* process = new ChildProcess;
    if (output)
        process->Redirect();
    // Asynchronous, so that the dialog's loop can run meanwhile. As leader of its own group the
    // child can later be killed together with what it started, without touching this program.
    const long pid = wxExecute(arguments.Get(), wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER, process);
    if (pid <= 0) {
        delete process;
        return ChildRun{ChildRun::NotStarted, -1};
    }
    ChildWait* wait = new ChildWait(activity, process, pid, output);
    // On a refusal Ended stores the result before Run is called, so Run skips its loop. The
    // process object did not delete itself in this case and is deleted here.
    if (!process->WaitedBy(wait)) {
        // Gone already: its output is read from the pipe before it goes.
        wait->Ended(process->EarlyEnd());
        delete process;
    }
    const ChildRun run = wait->Run();
    wait->Destroy();
    return run;
}

wxString ChildRunFailureText(const ChildRun& run, const wxString& activity)
{
    switch (run.end) {
    case ChildRun::Cancelled:
        return activity + _(": cancelled; the program was stopped.");
    case ChildRun::TimedOut:
        // Rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and a limit of 1 ms still
        // reads as 1 s rather than 0.
        return activity
            + wxString::Format(_(": the program did not end within the time limit of %ld s and was stopped."),
                               long((ChildProgramTimeLimit().count() + 999) / 1000));
    case ChildRun::NotStarted:
        return activity + _(": the program could not be started.");
    case ChildRun::Exited:
        break;
    }
    // Reached for Exited whatever the code is, zero included, so the caller decides beforehand
    // whether the run failed.
    return wxString::Format(_("%s: the program ended with error code %ld."), activity, run.exitCode);
}

std::chrono::milliseconds ChildProgramTimeLimit()
{
    if (g_timeLimit)
        return *g_timeLimit;
    if (const char* setting = std::getenv("LUMBREL_TOOL_TIME_LIMIT")) {
        char* end = nullptr;
        const long seconds = std::strtol(setting, &end, 10);
        // The whole text must be a positive number: "90" gives 90 seconds, while "90s", "0" and
        // "-5" fall through to ten minutes.
        if (end != setting && *end == '\0' && seconds > 0)
            return std::chrono::seconds(seconds);
    }
    return std::chrono::minutes(10);
}

void SetChildProgramTimeLimit(std::chrono::milliseconds limit)
{
    g_timeLimit = limit;
}
