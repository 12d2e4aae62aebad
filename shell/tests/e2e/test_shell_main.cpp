// The real shell with short timers, so end-to-end tests can watch the poll without waiting a minute.
#include "app/run.h"

int main(int argc, char** argv) {
    return mirovela::run(argc, argv, {.update_interval = std::chrono::seconds(3), .poll_interval = std::chrono::seconds(1)});
}
