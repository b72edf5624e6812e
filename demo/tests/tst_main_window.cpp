// The main window: its tabs, title, place and the size rule by DPI and system version.
#include "main_page.h"
#include "page_test_support.h"
#include "set_net_para_page.h"
#include "tag_access_page.h"
#include "tessu_demo_app.h"
#include "tessu_demo_dlg.h"
#include "window_size.h"

#include <QTabWidget>
#include <QTest>

#include <memory>

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { m_folder = std::make_unique<page_test::TestFolder>(); }

    void sizeFollowsDpiAndSystemVersion_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("platformId");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QSize>("expected");
        // Each row gives the expected sizes for one DPI under both version rules.
        struct Row {
            int dpi;
            QSize modern; // a system that reports 6.2
            QSize older;  // Windows 7 (6.1) and earlier
        };
        // 630 x 1.25 = 787.5 and 470 x 1.25 = 587.5: the products are truncated.
        for (const Row& row :
             {Row{96, {800, 630}, {720, 470}}, Row{120, {1000, 787}, {900, 587}},
              Row{144, {1200, 945}, {1080, 705}}, Row{192, {1600, 1260}, {1440, 940}}}) {
            // On platform 2, version 6.2 gets the larger size and 6.1 the smaller one at every DPI
            // listed.
            QTest::addRow("%d dpi, 6.2", row.dpi) << row.dpi << 2 << 6 << 2 << row.modern;
            QTest::addRow("%d dpi, 6.1", row.dpi) << row.dpi << 2 << 6 << 1 << row.older;
        }
        // Only exactly NT 6.2 gets the larger window.
        QTest::newRow("10.0 reported as such") << 96 << 2 << 10 << 0 << QSize(720, 470);
        QTest::newRow("7.2") << 96 << 2 << 7 << 2 << QSize(720, 470);
        // A platform other than 2 gets the smaller size even when it reports 6.2.
        QTest::newRow("not the NT family") << 96 << 1 << 6 << 2 << QSize(720, 470);
    }
    void sizeFollowsDpiAndSystemVersion() {
        QFETCH(int, dpi);
        QFETCH(int, platformId);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QSize, expected);
        QCOMPARE(mainWindowSize(dpi, OsVersion{platformId, major, minor}), expected);
    }

    void thisSystemGetsTheModernRule() {
        // At 96 dpi only the 6.2 rule gives 800 by 630, so the running system must report NT 6.2.
        QCOMPARE(mainWindowSize(96, runningOsVersion()), QSize(800, 630));
    }

    void windowShowsThreePagesInOrder() {
        // The app's connected flag must still be 0 when the dialog is built.
        QCOMPARE(CTessuDemoApp::instance().m_bConnected, 0);
        CTessuDemoDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("TessuDemo V1.3"));
        QTabWidget* sheet = dialog.sheet();
        QCOMPARE(sheet->count(), 3);
        QCOMPARE(sheet->tabText(0), QStringLiteral("General"));
        QCOMPARE(sheet->tabText(1), QStringLiteral("Tag access"));
        QCOMPARE(sheet->tabText(2), QStringLiteral("Communication Parameters"));
        // Each tab must hold its own page type, in the order General, Tag access, Communication
        // Parameters.
        QVERIFY(qobject_cast<CMainPage*>(sheet->widget(0)));
        QVERIFY(qobject_cast<CTagAccess*>(sheet->widget(1)));
        QVERIFY(qobject_cast<CSetNetPara*>(sheet->widget(2)));
        QCOMPARE(sheet->currentIndex(), 0);
    }

    void windowHasTheRuleSizeAtItsFixedPlace() {
        CTessuDemoDlg dialog;
        dialog.show();
        // The dialog must be exposed first, so its size and position come from the window system.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The expected size uses the dialog's own logical DPI, so the check holds on any screen.
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        const QSize expected = mainWindowSize(dialog.logicalDpiX(), runningOsVersion());
        QCOMPARE(dialog.size(), expected);
        QCOMPARE(dialog.minimumSize(), expected);
        QCOMPARE(dialog.maximumSize(), expected);
        QCOMPARE(dialog.pos(), QPoint(100, 100));
    }

  private:
    std::unique_ptr<page_test::TestFolder> m_folder;
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
