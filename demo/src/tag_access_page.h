// The "Tag access" page: read and write tag memory, lock areas and passwords, kill tags.
#ifndef TESSU_DEMO_TAG_ACCESS_PAGE_H
#define TESSU_DEMO_TAG_ACCESS_PAGE_H

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// How the page reports an input error; tests replace it so that no box blocks them.
using MessageFunction = std::function<void(const QString& caption, const QString& text)>;

class CTagAccess : public QWidget {
    Q_OBJECT
  public:
    explicit CTagAccess(QWidget* parent = nullptr);

    // Enables the reader commands when the General page holds a link; runs each time
    // the page is shown, and the tab widget may call it itself.
    void OnSetActive();

    // Replaces the message box (tests record the messages instead of showing them).
    void setMessageFunction(MessageFunction function);

  protected:
    void showEvent(QShowEvent* event) override;

  private slots:
    void OnCbnSelchangeBank(int index);
    void OnCbnSelchangeStartAddr(int index);
    void OnBnClickedRead();
    void OnBnClickedWrite();
    void OnBnClickedOperate();
    void OnBnClickedDestroy();
    void OnBnClickedClear();

  private:
    void createControls();
    void fillFixedLists();
    void copyBoxesToMembers();
    void copyMembersToBoxes();
    void report(const QString& text, const QString& caption = QStringLiteral("Error"));
    void setStatus(const QString& text);
    // The start address shown by the selected item of the start address list.
    int selectedStartAddress() const;

    QComboBox* m_cbBank = nullptr;
    QComboBox* m_cbStartAddr = nullptr;
    QComboBox* m_cbLength = nullptr;
    int m_nBankWords = 0; // size of the bank last chosen, in words
    QString m_strAccessPwd;
    QComboBox* m_cbLockAction = nullptr;
    QComboBox* m_cbLockArea = nullptr;
    QString m_strData;
    QPlainTextEdit* m_editData = nullptr;
    QString m_strLockAccessPwd;
    QString m_strKillPwd;
    QString m_strKillAccessPwd;

    QLineEdit* m_editAccessPwd = nullptr;
    QLineEdit* m_editLockAccessPwd = nullptr;
    QLineEdit* m_editKillPwd = nullptr;
    QLineEdit* m_editKillAccessPwd = nullptr;
    QPushButton* m_btnRead = nullptr;
    QPushButton* m_btnWrite = nullptr;
    QPushButton* m_btnOperate = nullptr;
    QPushButton* m_btnDestroy = nullptr;
    QPushButton* m_btnClear = nullptr;
    QLabel* m_status = nullptr;

    MessageFunction m_message;
};

#endif
