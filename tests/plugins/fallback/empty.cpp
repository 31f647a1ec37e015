// Keeps the test support library non-empty when no stand-in is needed.
