// The serial ports the operator can choose: "COMn (device path)" items.
#ifndef TESSU_DEMO_SERIAL_PORT_LIST_H
#define TESSU_DEMO_SERIAL_PORT_LIST_H

#include <QProcessEnvironment>
#include <QStringList>

// Items for the given system devices, in their order, then one per TESSU_COM<n> variable of the
// environment, by n. A device without a COM number cannot be reached and is left out, and so is
// one whose COM number a variable sends elsewhere.
QStringList serialPortItems(const QStringList& systemDevicePaths,
                            const QProcessEnvironment& environment);

// The items for this machine's serial ports and environment.
QStringList systemSerialPortItems();

// The COM number an item names: the decimal number after its first three characters ("COM"),
// 0 when there are no digits there.
int comNumberOfItem(const QString& item);

#endif
