// Serves the serial frame variant on a pseudo-terminal whose slave a client opens as COMn.
#ifndef TESSU_SIM_PTY_SERVER_H
#define TESSU_SIM_PTY_SERVER_H

#include <string>
#include <thread>

#include "reader_model.h"
#include "wake_signal.h"

namespace tessu::sim {

class PtyServer {
  public:
    explicit PtyServer(ReaderModel& model);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal, points TESSU_COM<comNumber> at its slave and returns the
    // slave path ("" on failure).
    std::string start(int comNumber);
    const std::string& path() const { return path_; }
    int comNumber() const { return comNumber_; }

  private:
    ReaderModel& model_;
    WakeSignal wake_;
    int masterFd_ = -1;
    // Held open so the master never sees a hang-up between clients, and kept raw.
    int slaveFd_ = -1;
    int comNumber_ = 0;
    std::string path_;
    std::thread thread_;
};

} // namespace tessu::sim

#endif
