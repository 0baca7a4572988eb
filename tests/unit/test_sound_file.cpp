/*
 * Checks which paths a sound name resolves to, which of them gets opened, and that asynchronous
 * requests return promptly. One temporary folder serves all the test functions: initTestCase fills
 * it once with tone files and garbage, and it doubles as the program folder, while its data
 * subfolder stands for the user's data. That split works through XDG_DATA_HOME, which init sets
 * again before each test and data row because the candidates test overwrites it. The expected
 * results depend on which names exist in which folder, so changing a fixture file can change the
 * meaning of a table row.
 */
#include "platform/linux/SoundFilePlayer.h"

#include "platform/linux/DesktopSound.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>

// Name resolution and the choice of what a request plays, without a sound server; playback
// itself goes to a null ALSA device.
class TestSoundFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void candidates_data();
    void candidates();
    void candidatesStartInProgramFolder();
    void openForPlaying_data();
    void openForPlaying();
    void desktopBellDecodes();
    void soundFileIsClosedOnExec();
    void asyncReturnsAtOnceAndReplaces();

private:
    // Returns the full path of the written file, or an empty string if it can't be opened, which
    // the fixture setup checks for.
    QString writeWave(const QString& name, int seconds, quint32 rate = 8000, quint16 channels = 1);
    QString dataPath(const QString& name) const
    {
        return m_dir.filePath(QStringLiteral("data/zumbeta/") + name);
    }
    QTemporaryDir m_dir;
    const std::shared_ptr<DesktopSound> m_output = std::make_shared<DesktopSound>(
        PulseClient::Identity{QStringLiteral("Zumbeta"), QStringLiteral("zumbeta"), {}});
};

// A 16-bit tone file of the given length, written by hand so the test needs no encoder.
QString TestSoundFile::writeWave(const QString& name, int seconds, quint32 rate, quint16 channels)
{
    // A frame is one 16-bit sample per channel, so the defaults give 2 bytes a frame and 16000
    // bytes for one second.
    const quint32 frameBytes = 2u * channels;
    const quint32 bytes = rate * frameBytes * static_cast<quint32>(seconds);
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QDataStream out(&file);
    // WAV numbers are little-endian, whereas QDataStream writes big-endian by default. The tags go
    // through writeRawData because streaming a char pointer would put a length in front of them.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples.
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    // The byte rate is computed in 32 bits and wraps for huge.wav: 16777280 * 2048 leaves 131072.
    // The rate and channel fields still hold the full values.
    out << quint32(16) << quint16(1) << channels << rate << quint32(rate * frameBytes)
        << quint16(frameBytes) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    // Ten samples low, then ten high: a square wave with a period of 20 samples, or 400 Hz at the
    // default rate in mono.
    for (quint32 i = 0; i < bytes / 2; ++i)
        out << qint16((i / 10) % 2 ? 8000 : -8000);
    return file.fileName();
}

void TestSoundFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Playback reaches a device that takes everything at once, never a real sound server.
    QFile config(m_dir.filePath(QStringLiteral("asound.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("pcm.!default { type null }\n");
    config.close();
    // ALSA reads this variable when it loads its configuration, so it has to be set before the
    // first playback. The file is closed beforehand so that its text is on disk by then.
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config.fileName()));
    QVERIFY(!writeWave(QStringLiteral("sonido.wav"), 1).isEmpty());
    QVERIFY(!writeWave(QStringLiteral("default.wav"), 1).isEmpty());
    // No sound server plays 1024 channels at 16.8 MHz; a block of it would take 690 MB.
    QVERIFY(!writeWave(QStringLiteral("huge.wav"), 0, 16777280, 1024).isEmpty());
    // The 720 bytes have no RIFF tag, so the file exists and can be read but holds nothing to
    // decode.
    const auto writeGarbage = [](const QString& path) {
        QFile garbage(path);
        return garbage.open(QIODevice::WriteOnly) &&
               garbage.write(QByteArray("not a sound at all").repeated(40)) > 0;
    };
    QVERIFY(writeGarbage(m_dir.filePath(QStringLiteral("garbage.wav"))));
    QVERIFY(writeGarbage(m_dir.filePath(QStringLiteral("roto.wav"))));
    // The user's data folder holds a sound of its own, one the program folder also has, a good
    // copy of the program folder's garbage, and garbage of its own.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("data/zumbeta")));
    // With propio.wav only here, sonido.wav good in both folders and garbage.wav good only here,
    // the rows of openForPlaying can tell the search order from the fallback.
    for (const char* name : {"propio.wav", "sonido.wav", "garbage.wav"})
        QVERIFY(!writeWave(QStringLiteral("data/zumbeta/") + QLatin1String(name), 1).isEmpty());
    QVERIFY(writeGarbage(dataPath(QStringLiteral("roto.wav"))));
}

