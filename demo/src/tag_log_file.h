// The tag log file: one line per tag report, held exclusively while the page lives.
#ifndef TESSU_DEMO_TAG_LOG_FILE_H
#define TESSU_DEMO_TAG_LOG_FILE_H

#include <QString>

class TagLogFile {
  public:
    static constexpr const char* kPath = ".//epc.txt"; // relative to the current directory

    TagLogFile() = default;
    ~TagLogFile();
    TagLogFile(const TagLogFile&) = delete;
    TagLogFile& operator=(const TagLogFile&) = delete;

    // Creates the file if missing, keeps its content and appends. Fails when another holder
    // (another copy of the program in the same folder) has it.
    bool open(const QString& path = QString::fromLatin1(kPath));
    bool isOpen() const { return m_fd >= 0; }

    // Writes text, CR and LF. The line is in the file when the call returns, so a crash loses
    // nothing already shown.
    void appendLine(const QString& text);

  private:
    int m_fd = -1;
};

#endif
