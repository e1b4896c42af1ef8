// A helper process for the multi-process tests: started with pipes on its stdin and stdout, talked
// to line by line, ended by closing its stdin or by a signal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of output without its newline; nothing on time-out or end of output.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void writeLine(const std::string& line);
    void closeInput();
    void kill(int signal);
    // Exit status (or 128 + signal); -1 on time-out.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool reaped_ = false;
};

// The helper executable built beside the tests.
std::string helperPath();
// A fresh private directory under ZYN_TEST_TMP (else /tmp).
std::string makeTempDir(const char* tag);
