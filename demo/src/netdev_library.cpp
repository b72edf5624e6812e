/*
 * Loads the module library once per process and hands out its functions by name. A failed load is
 * kept, so every later resolve returns nullptr.
 */
#include "netdev_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace netdev {

namespace {

QLibrary* loadLibrary() {
    // The static is initialized once, on the first call; the QLibrary it holds is never deleted,
    // so the library stays loaded.
    static QLibrary* library = [] {
        auto* beside = new QLibrary(
            QDir(QCoreApplication::applicationDirPath()).filePath("libNetDevManage.so"));
        if (beside->load())
            return beside;
        delete beside;
        auto* searched = new QLibrary("NetDevManage");  // LD_LIBRARY_PATH and the system paths
        searched->load();
        return searched;
    }();
    return library;
}

} // namespace

QFunctionPointer resolve(const char* name) {
    QLibrary* library = loadLibrary();
    return library->isLoaded() ? library->resolve(name) : nullptr;
}

} // namespace netdev
