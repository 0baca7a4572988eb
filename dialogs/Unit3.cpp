#include "dialogs/Unit3.h"

#include "platform/Platform.h"
#include "sound/BTOdeum.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

TForm3::TForm3(QWidget* owner, Platform& platform, TBTBeeper& beeper)
    : QDialog(owner), BitBtn1(new QPushButton(QStringLiteral("&OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("&Cancelar"), this)),
      GroupBox1(new QGroupBox(QStringLiteral("Reproducir sonido"), this)),
      CheckBoxSpeaker(new QCheckBox(QStringLiteral("Speaker"), GroupBox1)),
      ComboBox1(new QComboBox(GroupBox1)),
      CheckBoxWav(new QCheckBox(QStringLiteral("Archivo wav"), GroupBox1)),
      CheckBoxLoop(new QCheckBox(QStringLiteral("Loop hasta recibir respuesta"), GroupBox1)),
      GroupBox2(new QGroupBox(QStringLiteral("Acciones adicionales"), this)),
      RadioButtonProg(new QRadioButton(QStringLiteral("Ejecutar programa"), GroupBox2)),
      StaticText1(new QLabel(QStringLiteral("Clickear aquí para elegir el programa"), GroupBox2)),
      RadioButtonApagar(new QRadioButton(QStringLiteral("Apagar el sistema"), GroupBox2)),
      RadioButtonMsg(new QRadioButton(QStringLiteral("Mostrar un mensaje"), GroupBox2)),
      RadioButtonNinguna(new QRadioButton(QStringLiteral("Ninguna, solo sonido"), GroupBox2)),
      Check_cerrarProg(new QCheckBox(QStringLiteral("Cerrar Zumbeta después"), GroupBox2)),
      PopupMenu1(new QMenu(this)),
      Apagadonormal1(PopupMenu1->addAction(QStringLiteral("Apagado normal"))),
      Forzarapagado1(
          PopupMenu1->addAction(QStringLiteral("Forzar apagado (Mata las aplicaciones abiertas)"))),
      m_platform(platform), m_beeper(beeper)
{
    setWindowTitle(QStringLiteral("Configuración de la acción"));
    for (const QString& name : BTOdeum::PresetNames())
        ComboBox1->addItem(name);
    ComboBox1->setCurrentIndex(psWhisle);
    CheckBoxSpeaker->setChecked(true);
    CheckBoxLoop->setChecked(true);
    Apagadonormal1->setCheckable(true);
    Forzarapagado1->setCheckable(true);
    Apagadonormal1->setChecked(true);
    connect(RadioButtonApagar, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            CheckBoxLoop->setChecked(false);
            CheckBoxLoop->setEnabled(false);
        }
    });
}

void TForm3::ComboBox1Change()
{
    const auto& names = BTOdeum::PresetNames();
    for (int preset = 0; preset < PresetCount; ++preset) {
        if (ComboBox1->currentText() == names[static_cast<size_t>(preset)])
            m_beeper.setDefaultSound(preset);
    }
}
