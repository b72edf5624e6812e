// Shared set-up of the demo's Qt tests: a folder of their own, a quiet module search, and
// message boxes answered like an operator would.
#ifndef TESSU_DEMO_PAGE_TEST_SUPPORT_H
#define TESSU_DEMO_PAGE_TEST_SUPPORT_H

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace page_test {

// A loopback port nothing listens on right now (bound once, then released).
inline quint16 unusedPort(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs the test program in a fresh folder, so ".//epc.txt" is its own, and points the module
// search at a loopback port where no module answers.
class TestFolder {
  public:
    TestFolder() {
        qputenv("NETDEV_SEARCH_ADDR", "127.0.0.1");
        qputenv("NETDEV_SEARCH_PORT", QByteArray::number(unusedPort(SOCK_DGRAM)));
        QDir::setCurrent(m_folder.path());
    }
    QString path() const { return m_folder.path(); }

  private:
    QTemporaryDir m_folder;
};

struct ShownMessage {
    QString caption;
    QString text;
};

// Presses OK on every message box that opens while it lives, noting caption and text.
class MessageBoxCatcher {
  public:
    MessageBoxCatcher() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_shown.append({box->windowTitle(), box->text()});
            box->button(QMessageBox::Ok)->click();
        });
        m_poll.start(10);
    }
    const QList<ShownMessage>& shown() const { return m_shown; }

  private:
    QTimer m_poll;
    QList<ShownMessage> m_shown;
};

// The General page's list as shown, one "No.|Data|Counts|AntNo|DeviceNo" text per row.
inline QStringList shownRows(const QWidget* page) {
    const QAbstractItemModel* model =
        page->findChild<QTableView*>(QStringLiteral("tagList"))->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace page_test

#endif
