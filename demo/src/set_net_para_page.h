// Placeholder page; its owner replaces it.
#ifndef TESSU_DEMO_SET_NET_PARA_PAGE_H
#define TESSU_DEMO_SET_NET_PARA_PAGE_H

#include <QWidget>

class CSetNetPara : public QWidget {
    Q_OBJECT
public:
    explicit CSetNetPara(QWidget* parent = nullptr);
};

#endif
