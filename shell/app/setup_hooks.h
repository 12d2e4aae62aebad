// The set-up's calls into the other modules, one hook each. A hook that has no module behind it in
// this build does nothing; work the shell starts by itself fails silently.
#pragma once

#include "app/open_urls.h"
#include "app/shell.h"

namespace mirovela {

// One update check on the runtime, not awaited (also each round of the six-hour timer).
void start_update_check(Shell& shell);
// Makes sure launch at login is installed unless the user turned it off.
void keep_launch_agent(Shell& shell);
// Reuses a daemon that answers, else starts one and waits for it.
void start_network_daemon(Shell& shell);
// Removes the downloads that an earlier run abandoned when it quit, off the event thread.
void remove_abandoned_downloads(Shell& shell);
// Accepts an enrollment code handed to the application and says what to tell the user.
Result<DesktopNotice> accept_opened_code(Shell& shell, const std::string& code);
// Reads and checks opened files and links off the event thread (a large file or a slow disk never
// holds the window), in order, and shows one desktop notification for each that carries a code.
void handle_opened_urls(Shell& shell, std::vector<std::string> urls);

} // namespace mirovela
