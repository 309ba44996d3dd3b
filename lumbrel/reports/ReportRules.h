// The table form's rules as lines on paper.  The report draws them as its
// table's black background showing through one pixel of cell spacing between
// white cells; printed, those are gaps between filled rectangles, a fraction
// of a point wide, which screen viewers of a PDF file often draw faint or not
// at all.  For printing and the preview the table is wrapped in a tag of this
// unit's, whose container strokes a line along the middle of every gap, at
// least as wide as the gap and the minimum given, over the filled cells.  The
// saved and shown report is not changed.  Calls wxWidgets' HTML parser only.
#pragma once

#include <wx/string.h>

// The report with its table marked for ruling, lines at least minimumWidth
// wide in the units the printout lays the page out in.  A report without the
// table form's table is returned as it is.
wxString RuleReportTable(const wxString& html, int minimumWidth);

// Makes the marking tag known to every HTML parser made afterwards; a
// printout calls it before its renderer is made.
void RegisterReportRules();
