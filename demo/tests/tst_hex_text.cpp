// The text rules of the Tag access page, on strings alone.
#include "hex_text.h"

#include <QTest>

using hex_text::PasswordBytes;

// Registers PasswordBytes so it can be a column type in the QTest data tables below.
Q_DECLARE_METATYPE(PasswordBytes)

class TestHexText : public QObject {
    Q_OBJECT
  private slots:
    void passwordBytes_data();
    void passwordBytes();
    void checkHexData_data();
    void checkHexData();
    void dataBytesFollowTheDigitsInOrder();
    void bytesAsTextWritesEveryByteWithATrailingSpace();
    void readTextIsAcceptedByWrite();
};

// Digits are read in pairs from the left into four bytes, the first pair giving the first byte.
// Missing bytes are 0, a lone last digit is the byte's value, and digits after the eighth are
// ignored. A pair whose first character is not hex gives 0, while a hex digit followed by a
// non-digit gives that digit alone.
void TestHexText::passwordBytes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<PasswordBytes>("expected");
    QTest::newRow("eight digits, first pair first")
        << "12345678" << PasswordBytes{0x12, 0x34, 0x56, 0x78};
    QTest::newRow("either case") << "aBcDeF01" << PasswordBytes{0xAB, 0xCD, 0xEF, 0x01};
    QTest::newRow("spaces group digits") << "12 34 56 78" << PasswordBytes{0x12, 0x34, 0x56, 0x78};
    QTest::newRow("four digits, then zero bytes") << "ABCD" << PasswordBytes{0xAB, 0xCD, 0, 0};
    QTest::newRow("odd count: lone digit is the value")
        << "12345" << PasswordBytes{0x12, 0x34, 0x05, 0};
    QTest::newRow("after the eighth ignored")
        << "1122334455" << PasswordBytes{0x11, 0x22, 0x33, 0x44};
    QTest::newRow("pair starting with a non-digit stays 0")
        << "G1223344" << PasswordBytes{0, 0x22, 0x33, 0x44};
    QTest::newRow("digit then non-digit") << "1G223344" << PasswordBytes{0x01, 0x22, 0x33, 0x44};
    QTest::newRow("empty") << "" << PasswordBytes{0, 0, 0, 0};
}

void TestHexText::passwordBytes() {
    QFETCH(QString, typed);
    QFETCH(PasswordBytes, expected);
    // Spaces are stripped before conversion, so "12 34 56 78" reads exactly like "12345678".
    QCOMPARE(hex_text::passwordBytes(hex_text::withoutSpaces(typed)), expected);
}

// An empty message means the text is accepted. The checks run in order: no data, then characters
// that are not hex, then a digit count that is not a multiple of four. That order is why "12G"
// reports the character rather than the length.
void TestHexText::checkHexData_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("two words") << "1234 abCD"
                               << "";
    QTest::newRow("only spaces") << "   "
                                 << "No data.";
    QTest::newRow("letter G") << "12G4"
                              << "Invalid charaters is included.";
    QTest::newRow("line break") << "1234\n5678"
                                << "Invalid charaters is included.";
    // withoutSpaces removes plain spaces only, so a tab or a line break stays in the text and
    // counts as an invalid character.
    QTest::newRow("tab is not a space") << "12\t34"
                                        << "Invalid charaters is included.";
    QTest::newRow("characters before length") << "12G"
                                              << "Invalid charaters is included.";
    QTest::newRow("five digits") << "12345"
                                 << "Data length is must 4 times.";
    QTest::newRow("one byte") << "12"
                              << "Data length is must 4 times.";
}

void TestHexText::checkHexData() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QCOMPARE(hex_text::CheckHexData(hex_text::withoutSpaces(typed)), message);
}

void TestHexText::dataBytesFollowTheDigitsInOrder() {
    // Digit pairs become bytes in order, in either letter case: "0A1bC2fF" gives 0x0A 0x1B 0xC2
    // 0xFF.
    QCOMPARE(hex_text::dataBytes(QStringLiteral("0A1bC2fF")), QByteArray::fromHex("0a1bc2ff"));
}

void TestHexText::bytesAsTextWritesEveryByteWithATrailingSpace() {
    const unsigned char bytes[] = {0x00, 0x0A, 0xBC, 0xFF};
    // Each byte is written as two upper-case digits followed by a space, the last byte included. A
    // count of 0 gives an empty string.
    QCOMPARE(hex_text::bytesAsText(bytes, 4), QStringLiteral("00 0A BC FF "));
    QCOMPARE(hex_text::bytesAsText(bytes, 0), QString());
}

// Round trip: the text shown for read bytes, with its spaces stripped, passes the write check and
// converts back to the same four bytes, the zero byte included.
void TestHexText::readTextIsAcceptedByWrite() {
    const unsigned char bytes[] = {0x30, 0x00, 0xE2, 0x80};
    const QString compact = hex_text::withoutSpaces(hex_text::bytesAsText(bytes, 4));
    QCOMPARE(hex_text::CheckHexData(compact), QString());
    QCOMPARE(hex_text::dataBytes(compact), QByteArray(reinterpret_cast<const char*>(bytes), 4));
}

// No application object is created, since these functions work on strings alone.
QTEST_APPLESS_MAIN(TestHexText)
#include "tst_hex_text.moc"
