#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
struct Platform;

// The alarm time dialog: the hour and minute fields are the stored alarm hour and minute.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    TForm2(QWidget* owner, Platform& platform);

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* hora;
    QLabel* Label4;
    QLineEdit* minutos;

    // The alarm time the fields hold, "H:M" without the mask's blanks.
    QString alarmTimeText() const;
    void setAlarmTime(int hour, int minute);

    void BitBtn1Click();
    void FormActivate();
    // Moves on to the minute field; the key itself still reaches the hour field.
    void horaKeyDown(const QKeyEvent& key);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showError(const QString& text);

    Platform& m_platform;
};
