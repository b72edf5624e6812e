// The Tag access page driven like an operator, against the reader simulator on loopback.
#include "tag_access_page.h"
#include "tessu_demo_app.h"

#include <Tessu.h>
#include <tessu_sim/simulator.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <mutex>
#include <set>

using tessu::sim::Bank;
using tessu::sim::Bytes;
using tessu::sim::Epc;
using tessu::sim::LockArea;
using tessu::sim::LockState;

namespace {

// The tag commands act on the first live tag; the second one shows that inventories still work.
const Epc kFirstEpc{0xE2, 0x00, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
const Epc kSecondEpc{0xE2, 0x00, 0x20, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};

// Command codes used as keys into the simulator's request counters: one read, and the kill count
// checked after two kill attempts.
constexpr unsigned char kReadTagData = 0x26;
constexpr unsigned char kKillTag = 0x2E;

// EPCs seen by an inventory's callback, which runs on the library's reader thread.
class InventoryLog {
  public:
    // Runs on the reader thread. The set keeps each EPC once, while m_reports counts every report
    // including repeats, so it can be matched against the number of reports the simulator sent.
    void record(const Epc& epc) {
        const std::lock_guard lock(m_mutex);
        m_epcs.insert(epc);
        ++m_reports;
    }
    bool saw(const Epc& epc) const {
        const std::lock_guard lock(m_mutex);
        return m_epcs.count(epc) != 0;
    }
    std::size_t reports() const {
        const std::lock_guard lock(m_mutex);
        return m_reports;
    }

  private:
    // mutable so the const readers can lock it as well.
    mutable std::mutex m_mutex;
    std::set<Epc> m_epcs;
    std::size_t m_reports = 0;
};
// A global because the callback is a plain function with no context argument; it is never reset,
// and only the last test reads it.
InventoryLog g_inventory;

// Ignores any record whose length is not a full tag report; otherwise the first 12 bytes, the
// EPC's size, are taken as the tag's EPC.
void recordTagReport(unsigned char, void* record, int length) {
    if (length != TESSU_REPORT_LENGTH)
        return;
    Epc epc;
    std::copy_n(static_cast<const unsigned char*>(record), epc.size(), epc.begin());
    g_inventory.record(epc);
}

// What the operator fills in before pressing a button; an empty choice leaves the list alone.
struct PageInput {
    // Empty list choices leave a combo box as it is, but the data box and all four password boxes
    // are always overwritten. Each fill therefore empties the boxes a row leaves out and puts
    // eight zeros back in the access password.
    QString bank{};
    QString start{};
    QString length{};
    QString data{};
    QString accessPassword = QStringLiteral("00000000");
    QString lockAction{};
    QString lockArea{};
    QString lockPassword{};
    QString killPassword{};
    QString killAccessPassword{};
};

struct Message {
    QString caption;
    QString text;
    // Defaulted equality lets QCOMPARE compare whole lists of messages.
    bool operator==(const Message&) const = default;
};

} // namespace

// Lets PageInput travel in a test data column and be read back by QFETCH.
Q_DECLARE_METATYPE(PageInput)

namespace QTest {
// Gives QCOMPARE a readable failure text: the caption, then the text.
template <> char* toString(const Message& message) {
    return QTest::toString(message.caption + QStringLiteral(": ") + message.text);
}
} // namespace QTest

class TestTagAccessPage : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsFollowTheChosenBankAndStart();
    void passwordBoxesTakeHexDigitsAndSpaces();
    void inputErrorsStopBeforeAnythingIsSent_data();
    void inputErrorsStopBeforeAnythingIsSent();
    void messageBoxHasOnlyOkAndNoIcon();
    void commandsFollowTheConnectionEachTimeThePageIsShown();
    void clearRestoresTheStoredTexts();
    void readsEpcWordsAsSpacedHexGroups();
    void writtenUserWordsReadBack();
    void lockedAreasNeedTheAccessPassword();
    void killedTagLeavesTheInventory();

  private:
    // Finds a page child by object name; Q_ASSERT checks only in debug builds.
    template <typename T> T* control(const char* name) const {
        T* widget = m_page->findChild<T*>(QLatin1String(name));
        Q_ASSERT(widget);
        return widget;
    }
    void choose(const char* listName, const QString& item);
    void type(const char* editName, const QString& text);
    void typeData(const QString& text);
    void fill(const PageInput& input);
    void press(const char* buttonName);
    QString status() const { return control<QLabel>("status")->text(); }
    QString dataBox() const { return control<QPlainTextEdit>("data")->toPlainText(); }
    Bytes userWords(std::size_t first, std::size_t count) const;

