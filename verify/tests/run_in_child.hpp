// run_in_child: runs a piece of a test in a forked child process, for what
// must not touch the test process itself (fork handlers, seccomp filters,
// lowered resource limits), and returns the text the child produced; and
// mapped_bytes, the process's address space, to lower its limit from.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

// clang marks an address-sanitized build by a feature, g++ by a macro; the
// sanitizer aborts when its own mappings hit an address-space limit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLADOR_HAS_ASAN 1
#endif
#endif
#if !defined(TALLADOR_HAS_ASAN) && defined(__SANITIZE_ADDRESS__)
#define TALLADOR_HAS_ASAN 1
#endif
#ifndef TALLADOR_HAS_ASAN
#define TALLADOR_HAS_ASAN 0
#endif

namespace tallador::test_support {

inline std::size_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

inline std::string run_in_child(const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::string text;
        try {
            text = work();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        }
        const ssize_t written = write(pipe_ends[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return text;
}

}  // namespace tallador::test_support
