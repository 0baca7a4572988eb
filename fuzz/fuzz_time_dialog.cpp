// The alarm time dialog's OK on any text in both fields: it either says what is wrong and stays
// open, or closes with two numbers in normal form that the clock check accepts as a time.
#include "dialogs/Unit2.h"
#include "forms/Convert.h"
#include "fuzz/FuzzInput.h"
#include "tests/fakes/FakePlatform.h"

#include <QLineEdit>
#include <QStringList>

namespace {

FakePlatform* fake = nullptr;
TForm2* dialog = nullptr;

const QStringList Errors{
    QStringLiteral("Hora incorrecta"),
    QStringLiteral("La hora no es correcta. (Tiene que ser de 0 a 23 )"),
    QStringLiteral("Los minutos no son correctos. (Tiene que ser de 0 a 59 )"),
};

bool inNormalForm(const QString& field, int limit)
{
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok && value >= 0 && value <= limit && QString::number(value) == field;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    fake = new FakePlatform;
    dialog = new TForm2(nullptr, fake->platform);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [hourText, minuteText] = fuzz::twoTexts(data, size);
    fake->dialogs.messageBoxes.clear();
    dialog->setResult(QDialog::Rejected);
    dialog->hora->setText(hourText);
    dialog->minutos->setText(minuteText);

    dialog->BitBtn1Click();

    const auto& boxes = fake->dialogs.messageBoxes;
    if (dialog->result() == QDialog::Accepted) {
        FUZZ_CHECK(boxes.empty());
        FUZZ_CHECK(inNormalForm(dialog->hora->text(), 23));
        FUZZ_CHECK(inNormalForm(dialog->minutos->text(), 59));
        // What the main window then builds from the fields is a time its clock check takes.
        const QTime alarm = StrToTime(dialog->hora->text().trimmed() + QLatin1Char(':') +
                                      dialog->minutos->text().trimmed());
        FUZZ_CHECK(alarm.isValid());
    } else {
        FUZZ_CHECK(boxes.size() == 1);
        FUZZ_CHECK(Errors.contains(boxes.front().text));
        FUZZ_CHECK(boxes.front().caption == QStringLiteral("Error"));
        FUZZ_CHECK(boxes.front().owner == dialog);
    }
    return 0;
}
