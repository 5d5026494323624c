#ifndef ZUVO_TESTS_SUPPORT_FILE_LIMIT_H
#define ZUVO_TESTS_SUPPORT_FILE_LIMIT_H

// While one lives, no file may grow past `bytes` and a write beyond fails with EFBIG in place of
// killing the test (SIGXFSZ ignored): a full disk that strikes part-way through a write.

#include <csignal>
#include <sys/resource.h>

class file_size_limit_t {
public:
    explicit file_size_limit_t(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~file_size_limit_t()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    file_size_limit_t(const file_size_limit_t &) = delete;
    file_size_limit_t &operator=(const file_size_limit_t &) = delete;

private:
    struct rlimit old_;
    void (*old_handler_)(int);
};

#endif
