// The process entry point of corvane.
#include "app/startup.h"
#include "platform/std_error.h"

int main() {
    // Before anything can open a file: a launcher may have closed standard error (`corvane 2>&-`).
    corvane::platform::keep_standard_streams_open();
    return corvane::app_main();
}
