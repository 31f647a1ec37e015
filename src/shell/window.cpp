// Window helpers that need no toolkit: the spelling of resize directions as pages send them.
#include "shell/window.h"

#include <array>
#include <utility>

namespace corvane::shell {

std::optional<ResizeDirection> parse_resize_direction(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, ResizeDirection>, 8> names{{
        {"North", ResizeDirection::North},
        {"South", ResizeDirection::South},
        {"East", ResizeDirection::East},
        {"West", ResizeDirection::West},
        {"NorthEast", ResizeDirection::NorthEast},
        {"NorthWest", ResizeDirection::NorthWest},
        {"SouthEast", ResizeDirection::SouthEast},
        {"SouthWest", ResizeDirection::SouthWest},
    }};
    for (const auto& [name, direction] : names) {
        if (name == text) return direction;
    }
    return std::nullopt;
}

}  // namespace corvane::shell
