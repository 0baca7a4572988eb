// Writes the preset melodies as the beeper plays them, as JSON, so the end-to-end tests compare
// what they hear with the program's own table:
//   [{"name": "OK", "notes": [[932, 100], ...]}, ...]   (a rest has the frequency 1)
#include "sound/BTOdeum.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: melody_table OUTPUT.json\n");
        return 2;
    }
    QJsonArray presets;
    for (int preset = 0; preset < PresetCount; ++preset) {
        QJsonArray notes;
        for (const TNote& note : BTOdeum::Melody(static_cast<TPresetSound>(preset)))
            notes.append(QJsonArray{note.frequency, note.duration});
        presets.append(QJsonObject{{QStringLiteral("name"), BTOdeum::PresetNames().at(preset)},
                                   {QStringLiteral("notes"), notes}});
    }
    QFile output(QString::fromLocal8Bit(argv[1]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        output.write(QJsonDocument(presets).toJson()) < 0) {
        std::fprintf(stderr, "melody_table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
