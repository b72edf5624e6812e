// A file descriptor that becomes readable, for good, once stop is asked for: every serving
// thread polls it beside its link, so stopping never waits on a blocked read or write.
#ifndef TESSU_SIM_WAKE_SIGNAL_H
#define TESSU_SIM_WAKE_SIGNAL_H

namespace tessu::sim {

class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void raise();

  private:
    int fd_;
};

} // namespace tessu::sim

#endif
