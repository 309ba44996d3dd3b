// Closing the program on a request from outside (SIGTERM, SIGINT).  The
// request is never carried out inside a nested event loop: it is recorded,
// the modal states open then are ended as if cancelled (dialogs, message
// boxes, the toolkit's own dialogs, the waits for child programs), no new
// one starts, and once the main loop runs again with nothing nested above
// it, the main window is closed as its close box closes it: the column
// widths are stored and the database is detached, in the usual order.
#pragma once

// A modal state that is no dialog of its own, such as the wait for a child
// program: registered while it lives, so that a close request can cancel it.
class CancellableWait {
public:
    CancellableWait();
    virtual ~CancellableWait();
    CancellableWait(const CancellableWait&) = delete;
    CancellableWait& operator=(const CancellableWait&) = delete;

    // Ends the wait as its Cancel button would; called from the event loop.
    virtual void Cancel() = 0;
};

// From now on SIGTERM and SIGINT request the close; called again, sets the
// handlers again (the database client installs its own when it loads).
void CloseOnSignals();

// The signals end the program at once again (their default), and a
// request not yet carried out is forgotten.
void StopClosingOnSignals();

// Requests the close, as the signals do; called from the event loop.
void RequestClose();

// Whether a close was requested and not yet carried out; long work polls it
// and stops as if cancelled.
bool IsCloseRequested();
