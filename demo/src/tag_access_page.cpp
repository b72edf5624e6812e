/*
 * Implements the tag access page. Each command button copies the edit fields into the members,
 * checks the list selections and typed hex text, turns passwords into bytes with hex_text, and
 * runs one blocking Tessu reader command under a wait cursor. It then reports the result in the
 * status label. Input errors go through m_message, which shows a message box unless
 * setMessageFunction replaced it. The bank list drives the start address list, and that list
 * drives the length list; kBanks supplies their ranges and sizes. Reader commands are enabled only
 * while the application reports a connection, which is checked each time the page is shown.
 */
#include "tag_access_page.h"

#include "dialog_units.h"
#include "hex_text.h"
#include "message_box.h"
#include "tessu_demo_app.h"
#include "wait_cursor.h"

#include <Tessu.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <array>

namespace {

// Memory banks by their list position, which is also the bank code the reader takes.
struct BankLayout {
    const char* text;
    int firstAddress; // EPC data starts after its CRC and PC words
    // Inclusive, so the start address list runs from firstAddress through lastAddress.
    int lastAddress;
    // Bank size in words: it caps the length list and, minus the start address, the number of
    // words a write may carry.
    int words;
};
// Example: EPC offers the six start addresses 2 to 7, and choosing 5 then offers lengths 1 to 3,
// since 8 - 5 = 3.
constexpr std::array<BankLayout, 4> kBanks{{
    {"Reserve", 0, 3, 4},
    {"EPC", 2, 7, 8},
    {"TID", 0, 5, 6},
    {"User", 0, 31, 32},
}};
// Position of TID in kBanks and in the bank list; writes to this bank are refused.
constexpr int kTidBank = 2;

// The reader fills at most 32 words; the buffer leaves room for any reply it keeps.
constexpr int kTagBufferBytes = 128;

// A password is eight hexadecimal digits; spaces may group them.
constexpr int kPasswordDigits = 8;

// A typed password: hexadecimal digits and spaces only.
QValidator* passwordValidator(QObject* parent) {
    // Accepts any count of digits, including none; only the lock and kill commands check that
    // eight remain once spaces are removed.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f ]*")),
                                           parent);
}

// Runs one blocking reader command with the wait cursor shown.
template <typename Command> int underWaitCursor(Command command) {
    // busy lives until command returns, so the cursor covers the whole blocking call.
    const WaitCursor busy;
    return command();
}

// The reader commands here return 0 for success; any other code counts as a failure.
QString operationStatus(int result) {
    return result == 0 ? QStringLiteral("Succeed to operate.")
                       : QStringLiteral("Failed to operate.");
}

} // namespace

// By default an input error opens a message box parented to the page.
CTagAccess::CTagAccess(QWidget* parent)
    : QWidget(parent), m_message([this](const QString& caption, const QString& text) {
          ::showMessage(this, caption, text);
      }) {
    setWindowTitle(QStringLiteral("Tag access"));
    createControls();
    fillFixedLists();
    m_strAccessPwd = QStringLiteral("00000000"); // the password of a tag that has none
    // Puts that default into the access password field; the other fields start empty.
    copyMembersToBoxes();

    // Connected after fillFixedLists, so clearing the selections there runs no handler.
    connect(m_cbBank, &QComboBox::currentIndexChanged, this, &CTagAccess::OnCbnSelchangeBank);
    connect(m_cbStartAddr, &QComboBox::currentIndexChanged, this,
            &CTagAccess::OnCbnSelchangeStartAddr);
    connect(m_btnRead, &QPushButton::clicked, this, &CTagAccess::OnBnClickedRead);
    connect(m_btnWrite, &QPushButton::clicked, this, &CTagAccess::OnBnClickedWrite);
    connect(m_btnOperate, &QPushButton::clicked, this, &CTagAccess::OnBnClickedOperate);
    connect(m_btnDestroy, &QPushButton::clicked, this, &CTagAccess::OnBnClickedDestroy);
    connect(m_btnClear, &QPushButton::clicked, this, &CTagAccess::OnBnClickedClear);
}

