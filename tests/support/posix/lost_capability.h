#pragma once
// Linux, as root: a capability taken from the calling thread's effective set while the scope
// lasts. Threads it starts meanwhile (a job's worker) are without it too: root then is refused
// what it guards, as any user is.
namespace oblivar::test {

class scoped_lost_capability {
public:
    // capability: CAP_SYS_ADMIN and the like.
    explicit scoped_lost_capability(int capability);
    ~scoped_lost_capability();
    scoped_lost_capability(const scoped_lost_capability&) = delete;
    scoped_lost_capability& operator=(const scoped_lost_capability&) = delete;

    // False where the thread did not hold it, or could not give it up.
    bool lost() const { return lost_; }

private:
    int capability_;
    bool lost_ = false;
};

}  // namespace oblivar::test
