#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <exception>

// The process-wide append-only text log. Off unless a file name is set and it is enabled;
// the environment variable MORVANTEL_LOG=<file> does both when the log is first used (see the
// README). The file is opened lazily by the next write; nothing is created while disabled.
// Any thread may write; a line is never interleaved with another.
class TLogFile
{
public:
    TLogFile();
    ~TLogFile();
    TLogFile(const TLogFile &) = delete;
    TLogFile &operator=(const TLogFile &) = delete;

    bool Enabled() const;
    void setEnabled(bool value);        // a different value closes the file
    QString FileName() const;
    void setFileName(const QString &value); // a different name closes the file
    int MaxFileSize() const;            // MB; 0 or less: no limit
    void setMaxFileSize(int value);
    int MaxFileCount() const;           // rotated files kept; 0 or less: no rotation
    void setMaxFileCount(int value);

    static QString GetTimeStamp();      // "dd.mm.yyyy hh:nn:ss.zzz", local time
    static QString GetLineHeader();     // "[time stamp] [thread id] "

    void Trace(const QString &data);
    void Info(const QString &data);
    void Error(const QString &data);
    void Debug(const QString &data);
    void Error(const QString &data, const std::exception &e);

    void Trace(const QString &data, const QVariantList &params);
    void Info(const QString &data, const QVariantList &params);
    void Error(const QString &data, const QVariantList &params);
    void Debug(const QString &data, const QVariantList &params);
    void Debug(const QString &data, const QVariantList &params, const QVariant &result);
    void Debug(const QString &data, const QVariant &result);

    // Closes the file; the next write opens it again.
    void Close();

    // "(v1, v2)": NULL for a null value, quoted text for text, else the value's text.
    static QString ParamsToStr(const QVariantList &params);
    static QString VariantToStr(const QVariant &value);
    // 'A'#$0A'B': runs of printable characters quoted, control characters as #$hh.
    static QString QuoteText(const QString &text);

private:
    void Write(const QString &line);
    void OpenFile();
    void CloseFile();
    void Rotate();

    mutable QMutex m_lock;
    int m_handle = -1;
    QString m_fileName;
    bool m_enabled = false;
    int m_maxFileSize = 0;
    int m_maxFileCount = 0;
};

// The process-wide log, created on first use (thread-safe) and never destroyed, so that it
// outlives every thread that may still write to it.
TLogFile &Logger();
// Closes the process-wide log file at the end of the program.
void FreeLogFile();

// Applies MORVANTEL_LOG (file name; enables the log when set), MORVANTEL_LOG_MAXSIZE (MB,
// default 10) and MORVANTEL_LOG_MAXCOUNT (default 3); Logger() does so once when created.
void ConfigureLogFromEnvironment(TLogFile &log);
