// Output of the probe programs of the process tests: whole texts written straight to standard
// output with write(2), unbuffered, so that the test reading the pipe sees each line as soon as it is
// printed and a probe that is killed loses nothing it already printed.
#pragma once

#include <unistd.h>

#include <string>

namespace corvane::test {

inline void write_out(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace corvane::test
