// The main window on the fixture inventory, shown as the program shows it,
// saved as a picture for a person to look at (artifacts/main-window.png in
// the test's working folder).  Reading the screen needs the display alone:
// this runs in the serial display test of this folder.
#include <cstdio>
#include <cstdlib>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/imagpng.h>
#include <wx/splitter.h>

#include "Application.h"
#include "MainFrameFixture.h"

namespace {

bool HasDisplayAlone()
{
    const char* value = std::getenv("LUMBREL_EXCLUSIVE_DISPLAY");
    return value && *value == '1';
}

// Runs the event loop until the condition holds or many rounds have passed.
bool RunUntil(const std::function<bool()>& condition)
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoop> own;
    if (!loop) {
        own = std::make_unique<wxEventLoop>();
        wxEventLoopBase::SetActive(own.get());
        loop = own.get();
    }
    for (int round = 0; round < 2000 && !condition(); ++round) {
        while (loop->Pending())
            loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    const bool holds = condition();
    if (own)
        wxEventLoopBase::SetActive(nullptr);
    return holds;
}

wxImage SaveWindowPicture(wxWindow* window, const wxString& name)
{
    const wxRect rect = window->GetScreenRect();
    wxBitmap shot(rect.width, rect.height, 24);
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    const wxImage image = shot.ConvertToImage();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString folder = wxFileName::GetCwd() + wxFILE_SEP_PATH + wxS("artifacts");
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString path = folder + wxFILE_SEP_PATH + name;
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
    std::printf("screenshot saved: %s\n", static_cast<const char*>(path.utf8_str()));
    return image;
}

} // namespace

TEST_F(MainFrameTest, ScreenShowsTheFixtureInventoryForReview)
{
    if (!HasDisplayAlone())
        GTEST_SKIP() << "needs the display alone: runs in the lumbrel_gui_display test";
    StoreInventory();
    Start();
    ShowMainFrame(*wxTheApp, m_frame);
    List()->SetFocus();
    List()->SelectItem(List()->GetItemAt(2));

    // The sashes take the layout's positions at their first idle event.
    const std::vector<wxSplitterWindow*> splitters = Splitters(m_frame);
    ASSERT_EQ(splitters.size(), 2u);
    EXPECT_TRUE(RunUntil(
        [&] { return splitters[0]->GetSashPosition() == 219 && splitters[1]->GetSashPosition() == 212; }));
    RunUntil([] { return false; }); // let it paint

    const wxImage picture = SaveWindowPicture(m_frame, wxS("main-window.png"));
    EXPECT_EQ(picture.GetSize(), m_frame->GetSize());
    EXPECT_EQ(picture.GetHeight(), 550);
    wxTheApp->SetTopWindow(nullptr);
}
