#pragma once

// The opener module: addresses handed to the system's default handler, inside the opener scope.

#include <memory>

#include "framework/module.h"

namespace calyvex::framework::modules {

// "opener": open_url hands an address that the opener scope admits to the system's default handler
// (AppHandle::open_with_default_handler), off the main thread; open_path and reveal_item_in_dir are refused, since
// the scope admits no paths.
std::shared_ptr<Module> make_opener_module();

}  // namespace calyvex::framework::modules
