/*
 * Inserts text at the cursor of a text field by calling GTK on the native widget, with one path
 * for an entry and one for a text view.
 */
#include "ToolkitInput.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

void InsertAsTheToolkitDoes(wxTextCtrl* text, const wxString& inserted)
{
    const wxScopedCharBuffer bytes = inserted.utf8_str();
    GtkWidget* widget = static_cast<GtkWidget*>(text->GetHandle());
    if (GTK_IS_ENTRY(widget)) {
        gint position = static_cast<gint>(text->GetInsertionPoint());
        // The call moves position past the new text but not the cursor, hence the separate call
        // after it.
        gtk_editable_insert_text(GTK_EDITABLE(widget), bytes.data(), -1, &position);
        gtk_editable_set_position(GTK_EDITABLE(widget), position); // behind what came in
        return;
    }
    // A multi-line field: a text view inside a scrolled window.
    GtkWidget* view = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
    if (GTK_IS_TEXT_VIEW(view))
        gtk_text_buffer_insert_interactive_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), bytes.data(),
                                                     -1, TRUE);
}
