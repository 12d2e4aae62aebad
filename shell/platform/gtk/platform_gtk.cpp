// Linux platform layer: GtkApplication for the lifecycle (single instance over D-Bus), one GTK 4
// window with a WebKitGTK 6.0 web view, the app:// scheme serving the embedded interface, the
// bridge through a script message handler with reply, and GNotification.
#include "platform/bridge_envelope.h"
#include "platform/bridge_script.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/window_chrome.h"
#include "platform/navigation.h"
#include "platform/platform.h"
#include "support/markup.h"

#include <algorithm>
#include <atomic>
#include <gtk/gtk.h>
#include <iostream>
#include <memory>
#include <sodium.h>
#include <webkit/webkit.h>

namespace mirovela::platform {

namespace {

constexpr char page_scheme[] = "app";
constexpr char page_host[] = "localhost";

std::string page_prefix() {
    return std::string(page_scheme) + "://" + page_host + "/";
}

std::string random_secret() {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// A machine without a GPU render node draws with the CPU whatever is asked; the GL paths then
// run on a software emulation that costs start-up time and memory.
bool has_gpu() {
    GDir* devices = g_dir_open("/dev/dri", 0, nullptr);
    if (!devices)
        return false;
    bool found = false;
    while (const gchar* name = g_dir_read_name(devices))
        found = found || g_str_has_prefix(name, "renderD");
    g_dir_close(devices);
    return found;
}

// Before GTK starts: without a GPU, GTK draws with cairo rather than emulated GL. A renderer
// chosen in the environment stays.
void choose_renderer() {
    if (!has_gpu())
        g_setenv("GSK_RENDERER", "cairo", FALSE);
}

// The web engine for one window showing one single-page application: no page or memory cache
// for back-and-forward navigation, memory handed back early, no compositing emulated on the CPU.
// Set before the engine's processes start, which read these settings once.
WebKitWebContext* make_web_context() {
    auto* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, 384);
    webkit_memory_pressure_settings_set_conservative_threshold(memory, 0.33);
    webkit_memory_pressure_settings_set_strict_threshold(memory, 0.5);
    webkit_network_session_set_memory_pressure_settings(memory);
    auto* context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

void configure_view_settings(WebKitSettings* settings) {
    if (!has_gpu())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

bool is_own_page(std::string_view uri) {
    return is_own_document(uri, page_prefix());
}

// The backend on this computer (its usual address and the private network's relay, any port) is
// asked without CORS: each request of the page's origin would otherwise wait for a preflight of
// its own, because the access key travels in a header that CORS never lets through unasked.
// The same requests and answers pass; a server elsewhere is still asked with CORS.
void ask_local_backend_directly(WebKitWebView* view) {
    const gchar* const local_backend[] = {"http://127.0.0.1/api/*", "http://localhost/api/*", nullptr};
    webkit_web_view_set_cors_allowlist(view, local_backend);
}

} // namespace

struct Platform::Impl {
    ApplicationSpec spec;
    Hooks hooks;
    GObjectPtr<GtkApplication> application;
    GtkWindow* window = nullptr; // owned by the application once added
    WebKitWebView* view = nullptr;
    GObjectPtr<WebKitWebContext> web_context;
    std::string secret = random_secret();
    bool set_up_done = false;
    bool automation = false;
    std::atomic<unsigned> notification_counter = 0;

    Impl(ApplicationSpec application, Hooks given) : spec(std::move(application)), hooks(std::move(given)) {}

    static gboolean on_close_request(GtkWindow* window, gpointer) {
        gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
        return TRUE;
    }

    static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        gint argc = 0;
        gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i)
            arguments.emplace_back(argv[i]);
        g_strfreev(argv);
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        std::string working_directory = cwd ? cwd : "/";
        if (!self->set_up_done) {
            self->set_up_done = true;
            // A shell driven by a test gets its view at the window's step, made for the driver.
            if (std::ranges::find(arguments, "--automation") == arguments.end()) [[maybe_unused]]
                auto prepared = self->create_view(false);
            self->prepare_web_engine();
            auto result = self->hooks.set_up(arguments, working_directory);
            if (!result) {
                std::cerr << "не удалось собрать приложение: " << result.error().message << std::endl;
                g_application_quit(G_APPLICATION(self->application.get()));
                return 1;
            }
            // The process lives until the user quits, with or without a visible window.
            g_application_hold(G_APPLICATION(self->application.get()));
            return 0;
        }
        self->hooks.relaunched(arguments, working_directory);
        return 0;
    }