void TestSoundFile::init()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
}

void TestSoundFile::candidates_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    // Taken from the running user, since the rows without a usable data folder expect the default
    // place under the home folder.
    const QString home = QDir::homePath();
    QTest::newRow("bare name") << QByteArray("/srv/datos") << "sonido.wav"
                               << QStringList{"/opt/zumbeta/sonido.wav",
                                              "/srv/datos/zumbeta/sonido.wav"};
    QTest::newRow("relative path")
        << QByteArray("/srv/datos") << "sounds/a.wav"
        << QStringList{"/opt/zumbeta/sounds/a.wav", "/srv/datos/zumbeta/sounds/a.wav"};
    // The empty array makes qputenv set the variable to an empty string, which is expected to
    // count as unset.
    QTest::newRow("data folder unset")
        << QByteArray() << "sonido.wav"
        << QStringList{"/opt/zumbeta/sonido.wav", home + "/.local/share/zumbeta/sonido.wav"};
    QTest::newRow("relative data folder is ignored")
        << QByteArray("datos") << "sonido.wav"
        << QStringList{"/opt/zumbeta/sonido.wav", home + "/.local/share/zumbeta/sonido.wav"};
    QTest::newRow("absolute path")
        << QByteArray("/srv/datos") << "/usr/share/a.wav" << QStringList{"/usr/share/a.wav"};
    QTest::newRow("empty") << QByteArray("/srv/datos") << "" << QStringList();
}

void TestSoundFile::candidates()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    // Set before the player is built, so the row's value holds whenever the player reads it. The
    // paths are only compared as text; none of them has to exist.
    qputenv("XDG_DATA_HOME", dataHome);
    const SoundFilePlayer player(m_output, QStringLiteral("/opt/zumbeta"));
    QCOMPARE(player.candidates(name), expected);
}

