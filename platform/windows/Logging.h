#pragma once

#include <QLoggingCategory>

// Failed system requests are logged once each, under the service's category.
Q_DECLARE_LOGGING_CATEGORY(windowsPowerLog)
Q_DECLARE_LOGGING_CATEGORY(windowsSoundLog)
Q_DECLARE_LOGGING_CATEGORY(windowsShellLog)
Q_DECLARE_LOGGING_CATEGORY(windowsTrayLog)
Q_DECLARE_LOGGING_CATEGORY(windowsDialogsLog)
Q_DECLARE_LOGGING_CATEGORY(windowsInstanceLog)
