// The bounded keeping of rows that could not be written yet.
#include "db/held_phases.h"

#include <utility>

namespace corvane {

std::optional<PhaseRow> HeldPhases::hold(PhaseRow row) {
    rows_.push_back(std::move(row));
    if (rows_.size() <= limit_) return std::nullopt;
    // At most one over the limit: the rows are added one at a time. The front's erase moves at
    // most kMaxHeldPhases small rows, once per phase change of a database that stays unwritable.
    PhaseRow oldest = std::move(rows_.front());
    rows_.erase(rows_.begin());
    return oldest;
}

}  // namespace corvane
