#include "tessu_demo_app.h"

CTessuDemoApp& CTessuDemoApp::instance() {
    static CTessuDemoApp app;
    return app;
}
