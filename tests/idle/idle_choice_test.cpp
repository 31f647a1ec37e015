// The idle-source chooser with fake candidates (the order, which candidates are opened, the refusal
// texts), the rule that refuses a source whose readings never change, and the Linux candidates'
// own refusals on a machine without a desktop (no session bus, no Wayland display, a Wayland
// session that rules out X11).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/idle_source_choice.h"
#include "platform/linux/idle_sources_linux.h"

namespace corvane::platform {
namespace {

// A candidate that counts its openings and either opens with a constant reading or refuses.
struct FakeCandidate {
    std::string name;
    std::optional<uint64_t> reading;  // none: refuses with "<name> is down"
    int opened = 0;

    IdleCandidate candidate() {
        return {name, [this]() -> Result<IdleReader> {
                    ++opened;
                    if (!reading) return make_error(name + " is down");
                    const uint64_t value = *reading;
                    return IdleReader([value]() -> Result<uint64_t> { return value; });
                }};
    }
};

struct ChoiceCase {
    std::vector<std::optional<uint64_t>> readings;  // per candidate, in order
    std::string chosen;                             // empty: none chosen
    std::string error;
    std::vector<int> opened;                        // openings per candidate
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, OpensInOrderUntilOneAnswers) {
    const ChoiceCase& c = GetParam();
    std::vector<FakeCandidate> fakes;
    for (size_t i = 0; i < c.readings.size(); ++i) fakes.push_back({std::string(1, char('A' + i)), c.readings[i]});
    std::vector<IdleCandidate> candidates;
    for (FakeCandidate& fake : fakes) candidates.push_back(fake.candidate());

    const auto chosen = choose_idle_source(candidates);
    if (c.chosen.empty()) {
        ASSERT_FALSE(chosen);
        EXPECT_EQ(chosen.error().message, c.error);
    } else {
        ASSERT_TRUE(chosen) << chosen.error().message;
        EXPECT_EQ(chosen->name, c.chosen);
        const size_t index = size_t(c.chosen[0] - 'A');
        EXPECT_EQ(*chosen->read(), *c.readings[index]);
    }
    std::vector<int> opened;
    for (const FakeCandidate& fake : fakes) opened.push_back(fake.opened);
    EXPECT_EQ(opened, c.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Choice,
    ::testing::Values(
        ChoiceCase{{7, 8, 9}, "A", "", {1, 0, 0}},
        ChoiceCase{{std::nullopt, 8, 9}, "B", "", {1, 1, 0}},
        ChoiceCase{{std::nullopt, std::nullopt, 0}, "C", "", {1, 1, 1}},
        ChoiceCase{{std::nullopt, std::nullopt, std::nullopt}, "", "A: A is down; B: B is down; C: C is down", {1, 1, 1}},
        ChoiceCase{{}, "", "no idle source is known on this system", {}}));

struct ReadingsCase {
    std::vector<Result<uint64_t>> readings;
    int max_readings;
    std::string error;  // empty: accepted
    int pauses;
};

class ChangingReadings : public ::testing::TestWithParam<ReadingsCase> {};

TEST_P(ChangingReadings, RefusesAConstantSource) {
    const ReadingsCase& c = GetParam();
    size_t next = 0;
    int pauses = 0;
    const Status status = require_changing_readings(
        [&]() { return c.readings.at(next++); }, c.max_readings, [&] { ++pauses; });
    if (c.error.empty()) {
        EXPECT_TRUE(status) << status.error().message;
    } else {
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message, c.error);
    }
    EXPECT_EQ(pauses, c.pauses);
}

Result<uint64_t> ms(uint64_t value) { return value; }
Result<uint64_t> failed(const char* text) { return make_error(text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangingReadings,
    ::testing::Values(
        ReadingsCase{{ms(0), ms(0), ms(0)}, 3, "answers but never changes (always 0 ms)", 2},
        ReadingsCase{{ms(4000), ms(4000), ms(4000)}, 3, "answers but never changes (always 4000 ms)", 2},
        ReadingsCase{{ms(1000), ms(1600)}, 3, "", 1},       // an idle user: the second reading grew
        ReadingsCase{{ms(35), ms(35), ms(12)}, 3, "", 2},   // a busy user: input reset it
        ReadingsCase{{failed("NotSupported")}, 3, "NotSupported", 0},
        ReadingsCase{{ms(5), failed("timed out")}, 3, "timed out", 1}));

// The Linux candidates, in their order, and what each says on a machine with no session bus, no
// Wayland display and a session that calls itself Wayland (so X11 is ruled out before any display
// is opened). The environment is set before the first use of the bus in this process.
TEST(LinuxCandidates, OrderAndRefusalsWithoutADesktop) {
    const auto runtime = std::filesystem::temp_directory_path() / ("corvane-idle-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);

    const auto candidates = linux_idle_candidates();
    std::vector<std::string> names;
    for (const IdleCandidate& candidate : candidates) names.push_back(candidate.name);
    EXPECT_EQ(names, (std::vector<std::string>{"org.gnome.Mutter.IdleMonitor", "org.freedesktop.ScreenSaver",
                                               "ext-idle-notify-v1", "XScreenSaverQueryInfo"}));

    const auto chosen = choose_idle_source(candidates);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().message,
              "org.gnome.Mutter.IdleMonitor: no session bus (DBUS_SESSION_BUS_ADDRESS is not set); "
              "org.freedesktop.ScreenSaver: no session bus (DBUS_SESSION_BUS_ADDRESS is not set); "
              "ext-idle-notify-v1: WAYLAND_DISPLAY is not set; "
              "XScreenSaverQueryInfo: the Wayland session gives no idle time to X11 clients");
    std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace corvane::platform