void TestSoundFile::candidatesStartInProgramFolder()
{
    const SoundFilePlayer player(m_output);
    // An empty list makes value(0) return an empty string, so the comparison fails instead of
    // reading out of range.
    QCOMPARE(player.candidates(QStringLiteral("sonido.wav")).value(0),
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sonido.wav")));
}

void TestSoundFile::openForPlaying_data()
{
    // An expected name is relative to the temporary folder, and an empty one means that no decoder
    // is returned. String literals in the rows are stored as QString, matching the columns.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("defaultSound");
    QTest::addColumn<UINT>("flags");
    QTest::addColumn<QString>("expected");
    const QString fallback = QStringLiteral("default.wav");
    QTest::newRow("readable in both folders")
        << "sonido.wav" << fallback << SND_ASYNC << "sonido.wav";
    QTest::newRow("readable, no default")
        << "sonido.wav" << fallback << (SND_ASYNC | SND_NODEFAULT) << "sonido.wav";
    QTest::newRow("missing file") << "missing.wav" << fallback << SND_ASYNC << fallback;
    // Garbage in both folders, so each candidate fails and the default is used.
    QTest::newRow("unreadable file") << "roto.wav" << fallback << SND_ASYNC << fallback;
    QTest::newRow("unplayable rate and channels")
        << "huge.wav" << fallback << SND_ASYNC << fallback;
    // Resolves to a folder that exists, so existence alone must not be enough to choose a
    // candidate.
    QTest::newRow("folder") << "." << fallback << SND_ASYNC << fallback;
    QTest::newRow("missing, no default")
        << "missing.wav" << fallback << (SND_ASYNC | SND_NODEFAULT) << "";
    QTest::newRow("unreadable, no default")
        << "roto.wav" << fallback << (SND_ASYNC | SND_NODEFAULT) << "";
    QTest::newRow("default missing too") << "missing.wav"
                                         << "gone.oga" << SND_ASYNC << "";
    QTest::newRow("only in the data folder")
        << "propio.wav" << fallback << SND_ASYNC << "data/zumbeta/propio.wav";
    // A candidate that can't be decoded passes the search on to the next folder; the default comes
    // in only after the last one.
    QTest::newRow("unreadable beside the program, readable in the data folder")
        << "garbage.wav" << fallback << SND_ASYNC << "data/zumbeta/garbage.wav";
}

void TestSoundFile::openForPlaying()
{
    QFETCH(QString, name);
    QFETCH(QString, defaultSound);
    QFETCH(UINT, flags);
    QFETCH(QString, expected);
    const SoundFilePlayer player(m_output, m_dir.path(), m_dir.filePath(defaultSound));
    const auto decoder = player.openForPlaying(name, flags);
    // The empty case is kept apart because joining an empty name to the folder would give the
    // folder's own path, not an empty string.
    QCOMPARE(decoder ? decoder->path() : QString(),
             expected.isEmpty() ? QString() : m_dir.filePath(expected));
}

void TestSoundFile::desktopBellDecodes()
{
    if (!QFile::exists(QString::fromLatin1(SoundFilePlayer::DefaultEventSound)))
        QSKIP("the freedesktop sound theme is not installed");
    const auto decoder =
        SoundFilePlayer::Decoder::open(QString::fromLatin1(SoundFilePlayer::DefaultEventSound));
    QVERIFY(decoder);
    QVERIFY(decoder->rate() > 0);
    QVERIFY(decoder->channels() > 0);
    short samples[512];
    // The count is in frames, so it is divided by the channels to fit the buffer: stereo asks for
    // 256 frames, which fill 512 samples.
    QVERIFY(decoder->read(samples, 512 / decoder->channels()) > 0);
}

// A program started while the sound plays must not inherit the open file.
void TestSoundFile::soundFileIsClosedOnExec()
{
    const QString path = m_dir.filePath(QStringLiteral("sonido.wav"));
    const auto decoder = SoundFilePlayer::Decoder::open(path);
    QVERIFY(decoder);
    int found = 0;
    // Each entry here is a link named after a descriptor number and pointing to the open file, so
    // the decoder must stay alive during the loop.
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry :
         descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(descriptors.filePath(entry)) != path)
            continue;
        ++found;
        QVERIFY2(fcntl(entry.toInt(), F_GETFD) & FD_CLOEXEC, qPrintable(entry));
    }
    // Without this the test would pass when no descriptor matched and the flag was never checked.
    QCOMPARE(found, 1);
}

void TestSoundFile::asyncReturnsAtOnceAndReplaces()
{
    const QString longSound = writeWave(QStringLiteral("long.wav"), 30);
    QElapsedTimer elapsed;
    // Started before the player exists and read after its scope ends, so the time covers building
    // it, the four requests and its destruction.
    elapsed.start();
    {
        SoundFilePlayer player(m_output, m_dir.path(),
                               m_dir.filePath(QStringLiteral("default.wav")));
        QCOMPARE(player.sndPlaySound(longSound, SND_ASYNC), TRUE);
        QCOMPARE(player.sndPlaySound(QStringLiteral("sonido.wav"), SND_ASYNC), TRUE);
        // The missing file falls back to the default sound, so this request still reports TRUE.
        QCOMPARE(player.sndPlaySound(QStringLiteral("missing.wav"), SND_ASYNC), TRUE);
        QCOMPARE(player.sndPlaySound(longSound, SND_ASYNC), TRUE);
        // Leaving the scope stops the 30-second sound instead of waiting for its end.
    }
    // The 10000 ms limit is well below the 30 seconds of one long sound, yet leaves room for a
    // slow machine.
    QVERIFY2(elapsed.elapsed() < 10'000, "a sound kept its caller waiting");
}

// Creates a QCoreApplication without a display, which applicationDirPath needs.
QTEST_GUILESS_MAIN(TestSoundFile)
#include "test_sound_file.moc"
