#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace mirovela {

// A plain thread that sleeps `interval` and then runs `round` while `keep_going()` holds.
// Destroying it wakes the sleep and joins the thread.
class RepeatingTimer {
  public:
    RepeatingTimer(std::chrono::milliseconds interval, std::function<bool()> keep_going,
                   std::function<void()> round)
        : m_thread([this, interval, keep_going = std::move(keep_going),
                    round = std::move(round)](std::stop_token stop) {
              std::mutex mutex;
              std::unique_lock lock(mutex);
              while (!stop.stop_requested()) {
                  if (m_wake.wait_for(lock, stop, interval, [] { return false; }), stop.stop_requested())
                      return;
                  if (!keep_going())
                      return;
                  round();
              }
          }) {}

  private:
    std::condition_variable_any m_wake;
    std::jthread m_thread;
};

} // namespace mirovela