    // One simulator and one library connection serve every test function, while init rebuilds the
    // window and page for each one.
    std::unique_ptr<tessu::sim::Simulator> m_reader;
    // The tab widget owns the page, so resetting this pointer deletes the page too.
    std::unique_ptr<QTabWidget> m_window;
    CTagAccess* m_page = nullptr;
    QList<Message> m_messages;
};

void TestTagAccessPage::initTestCase() {
    m_reader = std::make_unique<tessu::sim::Simulator>();
    // Port 0 lets the simulator pick a free TCP port, which is then handed to the library.
    const std::uint16_t port = m_reader->startTcp(0);
    QVERIFY(port != 0);
    // The library is initialised and connected once for the whole run; cleanupTestCase undoes both
    // in reverse order before stopping the simulator.
    QCOMPARE(deviceInit("127.0.0.1", 0, port), 0);
    QCOMPARE(deviceConnect(), 0);
}

void TestTagAccessPage::init() {
    // Fresh tags for each test, since tests change passwords, lock areas and kill the first tag.
    m_reader->setTags({tessu::sim::makeTag(kFirstEpc), tessu::sim::makeTag(kSecondEpc)});
    m_reader->clearRequestCounts();
    // The application is marked connected before the page is built and shown, so its command
    // buttons start enabled.
    CTessuDemoApp::instance().m_bConnected = 1;
    m_window = std::make_unique<QTabWidget>();
    // A first tab gives the page something to switch away from, so it can be shown again later.
    m_window->addTab(new QWidget, QStringLiteral("General"));
    m_page = new CTagAccess;
    m_window->addTab(m_page, QStringLiteral("Tag access"));
    m_window->setCurrentWidget(m_page);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_messages.clear();
    // Messages are captured here instead of shown as modal boxes, so a test can press a failing
    // button and carry on.
    m_page->setMessageFunction([this](const QString& caption, const QString& text) {
        m_messages.append({caption, text});
    });
}

void TestTagAccessPage::cleanup() {
    // Deleting the window deletes the page it owns; the raw pointer is cleared so it is never used
    // afterwards.
    m_window.reset();
    m_page = nullptr;
}

void TestTagAccessPage::cleanupTestCase() {
    deviceDisconnect();
    deviceUnInit();
    m_reader->stop();
}

void TestTagAccessPage::choose(const char* listName, const QString& item) {
    auto* list = control<QComboBox>(listName);
    // Selects by exact item text; a missing item fails the test and names both the item and the
    // list.
    const int index = list->findText(item);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no item %1 in %2").arg(item, listName)));
    list->setCurrentIndex(index);
}

void TestTagAccessPage::type(const char* editName, const QString& text) {
    control<QLineEdit>(editName)->setText(text);
}

void TestTagAccessPage::typeData(const QString& text) {
    control<QPlainTextEdit>("data")->setPlainText(text);
}

void TestTagAccessPage::fill(const PageInput& input) {
    // The lists are set in this order because each choice refills the next: bank fills the start
    // list, and start fills the length list.
    const std::pair<const char*, QString> choices[] = {{"bank", input.bank},
                                                       {"startAddress", input.start},
                                                       {"length", input.length},
                                                       {"lockAction", input.lockAction},
                                                       {"lockArea", input.lockArea}};
    for (const auto& [list, item] : choices) {
        if (!item.isEmpty())
            choose(list, item);
    }
    typeData(input.data);
    type("accessPassword", input.accessPassword);
    type("lockAccessPassword", input.lockPassword);
    type("killPassword", input.killPassword);
    type("killAccessPassword", input.killAccessPassword);
}

