// The only seam between the shell and the window system. The core calls these; the backend
// chosen at build time (gtk/ on Linux) fills in the Impl. No GTK or WebKit type appears here, and
// the seam knows nothing of the layers above it: what it needs from them (the application's
// names, the interface's files, the commands) is handed in through the types below.
#pragma once

#include "support/json.h"
#include "support/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirovela::platform {

// Answers one shell command: its JSON value or its error text. Called once, from any thread.
using Reply = std::function<void(Result<Json>)>;

// One file of the web interface, as the window serves it to the page.
struct PageFile {
    std::string content_type;
    std::string bytes;
};

// What the window system is told about the application before it starts.
struct ApplicationSpec {
    // The desktop's identifier (single instance, notifications, the desktop entry).
    std::string application_id;
    // The name shown for the application (also to a WebDriver session).
    std::string product_name;
    // The interface's file for a request path ("/index.html"); none answers "not found".
    std::function<std::optional<PageFile>(std::string_view request_path)> page_file;
};

struct WindowSpec {
    std::string label = "main";
    std::string title = "Mirovela";
    int width = 1440;
    int height = 900;
    int min_width = 960;
    int min_height = 600;
    bool visible = true;
    // Let a WebDriver session that started this process drive the window.
    bool automation = false;
};

struct Hooks {
    // First launch, once, on the main thread before any other event: the set-up. A failure ends
    // the process with "не удалось собрать приложение" and the error.
    std::function<Result<void>(const std::vector<std::string>& arguments,
                               const std::string& working_directory)>
        set_up;
    // A later launch of the application reached this process with its arguments.
    std::function<void(const std::vector<std::string>& arguments, const std::string& working_directory)>
        relaunched;
    // A link the window must not follow, for the system's browser.
    std::function<void(const std::string& uri)> open_externally;
    // A shell command from the page. `reply` may be called from any thread, exactly once.
    std::function<void(const std::string& name, const Json& arguments, Reply reply)> command;
};

class Platform {
  public:
    Platform(ApplicationSpec application, Hooks hooks);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Runs the event loop; returns the process exit status.
    int run(int argc, char** argv);

    // Main thread only.
    Result<void> create_window(const WindowSpec& spec);
    void show_window();
    void focus_window();

    // Any thread: the work reaches the window through the main loop.
    void emit(std::string_view event, const Json& payload);
    // Handed to the desktop's notification service, which may still drop it: there is nothing to
    // answer but that it was handed over.
    void show_notification(const std::string& title, const std::string& body);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mirovela::platform
