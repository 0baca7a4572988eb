#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QAbstractButton;

// A top-level window of the program: assistive technology reads it as a frame with its title,
// as it does a dialog as a dialog.
class TForm : public QWidget {
    Q_OBJECT
public:
    TForm(QWidget* parent, Qt::WindowFlags flags);
};

// Settings every window of the program shares with the form framework it was designed in.

// The window's opacity as the framework's alpha-blend value, 0 (clear) to 255 (opaque).
void setAlphaBlendValue(QWidget& form, int value);

// The face the windows' controls were placed for: Tahoma at 11 pixels, or the closest one
// fontconfig offers.
QFont FormFont();

// Blue, underlined text with a hand cursor, for labels that act as links.
void setLinkStyle(QWidget& control);

// The glyphs of the framework's OK and Cancel buttons. The style finds them by searching the icon
// theme, which is slow, so a dialog asks for them when it is first shown, not at start-up.
void setOkCancelGlyphs(QAbstractButton& ok, QAbstractButton& cancel);

// How a placed control is sized: as it was made, or to what its text needs.
enum class Sizing { AsMade, ToContents };

// Gives a control the name it has in its window's design and puts it at its designed place.
template <typename Control>
Control* placed(Control* control, const char* name, int x, int y, Sizing sizing = Sizing::AsMade)
{
    control->setObjectName(QString::fromLatin1(name));
    control->move(x, y);
    if (sizing == Sizing::ToContents)
        control->adjustSize();
    return control;
}

// A colour in the platform's 0x00BBGGRR form (red in the low byte); the top byte is ignored.
QRgb rgbFromColorRef(quint32 colorRef);
