#include "NativeDialogs.h"

#include <gtk/gtk.h>

bool InNestedToolkitLoop()
{
    // Each dispatch by a main context counts one level; the main loop's own
    // dispatch is the first.
    return g_main_depth() > 1;
}

void CancelToolkitDialogs()
{
    GList* windows = gtk_window_list_toplevels();
    // Answering a dialog may destroy windows of the list.
    for (GList* node = windows; node; node = node->next)
        g_object_ref(node->data);
    for (GList* node = windows; node; node = node->next) {
        GtkWidget* window = GTK_WIDGET(node->data);
        if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(window) && gtk_window_get_modal(GTK_WINDOW(window)))
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    }
    g_list_free_full(windows, g_object_unref);
}
