#pragma once

#include <QIcon>

// The window and notification-area icon, and the second icon the notification area alternates
// with it while an alarm goes unanswered. Each holds a 32 × 32 and a 16 × 16 picture, and a
// 64 × 64 one for screens scaled 2×.
QIcon ZumbetaIcon();
QIcon BlinkIcon();
