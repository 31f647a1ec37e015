// The environment report that start-up writes to the log: three lines describing the program's
// build, the operating system and a few environment variables. Each platform fills in what it can
// tell; the line layout is the same everywhere.
#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

// The three lines, without line feeds, in order:
// 1. "environment: corvane v1.0.0 | os={os} arch={arch} | autostarted={true|false}", {os} and {arch}
//    fixed when the program is built;
// 2. "environment: os-detail={version} (type={type}, edition={edition}, bitness={bitness})";
// 3. the platform's environment variables of interest, "<unset>" for one that is not set or is not
//    valid Unicode (Windows: "environment: windows-session={SESSIONNAME}
//    processors={NUMBER_OF_PROCESSORS} proc-arch={PROCESSOR_ARCHITECTURE}").
std::vector<std::string> environment_report_lines(bool autostarted);

}  // namespace corvane::platform