void TestTagAccessPage::press(const char* buttonName) {
    auto* button = control<QPushButton>(buttonName);
    // Clicking a disabled button would silently do nothing, so being enabled is checked first.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

Bytes TestTagAccessPage::userWords(std::size_t first, std::size_t count) const {
    // Reads the whole User bank of the first tag and slices it two bytes per word; first 4 with
    // count 2 gives bytes 8 to 11.
    const Bytes bank = m_reader->readBank(kFirstEpc, Bank::User);
    return Bytes(bank.begin() + 2 * first, bank.begin() + 2 * (first + count));
}

static QStringList items(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

static QStringList numbers(int first, int last) {
    QStringList texts;
    for (int n = first; n <= last; ++n)
        texts << QString::number(n);
    return texts;
}

void TestTagAccessPage::listsFollowTheChosenBankAndStart() {
    auto* bank = control<QComboBox>("bank");
    auto* start = control<QComboBox>("startAddress");
    auto* length = control<QComboBox>("length");
    QCOMPARE(items(bank), QStringList({"Reserve", "EPC", "TID", "User"}));
    QCOMPARE(
        items(control<QComboBox>("lockAction")),
        QStringList({"Unlock", "Permanence writable", "Security Lock", "Permanence unwritable"}));
    QCOMPARE(items(control<QComboBox>("lockArea")),
             QStringList({"Kill", "Access", "EPC", "TID", "User"}));
    // Nothing is selected on a new page, and the start and length lists stay empty until a bank
    // and a start are chosen.
    for (const char* name : {"bank", "startAddress", "length", "lockAction", "lockArea"})
        QCOMPARE(control<QComboBox>(name)->currentIndex(), -1);
    QCOMPARE(start->count(), 0);
    QCOMPARE(length->count(), 0);

    choose("bank", "EPC");
    QCOMPARE(items(start), numbers(2, 7));
    QCOMPARE(start->currentIndex(), -1);
    QCOMPARE(length->count(), 0);
    choose("startAddress", "5");
    // In each case shown, the length list runs from 1 to the bank's last start minus the chosen
    // start plus one: EPC 5 gives 7 − 5 + 1 = 3, User 31 gives 1, and TID 0 gives 6.
    QCOMPARE(items(length), numbers(1, 3));
    QCOMPARE(length->currentIndex(), -1);

    // A new bank empties the start list; the length list waits for the next start.
    choose("bank", "User");
    QCOMPARE(items(start), numbers(0, 31));
    QCOMPARE(start->currentIndex(), -1);
    QCOMPARE(items(length), numbers(1, 3));
    choose("startAddress", "31");
    QCOMPARE(items(length), QStringList({"1"}));

    choose("bank", "Reserve");
    QCOMPARE(items(start), numbers(0, 3));
    choose("bank", "TID");
    QCOMPARE(items(start), numbers(0, 5));
    choose("startAddress", "0");
    QCOMPARE(items(length), numbers(1, 6));
}

void TestTagAccessPage::passwordBoxesTakeHexDigitsAndSpaces() {
    QCOMPARE(control<QLineEdit>("accessPassword")->text(), QStringLiteral("00000000"));
    for (const char* name : {"accessPassword", "lockAccessPassword", "killAccessPassword"}) {
        auto* edit = control<QLineEdit>(name);
        edit->clear();
        // G, - and z are dropped as they are typed; hex digits of either case and the space are
        // kept.
        QTest::keyClicks(edit, QStringLiteral("12G4 aF-z9"));
        QCOMPARE(edit->text(), QStringLiteral("124 aF9"));
    }
    auto* kill = control<QLineEdit>("killPassword");
    // The kill password box takes any character; its length is checked only on destroy.
    QTest::keyClicks(kill, QStringLiteral("xyz-12!"));
    QCOMPARE(kill->text(), QStringLiteral("xyz-12!"));
}

void TestTagAccessPage::inputErrorsStopBeforeAnythingIsSent_data() {
    QTest::addColumn<PageInput>("input");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    const QString error = QStringLiteral("Error");

    // Shorthand only: each row then streams the input, the button name, the expected caption and
    // the expected text.
    auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    PageInput epc5{.bank = "EPC", .start = "5"};
    PageInput user30{.bank = "User", .start = "30"};

    row("read: no bank") << PageInput{} << "read" << error << "Please select memory bank.";
    row("read: no start") << PageInput{.bank = "EPC"} << "read" << error
                          << "Please select start address.";
    row("read: no length") << epc5 << "read" << error << "Please select length.";

    row("write: no bank") << PageInput{.data = "1234"} << "write" << error
                          << "Please select an valid memory bank";
    // TID is refused as a write bank before the missing data is noticed, so the bank check comes
    // first.
    row("write: TID before the data") << PageInput{.bank = "TID", .start = "0"} << "write" << error
                                      << "Please select an valid memory bank";
    row("write: no data") << user30 << "write" << error << "No data.";
    row("write: no start") << PageInput{.bank = "User", .data = "1234"} << "write" << error
                           << "Please select start address";
    // A box of only spaces counts as no data, so spaces are removed before the emptiness check.
    row("write: only spaces") << PageInput{.bank = "User", .start = "0", .data = "    "} << "write"
                              << error << "No data.";
    row("write: letter G") << PageInput{.bank = "User", .start = "0", .data = "12G4"} << "write"
                           << error << "Invalid charaters is included.";
    // Every word is four hex digits, so a digit count not divisible by four is refused.
    row("write: five digits") << PageInput{.bank = "User", .start = "0", .data = "12345"} << "write"
                              << error << "Data length is must 4 times.";
    // Over-long writes use the caption Information instead of Error: 30 + 3 words passes the User
    // bank's 32 words, Reserve 3 + 2 passes its 4, and EPC 7 + 2 passes its 8.
    row("write: three words at User 30")
        << PageInput{.bank = "User", .start = "30", .data = "1111 2222 3333"} << "write"
        << "Information"
        << "Length is greater than  max value.";
    row("write: two words at Reserve 3")
        << PageInput{.bank = "Reserve", .start = "3", .data = "11112222"} << "write"
        << "Information"
        << "Length is greater than  max value.";
    row("write: two words at EPC 7")
        << PageInput{.bank = "EPC", .start = "7", .data = "11112222"} << "write"
        << "Information"
        << "Length is greater than  max value.";

    row("operate: no action") << PageInput{.lockArea = "User", .lockPassword = "00000000"}
                              << "operate" << error << "Please select operation type.";
    row("operate: no area") << PageInput{.lockAction = "Unlock", .lockPassword = "00000000"}
                            << "operate" << error << "Please select an valid memory bank.";
    row("operate: seven digits") << PageInput{.lockAction = "Unlock",
                                              .lockArea = "User",
                                              .lockPassword = "0000000"}
                                 << "operate" << error << "Password's length is not enough.";
    // The space is dropped before the length check, which leaves seven digits.
    row("operate: eight characters with a space")
        << PageInput{.lockAction = "Unlock", .lockArea = "User", .lockPassword = "0000 000"}
        << "operate" << error << "Password's length is not enough.";

    // With both boxes empty, the access password is the one reported, so it is checked before the
    // kill password.
    row("destroy: empty boxes") << PageInput{} << "destroy" << error
                                << "Access password's length is not enough.";
    row("destroy: access password short after spaces")
        << PageInput{.killPassword = "12345678", .killAccessPassword = "1234 567"} << "destroy"
        << error << "Access password's length is not enough.";
    row("destroy: kill password short")
        << PageInput{.killPassword = "1234 567", .killAccessPassword = "00000000"} << "destroy"
        << error << "Kill password's length is not enough";
}

void TestTagAccessPage::inputErrorsStopBeforeAnythingIsSent() {
    QFETCH(PageInput, input);
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    fill(input);
    // Takes a snapshot of the simulator's request counters; if they are equal afterwards, no
    // command left the page.
    const auto before = m_reader->requestCounts();

    press(button.toLatin1().constData());

    QCOMPARE(m_messages, QList<Message>({{caption, message}}));
    QCOMPARE(status(), QString());
    // The data box is left exactly as typed, and the status label stays empty.
    QCOMPARE(dataBox(), input.data);
    QCOMPARE(m_reader->requestCounts(), before);
}

void TestTagAccessPage::messageBoxHasOnlyOkAndNoIcon() {
    // A page of its own, with the message box it shows by default; the box is read and closed.
    CTagAccess page;
    page.show();
    QMessageBox* shown = nullptr;
    QString caption;
    QString text;
    // Starts at a value the box should not have, so the NoIcon comparison proves the icon was
    // really read.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    QTimer poll;
    // The click below blocks inside the modal box's event loop. This timer runs in that loop every
    // 10 ms, records the box once it is the active modal widget, and rejects it so that the click
    // returns.
    connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        shown = box;
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->reject();
    });
    poll.start(10);

    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("read")), Qt::LeftButton);

    QVERIFY(shown);
    QCOMPARE(caption, QStringLiteral("Error"));
    QCOMPARE(text, QStringLiteral("Please select memory bank."));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestTagAccessPage::commandsFollowTheConnectionEachTimeThePageIsShown() {
    const char* commands[] = {"read", "write", "operate", "destroy"};
    // Switching to the General tab and back shows the page again, which makes it read the
    // connection flag afresh.
    auto showPageAgain = [this] {
        m_window->setCurrentIndex(0);
        m_window->setCurrentWidget(m_page);
    };
    for (const char* name : commands)
        QVERIFY(control<QPushButton>(name)->isEnabled());

    CTessuDemoApp::instance().m_bConnected = 0;
    showPageAgain();
    for (const char* name : commands)
        QVERIFY2(!control<QPushButton>(name)->isEnabled(), name);
    // Clear stays enabled while disconnected and still empties the data box.
    QVERIFY(control<QPushButton>("clear")->isEnabled());
    typeData(QStringLiteral("1234"));
    press("clear");
    QCOMPARE(dataBox(), QString());

    CTessuDemoApp::instance().m_bConnected = 1;
    // Calling OnSetActive directly has the same effect as showing the page.
    m_page->OnSetActive();
    for (const char* name : commands)
        QVERIFY2(control<QPushButton>(name)->isEnabled(), name);
}

