// The only seam between the shell and the window system. The core calls these; the backend
// chosen at build time (gtk/ on Linux) fills in the Impl. No GTK or WebKit type appears here.
#pragma once

#include "app/commands.h"
#include "support/json.h"
#include "support/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirovela::platform {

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
    explicit Platform(Hooks hooks);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Runs the event loop; returns the process exit status.
    int run(int argc, char** argv);

    // Main thread only.
    Result<void> create_window(const WindowSpec& spec);
    void show_window();
    void focus_window();
    void hide_window();
    void quit();

    // Any thread.
    void dispatch(std::function<void()> task);
    void emit(std::string_view event, const Json& payload);
    Result<void> show_notification(const std::string& title, const std::string& body);

    // The address the page is served from, e.g. "app://localhost".
    static std::string page_origin();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mirovela::platform
