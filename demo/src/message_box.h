// The program's message boxes: a text, a caption and only an OK button.
#ifndef TESSU_DEMO_MESSAGE_BOX_H
#define TESSU_DEMO_MESSAGE_BOX_H

#include <QString>

class QWidget;

// Blocks until the operator presses OK.
void showMessage(QWidget* parent, const QString& caption, const QString& text);

#endif
