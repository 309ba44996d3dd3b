// The length limit of the layouts' text fields.  It limits what the user
// types or pastes, never a value that the program sets.
//
// wxTextCtrl::SetMaxLength does not serve on wxGTK: a single-line field
// refuses a longer SetValue or ChangeValue whole (the field becomes empty,
// and a stored value would be lost on the next save), and a multi-line field
// asserts and limits nothing.  Every generated layout calls LimitTyping
// instead.  Calls only wxWidgets.
#pragma once

class wxTextCtrl;

// From now on, a typed character or a paste that would make the text longer
// than maxLength characters is refused (a paste is cut to what still fits);
// so is text that arrives any other way the user has (a middle-click paste,
// a drop): the part put in is cut to what fits.  Text that the program puts
// in the field keeps any length, and deleting from an over-long text stays
// possible.
void LimitTyping(wxTextCtrl* text, unsigned long maxLength);
