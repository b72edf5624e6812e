/*
 * Builds the serial port choices as "COMn (path)" texts. System devices that map to a COM number
 * come first, then the ports named by TESSU_COM<n> variables, which replace a device of the same
 * number. comNumberOfItem reads the number back out of a chosen text.
 */
#include "serial_port_list.h"

#include "tessu_com_ports.h"
#include "text_number.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <map>

namespace {

QString itemText(int comNumber, const QString& devicePath) {
    return QStringLiteral("COM%1 (%2)").arg(comNumber).arg(devicePath);
}

// COM number -> device path of every non-empty TESSU_COM<n> variable.
std::map<int, QString> overriddenPorts(const QProcessEnvironment& environment) {
    // n runs from 1 to 99999 with no leading zero, so TESSU_COM0 and TESSU_COM01 are ignored.
    static const QRegularExpression variableName(QStringLiteral("^TESSU_COM([1-9][0-9]{0,4})$"));
    std::map<int, QString> ports;
    for (const QString& name : environment.keys()) {
        const QRegularExpressionMatch match = variableName.match(name);
        const QString path = environment.value(name);
        if (match.hasMatch() && !path.isEmpty())
            ports[match.captured(1).toInt()] = path;
    }
    return ports;
}

} // namespace

QStringList serialPortItems(const QStringList& systemDevicePaths,
                            const QProcessEnvironment& environment) {
    const std::map<int, QString> overrides = overriddenPorts(environment);
    QStringList items;
    for (const QString& path : systemDevicePaths) {
        const int comNumber = tessu::comNumberForDevice(path.toStdString());
        // A device is left out when its COM number is not positive or when a variable claims that
        // number.
        if (comNumber > 0 && !overrides.contains(comNumber))
            items << itemText(comNumber, path);
    }
    // std::map gives the overrides in ascending COM order.
    for (const auto& [comNumber, path] : overrides)
        items << itemText(comNumber, path);
    return items;
}

QStringList systemSerialPortItems() {
    QStringList paths;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        paths << port.systemLocation();
    return serialPortItems(paths, QProcessEnvironment::systemEnvironment());
}

int comNumberOfItem(const QString& item) {
    // For "COM12 (...)", mid(3) starts at "12 (", which gives 12.
    return leadingInt(item.mid(3));
}
