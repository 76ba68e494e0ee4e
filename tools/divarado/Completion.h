// Bash completion for the commands, options and values the parser knows.
#pragma once

#include <string>
#include <vector>

#include "Cli.h"

namespace CLI {
class App;
}

namespace divarado {

// A bash script that completes divarado's commands, their options, the values of the options
// that take words (each command's Command::values, and traceWords for --trace) and file names
// for the rest.
std::string BashCompletion(const CLI::App& app, const std::vector<Command>& commands,
                           const std::string& traceWords);

}  // namespace divarado
