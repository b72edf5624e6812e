#include "tessu_demo_app.h"

#include "message_box.h"
#include "tessu_demo_dlg.h"

#include <QCoreApplication>

namespace {

// BSD sockets need no start-up here. The check stays so that a platform whose socket layer must
// be started has its failure path in place.
bool startSocketLayer() {
    return true;
}

} // namespace

CTessuDemoApp& CTessuDemoApp::instance() {
    static CTessuDemoApp app;
    return app;
}

int CTessuDemoApp::InitInstance() {
    if (!startSocketLayer()) {
        showMessage(nullptr, QCoreApplication::applicationName(),
                    QStringLiteral("socket init error"));
        return 1;
    }
    CTessuDemoDlg dialog;
    dialog.exec();
    return 0;
}
