#include "page_screenshots.h"

#include "tessu_demo_dlg.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

bool savePageScreenshots(const QString& directory) {
    static constexpr const char* kFileNames[] = {"general.png", "tag_access.png",
                                                 "communication.png"};
    if (!QDir().mkpath(directory))
        return false;
    CTessuDemoDlg dialog;
    dialog.show();
    bool allSaved = true;
    for (int tab = 0; tab < dialog.sheet()->count() && tab < 3; ++tab) {
        dialog.sheet()->setCurrentIndex(tab);
        QApplication::processEvents();
        allSaved &= dialog.grab().save(QDir(directory).filePath(QString::fromLatin1(kFileNames[tab])));
    }
    return allSaved;
}
