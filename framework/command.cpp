/*
 * Copies of a Responder share one State. Across copies and threads, the atomic exchange lets only
 * the first resolve or reject reach deliver; later answers are dropped, and answered() reports
 * whether an answer was given.
 */
#include "framework/command.h"

namespace calyvex::framework {

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
}

void Responder::resolve(Json value) const {
    if (!state_->used.exchange(true))
        state_->deliver(true, std::move(value));
}

void Responder::reject(const std::string& error) const {
    if (!state_->used.exchange(true))
        state_->deliver(false, Json(error));
}

bool Responder::answered() const {
    return state_->used.load();
}

}  // namespace calyvex::framework
