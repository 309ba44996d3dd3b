/*
 * Does the closing steps of a layout: fitting a window to its sizer and building its OK and Cancel
 * row.
 */
#include "LayoutParts.h"

#include <wx/button.h>
#include <wx/sizer.h>

void SetFittedSizer(wxWindow* window, wxSizer* sizer)
{
    window->SetSizer(sizer);
    window->Layout();
    sizer->Fit(window);
}

wxStdDialogButtonSizer* AddOkCancelButtons(wxWindow* parent, wxButton*& ok, wxButton*& cancel)
{
    auto* buttons = new wxStdDialogButtonSizer();
    ok = new wxButton(parent, wxID_OK);
    // Enter in a field presses OK.
    ok->SetDefault();
    buttons->AddButton(ok);
    cancel = new wxButton(parent, wxID_CANCEL);
    buttons->AddButton(cancel);
    // Realize comes last: it arranges the buttons added so far.
    buttons->Realize();
    return buttons;
}
