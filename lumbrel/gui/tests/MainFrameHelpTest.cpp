// The Help menu: the user manual windows and what the About box shows.
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include "AboutBox.h"
#include "DialogTesting.h"
#include "MainFrameFixture.h"
#include "UserManual.h"

#include <vector>

namespace {

// Shows the main window, without the stored inventory, at a known size, because the manual windows
// are placed relative to it.
class MainFrameHelpTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        Start();
        m_frame->SetSize(800, 550);
        m_frame->Centre();
        m_frame->Show();
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }

    std::vector<wxFrame*> ManualWindows() const
    {
        std::vector<wxFrame*> found;
        // Looks at direct children, which the main window destroys along with itself. The name
        // frame tells a manual from child frames named otherwise.
        for (wxWindow* child : m_frame->GetChildren())
            if (auto* frame = dynamic_cast<wxFrame*>(child); frame && frame->GetName() == wxS("frame"))
                found.push_back(frame);
        return found;
    }
};

} // namespace

TEST_F(MainFrameHelpTest, EveryManualCommandOpensAWindowThatGoesWithTheMainWindow)
{
    // Two commands must give two separate windows, not bring the first one back.
    Command(ID_USER_MANUAL);
    Command(ID_USER_MANUAL);
    const std::vector<wxFrame*> manuals = ManualWindows();
    ASSERT_EQ(manuals.size(), 2u);
    EXPECT_NE(manuals[0], manuals[1]);
    // Lets the window events run first, so that the sizes and positions read below have settled.
    YieldFor();

    const wxRect parent = m_frame->GetRect();
    for (wxFrame* manual : manuals) {
        EXPECT_TRUE(manual->IsShown());
        EXPECT_EQ(manual->GetTitle(), wxS("User Manual"));
        EXPECT_EQ(manual->GetSize(), wxSize(600, 450));
        // Centred on the main window: with that at (100, 80) and 800 by 550, the manual belongs at
        // x = 100 + 200 / 2 = 200 and y = 80 + 100 / 2 = 130.
        EXPECT_EQ(manual->GetPosition(),
                  wxPoint(parent.x + (parent.width - 600) / 2, parent.y + (parent.height - 450) / 2));
        EXPECT_TRUE(manual->HasFlag(wxDEFAULT_FRAME_STYLE));
        const wxIcon icon = manual->GetIcon();
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetWidth(), 32);

        wxStatusBar* status = manual->GetStatusBar();
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->GetFieldsCount(), 1);
        EXPECT_EQ(status->GetStatusText(0), wxString());
        EXPECT_EQ(status->GetName(), wxS("status_line"));

        auto* html = dynamic_cast<wxHtmlWindow*>(wxWindow::FindWindowByName(wxS("htmlWindow"), manual));
        ASSERT_NE(html, nullptr);
        EXPECT_EQ(html->GetParent(), manual);
        EXPECT_EQ(html->GetRelatedFrame(), manual);
        EXPECT_TRUE(html->HasFlag(wxHW_SCROLLBAR_AUTO));
        EXPECT_EQ(html->GetSize(), manual->GetClientSize());
        // This title comes from the title element of the page, so it shows that the text was
        // loaded and parsed.
        EXPECT_EQ(html->GetOpenedPageTitle(), wxS("User Manual"));
    }

    // Weak references must be taken while the windows exist. The pointers in manuals dangle after
    // CloseFrame, but these turn null when their windows are destroyed.
    std::vector<wxWeakRef<wxFrame>> watched(manuals.begin(), manuals.end());
    CloseFrame();
    for (const auto& manual : watched)
        EXPECT_FALSE(manual);
}

// The text follows its outline: the contents list and the numbered section
// headings in order, each heading once.
TEST(UserManualText, SectionsFollowTheContents)
{
    const wxString text(userManualText);
    EXPECT_TRUE(text.Contains(wxS("<title>User Manual</title>")));
    EXPECT_TRUE(text.Contains(wxS("<body bgcolor=\"#ffffcc\">")));
    EXPECT_TRUE(text.Contains(wxS("<h1>Lumbrel Manager</h1>")));
    const char* const contents[] = {"Reasons to use home inventory software",
                                    "How to start?",
                                    "Recording changes",
                                    "Searching",
                                    "Export data to Microsoft Excel or OpenOffice",
                                    "Keep your data safe",
                                    "Support"};
    // The wording differs from the contents list: entry 1 has "home inventory software" there and
    // "inventory software" here, so one array cannot serve for both.
    const char* const headings[] = {"<h3>1. Reasons to use inventory software</h3>",
                                    "<h3>2. How to start?</h3>",
                                    "<h3>3. Recording changes</h3>",
                                    "<h3>4. Searching</h3>",
                                    "<h3>5. Export data to Excel or OpenOffice</h3>",
                                    "<h3>6. Keep your data safe</h3>",
                                    "<h3>7. Support</h3>"};
    // This position moves forward with each match, so an entry or heading that is out of order is
    // not found.
    size_t at = text.find(wxS("Contents:"));
    ASSERT_NE(at, wxString::npos);
    for (const char* entry : contents) {
        at = text.find(wxString::FromUTF8(entry), at);
        ASSERT_NE(at, wxString::npos) << entry;
    }
    for (const char* heading : headings) {
        const wxString wanted = wxString::FromUTF8(heading);
        // The search starts at the last contents entry, then at the previous heading. The check
        // below begins one character after the match, so it finds a repeat and not the same
        // heading again.
        const size_t found = text.find(wanted, at);
        ASSERT_NE(found, wxString::npos) << heading;
        EXPECT_EQ(text.find(wanted, found + 1), wxString::npos) << heading;
        at = found;
    }
    EXPECT_NE(text.find(wxS("<center>Copyright"), at), wxString::npos);
}

TEST(AboutBox, ShowsTheNameVersionDescriptionCopyrightAndWebSite)
{
    const wxAboutDialogInfo info = MakeAboutInfo();
    EXPECT_EQ(info.GetName(), wxS("Lumbrel Manager"));
    EXPECT_EQ(info.GetVersion(), wxS("3.72"));
    EXPECT_EQ(info.GetDescription(), wxS("Home Inventory System"));
    EXPECT_TRUE(info.GetCopyright().Contains(wxS("Lumbrel Manager")));
    ASSERT_TRUE(info.HasWebSite());
    EXPECT_TRUE(info.GetWebSiteURL().StartsWith(wxS("http://")));
    // wxAboutDialogInfo uses the address as the description when no other text is given, which is
    // what this comparison expects.
    EXPECT_EQ(info.GetWebSiteDescription(), info.GetWebSiteURL());
    EXPECT_FALSE(info.HasIcon());
    EXPECT_FALSE(info.HasLicence());
    EXPECT_FALSE(info.HasDevelopers());
    EXPECT_FALSE(info.HasDocWriters());
    EXPECT_FALSE(info.HasArtists());
    EXPECT_FALSE(info.HasTranslators());
}
