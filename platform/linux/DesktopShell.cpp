#include "platform/linux/DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcShell, "zumbeta.shell")

bool openWithDefaultHandler(const QUrl& address)
{
    if (QDesktopServices::openUrl(address))
        return true;
    qCWarning(lcShell) << "no handler opened" << address.toDisplayString();
    return false;
}

} // namespace

bool DesktopShell::ShellExecute(QWidget* /*owner*/, const QString& operation, const QString& file,
                                const QString& parameters, const QString& directory,
                                int /*showCommand*/)
{
    // Only the default verb has a meaning here; a command line is never parsed, so parameters
    // are refused rather than split.
    if (!operation.isEmpty() && operation.compare(u"open", Qt::CaseInsensitive) != 0)
        return false;
    if (!parameters.isEmpty())
        return false;

    // Only an absolute path names a file: a relative one would be looked up in whatever folder
    // the program was started from, where anyone may have planted "https:/..." or the prompt text.
    if (QDir::isAbsolutePath(file)) {
        const QFileInfo target(file);
        if (!target.exists()) {
            qCWarning(lcShell) << "no such file" << file;
            return false;
        }
        if (target.isFile() && target.isExecutable()) {
            // Started directly with no arguments, so no character in the name changes what runs.
            if (QProcess::startDetached(file, {}, directory))
                return true;
            qCWarning(lcShell) << "could not start" << file;
            return false;
        }
        return openWithDefaultHandler(QUrl::fromLocalFile(file));
    }

    // Text that is neither a path nor an address (the prompt shown before a program is chosen)
    // opens nothing, silently.
    const QUrl address(file, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty())
        return false;
    return openWithDefaultHandler(address);
}
