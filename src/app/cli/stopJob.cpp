// In a file of its own: only the programs that page link the engine through it.
#include "app/cli/exitStatus.h"
#include "app/cli/startUp.h"
#include "engine/pagingEngine.h"

namespace corvane::cli {

std::unique_ptr<StopSignals> stopJobOnSignals(PagingEngine& engine, std::function<void()> then) {
    return std::make_unique<StopSignals>(
        [&engine, then = std::move(then)] {
            engine.cancelJob(QStringLiteral("ERROR: Send cancelled, the program was stopped."));
            if (then) {
                then();
            }
        },
        code(ExitStatus::NotEveryone));
}

} // namespace corvane::cli