void CTagAccess::createControls() {
    const DialogUnits du(font());
    // DialogUnits scales the template's dialog units by the page font, so 445 by 272 units become
    // a pixel size that fits that font.
    setMinimumSize(du.size(445, 272));

    // Created in the tab order of the page; each sits where the dialog template puts it.
    auto place = [&du](QWidget* widget, int x, int y, int width, int height) {
        widget->setGeometry(du.rect(x, y, width, height));
        return widget;
    };
    // A closed drop-down list keeps its own height; the template's height is the open list's.
    auto placeList = [this, &du](const char* name, int x, int y, int width) {
        auto* list = new QComboBox(this);
        list->setObjectName(QLatin1String(name));
        list->setGeometry(QRect(du.toPixelsX(x), du.toPixelsY(y), du.toPixelsX(width),
                                list->sizeHint().height()));
        return list;
    };
    auto label = [this, &place](const char* text, int x, int y, int width, int height) {
        place(new QLabel(QLatin1String(text), this), x, y, width, height);
    };
    auto button = [this, &place](const char* name, const char* text, int x, int y) {
        auto* pushButton = new QPushButton(QLatin1String(text), this);
        pushButton->setObjectName(QLatin1String(name));
        place(pushButton, x, y, 40, 17);
        return pushButton;
    };
    auto passwordEdit = [this, &place](const char* name, int x, int y) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setValidator(passwordValidator(edit));
        place(edit, x, y, 54, 12);
        return edit;
    };

    place(new QGroupBox(QStringLiteral("Read/Write"), this), 29, 22, 375, 91);
    m_editAccessPwd = passwordEdit("accessPassword", 116, 92);
    label("Access password", 46, 94, 67, 12);
    m_cbBank = placeList("bank", 97, 43, 54);
    m_cbStartAddr = placeList("startAddress", 232, 43, 54);
    m_cbLength = placeList("length", 336, 43, 44);
    m_editData = new QPlainTextEdit(this);
    m_editData->setObjectName(QStringLiteral("data"));
    m_editData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    place(m_editData, 79, 63, 301, 20);
    label("Length", 297, 44, 30, 11);
    label("Start address", 169, 44, 60, 11);
    label("MemoryBank", 46, 44, 46, 11);
    label("Data", 48, 68, 22, 11);
    m_btnRead = button("read", "Read", 206, 91);
    m_btnWrite = button("write", "Write", 340, 91);

    place(new QGroupBox(QStringLiteral("Lock/Unlock"), this), 29, 120, 375, 66);
    place(new QGroupBox(QStringLiteral("Destroy"), this), 29, 193, 376, 45);
    m_cbLockAction = placeList("lockAction", 262, 138, 70);
    m_cbLockArea = placeList("lockArea", 118, 138, 54);
    m_btnOperate = button("operate", "Operate", 339, 158);
    m_btnDestroy = button("destroy", "Destroy", 341, 210);
    m_editKillPwd = new QLineEdit(this); // any characters: the text is not checked
    m_editKillPwd->setObjectName(QStringLiteral("killPassword"));
    place(m_editKillPwd, 242, 211, 54, 12);
    label("Kill password", 184, 212, 54, 11);
    label("OperCode", 220, 139, 34, 11);
    label("Memory bank", 65, 139, 47, 11);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_status, 36, 243, 192, 15);
    m_editLockAccessPwd = passwordEdit("lockAccessPassword", 132, 158);
    label("Access password", 65, 160, 65, 12);
    m_btnClear = button("clear", "Clear", 275, 91);
    m_editKillAccessPwd = passwordEdit("killAccessPassword", 123, 211);
    label("Access password", 59, 212, 63, 12);
}

void CTagAccess::fillFixedLists() {
    for (const BankLayout& bank : kBanks)
        m_cbBank->addItem(QLatin1String(bank.text));
    // Item positions are the action codes passed to LockTag.
    m_cbLockAction->addItems({QStringLiteral("Unlock"), QStringLiteral("Permanence writable"),
                              QStringLiteral("Security Lock"),
                              QStringLiteral("Permanence unwritable")});
    // Item positions are the area codes passed to LockTag, from Kill at 0 through User at 4.
    m_cbLockArea->addItems({QStringLiteral("Kill"), QStringLiteral("Access"), QStringLiteral("EPC"),
                            QStringLiteral("TID"), QStringLiteral("User")});
    // The operator chooses every list; nothing starts selected.
    for (QComboBox* list : {m_cbBank, m_cbLockAction, m_cbLockArea})
        list->setCurrentIndex(-1);
}

void CTagAccess::setMessageFunction(MessageFunction function) {
    m_message = std::move(function);
}

void CTagAccess::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OnSetActive();
}

void CTagAccess::OnSetActive() {
    // Only the four reader commands follow the link; Clear and the lists stay usable without one.
    const bool connected = CTessuDemoApp::instance().m_bConnected != 0;
    for (QPushButton* command : {m_btnRead, m_btnWrite, m_btnOperate, m_btnDestroy})
        command->setEnabled(connected);
}

