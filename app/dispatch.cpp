#include "app/dispatch.h"

#include <vector>

#include "framework/runtime.h"

namespace calyvex::app {
namespace {

// The rows grouped by name length, so that a name is compared only with the names of its own length; as many
// groups as the longest name of the table has characters, plus one.
using LengthIndex = std::vector<std::vector<const CommandRow*>>;

const LengthIndex& rows_by_length() {
    static const LengthIndex index = [] {
        LengthIndex by_length;
        for (const CommandRow& row : command_table()) {
            if (row.name.size() >= by_length.size())
                by_length.resize(row.name.size() + 1);
            by_length[row.name.size()].push_back(&row);
        }
        return by_length;
    }();
    return index;
}

const CommandRow* find_row(std::string_view name) {
    const LengthIndex& index = rows_by_length();
    if (name.size() >= index.size())
        return nullptr;
    for (const CommandRow* row : index[name.size()])
        if (row->name == name)
            return row;
    return nullptr;
}

}  // namespace

bool invoke_handler(framework::CommandCall& call) {
    const CommandRow* row = find_row(call.name);
    if (!row)
        return false;
    if (row->mode == CommandMode::Sync) {
        Invocation in{call, call.window.app(), ArgReader(call.body, row->name)};
        row->invoke(in);
        return true;
    }
    // The whole call moves into the task; its arguments are read there.
    framework::runtime::spawn([row, moved = std::move(call)]() mutable {
        Invocation in{moved, moved.window.app(), ArgReader(moved.body, row->name)};
        row->invoke(in);
    });
    return true;
}

}  // namespace calyvex::app