    static void on_quit(GSimpleAction*, GVariant*, gpointer data) {
        g_application_quit(G_APPLICATION(static_cast<Impl*>(data)->application.get()));
    }

    static void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
        const auto& page_file = static_cast<Impl*>(data)->spec.page_file;
        const gchar* path = webkit_uri_scheme_request_get_path(request);
        auto asset = page_file ? page_file(path ? path : "/") : std::nullopt;
        if (!asset) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        auto size = static_cast<gint64>(asset->bytes.size());
        GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
        auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        auto response =
            GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        auto answer = [reply_ref = webkit_script_message_reply_ref(reply),
                       context = GObjectPtr<JSCContext>::adopt(JSC_CONTEXT(
                           g_object_ref(jsc_value_get_context(value))))](const Json& envelope) mutable {
            auto text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
            auto js_value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
            webkit_script_message_reply_return_value(reply_ref, js_value.get());
            webkit_script_message_reply_unref(reply_ref);
        };

        // Nothing a page sends may end the process: every failure below is an answer.
        bool handed_over = false;
        try {
            const gchar* uri = webkit_web_view_get_uri(self->view);
            if (!jsc_value_is_string(value) || !uri || !is_own_page(uri)) {
                answer(Json{{"error", message_refused}});
                return TRUE;
            }
            gchar* text = jsc_value_to_string(value);
            auto envelope = open_envelope(text ? std::string_view(text) : std::string_view(), self->secret);
            g_free(text);
            if (!envelope) {
                answer(Json{{"error", envelope.error().message}});
                return TRUE;
            }
            // The answer may come from a runtime thread; it always reaches the page from the main loop.
            handed_over = true;
            auto shared_answer = std::make_shared<decltype(answer)>(std::move(answer));
            Reply reply_to_page = [self, shared_answer](Result<Json> result) {
                Json envelope =
                    result ? Json{{"value", result.value()}} : Json{{"error", result.error().message}};
                self->dispatch_to_main([shared_answer, envelope] { (*shared_answer)(envelope); });
            };
            self->hooks.command(envelope->name, envelope->arguments, std::move(reply_to_page));
        } catch (const std::exception&) {
            if (!handed_over)
                answer(Json{{"error", message_refused}});
        }
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* self = static_cast<Impl*>(data);
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string_view target = uri ? uri : "";
        // Only a link the user clicked may leave: not a frame's address, a script's assignment, a
        // refresh or a form the page submits by itself.
        bool clicked =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
            webkit_navigation_action_is_user_gesture(action);
        auto verdict =
            judge_navigation(target, page_prefix(),
                             type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow
                                                                                   : NavigationKind::Frame,
                             clicked ? UserAction::LinkClick : UserAction::None);
        if (verdict == NavigationVerdict::Follow)
            return FALSE;
        webkit_policy_decision_ignore(decision);
        if (verdict == NavigationVerdict::OpenExternally)
            self->open_externally(std::string(target));
        return TRUE;
    }

