// libical's complaints on stderr, caught per thread so that each item's reader hears its own.

#pragma once

#include <string>

namespace calyvex::calendar_engine {

// libical prints its complaints ("Encountered END before BEGIN" and the like) on the C stream stderr. The engine
// writes its own standard error through the descriptor, line by line, so the stream belongs to libical alone: it is
// replaced, once, by a stream that hands each piece of text to the catcher of the thread that prints it, and throws
// away what no catcher wants. Items are read on several threads at once, so a catcher must never swap the stream
// itself: one thread would put back a stream another has closed.
void silence_libical_output();

// Catches what libical prints on stderr on this thread while the object lives, and gives it back without libical's
// source position. Nested catchers each see only their own span.
class LibicalMessages {
  public:
    LibicalMessages();
    ~LibicalMessages();
    LibicalMessages(const LibicalMessages&) = delete;
    LibicalMessages& operator=(const LibicalMessages&) = delete;

    // The first message caught so far, "" when none.
    std::string first() const;
    // Takes what the stream routes to this thread's catcher.
    void append(const char* data, std::size_t size);

  private:
    LibicalMessages* previous_ = nullptr;
    std::string caught_;
};

}  // namespace calyvex::calendar_engine
