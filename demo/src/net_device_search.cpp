#include "net_device_search.h"

#include "netdev_library.h"

#include <QtEndian>

namespace {

struct SearchFunctions {
    decltype(&NDM_StartSearchDev) startSearch;
    decltype(&NDM_GetIP) address;
    decltype(&NDM_GetPort) port;

    bool complete() const { return startSearch && address && port; }
};

const SearchFunctions& searchFunctions() {
    static const SearchFunctions functions{
        netdev::resolveAs<decltype(&NDM_StartSearchDev)>("NDM_StartSearchDev"),
        netdev::resolveAs<decltype(&NDM_GetIP)>("NDM_GetIP"),
        netdev::resolveAs<decltype(&NDM_GetPort)>("NDM_GetPort")};
    return functions;
}

} // namespace

QList<NetDevice> searchNetDevices() {
    const SearchFunctions& ndm = searchFunctions();
    if (!ndm.complete())
        return {};
    // The count's low 16 bits, as the module library's callers have always kept it; a failed
    // search's negative result lists nothing rather than 65,535 empty entries.
    const int result = ndm.startSearch();
    const quint16 count = result < 0 ? 0 : static_cast<quint16>(result);
    QList<NetDevice> devices;
    devices.reserve(count);
    for (unsigned index = 0; index < count; ++index) {
        // Modules are addressed by an 8-bit index; the text is the library's, copied at once.
        const auto moduleIndex = static_cast<unsigned char>(index);
        const char* address = ndm.address(moduleIndex);
        devices.append({QString::fromLatin1(address ? address : ""),
                        qFromBigEndian<quint16>(ndm.port(moduleIndex))});
    }
    return devices;
}