    // The policy above cannot tell the window's own document from a frame's, so a frame-only
    // document (an inline letter, an object URL) that the window itself was sent to is replaced by
    // the page's start document.
    static void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer) {
        const gchar* uri = webkit_web_view_get_uri(view);
        if (uri && *uri && !is_own_page(uri))
            webkit_web_view_load_uri(view, (page_prefix() + "index.html").c_str());
    }

    // Media capture for dictation: the page's own origin may use the microphone (never the
    // camera); any other page is refused. Frames of another origin are held back earlier by
    // WebKit's permissions policy, which gives the microphone to the top page's origin only.
    // Under automation, mock capture devices stand in for the hardware.
    static void set_up_media_capture(WebKitWebView* view, bool automation) {
        auto* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_media_stream(settings, TRUE);
        // Capture needs a secure context; the page is served from the executable itself.
        auto* security = webkit_web_context_get_security_manager(webkit_web_view_get_context(view));
        webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
        if (automation)
            webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
        auto decide = +[](WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer) -> gboolean {
            if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
                return FALSE;
            auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
            const gchar* uri = webkit_web_view_get_uri(web_view);
            bool microphone_only = webkit_user_media_permission_is_for_audio_device(media) &&
                                   !webkit_user_media_permission_is_for_video_device(media);
            if (microphone_only && uri && is_own_page(uri))
                webkit_permission_request_allow(request);
            else
                webkit_permission_request_deny(request);
            return TRUE;
        };
        g_signal_connect(view, "permission-request", G_CALLBACK(decide), nullptr);
    }

    static WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
        return static_cast<Impl*>(data)->view;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* info = webkit_application_info_new();
        webkit_application_info_set_name(info, static_cast<Impl*>(data)->spec.product_name.c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), data);
    }

    void open_externally(const std::string& uri) {
        if (hooks.open_externally)
            hooks.open_externally(uri);
    }

    void dispatch_to_main(std::function<void()> task) {
        using Task = std::function<void()>;
        auto boxed = std::make_unique<Task>(std::move(task));
        // The idle source owns the task from here and frees it through the destroy notifier.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<Task*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed.release(), [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
    }

    void set_up_callbacks() {
        g_signal_connect(application.get(), "command-line", G_CALLBACK(on_command_line), this);
        auto* quit_action = g_simple_action_new("quit", nullptr);
        g_signal_connect(quit_action, "activate", G_CALLBACK(on_quit), this);
        g_action_map_add_action(G_ACTION_MAP(application.get()), G_ACTION(quit_action));
        g_object_unref(quit_action);
        const char* quit_keys[] = {"<Control>q", nullptr};
        gtk_application_set_accels_for_action(application.get(), "app.quit", quit_keys);
    }

    // Starts the web engine's processes while the set-up steps before the window run; the window
    // and its view are still made at their own step.
    void prepare_web_engine() {
        if (web_context)
            return;
        web_context = GObjectPtr<WebKitWebContext>::adopt(make_web_context());
        webkit_web_context_register_uri_scheme(web_context.get(), page_scheme, serve_page_file, this,
                                               nullptr);
        auto* security = webkit_web_context_get_security_manager(web_context.get());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
        // Any request for the default session starts the network process; the backend's usual
        // host is the one worth resolving.
        webkit_network_session_prefetch_dns(webkit_network_session_get_default(), "127.0.0.1");
    }

    Result<void> create_window(const WindowSpec& spec) {
        if (window)
            return Error{"окно уже создано"};
        if (view && automation != spec.automation) {
            // Prepared for another kind of session: it goes, with its page.
            g_object_unref(g_object_ref_sink(view));
            view = nullptr;
        }
        if (!view)
            TRY(create_view(spec.automation));

        window = GTK_WINDOW(gtk_application_window_new(application.get()));
        if (!window)
            return Error{"не удалось создать окно"};
        gtk_window_set_title(window, spec.title.c_str());
        gtk_widget_set_name(GTK_WIDGET(window), spec.label.c_str());
        gtk_window_set_default_size(window, spec.width, spec.height);
        gtk_widget_set_size_request(GTK_WIDGET(view), spec.min_width, spec.min_height);
        gtk_window_set_child(window, GTK_WIDGET(view));
        use_page_title_row(window, view, this->spec.application_id.c_str());
        g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), this);
        if (spec.visible)
            gtk_window_present(window);
        return {};
    }

    // The view and its page, which starts loading (and so starts the web process) at once; the
    // page runs once the event loop does, after the set-up has made the window around it.
    Result<void> create_view(bool for_automation) {
        automation = for_automation;
        prepare_web_engine();
        auto* context = web_context.get();
        if (for_automation) {
            webkit_web_context_set_automation_allowed(context, TRUE);
            g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
        }

        auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        auto script = bridge_script(secret);
        // Only the page's own documents get the bridge: not "about:blank", not an object URL.
        auto own_documents = page_prefix() + "*";
        const gchar* allowed[] = {own_documents.c_str(), nullptr};
        auto* user_script =
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
        webkit_user_content_manager_add_script(content.get(), user_script);
        webkit_user_script_unref(user_script);
        webkit_user_content_manager_register_script_message_handler_with_reply(content.get(),
                                                                               message_handler_name, nullptr);
        g_signal_connect(content.get(),
                         (std::string("script-message-with-reply-received::") + message_handler_name).c_str(),
                         G_CALLBACK(on_script_message), this);

        view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(),
                         "is-controlled-by-automation", for_automation ? TRUE : FALSE, nullptr));
        if (!view)
            return Error{"не удалось создать веб-представление"};
        auto* settings = webkit_web_view_get_settings(view);
        configure_view_settings(settings);
        ask_local_backend_directly(view);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        webkit_settings_set_enable_media_stream(settings, TRUE);
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), this);
        set_up_media_capture(view, for_automation);
        webkit_web_view_load_uri(view, (page_prefix() + "index.html").c_str());
        return {};
    }
};

