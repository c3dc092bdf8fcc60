/*
 * Builds the app module, which answers four synchronous commands from the calling window's
 * application context or a constant, and a placeholder module that gets a name but no commands.
 * Each command is added to the TableModule's table in the constructor, so the set of answered
 * commands is fixed once the module exists.
 */
#include "framework/modules/app_module.h"

#include "framework/app.h"
#include "framework/modules/module_support.h"

namespace calyvex::framework::modules {
namespace {

class AppModule : public TableModule {
  public:
    AppModule() {
        // Each answer reads the context through the calling window's app, so it comes from the app
        // that owns the window the call came from.
        add_sync("name", [](const CommandCall& call, const Json&) -> Result<Json> {
            return Json(call.window.app().context().identity.name);
        });
        add_sync("version", [](const CommandCall& call, const Json&) -> Result<Json> {
            return Json(call.window.app().context().config.version);
        });
        add_sync("identifier", [](const CommandCall& call, const Json&) -> Result<Json> {
            return Json(call.window.app().context().config.identifier);
        });
        add_sync("framework_version",
                 [](const CommandCall&, const Json&) -> Result<Json> { return Json(FRAMEWORK_VERSION); });
    }

    std::string name() const override { return "app"; }
};

// Adds nothing to its table; only the name given at construction sets one instance apart from
// another.
class UnsupportedModule : public TableModule {
  public:
    explicit UnsupportedModule(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }

  private:
    std::string name_;
};

}  // namespace

std::shared_ptr<Module> make_app_module() {
    return std::make_shared<AppModule>();
}

std::shared_ptr<Module> make_unsupported_module(std::string name) {
    return std::make_shared<UnsupportedModule>(std::move(name));
}

}  // namespace calyvex::framework::modules