void TestTagAccessPage::clearRestoresTheStoredTexts() {
    // Operate stores the boxes, and its password without spaces, before it stops on the length.
    fill(PageInput{.data = "AB CD",
                   .lockAction = "Unlock",
                   .lockArea = "User",
                   .lockPassword = "11 22",
                   .killPassword = "k 1"});
    // Operate stops because 1122 has only four digits, and that single error is the one message.
    press("operate");
    QCOMPARE(m_messages.size(), 1);
    type("accessPassword", QStringLiteral("FFFF"));
    type("killPassword", QStringLiteral("changed"));
    typeData(QStringLiteral("EEEE"));

    press("clear");

    // Clear empties the data box instead of restoring it, and puts back the stored passwords
    // (eight zeros, 1122 and k 1), discarding FFFF and changed.
    QCOMPARE(dataBox(), QString());
    QCOMPARE(control<QLineEdit>("accessPassword")->text(), QStringLiteral("00000000"));
    QCOMPARE(control<QLineEdit>("lockAccessPassword")->text(), QStringLiteral("1122"));
    QCOMPARE(control<QLineEdit>("killPassword")->text(), QStringLiteral("k 1"));
}

void TestTagAccessPage::readsEpcWordsAsSpacedHexGroups() {
    // The text kept? is replaced by the read result.
    fill(PageInput{.bank = "EPC", .start = "5", .length = "3", .data = "kept?"});
    press("read");

    QCOMPARE(status(), QStringLiteral("Read OK."));
    QCOMPARE(m_reader->requestCount(kReadTagData), std::size_t(1));
    // Words 5 to 7 of the EPC bank are the last six bytes of the EPC.
    QString expected;
    // The EPC itself starts at word 2, so word 5 begins at EPC byte (5 − 2) × 2 = 6, and each byte
    // is shown as two upper-case hex digits plus a space, the last one included.
    for (std::size_t i = 6; i < kFirstEpc.size(); ++i)
        expected += QString::asprintf("%02X ", kFirstEpc[i]);
    QCOMPARE(dataBox(), expected);
    QVERIFY(m_messages.isEmpty());
}

