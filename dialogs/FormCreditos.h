#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TLabel;
class TLinkLabel;
struct Platform;

// The About dialog: the program's name and version, the maker with a contact link, a notice of
// use, and a hidden effect behind a double click on the logo.
class TFormAcerca : public QDialog {
    Q_OBJECT
public:
    // `contactAddress` is the build's setting unless a caller (a test) gives another.
    TFormAcerca(QWidget* owner, Platform& platform,
                const QString& contactAddress = defaultAddress());

    QPushButton* BitBtn1;
    QFrame* Panel1;
    QFrame* Panel2;
    QLabel* Label4;
    TLabel* Label6;
    QLabel* Label1;
    QLabel* Label2;
    TLinkLabel* Label3;
    QPlainTextEdit* Memo1;

    void Label3Click();
    void Label6DblClick();

    static QString defaultAddress();
    // The notice of use shown in Memo1, one entry per line.
    static QStringList notice();

private:
    Platform& m_platform;
    const QString m_contactAddress;
};
