#include "tag_access_page.h"

CTagAccess::CTagAccess(QWidget* parent) : QWidget(parent) {}