Platform::Platform(ApplicationSpec application, Hooks hooks)
    : m_impl(std::make_unique<Impl>(std::move(application), std::move(hooks))) {
    choose_renderer();
    if (sodium_init() < 0)
        std::cerr << "libsodium не запустился" << std::endl;
    m_impl->application = GObjectPtr<GtkApplication>::adopt(
        gtk_application_new(m_impl->spec.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    m_impl->set_up_callbacks();
}

Platform::~Platform() = default;

int Platform::run(int argc, char** argv) {
    return g_application_run(G_APPLICATION(m_impl->application.get()), argc, argv);
}

Result<void> Platform::create_window(const WindowSpec& spec) {
    return m_impl->create_window(spec);
}

void Platform::show_window() {
    if (m_impl->window)
        gtk_widget_set_visible(GTK_WIDGET(m_impl->window), TRUE);
}

void Platform::focus_window() {
    if (m_impl->window)
        gtk_window_present(m_impl->window);
}

void Platform::emit(std::string_view event, const Json& payload) {
    auto script = event_delivery_script(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    m_impl->dispatch_to_main([impl = m_impl.get(), script = std::move(script)] {
        if (impl->view)
            webkit_web_view_evaluate_javascript(impl->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
    });
}

namespace {

// One notification on its way: GLib hands it to GTK's notification service when one runs on the
// session bus (which takes plain text), else to the freedesktop service, which reads the body as
// markup when it says so ("body-markup"). There a letter's subject such as `<a href=…>` would
// become a live link, so the body goes escaped. The two questions are asked without blocking the
// event loop.
struct PendingNotice {
    GApplication* application;
    std::string id, title, body;

    void send(bool body_is_markup) {
        auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(title.c_str()));
        g_notification_set_body(notification.get(),
                                body_is_markup ? escape_markup(body).c_str() : body.c_str());
        g_application_send_notification(application, id.c_str(), notification.get());
    }

    static void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingNotice> notice(static_cast<PendingNotice*>(data));
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        // A service that does not say is taken to read markup: escaped text stays readable.
        bool markup = true;
        if (answer) {
            GVariantIter* capabilities = nullptr;
            const gchar* capability = nullptr;
            g_variant_get(answer, "(as)", &capabilities);
            markup = false;
            while (g_variant_iter_loop(capabilities, "&s", &capability))
                markup = markup || g_strcmp0(capability, "body-markup") == 0;
            g_variant_iter_free(capabilities);
            g_variant_unref(answer);
        }
        notice->send(markup);
    }

    static void on_gtk_service(GObject* bus, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingNotice> notice(static_cast<PendingNotice*>(data));
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        gboolean running = FALSE;
        if (answer) {
            g_variant_get(answer, "(b)", &running);
            g_variant_unref(answer);
        }
        if (running) {
            notice->send(false);
            return;
        }
        g_dbus_connection_call(G_DBUS_CONNECTION(bus), "org.freedesktop.Notifications",
                               "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                               5000, nullptr, on_capabilities, notice.release());
    }
};

} // namespace

void Platform::show_notification(const std::string& title, const std::string& body) {
    auto id = "notice-" + std::to_string(++m_impl->notification_counter);
    m_impl->dispatch_to_main([impl = m_impl.get(), id, title, body] {
        auto* application = G_APPLICATION(impl->application.get());
        auto notice = std::make_unique<PendingNotice>(PendingNotice{application, id, title, body});
        GDBusConnection* bus = g_application_get_dbus_connection(application);
        if (!bus) {
            notice->send(true);
            return;
        }
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", g_variant_new("(s)", "org.gtk.Notifications"),
                               G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                               PendingNotice::on_gtk_service, notice.release());
    });
}

} // namespace mirovela::platform
