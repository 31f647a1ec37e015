// The opener's permission table as the program builds it: the "opener" global scope with the four
// address patterns, nothing denied.
#pragma once

#include "app_context/app_context.h"

namespace corvane::test {

inline AppContext opener_context() {
    AppContext context;
    context.permissions.global_scopes["opener"] = UrlScope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
    return context;
}

}  // namespace corvane::test
