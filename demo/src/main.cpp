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
    const QCommandLineOption screenshots(QStringLiteral("screenshot"),
                                         QStringLiteral("Save a picture of each page in <dir> and exit."),
                                         QStringLiteral("dir"));
    options.addOption(screenshots);
    options.process(application);

    if (options.isSet(screenshots))
        return savePageScreenshots(options.value(screenshots)) ? 0 : 1;
    return CTessuDemoApp::instance().InitInstance();
}
