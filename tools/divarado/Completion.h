// Bash completion for the commands and options the parser knows.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace divarado {

// A bash script that completes divarado's commands, their options and file names.
std::string BashCompletion(const CLI::App& app);

}  // namespace divarado
