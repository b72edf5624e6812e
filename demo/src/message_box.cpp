/*
 * Runs a modal box with no icon and returns once it closes.
 */
#include "message_box.h"

#include <QMessageBox>

void showMessage(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}
