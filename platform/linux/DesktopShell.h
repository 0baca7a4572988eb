#pragma once

#include "platform/Shell.h"

// ShellExecute on a Linux desktop. An executable file is started directly, by its absolute path
// and with no arguments, so no character in its name can change what runs; other files, folders
// and addresses with a scheme (http, https, mailto, ...) go to the desktop's default handler.
class DesktopShell final : public Shell {
public:
    bool ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                      const QString& parameters, const QString& directory,
                      int showCommand) override;
};
