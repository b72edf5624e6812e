/*
 * Starts the operator program. Options are parsed first; with --screenshot the program saves a
 * picture of each page and exits with 0 on success or 1 otherwise. Without it, the application
 * instance takes over through InitInstance.
 */
#include "page_screenshots.h"
#include "tessu_demo_app.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TessuDemo"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Operator program for the UHF RFID reader"));
    options.addHelpOption();
    const QCommandLineOption screenshots(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of each page in <dir> and exit."), QStringLiteral("dir"));
    const QCommandLineOption reader(
        QStringLiteral("reader"),
        QStringLiteral("With --screenshot: connect to the reader at <address:port> and run one "
                       "inventory first."),
        QStringLiteral("address:port"));
    options.addOption(screenshots);
    options.addOption(reader);
    options.process(application);

    if (options.isSet(screenshots)) {
        const QString readerAt = options.value(reader);
        return savePageScreenshots(options.value(screenshots), readerAt.section(u':', 0, 0),
                                   readerAt.section(u':', 1).toUShort())
                   ? 0
                   : 1;
    }
    return CTessuDemoApp::instance().InitInstance();
}
