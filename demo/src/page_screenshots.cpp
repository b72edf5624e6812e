#include "page_screenshots.h"

#include "main_page.h"
#include "tessu_demo_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

namespace {

// Long enough for a single inventory over four antennas at the simulator's default work time.
constexpr int kInventoryWaitMs = 2000;

void waitWithEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Fills in the address and port and presses Connect, then Inv Once, like the operator.
void connectAndInventory(QWidget* page, const QString& address, quint16 port) {
    page->findChild<QComboBox*>(QStringLiteral("netDeviceCombo"))->setEditText(address);
    page->findChild<QLineEdit*>(QStringLiteral("portEdit"))->setText(QString::number(port));
    page->findChild<QAbstractButton*>(QStringLiteral("connectButton"))->click();
    auto* invOnce = page->findChild<QAbstractButton*>(QStringLiteral("invOnceButton"));
    if (!invOnce->isEnabled())
        return; // not connected: the picture shows the status line's failure text
    invOnce->click();
    waitWithEvents(kInventoryWaitMs);
}

} // namespace

bool savePageScreenshots(const QString& directory, const QString& readerAddress,
                         quint16 readerPort) {
    static constexpr const char* kFileNames[] = {"general.png", "tag_access.png",
                                                 "communication.png"};
    if (!QDir().mkpath(directory))
        return false;
    CTessuDemoDlg dialog;
    dialog.show();
    if (!readerAddress.isEmpty())
        connectAndInventory(dialog.sheet()->widget(0), readerAddress, readerPort);
    bool allSaved = true;
    for (int tab = 0; tab < dialog.sheet()->count() && tab < 3; ++tab) {
        dialog.sheet()->setCurrentIndex(tab);
        // The module page shows what a search finds (the simulator's module, when it answers).
        if (auto* search = dialog.sheet()->widget(tab)->findChild<QAbstractButton*>(
                QStringLiteral("searchButton")))
            search->click();
        waitWithEvents(100); // let the page's refresh and layout settle
        allSaved &=
            dialog.grab().save(QDir(directory).filePath(QString::fromLatin1(kFileNames[tab])));
    }
    return allSaved;
}
