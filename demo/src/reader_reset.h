// Stops a reader that still streams tags, over a TCP connection of its own.
#ifndef TESSU_DEMO_READER_RESET_H
#define TESSU_DEMO_READER_RESET_H

#include <QString>

#include <chrono>

// Connects to address:port, sends the TCP stop frame ten times in a row, then shuts the
// connection down and closes it. Any failure (bad address, refused, no answer within
// connectWait) ends the attempt silently.
void sendStopFramesOverTcp(const QString& address, quint16 port,
                           std::chrono::milliseconds connectWait = std::chrono::seconds(3));

#endif
