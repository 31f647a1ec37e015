// The token bucket behind a source of log lines; see line_budget.h.
#include "util/line_budget.h"

#include <algorithm>

namespace corvane {

LineBudget::LineBudget(double per_second, double burst, Notes notes)
    : per_second_(per_second), burst_(burst), notes_(notes), tokens_(burst) {}

LineBudget::Admission LineBudget::admit(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (started_ && now > last_) {
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        tokens_ = std::min(burst_, tokens_ + elapsed * per_second_);
    }
    if (!started_ || now > last_) last_ = now;  // a clock reading from the past earns nothing
    started_ = true;
    const bool own_lines = notes_ == Notes::own_lines;
    const double cost = 1 + (own_lines && dropped_ > 0 ? 1 : 0);
    Admission admission;
    if (tokens_ < cost) {
        admission.write = false;
        admission.first_drop = !in_run_;
        // The announcement is written although no token was left: it is owed, and repaid before the
        // next line. One per run, and a run ends only with a line written, so at most one is owed.
        if (admission.first_drop && own_lines) tokens_ -= 1;
        in_run_ = true;
        ++dropped_;
        last_drop_ = last_;
        return admission;
    }
    tokens_ -= cost;
    admission.dropped = dropped_;
    dropped_ = 0;
    if (in_run_ && last_ - last_drop_ >= std::chrono::seconds(1)) in_run_ = false;
    return admission;
}

}  // namespace corvane
