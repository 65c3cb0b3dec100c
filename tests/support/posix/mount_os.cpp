// POSIX side of the test mounts: tmpfs, ramfs, overlays and binds by mount(2), overlays also by
// the new mount API, loop devices by their ioctls.
#include "tests/support/mount.h"
#include "vandel/files.h"
#include "vandel/os_text.h"
#include "vandel/posix/system_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace oblivar::test {

namespace {

// The whole text of a small system file, without its final line breaks; empty when unreadable.
std::string read_text(const std::string& path) {
    // Trailing newlines are stripped so that the kernel's "path\n" compares equal to the path
    // itself.
    std::string out;
    if (!vandel::posix::read_small_file(path, out)) return std::string();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

// require_inside runs before make_dirs, so nothing is created outside the sandbox. mounted_
// records success, so the destructor unmounts only what this object mounted. With size_kib 1024
// and options "uid=0", the option string is "size=1024k,mode=0755,uid=0".
scoped_tmpfs::scoped_tmpfs(const sandbox& sb, const std::wstring& path, int size_kib, const std::string& options)
    : path_(path) {
    sb.require_inside(path);
    make_dirs(path);
    const std::string all = "size=" + std::to_string(size_kib) + "k,mode=0755" + (options.empty() ? "" : "," + options);
    mounted_ = mount("oblivar-test", vandel::to_os_bytes(path).c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                     all.c_str()) == 0;
}

scoped_tmpfs::~scoped_tmpfs() {
    // MNT_DETACH detaches the mount at once even while files in it are still open.
    if (mounted_) umount2(vandel::to_os_bytes(path_).c_str(), MNT_DETACH);
}

// Same as the tmpfs, but ramfs takes no size, so only the mode is passed.
scoped_ramfs::scoped_ramfs(const sandbox& sb, const std::wstring& path) : path_(path) {
    sb.require_inside(path);
    make_dirs(path);
    mounted_ = mount("oblivar-test", vandel::to_os_bytes(path).c_str(), "ramfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                     "mode=0755") == 0;
}

scoped_ramfs::~scoped_ramfs() {
    if (mounted_) umount2(vandel::to_os_bytes(path_).c_str(), MNT_DETACH);
}

scoped_loop_device::scoped_loop_device(const sandbox& sb, const std::wstring& image) {
    sb.require_inside(image);
    // The image's real path is what sysfs reports as backing_file, so it is needed for the check
    // below.
    const std::string real = vandel::posix::real_path(vandel::to_os_bytes(image));
    if (real.empty()) return;
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return;
    // There are up to 10 tries; the loop also ends as soon as fd_ holds a device.
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        const int n = ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) break;
        const std::string dev = "/dev/loop" + std::to_string(n);
        const int loop = open(dev.c_str(), O_RDWR | O_CLOEXEC);
        const int backing = open(real.c_str(), O_RDWR | O_CLOEXEC);
        const bool set = loop >= 0 && backing >= 0 && ioctl(loop, LOOP_SET_FD, backing) == 0;
        // The kernel keeps its own reference to the backing file once LOOP_SET_FD succeeds, so
        // this descriptor can be closed at once.
        if (backing >= 0) close(backing);
        if (!set) {
            if (loop >= 0) close(loop);
            if (errno == EBUSY) continue;  // taken meanwhile by someone else
            break;
        }
        // Use the device only when the system says it is backed by our image.
        const std::string backing_name = read_text("/sys/block/loop" + std::to_string(n) + "/loop/backing_file");
        // If the device reports another backing file, it is detached and the whole attempt is
        // abandoned rather than kept.
        if (backing_name != real) {
            ioctl(loop, LOOP_CLR_FD, 0);
            close(loop);
            break;
        }
        fd_ = loop;
        device_ = vandel::from_os_bytes(dev);
    }
    // The control descriptor is closed on every path that opened it, whether the loop found a
    // device or not.
    close(control);
}

scoped_loop_device::~scoped_loop_device() {
    if (fd_ < 0) return;
    // The backing file is cleared before the descriptor is closed; fd_ is the loop device itself.
    ioctl(fd_, LOOP_CLR_FD, 0);
    close(fd_);
}

scoped_mount::scoped_mount(const sandbox& sb, const std::wstring& device, const std::wstring& folder,
                           const std::string& type, const std::string& options)
    : path_(folder) {
    sb.require_inside(folder);
    // Only a loop device backed by an image of this sandbox.
    const std::string dev = vandel::to_os_bytes(device);
    // rfind with position 0 is a prefix test. substr(5) drops "/dev/", so "/dev/loop3" reads
    // /sys/block/loop3/loop/backing_file.
    if (dev.rfind("/dev/loop", 0) != 0) return;
    const std::string backing = read_text("/sys/block/" + dev.substr(5) + "/loop/backing_file");
    if (backing.empty()) return;
    // The image behind the loop device must itself lie in the sandbox before anything is mounted.
    sb.require_inside(vandel::from_os_bytes(backing));
    make_dirs(folder);
    mounted_ = mount(dev.c_str(), vandel::to_os_bytes(folder).c_str(), type.c_str(), MS_NOSUID | MS_NODEV | MS_NOEXEC,
                     options.empty() ? nullptr : options.c_str()) == 0;
}

scoped_mount::~scoped_mount() {
    if (!mounted_) return;
    const std::string p = vandel::to_os_bytes(path_);
    // A plain unmount is tried first; the lazy detach is used only when it fails, for example
    // while the mount is busy.
    if (umount2(p.c_str(), 0) != 0) umount2(p.c_str(), MNT_DETACH);
}

// failure_ takes the reason from the first step that fails, and the later steps are skipped.
scoped_image_fs::scoped_image_fs(const sandbox& sb, const std::wstring& image, const std::wstring& folder,
                                 uint64_t mib, const std::string& mkfs, const std::string& type,
                                 const std::string& options)
    : folder_(folder) {
    sb.require_inside(image);
    if (vandel::path_kind(L"/dev/loop-control") == vandel::kind_missing) {
        failure_ = "no loop devices here";
        return;
    }
    const std::string file = vandel::to_os_bytes(image);
    {
        // Creating or emptying the file here lets truncate extend it without writing data. mib 64
        // gives 64 << 20 = 67108864 bytes.
        std::ofstream made(file);  // sparse: only what is written takes room
    }
    if (truncate(file.c_str(), static_cast<off_t>(mib << 20)) != 0 ||
        std::system((mkfs + " '" + file + "' >/dev/null 2>&1").c_str()) != 0) {
        failure_ = "cannot make " + type + " here (" + mkfs + ")";
        return;
    }
    loop_ = std::make_unique<scoped_loop_device>(sb, image);
    if (!loop_->attached()) {
        failure_ = "cannot attach a loop device here";
        return;
    }
    mount_ = std::make_unique<scoped_mount>(sb, loop_->device(), folder, type, options);
    if (!mount_->mounted()) failure_ = "cannot mount " + type + " here";
}

scoped_image_fs::~scoped_image_fs() { release(); }

void scoped_image_fs::release() {
    // The file system is unmounted before its loop device is released, since a mounted loop device
    // cannot be cleared of its file.
    mount_.reset();
    loop_.reset();
}

scoped_overlay::scoped_overlay(const sandbox& sb, const std::wstring& lower, const std::wstring& upper,
                               const std::wstring& work, const std::wstring& folder, const std::string& options,
                               overlay_api api)
    : path_(folder) {
    // Each lower layer is checked separately. Through mount(2), "/s/a:/s/b" is split at the colon
    // into "/s/a" and "/s/b". Through the new API, lower is one path, added as a single layer by
    // lowerdir+.
    for (const std::wstring* p : {&upper, &work, &folder}) sb.require_inside(*p);
    // Through mount(2) the lower layers are one list, parted by colons.
    for (size_t pos = 0; pos <= lower.size();) {
        const size_t end =
            api == overlay_api::mount_call ? std::min(lower.find(L':', pos), lower.size()) : lower.size();
        sb.require_inside(lower.substr(pos, end - pos));
        pos = end + 1;
    }
    make_dirs(folder);
    const std::string target = vandel::to_os_bytes(folder);
    if (api == overlay_api::mount_call) {
        const std::string all = "lowerdir=" + vandel::to_os_bytes(lower) + ",upperdir=" + vandel::to_os_bytes(upper) +
                                ",workdir=" + vandel::to_os_bytes(work) + (options.empty() ? "" : "," + options);
        mounted_ = mount("oblivar-test", target.c_str(), "overlay", MS_NOSUID | MS_NODEV | MS_NOEXEC, all.c_str()) == 0;
        return;
    }
    // The new API runs fsopen, one fsconfig per setting, FSCONFIG_CMD_CREATE, fsmount, then
    // move_mount onto the target.
    const int context = fsopen("overlay", FSOPEN_CLOEXEC);
    if (context < 0) return;
    std::vector<std::pair<std::string, std::string>> settings = {
        {"lowerdir+", vandel::to_os_bytes(lower)}, {"upperdir", vandel::to_os_bytes(upper)}, {"workdir", vandel::to_os_bytes(work)}};
    // Options are split at commas into key and value. "redirect_dir=on,metacopy" gives
    // ("redirect_dir", "on") and ("metacopy", ""). An empty value is sent as a flag, and that
    // includes "key=".
    for (size_t pos = 0; pos < options.size();) {
        const size_t end = std::min(options.find(',', pos), options.size());
        const std::string option = options.substr(pos, end - pos);
        const size_t is = option.find('=');
        settings.emplace_back(option.substr(0, is), is == std::string::npos ? "" : option.substr(is + 1));
        pos = end + 1;
    }
    bool set = true;
    // Because set is tested first, no fsconfig call is made after the first one fails.
    for (const auto& [key, value] : settings)
        set = set && (value.empty() ? fsconfig(context, FSCONFIG_SET_FLAG, key.c_str(), nullptr, 0)
                                    : fsconfig(context, FSCONFIG_SET_STRING, key.c_str(), value.c_str(), 0)) == 0;
    if (set && fsconfig(context, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0) {
        const int made = fsmount(context, FSMOUNT_CLOEXEC, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC);
        if (made >= 0) {
            // With an empty path and MOVE_MOUNT_F_EMPTY_PATH, the detached mount behind made is
            // attached at the target; the mount stays after made is closed.
            mounted_ = move_mount(made, "", AT_FDCWD, target.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
            close(made);
        }
    }
    close(context);
}

scoped_overlay::~scoped_overlay() { release(); }

void scoped_overlay::release() {
    if (mounted_ && umount2(vandel::to_os_bytes(path_).c_str(), 0) != 0)
        umount2(vandel::to_os_bytes(path_).c_str(), MNT_DETACH);
    // Clearing mounted_ makes a release before the destructor unmount only once.
    mounted_ = false;
}

scoped_bind::scoped_bind(const sandbox& sb, const std::wstring& source, const std::wstring& target)
    : target_(target) {
    sb.require_inside(source);
    sb.require_inside(target);
    // MS_BIND takes no file system type or data. The destructor detaches lazily at target_.
    bound_ = mount(vandel::to_os_bytes(source).c_str(), vandel::to_os_bytes(target).c_str(), nullptr, MS_BIND,
                   nullptr) == 0;
}

scoped_bind::~scoped_bind() {
    if (bound_) umount2(vandel::to_os_bytes(target_).c_str(), MNT_DETACH);
}

// Returns true when any line's fifth field, the mount point, is "/". If the file cannot be read,
// it returns false.
bool root_is_a_listed_mount() {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Fields: id, parent, major:minor, root, mount point, ...
        std::istringstream fields(line);
        std::string field, point;
        // Reading stops after five fields; on a shorter line, point keeps the last field read.
        for (int i = 0; i < 5 && fields >> field; ++i) point = field;
        if (point == "/") return true;
    }
    return false;
}

}  // namespace oblivar::test
