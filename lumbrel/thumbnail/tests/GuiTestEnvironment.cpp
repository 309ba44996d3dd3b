// Starts one wx application for the whole test binary.
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        // Without the handlers the PNG files that the tests write could not be saved or loaded.
        wxInitAllImageHandlers();
        return true;
    }
};

// Turns a failed wx assertion into a failure of the running test, which then carries on instead of
// stopping at a dialog.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "wx assertion at " << file << ":" << line << " in " << func << ": " << cond << " "
                  << msg;
}

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Static, so that the arguments outlive this call for as long as the application may refer
        // to them.
        static int argc = 1;
        static char name[] = "lumbrel_thumbnail_tests";
        static char* argv[] = {name, nullptr};
        // The instance must be set before wxEntryStart, which otherwise would not use this class.
        // wxEntryStart does not call OnInit, so that is done by hand below.
        wxApp::SetInstance(new TestApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxSetAssertHandler(FailOnAssert);
        // SetActiveTarget hands back the previous target, which the caller must delete. Logging to
        // stderr keeps messages from opening windows during a test.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }

    void TearDown() override
    {
        // Mirrors SetUp: OnExit is called by hand too, before wxEntryCleanup destroys the
        // application object.
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
} // namespace

wxImage SaveScreenshot(wxWindow* window, const wxString& name)
{
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    const wxSize client = window->GetClientSize();
    wxBitmap shot(client.x, client.y, 24);
    {
        // The inner block ends the memory DC before the conversion, because a bitmap should not be
        // read while it is still selected into a DC.
        wxMemoryDC mem(shot);
        wxScreenDC screen;
        mem.Blit(0, 0, client.x, client.y, &screen, origin.x, origin.y);
    }
    const wxImage image = shot.ConvertToImage();
    const wxString folder = wxFileName::GetCwd() + wxFILE_SEP_PATH + "artifacts";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString path = folder + wxFILE_SEP_PATH + name;
    // A failed save is reported but does not stop the function, so the caller still gets the
    // picture.
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
    std::printf("screenshot saved: %s\n", static_cast<const char*>(path.utf8_str()));
    return image;
}

// Any value that is not empty counts as yes, even 0.
bool HasExclusiveDisplay()
{
    const char* value = std::getenv("THUMBGRID_EXCLUSIVE_DISPLAY");
    return value && *value;
}

wxArrayInt Ints(std::initializer_list<int> values)
{
    wxArrayInt result;
    for (int value : values)
        result.Add(value);
    return result;
}

bool YieldUntil(const std::function<bool()>& condition)
{
    // Only a bound for a condition that never comes; a loaded machine may
    // take seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the deadline, so one that already holds returns at once
    // without running any events.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Passing true makes a nested call return quietly instead of raising an assertion.
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

void YieldFor(int rounds)
{
    // Each round sleeps 5 ms, so the default of 10 rounds takes at least 50 ms.
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

TempFolder::TempFolder()
{
    const char* tmp = std::getenv("SUITE_TEST_TMP");
    wxString base = tmp ? wxString::FromUTF8(tmp) : wxString();
    // The folder from the environment is used only if it exists; otherwise the system's temporary
    // folder serves.
    if (base.empty() || !wxDirExists(base))
        base = wxFileName::GetTempDir();
    static int counter = 0;
    for (;;) {
        // The process id separates test processes running side by side and the counter separates
        // folders within one. If a folder is left over from an earlier process with the same id,
        // the next number is tried.
        m_path = wxFileName(base, wxString::Format("thumbgrid-%ld-%d", wxGetProcessId(), ++counter))
                     .GetFullPath();
        if (!wxDirExists(m_path) && wxMkdir(m_path))
            break;
    }
}

TempFolder::~TempFolder()
{
    wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
}

wxString TempFolder::File(const wxString& name) const
{
    return m_path + wxFILE_SEP_PATH + name;
}

wxString TempFolder::WritePicture(const wxString& name, int width, int height, wxBitmapType type,
                                  const wxColour& colour) const
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    const wxString path = File(name);
    // The type argument chooses the format here, not the extension in the name.
    EXPECT_TRUE(image.SaveFile(path, type)) << path;
    return path;
}

wxString TempFolder::WriteText(const wxString& name, const std::string& contents) const
{
    const wxString path = File(name);
    // Binary mode writes the bytes unchanged, without converting line ends on Windows.
    wxFFile file(path, "wb");
    EXPECT_TRUE(file.IsOpened());
    file.Write(contents.data(), contents.size());
    return path;
}

// Gives text for failure messages, such as "SELECTED 3; RETURN 3 flags 1; ". Flags of zero are
// left out and an unknown type shows as a question mark.
std::string Describe(const std::vector<RecordedEvent>& events)
{
    std::ostringstream out;
    for (const RecordedEvent& e : events) {
        const char* name = "?";
        if (e.type == wxEVT_THUMBGRID_ITEM_SELECTED)
            name = "SELECTED";
        else if (e.type == wxEVT_THUMBGRID_ITEM_DESELECTED)
            name = "DESELECTED";
        else if (e.type == wxEVT_THUMBGRID_LEFT_CLICK)
            name = "LEFT_CLICK";
        else if (e.type == wxEVT_THUMBGRID_MIDDLE_CLICK)
            name = "MIDDLE_CLICK";
        else if (e.type == wxEVT_THUMBGRID_RIGHT_CLICK)
            name = "RIGHT_CLICK";
        else if (e.type == wxEVT_THUMBGRID_LEFT_DCLICK)
            name = "LEFT_DCLICK";
        else if (e.type == wxEVT_THUMBGRID_RETURN)
            name = "RETURN";
        out << name << " " << e.index;
        if (e.flags)
            out << " flags " << e.flags;
        out << "; ";
    }
    return out.str();
}

// The window keeps a pointer to this recorder, so the recorder must stay in place for as long as
// the window can send these events.
EventRecorder::EventRecorder(wxWindow* window)
{
    for (wxEventType type :
         {wxEVT_THUMBGRID_ITEM_SELECTED, wxEVT_THUMBGRID_ITEM_DESELECTED, wxEVT_THUMBGRID_LEFT_CLICK,
          wxEVT_THUMBGRID_MIDDLE_CLICK, wxEVT_THUMBGRID_RIGHT_CLICK, wxEVT_THUMBGRID_LEFT_DCLICK,
          wxEVT_THUMBGRID_RETURN})
        window->Bind(wxEventTypeTag<ThumbGridEvent>(type), &EventRecorder::OnEvent, this);
}

void EventRecorder::OnEvent(ThumbGridEvent& event)
{
    events.push_back({event.GetEventType(), event.GetIndex(), event.GetFlags()});
    // Skipping lets other handlers see the event as well, so recording does not change how it is
    // handled.
    event.Skip();
}

GridFrame::GridFrame(long style, const wxSize& frameSize)
{
    frame = new wxFrame(nullptr, wxID_ANY, "Thumbnail grid", wxPoint(0, 0), frameSize);
    grid = new ThumbGridCtrl(frame, 1005, wxDefaultPosition, wxDefaultSize, style);
    frame->Show();
    // Showing a window finishes only while events run, so this waits before a test starts to
    // measure or click.
    YieldUntil([this] { return frame->IsShownOnScreen(); });
    YieldFor(3);
}

GridFrame::~GridFrame()
{
    frame->Destroy();
    // Destroyed windows go at idle time.
    wxTheApp->ProcessIdle();
    YieldFor(2);
}

void GridFrame::AddItems(int count)
{
    // While the grid is frozen UpdateScrollbars returns early, so the scrollbars are not
    // recomputed for each added item.
    grid->Freeze();
    for (int i = 0; i < count; ++i)
        grid->Append(new ThumbGridItem(wxString::Format("item%d", grid->GetCount())));
    grid->Thaw();
}

// Each round adds the missing difference to the frame: a grid 280 wide that should be 300 widens
// it by 20. A scrollbar that appears on the way changes the client size again, hence several
// rounds. After 6 it gives up without reporting.
void GridFrame::SetGridClientSize(const wxSize& size)
{
    // The frame's only child fills it: size the frame until the grid fits.
    for (int round = 0; round < 6 && grid->GetClientSize() != size; ++round) {
        const wxSize difference = size - grid->GetClientSize();
        frame->SetClientSize(frame->GetClientSize() + difference);
        YieldUntil([&] { return grid->GetClientSize() == size; });
    }
}
