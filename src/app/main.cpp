// The process entry point of corvane.
#include "app/startup.h"

int main() { return corvane::app_main(); }
