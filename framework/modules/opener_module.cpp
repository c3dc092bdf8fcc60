/*
 * Serves the opener commands. open_url checks the address, and any `with` program, against the
 * OpenerScope built in on_build, then passes the address to the application's default handler off
 * the main thread. open_path and reveal_item_in_dir are synchronous rows that always refuse and
 * repeat the given path in the refusal.
 */
#include "framework/modules/opener_module.h"

#include <mutex>

#include "framework/app.h"
#include "framework/modules/module_support.h"
#include "framework/scope/opener_scope.h"

namespace calyvex::framework::modules {
namespace {

class OpenerModule : public TableModule {
  public:
    OpenerModule() {
        add_async("open_url", [this](const CommandCall& call, const Json& args) -> Result<Json> {
            Result<std::string> url = string_arg(args, "open_url", "url");
            if (!url)
                return fail(url.error());
            // An absent `with` is passed as nullopt. The scope's refusal text becomes the answer
            // unchanged.
            if (Result<> admitted = scope().check_url(*url, optional_string_arg(args, "with")); !admitted)
                return fail(admitted.error());
            if (Result<> opened = call.window.app().open_with_default_handler(*url); !opened)
                return fail(opened.error());
            return Json(nullptr);
        });
        add_sync("open_path", [](const CommandCall&, const Json& args) -> Result<Json> {
            std::string path = optional_string_arg(args, "path").value_or("");
            std::optional<std::string> with = optional_string_arg(args, "with");
            // A missing path appears as an empty string in the refusal instead of causing an
            // argument error.
            return fail("Not allowed to open path " + path + (with ? " with " + *with : std::string()));
        });
        add_sync("reveal_item_in_dir", [](const CommandCall&, const Json& args) -> Result<Json> {
            return fail("Not allowed to reveal path " + optional_string_arg(args, "path").value_or(""));
        });
    }

    std::string name() const override { return "opener"; }

    Result<> on_build(AppHandle& app) override {
        config::AccessScope table = global_scope(app, "opener");
        std::lock_guard lock(mutex_);
        scope_ = std::make_shared<OpenerScope>(table);
        return {};
    }

  private:
    const OpenerScope& scope() const {
        // Calls made before on_build are checked against an empty access scope.
        static const OpenerScope nothing{config::AccessScope{}};
        std::lock_guard lock(mutex_);
        return scope_ ? *scope_ : nothing;
    }

    mutable std::mutex mutex_;
    std::shared_ptr<const OpenerScope> scope_;
};

}  // namespace

std::shared_ptr<Module> make_opener_module() {
    return std::make_shared<OpenerModule>();
}

}  // namespace calyvex::framework::modules
