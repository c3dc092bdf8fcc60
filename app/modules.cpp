#include "app/modules.h"

#include <string>

namespace calyvex::app {
namespace {

// A module that is named and does nothing yet; each is replaced by its real module as that lands.
class NamedModule : public framework::Module {
public:
    explicit NamedModule(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }

private:
    std::string name_;
};

}  // namespace

std::vector<std::shared_ptr<framework::Module>> shell_modules() {
    return {std::make_shared<NamedModule>("single-instance"), std::make_shared<NamedModule>("opener"),
            std::make_shared<NamedModule>("dialog"), std::make_shared<NamedModule>("fs"),
            std::make_shared<NamedModule>("deep-link")};
}

}  // namespace calyvex::app
