// The token bucket behind a source of log lines; see page_line_budget.h.
#include "util/line_budget.h"

#include <algorithm>

namespace corvane {

LineBudget::LineBudget(double per_second, double burst)
    : per_second_(per_second), burst_(burst), tokens_(burst) {}

LineBudget::Admission LineBudget::admit(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (started_ && now > last_) {
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        tokens_ = std::min(burst_, tokens_ + elapsed * per_second_);
    }
    if (!started_ || now > last_) last_ = now;  // a clock reading from the past earns nothing
    started_ = true;
    Admission admission;
    if (tokens_ < 1) {
        admission.write = false;
        admission.first_drop = dropped_ == 0;
        ++dropped_;
        last_drop_ = last_;
        return admission;
    }
    tokens_ -= 1;
    if (dropped_ > 0 && last_ - last_drop_ >= std::chrono::seconds(1)) {
        admission.dropped = dropped_;
        dropped_ = 0;
    }
    return admission;
}

}  // namespace corvane
