// COMn on a POSIX terminal device: raw 8N1, exclusive use, time-outs done with poll().
#include "link_state.h"
#include "platform/posix/poll_io.h"
#include "platform/posix/serial_baud_linux.h"
#include "tessu_com_ports.h"
#include "transport.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tessu {

namespace {

constexpr int kInterByteGapMs = 50;     // a read ends this long after the last byte of a burst
constexpr int kWriteMsPerByte = 1;      // write time-out: 1 ms per byte plus a base
constexpr int kWriteBaseMs = 500;
constexpr std::size_t kSerialChunk = 1024;
constexpr int kReadBaseMs = 1000;       // read time-out: 1 ms per requested byte plus a base

struct StandardRate {
    unsigned baud;
    speed_t constant;
};
constexpr StandardRate kStandardRates[] = {{4800, B4800},     {9600, B9600},
                                           {19200, B19200},   {38400, B38400},
                                           {57600, B57600},   {115200, B115200},
                                           {230400, B230400}};

bool applyBaud(int fd, termios& settings, unsigned baud) {
    for (const StandardRate& rate : kStandardRates) {
        if (rate.baud != baud)
            continue;
        if (cfsetispeed(&settings, rate.constant) != 0 || cfsetospeed(&settings, rate.constant) != 0)
            return false;
        return tcsetattr(fd, TCSANOW, &settings) == 0;
    }
    // Framing first through termios, then the rate through the arbitrary-rate interface.
    return tcsetattr(fd, TCSANOW, &settings) == 0 && posix::setArbitraryBaud(fd, baud);
}

// Raw 8 data bits, no parity, one stop bit, no flow control; reads never block (poll waits).
void makeRaw8N1(termios& settings) {
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

void dropModemLines(int fd) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);  // a pseudo-terminal has no modem lines; that is fine
}

int failOpen(int fd, int code) {
    if (fd >= 0)
        ::close(fd);
    setLastError(code);
    return -1;
}

// Returns the configured descriptor, or -1 with the failure's code stored.
int openConfigured() {
    const std::string path = comDevicePath(g_link.comNumber.load());
    if (path.empty())
        return failOpen(-1, TESSU_ERR_SERIAL_OPEN);
    // O_NOCTTY: the port must never become the process's controlling terminal.
    // O_NONBLOCK: opening must not hang waiting for a modem carrier; poll() does the waiting.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failOpen(-1, TESSU_ERR_SERIAL_OPEN);
    // Exclusive use: TIOCEXCL keeps other openers out but root ignores it, so take flock too.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return failOpen(fd, TESSU_ERR_SERIAL_OPEN);
    if (!isatty(fd))
        return failOpen(fd, TESSU_ERR_SERIAL_QUEUES);
    ioctl(fd, TIOCEXCL);
    tcflush(fd, TCIOFLUSH);
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return failOpen(fd, TESSU_ERR_SERIAL_SETTINGS);
    makeRaw8N1(settings);
    if (!applyBaud(fd, settings, g_link.baudOrPort.load()))
        return failOpen(fd, TESSU_ERR_SERIAL_SETTINGS);
    dropModemLines(fd);
    return fd;
}

bool serialOpen() {
    if (g_link.serialOpen.load() != 0)
        serialTransport().close();
    const int fd = openConfigured();
    if (fd < 0)
        return false;
    g_link.serialHandle.store(fd);
    g_link.serialOpen.store(1);
    return true;
}

void serialClose() {
    if (g_link.serialOpen.load() == 0)
        return;
    const int fd = g_link.serialHandle.exchange(-1);
    g_link.serialOpen.store(0);
    if (fd >= 0) {
        // Input only: each write was drained already, and on a pseudo-terminal an output
        // flush would discard frames the other side has not read yet.
        tcflush(fd, TCIFLUSH);
        ::close(fd);  // also releases the flock
    }
}

bool serialIsOpen() { return g_link.serialOpen.load() != 0; }

void serialPurgeInput() {
    // Input only: flushing output too would discard frames written just before.
    tcflush(g_link.serialHandle.load(), TCIFLUSH);
}

int serialWrite(const std::uint8_t* bytes, std::size_t length) {
    const int fd = g_link.serialHandle.load();
    const posix::Deadline deadline =
        posix::deadlineAfter(kWriteBaseMs + kWriteMsPerByte * static_cast<int>(length));
    std::size_t written = 0;
    while (written < length) {
        const ssize_t result = ::write(fd, bytes + written, length - written);
        if (result > 0) {
            written += static_cast<std::size_t>(result);
            continue;
        }
        if (result < 0 && errno != EAGAIN && errno != EINTR)
            return 0;
        if (posix::waitReady(fd, POLLOUT, posix::millisecondsLeft(deadline)) != 1)
            return 0;
    }
    tcdrain(fd);  // the frame has left before the reply wait starts
    return static_cast<int>(written);
}

// Like the reader's port time-outs: returns when capacity bytes arrived, 50 ms after the last
// byte of a burst, or when timeoutMs have passed in all.
int serialRead(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    const int fd = g_link.serialHandle.load();
    const posix::Deadline deadline = posix::deadlineAfter(timeoutMs);
    std::size_t received = 0;
    while (received < capacity) {
        const int left = posix::millisecondsLeft(deadline);
        const int wait = received == 0 ? left : std::min(left, kInterByteGapMs);
        const int ready = posix::waitReady(fd, POLLIN, wait);
        if (ready == 0)
            break;
        if (ready < 0)
            return received > 0 ? static_cast<int>(received) : -1;
        const ssize_t result = ::read(fd, buffer + received, capacity - received);
        if (result > 0)
            received += static_cast<std::size_t>(result);
        else if (result == 0 || (errno != EAGAIN && errno != EINTR))
            return received > 0 ? static_cast<int>(received) : -1;
    }
    return static_cast<int>(received);
}

const Transport kSerialTransport{
    serialOpen,   serialClose,  serialIsOpen,
    serialPurgeInput, serialWrite, serialRead,
    TESSU_ERR_NOT_CONNECTED,
    kSerialChunk, kReadBaseMs + static_cast<int>(kSerialChunk), kReadBaseMs + static_cast<int>(kSerialChunk)};

} // namespace

const Transport& serialTransport() { return kSerialTransport; }

} // namespace tessu
