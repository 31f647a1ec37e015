// Opening an address with the desktop's default handler for its scheme. The one place that talks
// to the desktop for this, kept apart so that the opener's decisions are testable without it.
#pragma once

#include <string>

#include "util/result.h"

namespace corvane::shell {

// Hands `uri` to the default application of its scheme (GIO: mimeapps.list and the .desktop
// files of the XDG folders). The address goes to the program as one argument; no shell is
// involved. The program starts with this process's environment less the variables the program set
// for itself, so that it runs as the user's environment says. The error carries the desktop's
// reason.
Status open_uri_with_default_handler(const std::string& uri);

}  // namespace corvane::shell
