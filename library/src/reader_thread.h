// The inventory's reader thread and the rule that commands never share the link with it.
#ifndef TESSU_READER_THREAD_H
#define TESSU_READER_THREAD_H

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tessu {

// Starts the reader thread of an inventory whose run flag is already set.
void startReaderThread();

// Clears the run flag and waits until the thread has sent its stop frames and ended.
void endInventory();

// Waits for a reader thread whose run flag is already clear (after StopInv or a single
// inventory's last marker), so its stop frames go out before the link is used or closed.
void joinStoppedReaderThread();

// Held by the reader thread for each read pass and its stop frames, and by whoever closes the
// link, so the thread never reads a handle that is being closed.
std::mutex& linkIoMutex();

// Feeds received bytes to the parser and hands each 16-byte tag report to the callback;
// antenna-finished markers end a single inventory.
void dispatchReports(const std::uint8_t* bytes, std::size_t count);

} // namespace tessu

#endif
