#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>

class Dialogs;
class QProxyStyle;

// The application object of the form framework: its title, hint timing, termination and the
// standard error report for errors that escape an event handler.
class TApplication : public QObject {
    Q_OBJECT
public:
    explicit TApplication(Dialogs& dialogs);
    ~TApplication() override;

    QString Title() const { return m_title; }
    void setTitle(const QString& title);

    void setHintPause(int milliseconds);
    void setHintHidePause(int milliseconds);
    int HintPause() const { return m_hintPause; }
    int HintHidePause() const { return m_hintHidePause; }

    // Queues the end of the message loop; the running handler finishes first.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // The error's text, a period added when its last character sorts after '.', with the title
    // as caption and an error icon. While one report is open, further ones are dropped.
    void ShowException(const std::exception& error);

    static QString reportText(const QString& message);

protected:
    // Shows hints after the hint pause and keeps them up for the hint hide pause.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dialogs& m_dialogs;
    QString m_title;
    // The application style while it reads this object; Qt deletes it when it is replaced.
    QPointer<QProxyStyle> m_style;
    int m_hintPause = 500;
    int m_hintHidePause = 2500;
    bool m_terminated = false;
    bool m_reportOpen = false;
};
