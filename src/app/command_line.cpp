// Parsing of the program's two options.
#include "app/command_line.h"

#include <algorithm>

namespace corvane {

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine out;
    // Only the first "--debug" counts; the argument after it is taken as the path even when it is
    // itself an option such as "--autostarted".
    const auto debug = std::find(args.begin(), args.end(), DEBUG_OPTION);
    if (debug != args.end() && std::next(debug) != args.end()) out.debug_path = *std::next(debug);
    out.autostarted = std::find(args.begin(), args.end(), AUTOSTARTED_OPTION) != args.end();
    return out;
}

}  // namespace corvane
