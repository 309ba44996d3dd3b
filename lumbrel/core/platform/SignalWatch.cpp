#include "SignalWatch.h"

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The pipe's ends; the write end is read by the handler, so it is set
// before any handler is installed and cleared only after they are gone.
int g_readEnd = -1;
volatile int g_writeEnd = -1;

std::function<void(int)> g_onSignal;
std::vector<int> g_signals;
std::unique_ptr<wxEventLoopSource> g_source;

extern "C" void WriteSignalNumber(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int end = g_writeEnd;
    if (end >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(end, &byte, 1);
    }
    errno = saved;
}

class PipeReader : public wxEventLoopSourceHandler {
public:
    void OnReadWaiting() override
    {
        unsigned char numbers[64];
        for (;;) {
            const ssize_t count = ::read(g_readEnd, numbers, sizeof numbers);
            if (count <= 0)
                return;
            for (ssize_t i = 0; i < count; ++i) {
                // A copy: the function may stop the watch.
                const std::function<void(int)> onSignal = g_onSignal;
                if (onSignal)
                    onSignal(numbers[i]);
            }
        }
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}
};

PipeReader g_reader;

void SetDisposition(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

} // namespace

void WatchSignals(std::initializer_list<int> signals, std::function<void(int)> onSignal)
{
    if (g_readEnd >= 0 && std::vector<int>(signals) == g_signals) {
        // Watched already: the handlers are set again (a library loaded
        // meanwhile may have put its own), the pipe and what it holds stay.
        g_onSignal = std::move(onSignal);
        for (int number : g_signals)
            SetDisposition(number, WriteSignalNumber);
        return;
    }
    StopWatchingSignals();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    g_onSignal = std::move(onSignal);
    g_source.reset(wxEventLoopBase::AddSourceForFD(g_readEnd, &g_reader, wxEVENT_SOURCE_INPUT));
    g_signals.assign(signals.begin(), signals.end());
    for (int number : g_signals)
        SetDisposition(number, WriteSignalNumber);
}

void StopWatchingSignals()
{
    for (int number : g_signals)
        SetDisposition(number, SIG_DFL);
    g_signals.clear();
    g_source.reset();
    g_onSignal = nullptr;
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    if (writeEnd >= 0)
        ::close(writeEnd);
    if (g_readEnd >= 0)
        ::close(g_readEnd);
    g_readEnd = -1;
}
