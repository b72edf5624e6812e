#include "tag_log_file.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TagLogFile::~TagLogFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TagLogFile::open(const QString& path) {
    if (isOpen())
        return true;
    const QByteArray encodedPath = QFile::encodeName(path);
    const int fd = ::open(encodedPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Shares nothing: a second holder, even in this process, is refused rather than interleaved.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void TagLogFile::appendLine(const QString& text) {
    if (!isOpen())
        return;
    QByteArray line = text.toLatin1();
    line.append("\r\n");
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // a full disk loses the line, as any log would; the inventory goes on
        data += written;
        left -= written;
    }
}
