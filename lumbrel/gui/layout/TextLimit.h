// The length limit of the layouts' text fields.  It limits what the user
// types or pastes, never a value that the program sets, and tells the
// dialog in a line of its own when it refused or cut something.
//
// wxTextCtrl::SetMaxLength does not serve on wxGTK: a single-line field
// refuses a longer SetValue or ChangeValue whole (the field becomes empty,
// and a stored value would be lost on the next save), and a multi-line field
// asserts and limits nothing.  Every generated layout calls LimitTyping
// instead.  Calls only wxWidgets.
#pragma once

class wxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

// From now on, a typed character or a paste that would make the text longer
// than maxLength characters is refused (a paste is cut to what still fits);
// so is text that arrives any other way the user has (a middle-click paste,
// a drop): the part put in is cut to what fits.  Text that the program puts
// in the field keeps any length, and deleting from an over-long text stays
// possible.  Each refusal or cut sends wxEVT_TEXT_MAXLEN from the field,
// carrying the limit as its integer, and rings the bell.
void LimitTyping(wxTextCtrl* text, unsigned long maxLength);

// A line for the note "Only N characters fit in this field.", created on the
// parent and added to the sizer with the flags and border; it shows the
// note of the last refusal or cut in any limited field below the parent
// and is empty until then (the line keeps its height, so nothing moves).
// Nothing pops up: the typing goes on undisturbed.
wxStaticText* AddLimitNote(wxWindow* parent, wxSizer* sizer, int flags, int border);
