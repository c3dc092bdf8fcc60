#pragma once

#include <cstdio>
#include <string>

namespace calyvex::calendar_engine {

// libical prints its complaints ("Encountered END before BEGIN" and the like) on the C stream stderr. The engine
// writes its own standard error through the descriptor, line by line, so the stream belongs to libical alone: the
// engine points it at nothing for the whole run, and catches it where a complaint is worth reporting.
void silence_libical_output();

// Catches what libical prints on stderr while the object lives, and gives it back without libical's source
// position. Nested catchers each see only their own span.
class LibicalMessages {
  public:
    LibicalMessages();
    ~LibicalMessages();
    LibicalMessages(const LibicalMessages&) = delete;
    LibicalMessages& operator=(const LibicalMessages&) = delete;

    // The first message caught so far, "" when none.
    std::string first();

  private:
    std::FILE* previous_ = nullptr;
    std::FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace calyvex::calendar_engine
