// A peer process for multi-process tests: started with arguments, its standard output read line by
// line with a bound on every wait, its standard input closable, and killable.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Passed to posix_spawn so that the peer gets this process's environment, including variables the
// tests set with setenv.
extern char** environ;

namespace coretest {

class PeerProcess {
  public:
    // The first argument must be the program's path, since posix_spawn does not search PATH. On
    // failure the object still exists, and started() tells the caller.
    explicit PeerProcess(const std::vector<std::string>& args) {
        int out[2], in[2];
        // Close-on-exec keeps these descriptors out of other children, where a copy of a write end
        // would hold back end of file. The dup2 actions give the peer copies on 0 and 1 without
        // that flag.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end, or read() would not report end of output
        // after the peer exits.
        close(out[1]);
        close(in[0]);
        out_ = out[0];
        in_ = in[1];
    }
    ~PeerProcess() {
        // A kill cannot be ignored, so the wait that follows ends and leaves no zombie.
        closeInput();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) close(out_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The next line without its newline; nothing on end of output or when `bound` passes.
    std::optional<std::string> line(std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            // One read may bring several lines; the rest stay in the buffer for later calls.
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            // The remaining time is worked out anew each round, so output arriving in small pieces
            // cannot stretch the bound.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[8192];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid() const { return pid_; }
    void closeInput() {
        if (in_ >= 0) close(in_);
        // Makes a second call, such as the destructor's, harmless to a descriptor number reused
        // meanwhile.
        in_ = -1;
    }
    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    // The exit status (-1 when killed by a signal).
    int wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        // Once reaped, the pid may be reused, so signal() and the destructor must not use it.
        // After this started() is false and another wait() gives -1.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
};

}  // namespace coretest
