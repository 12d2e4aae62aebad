// The window's frame on Linux: no system title bar. The page draws its own title row and marks it
// with the attribute `data-drag-region`; that row is the title bar.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace mirovela::platform {

// Gives the window client-side decorations with an empty title bar (GTK keeps the resize edges and
// shadows; the window manager draws no frame), names its icon, and lets the page's drag region
// act as the title bar: pressing there and dragging moves the window, a double press toggles
// maximise. Presses on controls inside the row (buttons, links, fields) stay with the page.
void use_page_title_row(GtkWindow* window, WebKitWebView* view, const char* icon_name);

} // namespace mirovela::platform
