/*
 * Hands message boxes and file choosers to the system through the win32 wrappers, and passes text
 * prompts on to the Qt dialogs it holds as a member. Qt strings become wide strings on the way in,
 * and a chosen path becomes a QString again on the way out.
 */
#include "platform/windows/WindowsDialogs.h"

#include "platform/windows/Logging.h"
#include "platform/windows/NativeWindow.h"
#include "platform/windows/Win32Calls.h"

#include <QDir>

int WindowsDialogs::MessageBoxA(QWidget* owner, const QString& text, const QString& caption,
                                UINT type)
{
    const int answer =
        win32::messageBox(nativeWindow(owner), text.toStdWString(), caption.toStdWString(), type);
    // Zero is MessageBox's failure value, not a button; it is logged and still returned, so
    // callers can receive it.
    if (answer == 0)
        qCWarning(windowsDialogsLog, "MessageBox failed: error %u", win32::lastError());
    return answer;
}

bool WindowsDialogs::InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                QString& value)
{
    return m_framework.InputQuery(owner, caption, prompt, value);
}

std::optional<QString> WindowsDialogs::OpenFile(QWidget* owner, const OpenFileRequest& request)
{
    win32::OpenFileName dialog;
    dialog.owner = nativeWindow(owner);
    dialog.title = request.title.toStdWString();
    if (request.executablesOnly) {
        dialog.filterName = L"exe,com";
        dialog.filterPattern = L"*.exe;*.com";
    }
    // The root the program asks for is the system drive's, "C:\" on most systems.
    const QString folder =
        request.initialDir == u"/" ? QDir::rootPath() : QDir(request.initialDir).absolutePath();
    // Qt paths use forward slashes, so "C:/Data" is turned into "C:\Data" for the native dialog.
    dialog.initialDir = QDir::toNativeSeparators(folder).toStdWString();
    dialog.fileMustExist = request.fileMustExist;
    const std::optional<std::wstring> chosen = win32::getOpenFileName(dialog);
    if (!chosen)
        return std::nullopt;
    return QString::fromStdWString(*chosen);
}
