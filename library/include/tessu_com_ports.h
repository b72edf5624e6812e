// Maps the reader's COM numbers to Linux serial devices; shared by the library and TessuDemo.
#ifndef TESSU_COM_PORTS_H
#define TESSU_COM_PORTS_H

#include <cstdlib>
#include <string>

namespace tessu {

struct ComDeviceRange {
    int firstComNumber;
    const char* devicePrefix;
};
// COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31.
inline constexpr ComDeviceRange kComDeviceRanges[] = {
    {1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
inline constexpr int kComDevicesPerRange = 32;

// Environment variable that overrides the device of COMn, e.g. TESSU_COM7=/dev/pts/3.
inline std::string comOverrideVariable(int comNumber) {
    return "TESSU_COM" + std::to_string(comNumber);
}

// The device of COMn: TESSU_COM<n> when set, else the fixed ranges above; "" when none.
inline std::string comDevicePath(int comNumber) {
    if (comNumber < 1)
        return {};
    if (const char* overridePath = std::getenv(comOverrideVariable(comNumber).c_str());
        overridePath && *overridePath)
        return overridePath;
    for (const ComDeviceRange& range : kComDeviceRanges)
        if (comNumber >= range.firstComNumber &&
            comNumber < range.firstComNumber + kComDevicesPerRange)
            return range.devicePrefix + std::to_string(comNumber - range.firstComNumber);
    return {};
}

// The inverse for a system device path: its COM number, or 0 when it has none.
inline int comNumberForDevice(const std::string& devicePath) {
    for (const ComDeviceRange& range : kComDeviceRanges) {
        const std::string prefix = range.devicePrefix;
        if (devicePath.compare(0, prefix.size(), prefix) != 0 || devicePath.size() == prefix.size())
            continue;
        const std::string digits = devicePath.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 2)
            continue;
        const int index = std::stoi(digits);
        if (index < kComDevicesPerRange)
            return range.firstComNumber + index;
    }
    return 0;
}

} // namespace tessu

#endif
