// The two links every end-to-end simulator test runs over, named for test listings.
#ifndef TESSU_SIM_TEST_LINK_H
#define TESSU_SIM_TEST_LINK_H

#include <ostream>

namespace tessu::sim::test {

enum class Link { Tcp, Serial };

inline const char* linkName(Link link) { return link == Link::Tcp ? "Tcp" : "Serial"; }

// Lets gtest print the parameter by name instead of its bytes.
inline void PrintTo(Link link, std::ostream* out) { *out << linkName(link); }

} // namespace tessu::sim::test

#endif
