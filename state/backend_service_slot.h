#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace calyvex::engine {
// The running engine service's record; the engine side of the shell defines it.
struct BackendService;
}  // namespace calyvex::engine

namespace calyvex::state {

// BACKEND_SERVICE: the slot of the persistent engine service, behind a read-write lock that is always waited for.
// An empty pointer means no service is running.
class BackendServiceSlot {
  public:
    // Start and stop: one writer at a time, waiting for readers to leave.
    class WriteGuard {
      public:
        std::shared_ptr<engine::BackendService>& service() { return slot_->service_; }

      private:
        friend class BackendServiceSlot;
        explicit WriteGuard(BackendServiceSlot& slot) : slot_(&slot), lock_(slot.mutex_) {}
        BackendServiceSlot* slot_;
        std::unique_lock<std::shared_mutex> lock_;
    };
    // Health reports: any number at a time, waiting while a writer holds the slot.
    class ReadGuard {
      public:
        const std::shared_ptr<engine::BackendService>& service() const { return slot_->service_; }

      private:
        friend class BackendServiceSlot;
        explicit ReadGuard(BackendServiceSlot& slot) : slot_(&slot), lock_(slot.mutex_) {}
        BackendServiceSlot* slot_;
        std::shared_lock<std::shared_mutex> lock_;
    };

    WriteGuard write() { return WriteGuard(*this); }
    ReadGuard read() { return ReadGuard(*this); }

  private:
    std::shared_mutex mutex_;
    std::shared_ptr<engine::BackendService> service_;
};

// Builds the empty slot; `backend_service_slot_ref` calls it once.
BackendServiceSlot* init_backend_service_slot();
// The process-wide BACKEND_SERVICE, created on first use and never destroyed.
BackendServiceSlot& backend_service_slot_ref();

}  // namespace calyvex::state
