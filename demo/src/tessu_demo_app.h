// The application object: one per process, holding the state the pages share.
#ifndef TESSU_DEMO_APP_H
#define TESSU_DEMO_APP_H

class CTessuDemoApp {
public:
    static CTessuDemoApp& instance();

    // 1 while the General page holds an open link; the Tag access page reads it when shown.
    int m_bConnected = 0;
};

#endif
