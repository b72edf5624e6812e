// The exported NDM_ functions over one record of the last search's results.
#include "NetDevManage.h"

#include "module_exchange.h"

#include <arpa/inet.h>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using netdev::ModuleSettings;

// NDM_StartSearchDev always waits this full window, holding the lock throughout.
constexpr auto kSearchWindow = std::chrono::milliseconds(500);
constexpr auto kAcknowledgementWait = std::chrono::milliseconds(1000);
// With a one-byte index, indices 0..255 give 256 modules at most; a 257th distinct device is not
// recorded.
constexpr std::size_t kMaxModules = 256; // the index is one byte

// found keeps the settings as last reported or acknowledged, and staged collects setter changes
// until NDM_SetParam sends them.
struct Module {
    netdev::FoundModule found;
    ModuleSettings staged;    // what the setters change; starts as the module reported
    std::string deviceIdText; // kept here so the returned pointer outlives the call
};

// Callers use one thread, but the record still sits behind one lock so a stray call from
// another thread cannot see a half-replaced result list.
struct Library {
    // Every exported function holds this lock for its whole call, including the network waits of
    // search and NDM_SetParam.
    std::mutex mutex;
    std::vector<Module> modules;
    std::mt19937 random{std::random_device{}()};

    // Each exchange gets a fresh id drawn over the full 32-bit range, so late answers to an
    // earlier exchange are ignored by the id check.
    std::uint32_t newRequestId() { return std::uniform_int_distribution<std::uint32_t>()(random); }
};

// Built on first use; the language makes this static's initialisation run once even with
// concurrent first calls.
Library& library() {
    static Library instance;
    return instance;
}

// Returns the fallback for an index at or past the count. For example, after finding 3 modules,
// index 3 gives outside.
template <typename Result, typename Read>
Result readModule(unsigned char index, Result outside, Read read) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    return index < lib.modules.size() ? read(lib.modules[index]) : outside;
}

// Because && short-circuits, change never runs for an index outside the results. The result is -1
// either for such an index or when change returns false.
template <typename Change> int stage(unsigned char index, Change change) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // A refused change leaves the staged value as it was.
    return index < lib.modules.size() && change(lib.modules[index].staged) ? 0 : -1;
}

// A null text is refused. assign also refuses text that is too long for the field or not printable
// ASCII, such as 16 or more characters for an address.
template <std::size_t N>
int stageText(unsigned char index, const char* text,
              netdev::BoundedText<N> ModuleSettings::*field) {
    return stage(index, [&](ModuleSettings& staged) {
        return text != nullptr && (staged.*field).assign(text);
    });
}

// Stores the caller's byte as given.
int stagePosition(unsigned char index, unsigned char position,
                  std::uint8_t ModuleSettings::*field) {
    return stage(index, [&](ModuleSettings& staged) {
        staged.*field = position;
        return true;
    });
}

// Converts from the caller's network order to the host order ModuleSettings uses. For example, a
// caller passing htons(8080) stores 8080.
int stagePort(unsigned char index, unsigned short portNetworkOrder,
              std::uint16_t ModuleSettings::*field) {
    return stage(index, [&](ModuleSettings& staged) {
        staged.*field = ntohs(portNetworkOrder);
        return true;
    });
}

// The pointer points into the record's reported settings. It stays valid until the next search
// clears the list, and NDM_SetParam rewrites it in place.
template <std::size_t N>
const char* reportedText(unsigned char index, netdev::BoundedText<N> ModuleSettings::*field) {
    return readModule(index, static_cast<const char*>(nullptr),
                      [&](const Module& module) { return (module.found.reported.*field).c_str(); });
}

unsigned char reportedPosition(unsigned char index, std::uint8_t ModuleSettings::*field) {
    return readModule(index, static_cast<unsigned char>(0),
                      [&](const Module& module) { return module.found.reported.*field; });
}

unsigned short reportedPort(unsigned char index, std::uint16_t ModuleSettings::*field) {
    // Converts back to network order for the caller, mirroring stagePort.
    return readModule(index, static_cast<unsigned short>(0),
                      [&](const Module& module) { return htons(module.found.reported.*field); });
}

} // namespace

extern "C" {

NDM_API int NDM_CALL NDM_StartSearchDev(void) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Clearing first means an unusable environment or an empty search leaves the count at 0, so
    // every index is outside.
    lib.modules.clear();
    const auto target = netdev::searchTargetFromEnvironment();
    if (!target)
        return 0;
    for (auto& found :
         netdev::searchModules(*target, lib.newRequestId(), kSearchWindow, kMaxModules)) {
        // The reported settings are copied so that staged starts equal to what the module
        // reported.
        const ModuleSettings reported = found.reported;
        lib.modules.push_back(
            {std::move(found), reported, netdev::deviceIdText(reported.deviceId)});
    }
    // The count is at most kMaxModules, so it fits an int.
    return static_cast<int>(lib.modules.size());
}

NDM_API const char* NDM_CALL NDM_GetDevID(unsigned char index) {
    return readModule(index, static_cast<const char*>(nullptr),
                      [](const Module& module) { return module.deviceIdText.c_str(); });
}

