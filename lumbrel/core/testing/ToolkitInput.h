// Input as the toolkit itself inserts it, for text that reaches a field
// without a key press or a paste command (a middle-click paste of the
// selection, a drop): it goes into the GTK widget at the cursor, and
// wxWidgets sees a change made by the user.
#pragma once

class wxTextCtrl;
class wxString;

void InsertAsTheToolkitDoes(wxTextCtrl* text, const wxString& inserted);
