#pragma once
// Helpers shared by the thumbnail grid tests: a real wx application under the
// test display, temporary folders with pictures, and event recording.

#include "ThumbGridCtrl.h"

#include <wx/frame.h>
#include <wx/image.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Tests that click, type or read the screen run only where the display is
// theirs alone (the serial display test run sets this variable).
bool HasExclusiveDisplay();
#define REQUIRE_EXCLUSIVE_DISPLAY()                                                                          \
    if (!HasExclusiveDisplay())                                                                              \
    GTEST_SKIP() << "needs the display alone: runs in the lumbrel_thumbnail_display_* tests"

// Copies a window's client area from the screen and saves it as a PNG under
// artifacts/ in the working folder, for a person to look at; returns the picture.
// The screen is read correctly only once per process (later reads return the
// first picture again), so each test that calls this runs in a process of its own.
wxImage SaveScreenshot(wxWindow* window, const wxString& name);

// A wxArrayInt holding the given values in order.
wxArrayInt Ints(std::initializer_list<int> values);

// Runs the event loop's pending work until a condition holds or about two
// seconds have passed; returns the condition.
bool YieldUntil(const std::function<bool()>& condition);
// Runs pending events a few times.
void YieldFor(int rounds = 10);

// A folder that is removed with its contents at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const wxString& Path() const { return m_path; }
    // Full path of a name in the folder, joined with the native separator.
    wxString File(const wxString& name) const;
    // Writes a solid picture of the given size and type; returns its path.
    wxString WritePicture(const wxString& name, int width, int height, wxBitmapType type = wxBITMAP_TYPE_PNG,
                          const wxColour& colour = wxColour(200, 40, 40)) const;
    wxString WriteText(const wxString& name, const std::string& contents) const;

private:
    wxString m_path;
};

// One recorded grid event.
struct RecordedEvent {
    wxEventType type;
    int index;
    int flags;
    bool operator==(const RecordedEvent& other) const
    {
        return type == other.type && index == other.index && flags == other.flags;
    }
};

std::string Describe(const std::vector<RecordedEvent>& events);

// Records every event of the seven types that reaches a window.
class EventRecorder {
public:
    explicit EventRecorder(wxWindow* window);
    std::vector<RecordedEvent> events;

private:
    void OnEvent(ThumbGridEvent& event);
};

// A shown frame holding one grid.
class GridFrame {
public:
    explicit GridFrame(long style = wxVSCROLL | wxHSCROLL, const wxSize& frameSize = wxSize(400, 300));
    ~GridFrame();
    GridFrame(const GridFrame&) = delete;
    GridFrame& operator=(const GridFrame&) = delete;

    wxFrame* frame;
    ThumbGridCtrl* grid;

    // Adds plain items named item0, item1, ...
    void AddItems(int count);
    // Resizes the grid until its client area has exactly this size (the
    // vertical scrollbar takes room of its own once it appears).
    void SetGridClientSize(const wxSize& size);
};
