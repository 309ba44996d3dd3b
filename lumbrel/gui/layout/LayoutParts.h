// Pieces that several generated layouts build the same way.
#pragma once

class wxButton;
class wxSizer;
class wxStdDialogButtonSizer;
class wxWindow;

// Gives the window its sizer, lays it out and fits the window to it.
void SetFittedSizer(wxWindow* window, wxSizer* sizer);

// A realized button sizer with OK and Cancel (stock ids and labels) created
// on the parent, OK first; the platform arranges them.
wxStdDialogButtonSizer* AddOkCancelButtons(wxWindow* parent, wxButton*& ok, wxButton*& cancel);
