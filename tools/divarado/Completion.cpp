#include "Completion.h"

#include <CLI/CLI.hpp>

namespace divarado {

namespace {

// The option names of app ("--json --type ..."), with the help and the parent's options.
std::string OptionNames(const CLI::App& app, const std::string& inherited) {
    std::string names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& n : option->get_lnames()) names += " --" + n;
        for (const std::string& n : option->get_snames()) names += " -" + n;
    }
    return names.empty() ? inherited : names.substr(1) + inherited;
}

// "a b c" as a case pattern, "a|b|c".
std::string Alternatives(std::string words) {
    for (char& c : words)
        if (c == ' ') c = '|';
    return words;
}

}  // namespace

std::string BashCompletion(const CLI::App& app) {
    // The top level's options that reach every command (fall through to it).
    std::string inherited;
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        if (name == "--help" || name == "--version") continue;
        for (const std::string& n : option->get_lnames()) inherited += " --" + n;
        for (const std::string& n : option->get_snames()) inherited += " -" + n;
    }
    std::string commands, cases;
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_group().empty()) continue;  // hidden
        commands += (commands.empty() ? "" : " ") + sub->get_name();
        cases +=
            "        " + sub->get_name() + ") opts=\"" + OptionNames(*sub, inherited) + "\" ;;\n";
    }
    return "# bash completion for divarado (made by the tool from its own options)\n"
           "_divarado() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} cmd= opts i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "            " +
           Alternatives(commands) + ")\n" +
           "                cmd=${COMP_WORDS[i]}\n"
           "                break ;;\n"
           "        esac\n"
           "    done\n"
           "    case $cmd in\n" +
           cases +
           "        *)\n"
           "            COMPREPLY=($(compgen -W \"" +
           commands + " " + OptionNames(app, "") +
           "\" -- \"$cur\"))\n"
           "            return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _divarado divarado\n";
}

}  // namespace divarado
