/*
 * Opens a pseudo-terminal pair in raw mode and runs one serial Connection on the master side in
 * its own thread. The slave path is published in the environment variable for the chosen COM
 * number. The destructor raises the wake signal so the connection's serve loop returns, joins the
 * thread, removes the variable only if it still holds this path, then closes both ends.
 */
#include "pty_server.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "connection.h"
#include "tessu_com_ports.h"

namespace tessu::sim {

PtyServer::PtyServer(ReaderModel& model) : model_(model) {}

PtyServer::~PtyServer() {
    wake_.raise();
    if (thread_.joinable())
        thread_.join();
    if (!path_.empty()) {
        const std::string variable = comOverrideVariable(comNumber_);
        // A value that someone else set later is left in place; only the path set by this server
        // is removed.
        if (const char* value = std::getenv(variable.c_str()); value && path_ == value)
            unsetenv(variable.c_str());
    }
    if (slaveFd_ >= 0)
        close(slaveFd_);
    if (masterFd_ >= 0)
        close(masterFd_);
}

// Returns the slave path, or an empty string if the server is already started, the COM number is
// below 1, the wake signal is invalid or any step fails.
std::string PtyServer::start(int comNumber) {
    if (masterFd_ >= 0 || comNumber < 1 || !wake_.valid())
        return {};
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return {};
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return {};
    }
    // The server holds the slave open for its whole life, so the master does not report a hangup
    // while no client has the device open.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (slave < 0 || tcgetattr(slave, &settings) != 0) {
        if (slave >= 0)
            close(slave);
        close(master);
        return {};
    }
    cfmakeraw(&settings); // no echo, no line editing: the frames are binary
    tcsetattr(slave, TCSANOW, &settings);
    // The master is made non-blocking, as Connection requires of its descriptor.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    masterFd_ = master;
    slaveFd_ = slave;
    comNumber_ = comNumber;
    path_ = name;
    // The third argument overwrites any value already set for this COM number.
    setenv(comOverrideVariable(comNumber).c_str(), path_.c_str(), 1);
    thread_ = std::thread([this] {
        Connection connection(masterFd_, codec::Variant::Serial, false, model_, wake_.fd());
        connection.serve();
    });
    return path_;
}

} // namespace tessu::sim
