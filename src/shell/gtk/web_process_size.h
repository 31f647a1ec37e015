// The resident size of the engine's web content process, read from /proc (the GTK backend is Linux
// only). The engine does not name its processes through the API, so the process is found among
// this process's children by its name: the engine starts one web process, which every window
// shares, and one network process. A look at a process found before reads its stat line alone
// (about 20 µs); finding it reads each thread's list of children and the stat line of each child
// (about 0.3 ms; bench/web_engine_notes.md).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

// The fields of one /proc/<pid>/stat line that the look needs.
struct ProcStat {
    std::string name;         // the process's command name, at most 15 bytes, as the kernel keeps it
    long parent = 0;          // the parent's process id
    uint64_t resident_pages = 0;
};

// Reads a /proc/<pid>/stat line; nothing when the text is not one. The name stands in parentheses
// and may itself hold blanks and parentheses, so the fields are counted from the last ')'.
std::optional<ProcStat> parse_proc_stat(std::string_view text);

struct WebProcessSize {
    pid_t pid = 0;
    uint64_t resident_bytes = 0;
};

// The web content process among this process's children (the largest, should there be more than
// one), or nothing when none runs: none started yet, or one ended and the next not yet started.
// `known`, the process found by the look before (0 for none), is taken again while it is still a
// web process of this one.
std::optional<WebProcessSize> find_web_process(pid_t known = 0);

}  // namespace corvane::shell
