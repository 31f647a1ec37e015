// HeldPhases: finished phases whose rows could not be written yet (the file system was full, or
// another program held the database's write lock past the busy time-out), oldest first, kept until
// a later write takes them along. It is bounded: a database that stays unwritable for a long time
// costs a fixed amount of memory, and past the limit the oldest row is given up. A plain value
// without a lock of its own: its owner guards it (the program keeps it under the phase cursor's
// lock, beside the phase in progress).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "db/phase_row.h"

namespace corvane {

// A day of phases, as one-minute breaks and sessions would make them; real days have far fewer.
inline constexpr std::size_t kMaxHeldPhases = 1440;

class HeldPhases {
public:
    explicit HeldPhases(std::size_t limit = kMaxHeldPhases) : limit_(limit) {}

    // Keeps `row` after the rows already held. When that makes more rows than the limit, the oldest
    // is given up and returned, so that the caller can say which phase was lost.
    std::optional<PhaseRow> hold(PhaseRow row);

    // The held rows, oldest first.
    const std::vector<PhaseRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::size_t limit() const { return limit_; }

    // Forgets every held row; called once they have been written.
    void clear() { rows_.clear(); }

private:
    std::size_t limit_;
    std::vector<PhaseRow> rows_;
};

}  // namespace corvane
