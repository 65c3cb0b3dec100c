// POSIX side of the program runner: posix_spawn with descriptors on files, waitpid with a limit.
#include "tests/e2e/support/program.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"
#include "vandel/posix/system_files.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// posix_spawn is handed this process's own environment, so the program sees the same variables as
// the test.
extern char** environ;

namespace oblivar::test {

// pid stays -1 when pipe2 or posix_spawn failed, which started() and wait() read as "not started".
// reaped is set once waitpid has collected the child, so its pid, which the system may then reuse,
// is never signalled or waited for again; status is the raw wait status that wait() decodes.
struct running_program::os_state {
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    int input = -1;  // the pipe's end to write, when piped
};

// Reads the /proc/self/exe link and keeps everything up to and including the last '/', e.g.
// "/b/tests/e2e" gives "/b/tests/"; an unreadable link gives an empty string.
std::wstring own_folder() {
    std::string path;
    if (!vandel::posix::read_link("/proc/self/exe", path)) return std::wstring();
    return vandel::from_os_bytes(path.substr(0, path.find_last_of('/') + 1));
}

running_program::running_program(const std::wstring& program, const std::vector<std::wstring>& args,
                                 const std::string& input, const std::wstring& io_folder, bool piped)
    : os_(std::make_unique<os_state>()) {
    // Names of their own for each run: a file of the last run may still be held for a moment.
    static int runs = 0;
    const std::wstring run = std::to_wstring(++runs);
    in_path_ = io_folder + L"/stdin-" + run + L".txt";
    out_path_ = io_folder + L"/stdout-" + run + L".txt";
    write_bytes(in_path_, input);
    // The output file must exist beforehand: the open action below passes O_WRONLY | O_TRUNC
    // without O_CREAT.
    write_bytes(out_path_, "");
    const std::string exe = vandel::to_os_bytes(program);
    // bytes is complete before argv takes pointers into its strings, so those pointers stay valid
    // until posix_spawn; argv[0] is the program path, and argv ends with a null pointer.
    std::vector<std::string> bytes{exe};
    for (const auto& a : args) bytes.push_back(vandel::to_os_bytes(a));
    std::vector<char*> argv;
    for (auto& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    // On failure the constructor returns with pid -1. O_CLOEXEC keeps the write end out of the
    // child; the read end reaches fd 0 through dup2, which leaves the copy open across exec.
    if (piped && pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (piped)
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, vandel::to_os_bytes(in_path_).c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, vandel::to_os_bytes(out_path_).c_str(), O_WRONLY | O_TRUNC, 0);
    // Actions run in order, so stderr is duplicated from the already opened stdout and both share
    // one file offset: their bytes land in the order written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The program starts with the signals a shell gives it: none blocked, none ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A full set given to setsigdefault resets every signal to its default action, so a signal
    // this process ignores is not passed on as ignored; neither setting applies without the flags
    // below.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ) == 0) os_->pid = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its read end so that, once the child ends, a write fails with EPIPE instead
    // of blocking.
    if (piped) {
        close(pipe_fds[0]);
        os_->input = pipe_fds[1];
        write_input(input);
    }
}

// Input is closed first so a child reading stdin sees its end; a child never waited for is killed
// and reaped, and the run's files are removed in every case.
running_program::~running_program() {
    end_input();
    if (!waited_ && os_->pid > 0 && !os_->reaped) {
        kill(os_->pid, SIGKILL);
        int status = 0;
        waitpid(os_->pid, &status, 0);
    }
    unlink(vandel::to_os_bytes(in_path_).c_str());
    unlink(vandel::to_os_bytes(out_path_).c_str());
}

bool running_program::started() const { return os_->pid > 0; }

int running_program::process_id() const { return os_->pid > 0 ? os_->pid : 0; }

// WNOHANG makes waitpid return 0 while the child runs and its pid once it has ended; a program
// that never started counts as ended.
bool running_program::ended() {
    if (os_->pid <= 0 || os_->reaped) return true;
    os_->reaped = waitpid(os_->pid, &os_->status, WNOHANG) == os_->pid;
    return os_->reaped;
}

bool running_program::interrupt(int code) { return !ended() && kill(os_->pid, code) == 0; }

bool running_program::write_input(const std::string& text) {
    if (os_->input < 0) return false;
    // A program that ended meanwhile must not take the test down with SIGPIPE.
    sigset_t pipe_signal, old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(os_->input, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const timespec none{0, 0};
    if (done < text.size()) sigtimedwait(&pipe_signal, nullptr, &none);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return done == text.size();
}

void running_program::end_input() {
    if (os_->input >= 0) close(os_->input);
    os_->input = -1;
}

// Polls every 20 ms, e.g. 240 s gives at most 12000 polls. On timeout the child is killed and
// exit_code stays -1, as it does for a child ended by a signal; a result with only output() filled
// comes back once per run.
program_result running_program::wait(int timeout_s) {
    program_result result;
    if (os_->pid <= 0 || waited_) return result;
    for (int waited_ms = 0; waited_ms < timeout_s * 1000 && !ended(); waited_ms += 20) {
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (!os_->reaped) {
        kill(os_->pid, SIGKILL);
        waitpid(os_->pid, &os_->status, 0);
    } else if (WIFEXITED(os_->status)) {
        result.exit_code = WEXITSTATUS(os_->status);
    }
    waited_ = true;
    end_input();
    result.output = output();
    return result;
}

}  // namespace oblivar::test
