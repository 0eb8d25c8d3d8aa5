// The busy flag of a routine that output may re-enter (sysop keys run inside output): a call
// that finds the flag taken does nothing; the flag is released however the routine ends.
#pragma once

namespace zorvane {

class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : flag_(flag), taken_(!flag) { flag_ = true; }
    ~BusyFlag() {
        if (taken_) flag_ = false;
    }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    // False when the routine was already running.
    bool taken() const { return taken_; }

private:
    bool& flag_;
    bool taken_;
};

}  // namespace zorvane