void TestTagAccessPage::writtenUserWordsReadBack() {
    // Mixed-case hex is accepted; the two words land at words 4 and 5.
    fill(PageInput{.bank = "User", .start = "4", .data = "1234 abCD"});
    press("write");
    QCOMPARE(status(), QStringLiteral("Write OK."));
    QCOMPARE(userWords(4, 2), Bytes({0x12, 0x34, 0xAB, 0xCD}));
    // Words 3 and 6 stay zero, so the write touched no neighbour.
    QCOMPARE(userWords(3, 1), Bytes({0x00, 0x00}));
    QCOMPARE(userWords(6, 1), Bytes({0x00, 0x00}));
    QCOMPARE(dataBox(), QStringLiteral("1234 abCD")); // the box keeps what was typed

    press("clear");
    choose("startAddress", "4");
    choose("length", "2");
    press("read");
    QCOMPARE(status(), QStringLiteral("Read OK."));
    // The read shows upper case whatever case was written.
    QCOMPARE(dataBox(), QStringLiteral("12 34 AB CD "));
    QVERIFY(m_messages.isEmpty());
}

void TestTagAccessPage::lockedAreasNeedTheAccessPassword() {
    // The tag's access password lives in Reserved words 2 and 3.
    fill(PageInput{.bank = "Reserve", .start = "2", .data = "1122 3344"});
    press("write");
    QCOMPARE(status(), QStringLiteral("Write OK."));
    // Reading the simulator's tag confirms the password bytes themselves, not just the status.
    QCOMPARE(m_reader->findTag(kFirstEpc)->accessPassword(),
             tessu::sim::Password({0x11, 0x22, 0x33, 0x44}));

    // Security Lock on User with the new password; the spaces in the lock password are dropped.
    fill(PageInput{
        .lockAction = "Security Lock", .lockArea = "User", .lockPassword = "11 22 33 44"});
    press("operate");
    QCOMPARE(status(), QStringLiteral("Succeed to operate."));
    QCOMPARE(m_reader->findTag(kFirstEpc)->lock(LockArea::User), LockState::Secured);

    // fill resets the access password to eight zeros, so this write to the secured area fails and
    // the word stays zero.
    fill(PageInput{.bank = "User", .start = "0", .data = "BEEF"});
    press("write");
    QCOMPARE(status(), QStringLiteral("Write failure."));
    QCOMPARE(userWords(0, 1), Bytes({0x00, 0x00}));

    // The right password, even with a space in it, lets the write through.
    type("accessPassword", QStringLiteral("1122 3344"));
    press("write");
    QCOMPARE(status(), QStringLiteral("Write OK."));
    QCOMPARE(userWords(0, 1), Bytes({0xBE, 0xEF}));

    // A secured password cannot be read without the access password; the box keeps its text.
    choose("lockArea", "Access");
    type("lockAccessPassword", QStringLiteral("11223344"));
    press("operate");
    QCOMPARE(status(), QStringLiteral("Succeed to operate."));
    // fill again sets the zero access password, so reading the now-secured password fails and the
    // box keeps BEEF.
    fill(PageInput{.bank = "Reserve", .start = "2", .length = "2", .data = "BEEF"});
    press("read");
    QCOMPARE(status(), QStringLiteral("Read failure."));
    QCOMPARE(dataBox(), QStringLiteral("BEEF"));
    QVERIFY(m_messages.isEmpty());
}

