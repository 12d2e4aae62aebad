// The page's title row as the window's title bar. A press of the primary button anywhere in the
// web view is noted and the page is asked (in a script world of its own, so page scripts cannot
// change the answer) whether the point lies in a `data-drag-region` and not on a control inside
// it. While the answer is pending the press goes on to the page as usual. Once the pointer has
// moved past the drag threshold with the button still held, the window manager takes over the
// move; a second press within the double-click time and distance toggles maximise instead. The
// move starts only after the pointer has moved, so a click or a double press never starts one.
#include "platform/gtk/window_chrome.h"

#include "platform/gtk/gobject_ptr.h"

#include <cmath>
#include <memory>
#include <string>

namespace mirovela::platform {

namespace {

constexpr char hit_test_world[] = "mirovela-window-chrome";

std::string hit_test_script(double x, double y) {
    return "(() => { const element = document.elementFromPoint(" + std::to_string(x) + ", " +
           std::to_string(y) +
           ");"
           " const region = element && element.closest('[data-drag-region]');"
           " if (!region) return false;"
           " const control = element.closest('a[href], button, input, select, textarea, label, summary,"
           " [role=button], [role=link], [contenteditable=\"\"], [contenteditable=true]');"
           " return !(control && region.contains(control)); })()";
}

class TitleRow {
  public:
    TitleRow(GtkWindow* window, WebKitWebView* view)
        : m_window(window), m_view(view),
          m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
    ~TitleRow() { g_cancellable_cancel(m_cancellable.get()); }
    TitleRow(const TitleRow&) = delete;
    TitleRow& operator=(const TitleRow&) = delete;

    static gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
        static_cast<TitleRow*>(data)->handle(event);
        return FALSE; // the page sees every event as well
    }

  private:
    enum class Hit { pending, region, elsewhere };

    struct Question {
        TitleRow* row;
        unsigned press;
    };

    GdkSurface* surface() const { return gtk_native_get_surface(GTK_NATIVE(m_window)); }

    void handle(GdkEvent* event) {
        if (gdk_event_get_surface(event) != surface())
            return;
        switch (gdk_event_get_event_type(event)) {
        case GDK_BUTTON_PRESS:
            pressed(event);
            break;
        case GDK_MOTION_NOTIFY:
            if (m_held) {
                gdk_event_get_position(event, &m_pointer_x, &m_pointer_y);
                m_time = gdk_event_get_time(event);
                move_if_dragged();
            }
            break;
        case GDK_BUTTON_RELEASE:
        case GDK_GRAB_BROKEN:
            m_held = false;
            break;
        default:
            break;
        }
    }

    void pressed(GdkEvent* event) {
        m_held = false;
        if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY) {
            m_presses = 0;
            return;
        }
        double x = 0;
        double y = 0;
        gdk_event_get_position(event, &x, &y);
        guint32 time = gdk_event_get_time(event);
        int double_click_time = 400;
        int double_click_distance = 5;
        g_object_get(gtk_widget_get_settings(GTK_WIDGET(m_window)), "gtk-double-click-time",
                     &double_click_time, "gtk-double-click-distance", &double_click_distance, nullptr);
        bool again = m_presses > 0 && time - m_press_time <= static_cast<guint32>(double_click_time) &&
                     std::abs(x - m_start_x) <= double_click_distance &&
                     std::abs(y - m_start_y) <= double_click_distance;
        m_presses = again ? m_presses + 1 : 1;
        m_held = true;
        m_hit = Hit::pending;
        m_start_x = m_pointer_x = x;
        m_start_y = m_pointer_y = y;
        m_press_time = m_time = time;
        m_device = GObjectPtr<GdkDevice>::adopt(GDK_DEVICE(g_object_ref(gdk_event_get_device(event))));
        ask_page(++m_press);
    }

