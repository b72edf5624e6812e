// The application object: one per process, holding the state the pages share.
#ifndef TESSU_DEMO_APP_H
#define TESSU_DEMO_APP_H

class CTessuDemoApp {
  public:
    static CTessuDemoApp& instance();

    // The whole run: starts the socket layer, shows the main window modally until it closes.
    // Returns the process's exit status (non-zero when the socket layer could not start).
    int InitInstance();

    // 1 while the General page holds an open link; the Tag access page reads it when shown.
    int m_bConnected = 0;
};

#endif
