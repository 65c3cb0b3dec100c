#pragma once
// POSIX side only: a file system frozen for a moment and thawed again, so that one which writes
// its metadata home only when it chooses (xfs) has written all of it. A frozen file system blocks
// every writer, the system's too, so a guard process thaws it should this process end first.
namespace vandel::posix {

class guarded_freeze {
public:
    guarded_freeze() = default;
    ~guarded_freeze() { thaw(); }
    guarded_freeze(const guarded_freeze&) = delete;
    guarded_freeze& operator=(const guarded_freeze&) = delete;

    // Freezes the file system that holds the open descriptor fd (any file or folder on it),
    // first starting the guard. Returns 0, or the errno of the step that failed (EPERM without
    // the right to, EBUSY where it is frozen already); nothing is left frozen then.
    int freeze(int fd);
    // Thaws what freeze froze and ends the guard. Returns 0 (also where nothing was frozen), or
    // the errno of the refused thaw; the guard then thaws it as it ends.
    int thaw();

private:
    int fd_ = -1;
    int link_ = -1;   // this side of the guard's socket
    int guard_ = -1;  // the guard's process id
};

}  // namespace vandel::posix
