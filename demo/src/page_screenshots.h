// Pictures of the main window's pages, for the documentation.
#ifndef TESSU_DEMO_PAGE_SCREENSHOTS_H
#define TESSU_DEMO_PAGE_SCREENSHOTS_H

#include <QString>

// Shows the main window and saves each tab as a PNG in directory (general.png, tag_access.png,
// communication.png). With a reader address, the General page is first connected to that
// reader over TCP and runs one single inventory, as an operator would, so the picture shows
// tags. Returns false when a file could not be written.
bool savePageScreenshots(const QString& directory, const QString& readerAddress = {},
                         quint16 readerPort = 0);

#endif
