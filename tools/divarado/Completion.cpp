/*
 * Generates a bash completion script from the parser's own tables, so options and commands need no
 * second list. Each visible subcommand becomes one branch of a case statement that sets the words
 * for its options, option values and positional argument. Those words come from the parser for the
 * option names and from the matching Command for the values. The script finds the command on the
 * typed line, runs its branch and then offers one kind of candidate.
 */
#include "Completion.h"

#include <CLI/CLI.hpp>

namespace divarado {

namespace {

// The option names of app ("--json --type ..."), then inherited (the parent's options).
std::string OptionNames(const CLI::App& app, const std::string& inherited) {
    std::string names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& n : option->get_lnames()) names += " --" + n;
        for (const std::string& n : option->get_snames()) names += " -" + n;
    }
    // Each name was added with a space before it, so substr(1) drops the first one. The inherited
    // text brings its own leading space, which separates the two lists.
    return names.empty() ? inherited : names.substr(1) + inherited;
}

// "a b c" as a case pattern, "a|b|c".
std::string Alternatives(std::string words) {
    // Expects exactly one space between words, as BashCompletion builds its list; two in a row
    // would leave an empty alternative in the pattern.
    for (char& c : words)
        if (c == ' ') c = '|';
    return words;
}

// The words of a command's arguments and option values, as the script's case branch sets them.
std::string ValueCases(const Command& command) {
    // The entry with an empty name becomes args and the others become branches on the previous
    // word. For caps this gives args="AAC AAC1 AAC2" and a branch such as --channels) vals="1 2 3
    // 4 5 6 7 8".
    std::string args, options;
    for (const auto& [name, words] : command.values) {
        if (name.empty())
            args = " args=\"" + words + "\";";
        else
            options += "                " + name + ") vals=\"" + words + "\" ;;\n";
    }
    if (options.empty()) return args;
    return args + "\n            case $prev in\n" + options + "            esac";
}

}  // namespace

std::string BashCompletion(const CLI::App& app, const std::vector<Command>& commands,
                           const std::string& traceWords) {
    // The top level's options that reach every command (fall through to it).
    std::string inherited;
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        // These two are kept out of the inherited list only; OptionNames still offers them when no
        // command has been typed.
        if (name == "--help" || name == "--version") continue;
        for (const std::string& n : option->get_lnames()) inherited += " --" + n;
        for (const std::string& n : option->get_snames()) inherited += " -" + n;
    }
    std::string names, cases;
    // An empty filter makes get_subcommands return all declared subcommands, whereas the call
    // without an argument returns those found on the parsed command line. This pass must finish
    // before the next one, because the branch for help contains the complete list of names.
    for (const CLI::App* sub : app.get_subcommands({}))
        if (!sub->get_group().empty())  // not hidden
            names += (names.empty() ? "" : " ") + sub->get_name();
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_group().empty()) continue;
        // 'help' takes a command's name.
        std::string values = sub->get_name() == "help" ? " args=\"" + names + "\";" : "";
        // A Command is matched by the address of its App, not by name. A subcommand without one
        // keeps the value set above, which is empty except for help.
        for (const Command& c : commands)
            if (c.app == sub) values = ValueCases(c);
        cases += "        " + sub->get_name() + ")\n            opts=\"" +
                 OptionNames(*sub, inherited) + "\";" + values + " ;;\n";
    }
    // The script looks only at the text left of the cursor and keeps an unfinished last word in
    // cur, so prev is the word before it. Values of the previous option win, then option names if
    // cur starts with a dash, then the argument's words, and file names come last. At the end the
    // part up to the last colon is cut from the candidates: for cur "a:b", the candidate "a:bc"
    // becomes "bc".
    return "# bash completion for divarado (made by the tool from its own options)\n"
           "_divarado() {\n"
           "    local line=${COMP_LINE:0:COMP_POINT} words cur= prev= cmd= opts vals= args= i n\n"
           "    # The words as typed: bash would split a CATEGORY:LEVEL at its colon.\n"
           "    read -ra words <<<\"$line\"\n"
           "    n=${#words[@]}\n"
           "    if [[ $line != *[[:space:]] ]] && ((n > 0)); then\n"
           "        cur=${words[n - 1]}\n"
           "        n=$((n - 1))\n"
           "    fi\n"
           "    ((n > 0)) && prev=${words[n - 1]}\n"
           "    for ((i = 1; i < n; i++)); do\n"
           "        case ${words[i]} in\n"
           "            " +
           Alternatives(names) +
           ")\n"
           "                cmd=${words[i]}\n"
           "                break ;;\n"
           "        esac\n"
           "    done\n"
           "    case $cmd in\n" +
           cases +
           "        *)\n"
           "            opts=\"" +
           OptionNames(app, "") + "\"\n            args=\"" + names +
           "\" ;;\n"
           "    esac\n"
           "    [[ $prev == --trace ]] && vals=\"" +
           traceWords +
           "\"\n"
           "    if [[ -n $vals ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$vals\" -- \"$cur\"))\n"
           "    elif [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
           "    elif [[ -n $args ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$args\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "    # What replaces the current word starts after its last colon.\n"
           "    if [[ $cur == *:* ]]; then\n"
           "        local before=${cur%\"${cur##*:}\"}\n"
           "        COMPREPLY=(\"${COMPREPLY[@]#\"$before\"}\")\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _divarado divarado\n";
}

}  // namespace divarado
