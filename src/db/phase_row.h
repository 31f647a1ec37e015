// PhaseRow: one finished phase as table `phases` stores it, before it is written: its label, start
// and end in Unix seconds (the duration is ended - started, worked out when the row is written).
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

struct PhaseRow {
    std::string phase;  // "active", "overtime" or "break"
    int64_t started = 0;
    int64_t ended = 0;

    bool operator==(const PhaseRow&) const = default;
};

}  // namespace corvane