void CTagAccess::copyBoxesToMembers() {
    // Every command starts here, so the members hold what the operator typed before any of it is
    // checked.
    m_strAccessPwd = m_editAccessPwd->text();
    m_strData = m_editData->toPlainText();
    m_strLockAccessPwd = m_editLockAccessPwd->text();
    m_strKillPwd = m_editKillPwd->text();
    m_strKillAccessPwd = m_editKillAccessPwd->text();
}

void CTagAccess::copyMembersToBoxes() {
    m_editAccessPwd->setText(m_strAccessPwd);
    m_editData->setPlainText(m_strData);
    m_editLockAccessPwd->setText(m_strLockAccessPwd);
    m_editKillPwd->setText(m_strKillPwd);
    m_editKillAccessPwd->setText(m_strKillAccessPwd);
}

void CTagAccess::report(const QString& text, const QString& caption) {
    m_message(caption, text);
}

void CTagAccess::setStatus(const QString& text) {
    m_status->setText(text);
}

int CTagAccess::selectedStartAddress() const {
    // The start list's items begin at firstAddress, so adding the index gives the address; for
    // example, EPC index 0 is address 2. A bank and a start must both be selected.
    return kBanks[m_cbBank->currentIndex()].firstAddress + m_cbStartAddr->currentIndex();
}

void CTagAccess::OnCbnSelchangeBank(int index) {
    // A cleared selection (index -1) leaves the dependent lists as they are.
    if (index < 0)
        return;
    const BankLayout& bank = kBanks[index];
    m_nBankWords = bank.words;
    // Blocks the start list's signals while it is rebuilt and reset, so OnCbnSelchangeStartAddr
    // does not run on a half-built list.
    const QSignalBlocker quiet(m_cbStartAddr);
    m_cbStartAddr->clear();
    for (int address = bank.firstAddress; address <= bank.lastAddress; ++address)
        m_cbStartAddr->addItem(QString::number(address));
    m_cbStartAddr->setCurrentIndex(-1);
}

void CTagAccess::OnCbnSelchangeStartAddr(int index) {
    if (index < 0)
        return;
    // Uses the item text, which is the absolute address, not the index: EPC's first item reads 2.
    const int start = m_cbStartAddr->itemText(index).toInt();
    const QSignalBlocker quiet(m_cbLength);
    m_cbLength->clear();
    // Lengths run from 1 to the bank's words minus the start: User at start 0 offers 32, and
    // Reserve at start 3 offers 1.
    for (int length = 1; length <= m_nBankWords - start; ++length)
        m_cbLength->addItem(QString::number(length));
    m_cbLength->setCurrentIndex(-1);
}

void CTagAccess::OnBnClickedRead() {
    copyBoxesToMembers();
    if (m_cbBank->currentIndex() < 0) {
        report(QStringLiteral("Please select memory bank."));
        return;
    }
    if (m_cbStartAddr->currentIndex() < 0) {
        report(QStringLiteral("Please select start address."));
        return;
    }
    if (m_cbLength->currentIndex() < 0) {
        report(QStringLiteral("Please select length."));
        return;
    }
    const int start = selectedStartAddress();
    // Length items start at 1, so index 0 means one word.
    const int words = m_cbLength->currentIndex() + 1;
    // Keeps the stripped text, which the success path writes back into the field.
    m_strAccessPwd = hex_text::withoutSpaces(m_strAccessPwd);
    const hex_text::PasswordBytes password = hex_text::passwordBytes(m_strAccessPwd);

    // Zeroed and sized for the largest read, 32 words of 2 bytes, which is 64 of the 128 bytes.
    std::array<unsigned char, kTagBufferBytes> buffer{};
    const int result = underWaitCursor([&] {
        return ReadTagData(static_cast<unsigned char>(m_cbBank->currentIndex()),
                           static_cast<unsigned char>(start), static_cast<unsigned char>(words),
                           buffer.data(), password.data());
    });
    if (result != 0) {
        setStatus(QStringLiteral("Read failure."));
        return;
    }
    // Each word is two bytes, so a six-word TID read turns 12 bytes into text.
    m_strData = hex_text::bytesAsText(buffer.data(), std::size_t(2 * words));
    copyMembersToBoxes();
    setStatus(QStringLiteral("Read OK."));
}

