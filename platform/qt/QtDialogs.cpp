#include "platform/qt/QtDialogs.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon iconFor(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

// The text shows as given, tags and all. A box without an owner blocks no window, as the
// system's own: the call still returns only once it is answered.
int QtDialogs::MessageBoxA(QWidget* owner, const QString& text, const QString& caption, UINT type)
{
    QMessageBox box(iconFor(type), caption, text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    // Orca 48 reads an alert's description in place of its labels, and skips a label of fewer
    // than three words ("Hora incorrecta").
    box.setAccessibleDescription(text);
    if (owner) {
        box.exec();
        return IDOK;
    }
    box.setModal(false);
    QEventLoop answered;
    QObject::connect(&box, &QDialog::finished, &answered, &QEventLoop::quit);
    box.show();
    answered.exec();
    return IDOK;
}

bool QtDialogs::InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                           QString& value)
{
    QInputDialog dialog(owner);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

std::optional<QString> QtDialogs::OpenFile(QWidget* owner, const OpenFileRequest& request)
{
    QString folder = request.initialDir;
    for (;;) {
        QFileDialog dialog(owner, request.title, folder);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, false);
        if (request.executablesOnly) {
            dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
            dialog.setNameFilter(QObject::tr("Programas (*)"));
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QFileInfo chosen(dialog.selectedFiles().constFirst());
        if (request.fileMustExist && !chosen.isFile())
            return std::nullopt;
        // A native or portal chooser may offer every file: one that is not a program is
        // refused, and the chooser comes back in its folder.
        if (request.executablesOnly && !(chosen.isFile() && chosen.isExecutable())) {
            folder = chosen.absolutePath();
            continue;
        }
        return chosen.absoluteFilePath();
    }
}
