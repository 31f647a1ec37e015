// The snapshot's JSON text, byte for byte, and the phase label rule.
#include <gtest/gtest.h>

#include <limits>

#include "timer/snapshot.h"

namespace corvane {
namespace {

TEST(SerializeSnapshot, DefaultRecordGivesTheFixedText) {
    const std::string json = serialize_snapshot(build_snapshot(TimerState{}));
    EXPECT_EQ(json,
              R"({"phase":"active","remaining":2700,"idle":false,"idleSecs":0,"idleThreshold":180,)"
              R"("activeSecs":2700,"overtime":0,"breakElapsed":0,"onBreak":false})");
    EXPECT_EQ(json.size(), 145u);
}

TEST(SerializeSnapshot, WritesTheWholeU64RangeExactly) {
    TimerState s;
    s.remaining = std::numeric_limits<uint64_t>::max();
    s.break_elapsed = std::numeric_limits<uint64_t>::max() - 1;
    const std::string json = serialize_snapshot(build_snapshot(s));
    EXPECT_NE(json.find(R"("remaining":18446744073709551615,)"), std::string::npos);
    EXPECT_NE(json.find(R"("breakElapsed":18446744073709551614,)"), std::string::npos);
}

TEST(SerializeSnapshot, OvertimeAndBreakShareThePhaseAndDifferInOnBreak) {
    TimerState s;
    s.break_due = true;
    s.overtime = 42;
    EXPECT_EQ(serialize_snapshot(build_snapshot(s)),
              R"({"phase":"break","remaining":2700,"idle":false,"idleSecs":0,"idleThreshold":180,)"
              R"("activeSecs":2700,"overtime":42,"breakElapsed":0,"onBreak":false})");
    s.on_break = true;
    s.idle = true;
    s.idle_secs = 300;
    s.break_elapsed = 7;
    EXPECT_EQ(serialize_snapshot(build_snapshot(s)),
              R"({"phase":"break","remaining":2700,"idle":true,"idleSecs":300,"idleThreshold":180,)"
              R"("activeSecs":2700,"overtime":42,"breakElapsed":7,"onBreak":true})");
}

TEST(PhaseLabel, FollowsPhaseTextThenOnBreak) {
    struct Case {
        const char* phase;
        bool on_break;
        const char* label;
    };
    const Case cases[] = {
        {"active", false, "active"},
        {"active", true, "active"},
        {"break", true, "break"},
        {"break", false, "overtime"},
        {"activ", false, "overtime"},   // not exactly "active"
        {"active ", true, "break"},
    };
    for (const Case& c : cases) {
        StateSnapshot snap;
        snap.phase = c.phase;
        snap.on_break = c.on_break;
        EXPECT_EQ(phase_label(snap), c.label) << c.phase << " " << c.on_break;
    }
}

TEST(PhaseLabel, ReturnsStaticTexts) {
    StateSnapshot a, b;
    a.phase = "break";
    b.phase = "break";
    EXPECT_EQ(phase_label(a).data(), phase_label(b).data());
}

}  // namespace
}  // namespace corvane
