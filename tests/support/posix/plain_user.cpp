// POSIX test helper: a plain user's child process (fork, a private mount namespace, setgroups,
// setgid, setuid) and the folder it owns (lchown, nftw).
#include "tests/support/posix/plain_user.h"

#include "vandel/os_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is copied into the child's environment by run_program.
extern char** environ;

namespace oblivar::test {

namespace {

// The child's exit code when it could not become the user in its folder.
constexpr int not_the_user = 125;

// This is the nftw callback. lchown changes a link's own owner, and returning -1 stops the walk,
// making nftw return -1.
int hand_over_entry(const char* path, const struct stat*, int, struct FTW*) {
    return lchown(path, plain_user::id, plain_user::id) == 0 ? 0 : -1;
}

}  // namespace

// The constructor makes the folder, checks for root, hands the folder over, then runs an empty
// body. If that child cannot become the user, unavailable_ says why.
plain_user::plain_user(const sandbox& sb, const std::wstring& rel) : folder_(sb.path(rel)) {
    make_dirs(folder_);
    if (geteuid() != 0) {
        unavailable_ = "only root can run work as another user";
        return;
    }
    hand_over();
    if (run([] { return 0; }) != 0) unavailable_ = "no child can be made the plain user in a mount namespace of its own";
}

std::wstring plain_user::path(const std::wstring& rel) const { return folder_ + L"/" + rel; }

// The child binds the folder over /tmp, so every path it sees starts there.
std::wstring plain_user::seen(const std::wstring& rel) { return L"/tmp/" + rel; }

void plain_user::hand_over() const {
    // FTW_PHYS follows no link and FTW_MOUNT stays on the folder's file system; 16 is the most
    // descriptors nftw keeps open.
    if (nftw(vandel::to_os_bytes(folder_).c_str(), hand_over_entry, 16, FTW_PHYS | FTW_MOUNT) != 0)
        ADD_FAILURE() << "cannot give " << vandel::to_os_bytes(folder_) << " to the plain user: " << std::strerror(errno);
}

int plain_user::run(const std::function<int()>& body) const {
    const std::string folder = vandel::to_os_bytes(folder_);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    // Mounts are made private recursively before the bind, so the bind over /tmp does not
    // propagate. setgid must come before setuid, which removes the right to change the group. A
    // successful setuid(0) afterwards means root could be regained, so that also counts as
    // failure.
    if (pid == 0) {
        // The mount over /tmp stays in this child's own namespace: private, it reaches no other.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(folder.c_str(), "/tmp", nullptr, MS_BIND | MS_REC, nullptr) != 0 || setgroups(0, nullptr) != 0 ||
            setgid(id) != 0 || setuid(id) != 0 || setuid(0) == 0 || chdir("/tmp") != 0)
            _exit(not_the_user);
        // _exit leaves without running the parent's atexit handlers or flushing stdio buffers it
        // copied.
        _exit(body());
    }
    int status = 0;
    // waitpid is retried on EINTR. A child killed by a signal, or exiting with 125, gives -1, so a
    // body returning 125 reads as a failure to become the user.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == not_the_user) return -1;
    return WEXITSTATUS(status);
}

int plain_user::run_program(const std::wstring& program, const std::vector<std::wstring>& args,
                            const std::wstring& output) const {
    // Opened here, as root: the user reaches neither the program's nor the output's folder.
    const int exe = open(vandel::to_os_bytes(program).c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(vandel::to_os_bytes(output).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (exe < 0 || out < 0) {
        if (exe >= 0) close(exe);
        if (out >= 0) close(out);
        return -1;
    }
    // make_dirs creates these folders as root, so each is given to the user on its own.
    for (const wchar_t* rel : {L"home", L"home/.config", L"home/.local", L"home/.local/share", L"home/.cache", L"tmp"}) {
        make_dirs(path(rel));
        if (lchown(vandel::to_os_bytes(path(rel)).c_str(), id, id) != 0) ADD_FAILURE() << "cannot give the user its home";
    }

    std::vector<std::string> words{vandel::to_os_bytes(program)};
    for (const auto& a : args) words.push_back(vandel::to_os_bytes(a));
    const std::string home = vandel::to_os_bytes(seen(L"home"));
    const std::vector<std::string> own{"HOME=" + home,
                                       "TMPDIR=" + vandel::to_os_bytes(seen(L"tmp")),
                                       "XDG_CONFIG_HOME=" + home + "/.config",
                                       "XDG_DATA_HOME=" + home + "/.local/share",
                                       "XDG_CACHE_HOME=" + home + "/.cache"};
    std::vector<std::string> settings(own);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The key keeps its '=', so "HOME=/root" gives "HOME=", matches "HOME=/tmp/home" and is
        // dropped, while "HOMEX=1" stays. An entry without '=' gives an empty key, which matches
        // any entry, so it is dropped. Every XDG_ variable is dropped.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = key.compare(0, 4, "XDG_") == 0;
        for (const auto& o : own) replaced = replaced || o.compare(0, key.size(), key) == 0;
        if (!replaced) settings.push_back(entry);
    }
    // argv and envp are built before the fork, so the child only redirects and runs the program.
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& s : settings) envp.push_back(s.data());
    envp.push_back(nullptr);

    const int code = run([&] {
        // stdin comes from /dev/null, and stdout and stderr go to out. 124 is returned when a
        // redirection fails or fexecve returns.
        const int none = open("/dev/null", O_RDONLY);
        if (none < 0 || dup2(none, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) return 124;
        fexecve(exe, argv.data(), envp.data());
        return 124;
    });
    close(exe);
    close(out);
    return code;
}

int mode_of(const std::wstring& path) {
    struct stat st {};
    if (lstat(vandel::to_os_bytes(path).c_str(), &st) != 0) return -1;
    // The mask keeps the setuid, setgid and sticky bits along with the permissions.
    return static_cast<int>(st.st_mode & 07777);
}

void set_mode(const std::wstring& path, int mode) {
    if (fchmodat(AT_FDCWD, vandel::to_os_bytes(path).c_str(), static_cast<mode_t>(mode), AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "cannot set the mode of " << vandel::to_os_bytes(path) << ": " << std::strerror(errno);
}

}  // namespace oblivar::test
