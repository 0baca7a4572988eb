/*
 * Shows message, text-entry and file-choosing dialogs with Qt widgets. Each call builds its dialog
 * on the stack, runs it modally and returns once it is closed, so nothing is kept between calls.
 * Cancelling a text or file dialog comes back as false or an empty optional.
 */
#include "platform/linux/QtDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon iconFor(UINT type)
{
    // The mask drops the bits outside the icon field, so 0x31 is matched as 0x30.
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

int QtDialogs::MessageBoxA(QWidget* owner, const QString& text, const QString& caption, UINT type)
{
    QMessageBox box(iconFor(type), caption, text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
    // OK is the only button, so the answer is the same however the box was closed.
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
    // On cancel the caller's value stays untouched; an accepted empty text still returns true.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

std::optional<QString> QtDialogs::OpenFile(QWidget* owner, const OpenFileRequest& request)
{
    QFileDialog dialog(owner, request.title, request.initialDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    if (request.executablesOnly) {
        // AllDirs exempts folders from name filters, so the user can still browse through them.
        dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        dialog.setNameFilter(QObject::tr("Programas (*)"));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    // Catches a file that vanished after it was chosen; the caller sees the same result as a
    // cancel.
    if (request.fileMustExist && !QFileInfo(chosen).isFile())
        return std::nullopt;
    return QFileInfo(chosen).absoluteFilePath();
}
