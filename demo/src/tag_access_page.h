// Placeholder page; its owner replaces it.
#ifndef TESSU_DEMO_TAG_ACCESS_PAGE_H
#define TESSU_DEMO_TAG_ACCESS_PAGE_H

#include <QWidget>

class CTagAccess : public QWidget {
    Q_OBJECT
public:
    explicit CTagAccess(QWidget* parent = nullptr);
};

#endif
