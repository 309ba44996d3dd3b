#include "CloseRequest.h"

#include "NativeDialogs.h"
#include "SignalWatch.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/print.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

std::vector<CancellableWait*> g_waits;
bool g_requested = false;

// While a close is pending, every dialog is answered with "cancel" without
// being shown.
class RefuseDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};

// Tries the close again until nothing is nested any more.
class CloseTimer : public wxTimer {
public:
    void Notify() override;
};

std::unique_ptr<RefuseDialogs> g_refuse;
std::unique_ptr<CloseTimer> g_timer;

// Whether the program's main loop runs now with nothing nested above it;
// before it starts (a message box of the start-up) it does not.
bool InMainLoopAlone()
{
    if (InNestedToolkitLoop())
        return false;
    const wxEventLoopBase* active = wxEventLoopBase::GetActive();
    return active && active->IsMain() && !active->IsYielding();
}

void EndModalStates()
{
    for (CancellableWait* wait : std::vector<CancellableWait*>(g_waits))
        wait->Cancel();
    std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : windows) {
        if (auto* dialog = dynamic_cast<wxDialog*>(window)) {
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        } else if (auto* preview = dynamic_cast<wxPreviewFrame*>(window)) {
            // A print preview holds the other windows disabled.
            if (!preview->IsBeingDeleted())
                preview->Close(true);
        }
    }
    CancelToolkitDialogs();
}

void TryClose()
{
    if (!g_requested) {
        if (g_timer)
            g_timer->Stop();
        return;
    }
    if (!InMainLoopAlone()) {
        EndModalStates();
        return;
    }
    if (g_timer)
        g_timer->Stop();
    wxWindow* top = wxTheApp->GetTopWindow();
    if (!top) {
        wxTheApp->ExitMainLoop();
        return;
    }
    if (!top->IsBeingDeleted())
        top->Close(false);
    // The window goes at the next idle time, which nothing else may bring.
    wxWakeUpIdle();
}

void CloseTimer::Notify()
{
    TryClose();
}

} // namespace

CancellableWait::CancellableWait()
{
    g_waits.push_back(this);
}

CancellableWait::~CancellableWait()
{
    g_waits.erase(std::remove(g_waits.begin(), g_waits.end(), this), g_waits.end());
}

void CloseOnSignals()
{
    WatchSignals({SIGTERM, SIGINT}, [](int) { RequestClose(); });
}

void StopClosingOnSignals()
{
    StopWatchingSignals();
    g_requested = false;
    g_timer.reset();
    if (g_refuse) {
        g_refuse->Unregister();
        g_refuse.reset();
    }
}

void RequestClose()
{
    if (!g_requested) {
        g_requested = true;
        g_refuse = std::make_unique<RefuseDialogs>();
        g_refuse->Register();
    }
    EndModalStates();
    if (!g_timer)
        g_timer = std::make_unique<CloseTimer>();
    g_timer->Start(20);
    TryClose();
}

bool IsCloseRequested()
{
    return g_requested;
}
