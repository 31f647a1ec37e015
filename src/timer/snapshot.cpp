// Building and writing the state snapshot, and the phase label derived from it. The JSON is written
// by hand: the key order is part of what the pages and tests rely on, and the integers must stay
// exact over the whole unsigned 64-bit range, which a JSON library holding doubles would not promise.
#include "timer/snapshot.h"

#include <charconv>

namespace corvane {

namespace {

constexpr std::string_view LABEL_ACTIVE = "active";
constexpr std::string_view LABEL_OVERTIME = "overtime";
constexpr std::string_view LABEL_BREAK = "break";

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += HEX[byte >> 4];
                    out += HEX[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_u64(std::string& out, uint64_t value) {
    char digits[20];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;  // 20 digits always suffice for a u64
    out.append(digits, end);
}

void append_key(std::string& out, std::string_view key, bool first) {
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":";
}

}  // namespace

StateSnapshot build_snapshot(const TimerState& s) {
    StateSnapshot snap;
    snap.phase = s.break_due ? "break" : "active";
    snap.remaining = s.remaining;
    snap.idle = s.idle;
    snap.idle_secs = s.idle_secs;
    snap.idle_threshold = s.idle_threshold;
    snap.active_secs = s.active_duration;
    snap.overtime = s.overtime;
    snap.break_elapsed = s.break_elapsed;
    snap.on_break = s.on_break;
    return snap;
}

std::string serialize_snapshot(const StateSnapshot& snap) {
    std::string out;
    out.reserve(192);
    out += '{';
    append_key(out, "phase", true);
    append_json_string(out, snap.phase);
    append_key(out, "remaining", false);
    append_u64(out, snap.remaining);
    append_key(out, "idle", false);
    out += snap.idle ? "true" : "false";
    append_key(out, "idleSecs", false);
    append_u64(out, snap.idle_secs);
    append_key(out, "idleThreshold", false);
    append_u64(out, snap.idle_threshold);
    append_key(out, "activeSecs", false);
    append_u64(out, snap.active_secs);
    append_key(out, "overtime", false);
    append_u64(out, snap.overtime);
    append_key(out, "breakElapsed", false);
    append_u64(out, snap.break_elapsed);
    append_key(out, "onBreak", false);
    out += snap.on_break ? "true" : "false";
    out += '}';
    return out;
}

std::string_view phase_label(const StateSnapshot& snap) {
    if (snap.phase == LABEL_ACTIVE) return LABEL_ACTIVE;
    return snap.on_break ? LABEL_BREAK : LABEL_OVERTIME;
}

}  // namespace corvane