// This is the status byte from the module's search reply.
NDM_API unsigned char NDM_CALL NDM_GetStatus(unsigned char index) {
    return readModule(index, static_cast<unsigned char>(0),
                      [](const Module& module) { return module.found.status; });
}

NDM_API const char* NDM_CALL NDM_GetDevName(unsigned char index) {
    return reportedText(index, &ModuleSettings::deviceName);
}
NDM_API unsigned char NDM_CALL NDM_GetIPMode(unsigned char index) {
    return reportedPosition(index, &ModuleSettings::ipMode);
}
NDM_API const char* NDM_CALL NDM_GetIP(unsigned char index) {
    return reportedText(index, &ModuleSettings::ip);
}
NDM_API unsigned short NDM_CALL NDM_GetPort(unsigned char index) {
    return reportedPort(index, &ModuleSettings::port);
}
NDM_API unsigned char NDM_CALL NDM_GetWorkMode(unsigned char index) {
    return reportedPosition(index, &ModuleSettings::workMode);
}
NDM_API const char* NDM_CALL NDM_GetNetMask(unsigned char index) {
    return reportedText(index, &ModuleSettings::netMask);
}
NDM_API const char* NDM_CALL NDM_GetGateWay(unsigned char index) {
    return reportedText(index, &ModuleSettings::gateway);
}
NDM_API const char* NDM_CALL NDM_GetDestName(unsigned char index) {
    return reportedText(index, &ModuleSettings::destName);
}
NDM_API unsigned short NDM_CALL NDM_GetDestPort(unsigned char index) {
    return reportedPort(index, &ModuleSettings::destPort);
}
NDM_API unsigned char NDM_CALL NDM_GetBaudrateIndex(unsigned char index) {
    return reportedPosition(index, &ModuleSettings::baudrateIndex);
}
NDM_API unsigned char NDM_CALL NDM_GetParity(unsigned char index) {
    return reportedPosition(index, &ModuleSettings::parity);
}
NDM_API unsigned char NDM_CALL NDM_GetDataBits(unsigned char index) {
    return reportedPosition(index, &ModuleSettings::dataBits);
}

// The setters change only the staged copy. Getters keep returning the reported values until
// NDM_SetParam succeeds.
NDM_API int NDM_CALL NDM_SetFlowControl(unsigned char index, unsigned char position) {
    return stagePosition(index, position, &ModuleSettings::flowControl);
}
NDM_API int NDM_CALL NDM_SetDevName(unsigned char index, const char* name) {
    return stageText(index, name, &ModuleSettings::deviceName);
}
NDM_API int NDM_CALL NDM_SetIPMode(unsigned char index, unsigned char position) {
    return stagePosition(index, position, &ModuleSettings::ipMode);
}
NDM_API int NDM_CALL NDM_SetIP(unsigned char index, const char* address) {
    return stageText(index, address, &ModuleSettings::ip);
}
NDM_API int NDM_CALL NDM_SetPort(unsigned char index, unsigned short portNetworkOrder) {
    return stagePort(index, portNetworkOrder, &ModuleSettings::port);
}
NDM_API int NDM_CALL NDM_SetWorkMode(unsigned char index, unsigned char position) {
    return stagePosition(index, position, &ModuleSettings::workMode);
}
NDM_API int NDM_CALL NDM_SetNetMask(unsigned char index, const char* mask) {
    return stageText(index, mask, &ModuleSettings::netMask);
}
NDM_API int NDM_CALL NDM_SetGateWay(unsigned char index, const char* gateway) {
    return stageText(index, gateway, &ModuleSettings::gateway);
}
NDM_API int NDM_CALL NDM_SetDestName(unsigned char index, const char* address) {
    return stageText(index, address, &ModuleSettings::destName);
}
NDM_API int NDM_CALL NDM_SetDestPort(unsigned char index, unsigned short portNetworkOrder) {
    return stagePort(index, portNetworkOrder, &ModuleSettings::destPort);
}
NDM_API int NDM_CALL NDM_SetBaudrateIndex(unsigned char index, unsigned char position) {
    return stagePosition(index, position, &ModuleSettings::baudrateIndex);
}
NDM_API int NDM_CALL NDM_SetParity(unsigned char index, unsigned char position) {
    return stagePosition(index, position, &ModuleSettings::parity);
}
NDM_API int NDM_CALL NDM_SetDataBits(unsigned char index, unsigned char position) {
    return stagePosition(index, position, &ModuleSettings::dataBits);
}

NDM_API int NDM_CALL NDM_SetParam(unsigned char index) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (index >= lib.modules.size())
        return -1;
    Module& module = lib.modules[index];
    // The whole staged block is sent, unchanged fields included. On failure staged is kept, so
    // calling NDM_SetParam again resends the same settings and the reported values stay as they
    // were.
    if (!netdev::applySettings(module.found, module.staged, lib.newRequestId(),
                               kAcknowledgementWait))
        return -1;
    // The module now holds these; texts change in place, so earlier pointers stay valid.
    module.found.reported = module.staged;
    return 0;
}

} // extern "C"
