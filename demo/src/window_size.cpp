#include "window_size.h"

namespace {
constexpr int kNtPlatform = 2;
constexpr float kBaseDpi = 96.0f;
} // namespace

OsVersion runningOsVersion() {
    // Systems newer than 6.2 report 6.2 to programs that name no supported OS, as this one.
    return {kNtPlatform, 6, 2};
}

QSize mainWindowSize(int logicalDpi, const OsVersion& os) {
    const float scale = static_cast<float>(logicalDpi) / kBaseDpi;
    const bool reportsWindows8 = os.platformId == kNtPlatform && os.major == 6 && os.minor == 2;
    const int baseWidth = reportsWindows8 ? 800 : 720;
    const int baseHeight = reportsWindows8 ? 630 : 470;
    return {static_cast<int>(baseWidth * scale), static_cast<int>(baseHeight * scale)};
}
