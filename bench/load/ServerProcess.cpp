#include "bench/load/ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/load/ProcessStats.h"

namespace load {

ServerProcess::~ServerProcess() {
    if (pid_ > 0 && Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (console_ >= 0) {
        close(console_);
    }
}

bool ServerProcess::Start(const std::vector<std::string>& command, const std::string& logPath) {
    int pipeEnds[2];
    if (command.empty() || pipe(pipeEnds) != 0) {
        return false;
    }
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log < 0) {
        return false;
    }
    std::vector<char*> arguments;
    for (const std::string& word : command) {
        arguments.push_back(const_cast<char*>(word.c_str()));
    }
    arguments.push_back(nullptr);

    startNs_ = NowNs();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeEnds[0], STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        close(log);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(pipeEnds[0]);
    close(log);
    console_ = pipeEnds[1];
    return pid_ > 0;
}

bool ServerProcess::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

long ServerProcess::Stop(uint32_t timeoutMs) {
    if (!Running()) {
        return 0;
    }
    const int64_t begin = NowNs();
    const char stop[] = "0\n";
    if (write(console_, stop, sizeof stop - 1) < 0) {
        // Nobody reads the console any more; the wait below decides.
    }
    while (NowNs() - begin < int64_t{timeoutMs} * 1000000) {
        if (!Running()) {
            return static_cast<long>((NowNs() - begin) / 1000000);
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

}  // namespace load
