#ifndef ZUVO_TESTS_SUPPORT_STDOUT_PIPE_H
#define ZUVO_TESTS_SUPPORT_STDOUT_PIPE_H

// What a call prints on the standard output, taken through a pipe: a captured file would meet a
// file size limit the call runs under. The output must fit the pipe (64 KB).

#include <unistd.h>

#include <cstdio>
#include <string>

template <typename F>
std::string stdout_through_pipe(F &&call)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "(no pipe)";
    }
    fflush(stdout);
    int saved = dup(1);
    dup2(fds[1], 1);
    close(fds[1]);
    call();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        out.append(buf, (size_t)n);
    }
    close(fds[0]);
    return out;
}

#endif
