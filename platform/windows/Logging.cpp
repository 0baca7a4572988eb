/*
 * Defines the log categories of the Windows services, so that each one's messages can be filtered
 * by name.
 */
#include "platform/windows/Logging.h"

Q_LOGGING_CATEGORY(windowsPowerLog, "zumbeta.power")
Q_LOGGING_CATEGORY(windowsSoundLog, "zumbeta.sound")
Q_LOGGING_CATEGORY(windowsShellLog, "zumbeta.shell")
Q_LOGGING_CATEGORY(windowsTrayLog, "zumbeta.tray")
Q_LOGGING_CATEGORY(windowsDialogsLog, "zumbeta.dialogs")
Q_LOGGING_CATEGORY(windowsInstanceLog, "zumbeta.instance")
