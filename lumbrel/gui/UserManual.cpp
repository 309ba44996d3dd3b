/*
 * Creates a frame around an HTML window and loads the manual into it.
 */
#include "UserManual.h"

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/icon.h>
#include <wx/intl.h>

#include "Images.h"

wxFrame* OpenUserManual(wxWindow* parent)
{
    auto* frame = new wxFrame(parent, wxID_ANY, _("Manual"), wxDefaultPosition, wxDefaultSize,
                              wxDEFAULT_FRAME_STYLE, wxS("frame"));
    frame->SetSize(600, 450);
    auto* html = new wxHtmlWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
                                  wxS("htmlWindow"));
    frame->CreateStatusBar();
    // The frame must be related before its status bar, and both before SetPage, so that the page's
    // title reaches the frame; %s stands for that title.
    html->SetRelatedFrame(frame, wxS("%s"));
    html->SetRelatedStatusBar(0);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(cubes32_xpm));
    frame->SetIcon(icon);
    html->SetPage(userManualText);
    frame->Centre(wxBOTH);
    frame->Show();
    return frame;
}
