// What a Gen2 tag allows: reads, writes, lock and kill, judged against its lock states and
// passwords. Pure functions over a Tag; the reader model picks the tag.
#ifndef TESSU_SIM_TAG_MEMORY_H
#define TESSU_SIM_TAG_MEMORY_H

#include <cstdint>

#include "tessu_sim/tag.h"

namespace tessu::sim {

// Where an operation stands after the reader's access step with the given password: a tag
// whose access password matches is secured; a zero password leaves it open; a wrong non-zero
// password fails the access step, and with it the whole operation.
enum class AccessLevel { Denied, Open, Secured };
AccessLevel accessLevel(const Tag& tag, const Password& accessPassword);

// Fills out with 2 x count bytes. False (and out untouched) when the range is outside the
// bank, count is 0, or a locked password area is read without the access password.
bool readWords(const Tag& tag, std::uint8_t bank, std::uint8_t start, std::uint8_t count,
               const Password& accessPassword, Bytes& out);

// Writes 2 x count bytes from data. False, and the tag unchanged, when the range is outside
// the bank, count is 0, the bank is TID (factory memory), or any touched area is locked
// against this access level.
bool writeWords(Tag& tag, std::uint8_t bank, std::uint8_t start, std::uint8_t count,
                const std::uint8_t* data, const Password& accessPassword);

// Sets area (0..4) to action (0..3). Needs the secured state; a permanent state can only be
// set again to itself.
bool applyLock(Tag& tag, std::uint8_t action, std::uint8_t area, const Password& accessPassword);

// Kills the tag when its kill password is not zero and equals killPassword.
bool killTag(Tag& tag, const Password& killPassword, const Password& accessPassword);

} // namespace tessu::sim

#endif
