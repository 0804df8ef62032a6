#pragma once

#include "app/cli/program.h"

#include <memory>

namespace corvane::programs {

// The command-line programs, each whole but for its main(): run by runMain in their processes and
// by runProgram inside a test.
std::unique_ptr<cli::Program> contactsProgram();
std::unique_ptr<cli::Program> pageProgram();
std::unique_ptr<cli::Program> gatewayProgram();

} // namespace corvane::programs
