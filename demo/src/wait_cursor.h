// Shows the wait cursor while a blocking library call holds the window thread.
#ifndef TESSU_DEMO_WAIT_CURSOR_H
#define TESSU_DEMO_WAIT_CURSOR_H

#include <QApplication>

class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

#endif
