#include "engine/engine_run.h"

namespace calyvex::engine {
namespace {

std::unexpected<std::string> execute_failure(const std::string& description) {
    return std::unexpected("Failed to execute backend: " + description);
}

}  // namespace

std::expected<platform::ChildProcess, std::string> spawn_engine(const std::string& engine_path,
                                                                std::vector<std::string> args,
                                                                std::optional<std::string> stdin_bytes,
                                                                const Spawner& spawn) {
    auto child = spawn({engine_path, std::move(args), std::move(stdin_bytes)});
    if (!child) {
        return execute_failure(child.error());
    }
    return child;
}

std::expected<platform::FinishedRun, std::string> wait_for_engine(platform::ChildProcess& engine) {
    auto run = engine.wait();
    if (!run) {
        return std::unexpected("Failed to wait for backend: " + run.error());
    }
    return run;
}

std::expected<platform::FinishedRun, std::string> run_engine_blocking(const std::string& engine_path,
                                                                      std::vector<std::string> args,
                                                                      std::optional<std::string> stdin_bytes) {
    auto run = platform::run_blocking({engine_path, std::move(args), std::move(stdin_bytes)});
    if (!run) {
        return execute_failure(run.error());
    }
    return run;
}

std::future<std::expected<platform::FinishedRun, std::string>> run_engine_one_shot(const std::string& engine_path,
                                                                                   std::vector<std::string> args) {
    return std::async(std::launch::deferred,
                      [outcome = platform::run_one_shot_async({engine_path, std::move(args), {}})]() mutable
                      -> std::expected<platform::FinishedRun, std::string> {
                          auto run = outcome.get();
                          if (!run) {
                              return execute_failure(run.error());
                          }
                          return run;
                      });
}

}  // namespace calyvex::engine