void TestTagAccessPage::killedTagLeavesTheInventory() {
    // A tag with a zero kill password cannot be killed: give it one first.
    fill(PageInput{.bank = "Reserve", .start = "0", .data = "A1B2C3D4"});
    press("write");
    QCOMPARE(status(), QStringLiteral("Write OK."));

    // One digit off: the command is sent, but the tag refuses it and stays alive.
    fill(PageInput{.killPassword = "A1B2C3D5", .killAccessPassword = "00000000"});
    press("destroy");
    QCOMPARE(status(), QStringLiteral("Failed to operate."));
    QVERIFY(!m_reader->findTag(kFirstEpc)->killed);

    type("killPassword", QStringLiteral("A1B2 C3D4"));
    type("killAccessPassword", QStringLiteral("0000 0000"));
    press("destroy");
    QCOMPARE(status(), QStringLiteral("Succeed to operate."));
    QVERIFY(m_reader->findTag(kFirstEpc)->killed);
    // Both kill attempts reached the simulator, the failed one included.
    QCOMPARE(m_reader->requestCount(kKillTag), std::size_t(2));
    QVERIFY(m_messages.isEmpty());

    // Taking the count before starting excludes reports sent by earlier inventories.
    const std::size_t sentBefore = m_reader->reportsSent();
    // The callback receives the reports on the library's thread, so they are awaited below.
    QCOMPARE(BeginOnceInv(recordTagReport), 0);
    // The other tag's report shows the inventory ran; once it ends, every report has to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(g_inventory.saw(kSecondEpc), 5000);
    // Waits for the simulator to finish sending before taking the final count, then waits for the
    // callback to have logged that many reports.
    QVERIFY(m_reader->waitForInventoryIdle(std::chrono::seconds(10)));
    const std::size_t sent = m_reader->reportsSent() - sentBefore;
    QTRY_COMPARE_WITH_TIMEOUT(g_inventory.reports(), sent, 5000);
    // The killed tag is absent from every report.
    QVERIFY(!g_inventory.saw(kFirstEpc));
}

QTEST_MAIN(TestTagAccessPage)
#include "tst_tag_access_page.moc"