void CTagAccess::OnBnClickedWrite() {
    copyBoxesToMembers();
    const int bankCode = m_cbBank->currentIndex();
    // Write ignores the length list and takes the word count from the data.
    if (bankCode < 0 || bankCode == kTidBank) {
        report(QStringLiteral("Please select an valid memory bank"));
        return;
    }
    if (m_strData.isEmpty()) {
        report(QStringLiteral("No data."));
        return;
    }
    if (m_cbStartAddr->currentIndex() < 0) {
        report(QStringLiteral("Please select start address"));
        return;
    }
    const int start = selectedStartAddress();
    m_strAccessPwd = hex_text::withoutSpaces(m_strAccessPwd);
    const hex_text::PasswordBytes password = hex_text::passwordBytes(m_strAccessPwd);
    m_strData = hex_text::withoutSpaces(m_strData);
    // Stops on any text CheckHexData returns; an empty result lets the write go on.
    const QString problem = hex_text::CheckHexData(m_strData);
    if (!problem.isEmpty()) {
        report(problem);
        return;
    }
    // room uses the absolute start: EPC at address 4 leaves 8 - 4 = 4 words.
    const int room = kBanks[bankCode].words - start;
    // Four hex digits make a word, rounded down: 16 digits give 4 words and fit the example above,
    // while 20 digits give 5 and are refused.
    const qsizetype words = m_strData.size() / 4;
    if (words > room) {
        report(QStringLiteral("Length is greater than  max value."), QStringLiteral("Information"));
        return;
    }
    // Within the room, the data is at most one 32-word bank: it fits the buffer.
    std::array<unsigned char, kTagBufferBytes> buffer{};
    const QByteArray bytes = hex_text::dataBytes(m_strData);
    std::copy(bytes.cbegin(), bytes.cend(), buffer.begin());

    const int result = underWaitCursor([&] {
        return WriteTagData(static_cast<unsigned char>(bankCode), static_cast<unsigned char>(start),
                            static_cast<unsigned char>(words), buffer.data(), password.data());
    });
    // Only the status label shows the outcome; a failed write opens no message.
    setStatus(result == 0 ? QStringLiteral("Write OK.") : QStringLiteral("Write failure."));
}

void CTagAccess::OnBnClickedOperate() {
    copyBoxesToMembers();
    if (m_cbLockAction->currentIndex() < 0) {
        report(QStringLiteral("Please select operation type."));
        return;
    }
    if (m_cbLockArea->currentIndex() < 0) {
        report(QStringLiteral("Please select an valid memory bank."));
        return;
    }
    m_strLockAccessPwd = hex_text::withoutSpaces(m_strLockAccessPwd);
    // Counts digits after stripping; more than eight is not refused here.
    if (m_strLockAccessPwd.size() < kPasswordDigits) {
        report(QStringLiteral("Password's length is not enough."));
        return;
    }
    const hex_text::PasswordBytes password = hex_text::passwordBytes(m_strLockAccessPwd);

    const int result = underWaitCursor([&] {
        // The two list positions are passed as the action and area codes.
        return LockTag(static_cast<unsigned char>(m_cbLockAction->currentIndex()),
                       static_cast<unsigned char>(m_cbLockArea->currentIndex()), password.data());
    });
    setStatus(operationStatus(result));
}

void CTagAccess::OnBnClickedDestroy() {
    copyBoxesToMembers();
    m_strKillAccessPwd = hex_text::withoutSpaces(m_strKillAccessPwd);
    // Both passwords need at least eight characters once spaces are removed, and the access
    // password is checked first.
    if (m_strKillAccessPwd.size() < kPasswordDigits) {
        report(QStringLiteral("Access password's length is not enough."));
        return;
    }
    m_strKillPwd = hex_text::withoutSpaces(m_strKillPwd);
    if (m_strKillPwd.size() < kPasswordDigits) {
        report(QStringLiteral("Kill password's length is not enough"));
        return;
    }
    const hex_text::PasswordBytes accessPassword = hex_text::passwordBytes(m_strKillAccessPwd);
    const hex_text::PasswordBytes killPassword = hex_text::passwordBytes(m_strKillPwd);

    const int result =
        underWaitCursor([&] { return KillTag(killPassword.data(), accessPassword.data()); });
    setStatus(operationStatus(result));
}

void CTagAccess::OnBnClickedClear() {
    // Only the data is emptied; copyMembersToBoxes then rewrites every field from the members,
    // which hold what the last command copied and stripped.
    m_strData.clear();
    copyMembersToBoxes();
}
