/*
 * Implements the event module as a table of four synchronous commands. Each command first checks
 * the event name, then either answers a listener id or hands the payload to the app's emit or
 * emit_to. The only state is an id counter, since the page keeps its own handlers.
 * is_valid_event_name is the shared name check, also offered to other code through the header.
 */
#include "framework/modules/event_module.h"

#include <algorithm>
#include <atomic>

#include "framework/app.h"
#include "framework/modules/module_support.h"

namespace calyvex::framework::modules {
namespace {

// A missing or non-string event fails in string_arg; a present name is then checked character by
// character, e.g. "two words" fails on the space.
Result<std::string> event_arg(const Json& args, const std::string& command) {
    Result<std::string> event = string_arg(args, command, "event");
    if (event && !is_valid_event_name(*event))
        return fail(invalid_arg(command, "event", "event names may hold only letters, digits, -, /, : and _"));
    return event;
}

// The label that a target names, or nothing for a target that means every window.
Result<std::optional<std::string>> target_label(const Json& args) {
    auto target = args.find("target");
    // Both an absent and a null target are errors, so emit_to never broadcasts by omission.
    if (target == args.end() || target->is_null())
        return fail(invalid_arg("emit_to", "target", "missing target"));
    // A bare string is taken as a label.
    if (target->is_string())
        return std::optional<std::string>(target->get<std::string>());
    if (!target->is_object())
        return fail(invalid_arg("emit_to", "target", "expected a label or {kind, label}"));
    std::string kind = target->value("kind", "");
    // Any or App means all windows and yields an empty optional; any other kind, including none,
    // needs a string label, e.g. {kind: Window} alone fails.
    if (kind == "Any" || kind == "App")
        return std::optional<std::string>();
    auto label = target->find("label");
    if (label == target->end() || !label->is_string())
        return fail(invalid_arg("emit_to", "target", "a target of kind " + kind + " needs a label"));
    return std::optional<std::string>(label->get<std::string>());
}

Json payload_of(const Json& args) {
    // An absent payload is sent as null.
    return args.contains("payload") ? args["payload"] : Json(nullptr);
}

class EventModule : public TableModule {
  public:
    EventModule() {
        add_sync("listen", [this](const CommandCall&, const Json& args) -> Result<Json> {
            if (Result<std::string> event = event_arg(args, "listen"); !event)
                return fail(event.error());
            auto handler = args.find("handler");
            // A non-negative integer handler from the page is echoed back as the id, e.g. handler
            // 7 answers 7; otherwise a fresh id is drawn from the counter.
            if (handler != args.end() && handler->is_number_integer() && *handler >= 0)
                return *handler;
            // The atomic increment gives each fresh id once, even for concurrent listens.
            return Json(next_id_++);
        });
        // Only the name is checked; the module holds nothing to remove, so it answers null.
        add_sync("unlisten", [](const CommandCall&, const Json& args) -> Result<Json> {
            if (Result<std::string> event = event_arg(args, "unlisten"); !event)
                return fail(event.error());
            return Json(nullptr);
        });
        add_sync("emit", [](const CommandCall& call, const Json& args) -> Result<Json> {
            Result<std::string> event = event_arg(args, "emit");
            if (!event)
                return fail(event.error());
            call.window.app().emit(*event, payload_of(args));
            return Json(nullptr);
        });
        add_sync("emit_to", [](const CommandCall& call, const Json& args) -> Result<Json> {
            Result<std::string> event = event_arg(args, "emit_to");
            if (!event)
                return fail(event.error());
            Result<std::optional<std::string>> label = target_label(args);
            if (!label)
                return fail(label.error());
            // A label sends to that window alone; an empty optional falls back to emit, as for Any
            // or App.
            if (*label) {
                call.window.app().emit_to(**label, *event, payload_of(args));
            } else {
                call.window.app().emit(*event, payload_of(args));
            }
            return Json(nullptr);
        });
    }

    std::string name() const override { return "event"; }

  private:
    std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace

bool is_valid_event_name(const std::string& event) {
    // Bytes are tested as unsigned values against ASCII ranges, so any non-ASCII byte fails; the
    // empty check is needed because all_of is true for an empty range.
    return !event.empty() && std::ranges::all_of(event, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

std::shared_ptr<Module> make_event_module() {
    return std::make_shared<EventModule>();
}

}  // namespace calyvex::framework::modules
