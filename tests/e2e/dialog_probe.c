/* A bare web view without the program's guards, for hostile_site.sh to show that its checks find a
 * dialog when one opens: the engine's script dialog drawn inside the view, or its print dialog as a
 * window of its own. The page has the widget's dark background and asks for the dialog named by
 * the one argument ("alert" or "print") once it is shown.
 * Usage: dialog_probe alert|print */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    if (argc != 2 || (strcmp(argv[1], "alert") != 0 && strcmp(argv[1], "print") != 0)) {
        g_printerr("usage: dialog_probe alert|print\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "dialog probe");
    gtk_window_set_default_size(GTK_WINDOW(window), 460, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    char* page = g_strdup_printf(
        "<body style='background:#0f1419;color:#e6edf3;font:40px sans-serif'>12:34"
        "<script>setTimeout(() => %s('a dialog of the probe'), 500)</script></body>",
        argv[1]);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, NULL);
    g_free(page);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
