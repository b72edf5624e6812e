// How the General page reads its typed numbers and lists its serial ports.
#include "serial_port_list.h"
#include "text_number.h"

#include <QTest>

class TextInputsTest : public QObject {
    Q_OBJECT
  private slots:
    // Each row gives the int leadingInt must return. Blanks and a sign may come first, and reading
    // stops at the first non-digit. A text with no leading digit gives 0, and a value beyond the
    // int range is clamped to the nearest limit.
    void leadingNumberReadsLikeAtoi_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "2000" << 2000;
        QTest::newRow("stops at the point") << "5.5" << 5;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("unit after digits") << "20dBm" << 20;
        QTest::newRow("leading blanks") << "  42" << 42;
        QTest::newRow("sign") << "-7" << -7;
        QTest::newRow("digits after a letter") << "x12" << 0;
        QTest::newRow("clamped, not overflowing") << "99999999999" << 2147483647;
        QTest::newRow("clamped below") << "-99999999999" << (-2147483647 - 1);
    }
    void leadingNumberReadsLikeAtoi() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(leadingInt(text), value);
    }

    // The digits are read from the fourth character on, so "COM12 (/dev/ttyS11)" gives 12. A text
    // with no digits there, or one too short to have a fourth character, gives 0.
    void comNumberIsReadAfterThreeCharacters_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("comNumber");
        QTest::newRow("COM12") << "COM12 (/dev/ttyS11)" << 12;
        QTest::newRow("COM3") << "COM3 (/dev/ttyS2)" << 3;
        QTest::newRow("no digits") << "COMx" << 0;
        QTest::newRow("short") << "CO" << 0;
    }
    void comNumberIsReadAfterThreeCharacters() {
        QFETCH(QString, item);
        QFETCH(int, comNumber);
        QCOMPARE(comNumberOfItem(item), comNumber);
    }

    // System devices keep their given order, and those without a COM number (ttyAMA0, ttyS32) are
    // dropped. TESSU_COM variables follow, sorted by number. A variable whose number matches a
    // system device removes that device's entry, as COM2 does here.
    void serialPortItems_data() {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("system ports in their order")
            << QStringList{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM1"} << QStringList{}
            << QStringList{"COM33 (/dev/ttyUSB0)", "COM1 (/dev/ttyS0)", "COM66 (/dev/ttyACM1)"};
        QTest::newRow("unreachable devices left out")
            << QStringList{"/dev/ttyAMA0", "/dev/ttyS31", "/dev/ttyS32"} << QStringList{}
            << QStringList{"COM32 (/dev/ttyS31)"};
        QTest::newRow("variables after the system ports, by number")
            << QStringList{"/dev/ttyS4"}
            << QStringList{"TESSU_COM12=/dev/pts/3", "TESSU_COM7=/dev/pts/9", "OTHER=1"}
            << QStringList{"COM5 (/dev/ttyS4)", "COM7 (/dev/pts/9)", "COM12 (/dev/pts/3)"};
        QTest::newRow("a variable replaces the device of its number")
            << QStringList{"/dev/ttyS1", "/dev/ttyS2"} << QStringList{"TESSU_COM2=/dev/pts/4"}
            << QStringList{"COM3 (/dev/ttyS2)", "COM2 (/dev/pts/4)"};
        // Rows with an empty value, no number, number 0 or a non-digit suffix produce no item.
        QTest::newRow("empty or malformed variables ignored")
            << QStringList{}
            << QStringList{"TESSU_COM4=", "TESSU_COM=/x", "TESSU_COM0=/y", "TESSU_COMX=/z"}
            << QStringList{};
    }
    void serialPortItems() {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, items);
        // Clearing the inherited copy leaves only the row's variables, so TESSU_COM variables of
        // the running process cannot change the result.
        QProcessEnvironment variables(QProcessEnvironment::InheritFromParent);
        variables.clear();
        for (const QString& entry : environment)
            variables.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        // The leading :: selects the free function rather than this slot of the same name.
        QCOMPARE(::serialPortItems(devices, variables), items);
    }
};

QTEST_MAIN(TextInputsTest)
#include "tst_text_inputs.moc"
