// The private-network state the shell keeps for its whole run.
#pragma once

#include "net/enroll.h"
#include "net/net.h"
#include "net/relay.h"
#include "support/process.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace mirovela::net {

struct NetworkLink {
    enroll::Settings enrollment = enroll::Settings::built_in();
    Pacing pacing;
    // The daemon this shell started at launch, if any. It is never stopped: it outlives the shell.
    std::mutex daemon_mutex;
    std::optional<ChildProcess> daemon;
    Relay relay;
    // A join (accept_enrollment) is under way; a second one is refused until it answers.
    std::atomic<bool> joining = false;
};

} // namespace mirovela::net
