#pragma once

#include "platform/Shell.h"

// ShellExecute on a Linux desktop. Only an absolute path is taken as a file: an executable one is
// started directly, with no arguments, so no character in its name can change what runs; other
// files and folders go to the desktop's default handler. Any other text goes to that handler when
// it is an address with a scheme (http, https, mailto, file, ...) and opens nothing otherwise.
class DesktopShell final : public Shell {
public:
    bool ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                      const QString& parameters, const QString& directory,
                      int showCommand) override;
};
