// POSIX volume reach: what lies below a volume's block devices (device_tree.h), its loop devices'
// backing files judged as files, btrfs's devices by its fsid.
#include "vandel/volume_reach.h"
#include "vandel/os_text.h"
#include "vandel/posix/overwrite_rules.h"
#include "vandel/posix/reach_looks.h"
#include "vandel/posix/system_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vandel {

namespace posix {

namespace {

// Where an overwrite through the loop device lands: where an overwrite of its backing file does,
// looked at only where that file is proved the one the device writes to.
overwrite_reach_info backing_file_reach(const block_device& loop, const below_look& below) {
    const std::wstring path = from_os_bytes(loop.backing_file);
    const int fd = below.devices().open_backing_file(loop);
    if (fd < 0) return unseen_backing_file(path);
    struct stat st {};
    overwrite_reach_info found = unseen_backing_file(path);
    if (fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode))
            found = reach_of_file(fd, below);
        else if (S_ISBLK(st.st_mode))
            found = reach_below(st.st_rdev, below);
    }
    close(fd);
    return reach_through_file(std::move(found), path,
                              {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true});
}

overwrite_reach_info looked_below_file(int fd, const struct stat& st, const below_look& below) {
    if (major(st.st_dev) != 0) return reach_below(st.st_dev, below);
    // btrfs gives its files an anonymous device number: its devices are listed by its fsid.
    const std::string fsid = btrfs_fsid_of(fd);
    if (fsid.empty()) return {};
    std::vector<uint64_t> numbers;
    below.devices().btrfs_devices(fsid, numbers);
    std::vector<overwrite_reach_info> devices;
    for (uint64_t dev : numbers) devices.push_back(reach_below(dev, below));
    return reach_of_members(std::move(devices));
}

}  // namespace

const device_tree& below_look::devices() const {
    static const device_tree system;
    return tree ? *tree : system;
}

below_look below_look::through(uint64_t dev) const {
    below_look deeper;
    deeper.tree = tree;
    deeper.way = way.through(dev);
    return deeper;
}

overwrite_reach_info reach_below(uint64_t dev, const below_look& below) {
    block_device device;
    if (!below.devices().look(dev, device)) return {};
    const bool refused = !below.way.allows(dev);
    switch (device.kind) {
    case device_kind::loop:
        return refused ? unseen_backing_file(from_os_bytes(device.backing_file))
                       : backing_file_reach(device, below.through(dev));
    case device_kind::remote: return reach_of_remote(from_os_bytes(device.disk));
    default: break;
    }
    const std::wstring name = from_os_bytes(device.map_name.empty() ? device.disk : device.map_name);
    if (refused || !device.members_known) return reach_of_mapped(device_map::unknown, name, {});
    if (device.members.empty()) return {};
    std::vector<overwrite_reach_info> members;
    for (uint64_t member : device.members) members.push_back(reach_below(member, below.through(dev)));
    overwrite_reach_info found = reach_of_members(std::move(members));
    if (!device.mapped) return found;
    // Its table's targets where the device mapper tells them, else what its maker called it.
    device_map map = device_map::unknown;
    if (!below.devices().map_by_table(device.whole, map)) map = map_of(device.map_uuid);
    return reach_of_mapped(map, name, std::move(found));
}

overwrite_reach_info reach_below_file(int fd, const below_look& below) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return {};
    if (!below.memory) return looked_below_file(fd, st, below);
    // Looked at once per device for the whole job.
    const uint64_t dev = static_cast<uint64_t>(st.st_dev);
    if (const overwrite_reach_info* known = below.memory->find(dev)) return *known;
    below_look first = below;
    first.memory = nullptr;
    return below.memory->keep(dev, looked_below_file(fd, st, first));
}

}  // namespace posix

overwrite_reach_info find_volume_reach(const std::wstring& folder, below_memory* memory) {
    const int fd = posix::open_to_look(to_os_bytes(folder), O_DIRECTORY);
    if (fd < 0) return {};
    // A fill writes into its own file system's free space before any device's.
    overwrite_reach_info found = posix::fill_reach_of(fd);
    if (found.reach == overwrite_reach::in_place) {
        posix::below_look below;
        below.memory = memory;
        found = posix::reach_below_file(fd, below);
    }
    close(fd);
    return found;
}

overwrite_reach_info find_device_reach(const std::wstring& path, below_memory* memory) {
    struct stat st {};
    if (stat(to_os_bytes(path).c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    const uint64_t dev = static_cast<uint64_t>(st.st_rdev);
    if (!memory) return posix::reach_below(dev);
    if (const overwrite_reach_info* known = memory->find(dev)) return *known;
    return memory->keep(dev, posix::reach_below(dev));
}

}  // namespace vandel
