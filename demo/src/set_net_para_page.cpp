#include "set_net_para_page.h"

CSetNetPara::CSetNetPara(QWidget* parent) : QWidget(parent) {}
