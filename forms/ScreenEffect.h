#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>

class QScreen;

// The About dialog's hidden pattern: pixel (x, y) takes the colour x · x · y, a 32-bit product
// that wraps around.
QRgb screenEffectColor(quint32 x, quint32 y);

// The whole pattern for a screen of `pixels` device pixels, computed in one pass.
QImage screenEffectImage(QSize pixels);

// Covers `screen` with the pattern in a frameless full-screen window, keeps it up a moment after
// it has been painted, then closes it so the desktop shows again. Events keep being dispatched
// meanwhile; it returns within a few seconds even if the window is never painted.
void playScreenEffect(QScreen* screen);
