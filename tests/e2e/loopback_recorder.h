#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace calyvex::e2e {

// A loopback HTTP server that answers every request with an empty 200 and keeps each request's first line, so a
// test can show that a page reached nothing.
class LoopbackRecorder {
  public:
    LoopbackRecorder();
    ~LoopbackRecorder();
    LoopbackRecorder(const LoopbackRecorder&) = delete;
    LoopbackRecorder& operator=(const LoopbackRecorder&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string address(const std::string& path) const;
    std::vector<std::string> requests() const;

  private:
    void serve();

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace calyvex::e2e
