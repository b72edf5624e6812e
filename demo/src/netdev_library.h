// The module-management library, loaded at run time and kept loaded for the process.
#ifndef TESSU_DEMO_NETDEV_LIBRARY_H
#define TESSU_DEMO_NETDEV_LIBRARY_H

#include "NetDevManage.h"

#include <QFunctionPointer>

namespace netdev {

// Loads libNetDevManage.so (beside the program first, then by the ordinary search) on the
// first call. Returns the named function, or nullptr when the library or the name is missing.
QFunctionPointer resolve(const char* name);

template <typename Function> Function resolveAs(const char* name) {
    return reinterpret_cast<Function>(resolve(name));
}

} // namespace netdev

#endif
