// The process entry point of corvane.
#include "lib/startup.h"

int main() { return corvane::app_main(); }
