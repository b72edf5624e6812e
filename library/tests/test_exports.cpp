// The shared libraries export exactly their 28 functions: 16 under plain C names, 12 under
// C++ names decorated with their argument types. Checked on the built files with nm.
#include "Tessu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <string>

namespace {

using ::testing::UnorderedElementsAreArray;

// The sixteen names the libraries must export with C linkage. The second test compares them as a
// set against the names that do not start with "_Z", so their order here does not matter.
const std::set<std::string> kPlainExports = {"GetLastErrorMessage",
                                             "deviceInit",
                                             "deviceConnect",
                                             "deviceDisconnect",
                                             "deviceUnInit",
                                             "GetDevVersion",
                                             "BeginOnceInv",
                                             "BeginMultiInv",
                                             "StopInv",
                                             "ReadTagData",
                                             "WriteTagData",
                                             "LockTag",
                                             "KillTag",
                                             "SetAnt",
                                             "GetAnt",
                                             "SetAlive"};

// As nm -C shows them.
const std::set<std::string> kDecoratedExports = {
    "ForceStop()",
    "ResetTagBuffer()",
    "ReadTagBuffer(void (*)(unsigned char, void*, int))",
    "GetDI(unsigned char*)",
    "SetDO(unsigned char, unsigned char)",
    "SetDefaultZone(bool)",
    "SetReadZone(unsigned char, unsigned char, unsigned char)",
    "SetDeviceNo(unsigned char)",
    "SetNeighJudgeTime(unsigned char)",
    "SetABMode(unsigned char)",
    "SetReadPassword(char const*)",
    "SetClock(char const*)"};

// One line of nm output reduced to its symbol type letter and its name.
struct Symbol {
    char type;
    std::string name; // without the version suffix
};

// Defined dynamic symbols of a shared library; the linker's version node is left out.
std::vector<Symbol> definedSymbols(const std::string& library, bool demangle) {
    // The path is put in single quotes so that the shell keeps a path with spaces as one argument.
    // -C is added only for the demangled pass.
    const std::string command =
        std::string("nm -D --defined-only ") + (demangle ? "-C " : "") + "'" + library + "'";
    std::vector<Symbol> symbols;
    // If popen fails, the list comes back empty, and the tests then fail on the name comparison.
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr)
        return symbols;
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // "<address> <type> <name>[@@version]"; the name may hold spaces when demangled.
        const std::size_t typeAt = text.find(' ');
        // The name starts three characters after the first space, past the type letter and a
        // second space. In "0000000000001139 T deviceInit@@V1", typeAt is 16, the type is at 17
        // and the name starts at 19. Lines too short to hold a type and a name are skipped.
        if (typeAt == std::string::npos || typeAt + 3 > text.size())
            continue;
        std::string name = text.substr(typeAt + 3);
        // Drops "@@version" or "@version". With no '@', find gives npos and the whole name stays.
        name = name.substr(0, name.find('@'));
        if (text[typeAt + 1] == 'A')
            continue; // the version node, not a function
        symbols.push_back({text[typeAt + 1], name});
    }
    // pclose gives nm's exit status, so a missing nm or an unreadable file is reported here along
    // with the command. The symbols read so far are still returned.
    EXPECT_EQ(pclose(output), 0) << command;
    return symbols;
}

// The file this program has loaded libTessu from.
std::string loadedTessuPath() {
    Dl_info info{};
    // dladdr maps the address of deviceInit to the shared object that supplied it. If the lookup
    // fails, the path is empty and the exists check in the test fails.
    if (dladdr(reinterpret_cast<void*>(&deviceInit), &info) == 0 || info.dli_fname == nullptr)
        return {};
    // canonical follows symlinks to the real file, so nm reads that file and parent_path names the
    // directory it sits in.
    return std::filesystem::canonical(info.dli_fname).string();
}

class LibraryExports : public ::testing::TestWithParam<const char*> {
  protected:
    // Both revisions are built side by side.
    std::string libraryPath() const {
        const std::filesystem::path tessu = loadedTessuPath();
        // "Tessu" uses the loaded file itself. The other revision is expected as libTessuLegacy.so
        // in the same directory.
        return GetParam() == std::string("Tessu")
                   ? tessu.string()
                   : (tessu.parent_path() / "libTessuLegacy.so").string();
    }
};

// Each defined dynamic symbol must be of type 'T', a function in the text section. The demangled
// names must match the 28 expected ones with none extra and none missing.
TEST_P(LibraryExports, ExactlyTheTwentyEightFunctions) {
    const std::string path = libraryPath();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    std::vector<std::string> names;
    for (const Symbol& symbol : definedSymbols(path, true)) {
        EXPECT_EQ(symbol.type, 'T') << symbol.name << " is not a function";
        names.push_back(symbol.name);
    }
    // Plain names are unchanged by demangling, so one list can hold both groups.
    std::vector<std::string> expected(kPlainExports.begin(), kPlainExports.end());
    expected.insert(expected.end(), kDecoratedExports.begin(), kDecoratedExports.end());
    EXPECT_THAT(names, UnorderedElementsAreArray(expected));
}

// Reads the raw, undemangled names. Mangled C++ names begin with "_Z", so this checks which
// linkage each export has, not just its spelling.
TEST_P(LibraryExports, TwelveNamesAreDecoratedAndSixteenPlain) {
    std::size_t decorated = 0;
    std::set<std::string> plain;
    for (const Symbol& symbol : definedSymbols(libraryPath(), false)) {
        // rfind with start position 0 only tests whether the name begins with "_Z".
        if (symbol.name.rfind("_Z", 0) == 0)
            ++decorated;
        else
            plain.insert(symbol.name);
    }
    EXPECT_EQ(decorated, kDecoratedExports.size());
    EXPECT_EQ(plain, kPlainExports);
}

// The name generator turns each parameter into the instantiated test's suffix.
INSTANTIATE_TEST_SUITE_P(Revisions, LibraryExports, ::testing::Values("Tessu", "TessuLegacy"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
