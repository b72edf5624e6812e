// The main window's size rule: a fixed size scaled by the screen's logical DPI.
#ifndef TESSU_DEMO_WINDOW_SIZE_H
#define TESSU_DEMO_WINDOW_SIZE_H

#include <QPoint>
#include <QSize>

struct OsVersion {
    int platformId; // 2 = the NT family
    int major;
    int minor;
};

// The version the window rule sees on this system: the one modern systems report (6.2).
OsVersion runningOsVersion();

// The window's top-left corner on the screen, whatever the screen's size.
inline constexpr QPoint kMainWindowPosition{100, 100};

// 800 x 630 on systems reporting NT 6.2, 720 x 470 on all others, each times logical DPI / 96
// (a float) and truncated toward zero.
QSize mainWindowSize(int logicalDpi, const OsVersion& os);

#endif
