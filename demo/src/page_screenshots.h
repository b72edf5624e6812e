// Pictures of the main window's pages, for the documentation.
#ifndef TESSU_DEMO_PAGE_SCREENSHOTS_H
#define TESSU_DEMO_PAGE_SCREENSHOTS_H

#include <QString>

// Shows the main window and saves each tab as a PNG in directory (general.png, tag_access.png,
// communication.png). Returns false when a file could not be written.
bool savePageScreenshots(const QString& directory);

#endif
