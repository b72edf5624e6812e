// The reader network modules on the local network, as the module library finds them.
#ifndef TESSU_DEMO_NET_DEVICE_SEARCH_H
#define TESSU_DEMO_NET_DEVICE_SEARCH_H

#include <QList>
#include <QString>

struct NetDevice {
    QString address; // dotted IPv4
    quint16 port;    // host byte order
};

// Runs one search through the module library (blocking for its search window). Empty when the
// library or one of the search, address or port functions cannot be bound: nothing is then
// called through a missing function.
QList<NetDevice> searchNetDevices();

#endif