    void ask_page(unsigned press) {
        // Surface coordinates to the web view's, which are the page's CSS pixels at zoom 1.
        double native_x = 0;
        double native_y = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(m_window), &native_x, &native_y);
        graphene_point_t in_window = GRAPHENE_POINT_INIT(static_cast<float>(m_start_x - native_x),
                                                         static_cast<float>(m_start_y - native_y));
        graphene_point_t in_view;
        if (!gtk_widget_compute_point(GTK_WIDGET(m_window), GTK_WIDGET(m_view), &in_window, &in_view)) {
            m_hit = Hit::elsewhere;
            return;
        }
        auto script = hit_test_script(in_view.x, in_view.y);
        auto question = std::make_unique<Question>(Question{this, press});
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, hit_test_world, nullptr,
                                            m_cancellable.get(), answered, question.release());
    }

    static void answered(GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Question> question(static_cast<Question*>(data));
        GError* error = nullptr;
        auto value = GObjectPtr<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
        bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error)
            g_error_free(error);
        if (cancelled) // the row is gone
            return;
        question->row->settle(question->press, value && jsc_value_to_boolean(value.get()));
    }

    void settle(unsigned press, bool in_region) {
        if (press != m_press)
            return; // a later press has been asked about since
        m_hit = in_region ? Hit::region : Hit::elsewhere;
        if (!in_region) {
            m_presses = 0;
            return;
        }
        if (m_presses == 2) {
            m_presses = 0;
            m_held = false;
            toggle_maximized();
            return;
        }
        move_if_dragged();
    }

    void move_if_dragged() {
        if (!m_held || m_hit != Hit::region ||
            !gtk_drag_check_threshold(GTK_WIDGET(m_view), static_cast<int>(m_start_x),
                                      static_cast<int>(m_start_y), static_cast<int>(m_pointer_x),
                                      static_cast<int>(m_pointer_y)))
            return;
        m_held = false;
        m_presses = 0;
        auto* toplevel = surface();
        if (GDK_IS_TOPLEVEL(toplevel) && m_device)
            gdk_toplevel_begin_move(GDK_TOPLEVEL(toplevel), m_device.get(), GDK_BUTTON_PRIMARY, m_pointer_x,
                                    m_pointer_y, m_time);
    }

    void toggle_maximized() {
        auto* toplevel = surface();
        // Where the desktop has its own setting for a double press on a title bar, it decides.
        if (GDK_IS_TOPLEVEL(toplevel) &&
            gdk_toplevel_titlebar_gesture(GDK_TOPLEVEL(toplevel), GDK_TITLEBAR_GESTURE_DOUBLE_CLICK))
            return;
        if (gtk_window_is_maximized(m_window))
            gtk_window_unmaximize(m_window);
        else
            gtk_window_maximize(m_window);
    }

    GtkWindow* m_window;
    WebKitWebView* m_view;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GdkDevice> m_device;
    unsigned m_press = 0; // counts every primary press, to match answers to presses
    int m_presses = 0;    // presses in a row within the double-click time and distance
    bool m_held = false;  // the primary button is down and no move has started from this press
    Hit m_hit = Hit::pending;
    double m_start_x = 0; // surface coordinates
    double m_start_y = 0;
    double m_pointer_x = 0;
    double m_pointer_y = 0;
    guint32 m_press_time = 0;
    guint32 m_time = 0; // of the latest event of the press
};

} // namespace

void use_page_title_row(GtkWindow* window, WebKitWebView* view, const char* icon_name) {
    // A hidden title bar widget: GTK draws the frame itself (client-side decorations, with its
    // resize edges), and nothing takes room above the page. A visible empty one would still get
    // the theme's title bar height.
    auto* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_visible(titlebar, FALSE);
    gtk_window_set_titlebar(window, titlebar);
    gtk_window_set_icon_name(window, icon_name);

    auto row = std::make_unique<TitleRow>(window, view);
    auto* controller = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "event", G_CALLBACK(TitleRow::on_event), row.get());
    gtk_widget_add_controller(GTK_WIDGET(view), controller);
    // The view owns the row from here and frees it with itself.
    g_object_set_data_full(G_OBJECT(view), "mirovela-title-row", row.release(),
                           [](gpointer data) { std::unique_ptr<TitleRow>(static_cast<TitleRow*>(data)); });
}

} // namespace mirovela::platform
