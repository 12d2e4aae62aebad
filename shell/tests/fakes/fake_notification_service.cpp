// A desktop notification service for tests: owns org.freedesktop.Notifications on the session
// bus and appends each notification it receives to a file, one JSON object per line. Like the
// desktops' own services it reads bodies as markup ("body-markup").
#include <fstream>
#include <gio/gio.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// GDBus checks incoming calls against this description and rejects wrong argument types itself.
// The handler can therefore unpack the parameters without checking them, as long as its format
// string matches the arguments listed here.
constexpr char interface_xml[] = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" name="capabilities" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/><arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/><arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u" name="id"/><arg type="u" name="reason"/></signal>
    <signal name="ActionInvoked"><arg type="u" name="id"/><arg type="s" name="action_key"/></signal>
  </interface>
</node>)XML";

// Handed to the handler as a plain pointer, so it has to live as long as the main loop runs. Ids
// start at 1 because the notification protocol reserves 0 for "replaces nothing".
struct Service {
    std::string log_path;
    guint32 next_id = 1;
};

// Each branch answers the invocation exactly once. A call left without an answer would keep its
// sender waiting until the timeout.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* service = static_cast<Service*>(data);
    std::string name = method;
    if (name == "Notify") {
        const gchar *app_name, *icon, *summary, *body;
        guint32 replaces;
        // The & formats borrow strings that belong to the parameters, so they are not freed and
        // must not be kept after the call. The three null pointers skip the actions, the hints and
        // the timeout.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &icon, &summary, &body,
                      nullptr, nullptr, nullptr);
        nlohmann::json line = {{"app_name", app_name}, {"summary", summary}, {"body", body}};
        // The temporary stream closes at the end of this statement, so the line is in the file
        // before the reply goes out. A sender that has its reply can read the log at once.
        std::ofstream(service->log_path, std::ios::app) << line.dump() << "\n";
        // The first notification gets 1, the next one 2. One that replaces another gets a new id
        // as well.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", service->next_id++));
    } else if (name == "GetCapabilities") {
        // The ^as format reads up to the null pointer, which therefore has to stay last.
        const gchar* capabilities[] = {"body", "body-markup", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "fake", "mirovela-tests", "1", "1.2"));
    } else {
        // CloseNotification ends up here and gets an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fake_notification_service <log file>\n";
        return 2;
    }
    Service service{argv[1]};
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, &error);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::cerr << "no session bus: " << error->message << "\n";
        return 1;
    }
    // The interface declares no properties, so the getter and the setter stay empty.
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that finds the name also
    // finds the object behind it.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                      &service, nullptr, &error);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Asks to take the name over from a service that allows replacement. The callbacks run inside
    // the main loop, and std::endl flushes "ready" so that a process reading the output through a
    // pipe sees it immediately.
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection*, const gchar*, gpointer) { std::cout << "ready" << std::endl; },
        [](GDBusConnection*, const gchar*, gpointer loop) {
            // Reached when the name cannot be obtained or is taken away later. The loop ends and
            // the process exits with 0.
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
        },
        loop, nullptr);
    g_main_loop_run(loop);
    return 0;
}
