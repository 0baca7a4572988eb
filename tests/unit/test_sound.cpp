/*
 * Checks the preset melodies and the tone player against fakes, so no real sound or real waiting
 * is involved. A test sets up the fake kernel's platform id and tick counter, builds a beeper on
 * that platform, plays something, then reads back what the fakes recorded: notes, port accesses,
 * sleeps, event dispatches and elapsed ticks. The platform id has to be set before the beeper is
 * built, because that choice decides between kernel beeps and direct port writes. Data tables feed
 * the melody and port traffic checks row by row.
 */
#include "sound/BTOdeum.h"
#include "tests/fakes/FakePlatform.h"

#include <QTest>
#include <QTimer>
#include <numeric>

using Note = FakeKernel::Note;
using Access = FakePortIo::Access;

// Qt Test runs the private slots in declaration order and pairs a test with its table purely by
// name: melodyTable_data runs first, then melodyTable runs once per row. Renaming one of such a
// pair without the other breaks the link.
class TestSound : public QObject {
    Q_OBJECT
private slots:
    void melodyTable_data();
    void melodyTable();
    void presetNames();
    void startsWithOkAndReadsTheFamilyEachTime();
    void presetOutOfRangePlaysNothing();
    void prepareReadiesOnlyTheBeepAndSoundsNothing();
    void ntFamilyBeepsEveryNoteButRests();
    void directPortTraffic_data();
    void directPortTraffic();
    void speakerAlreadyGatedWritesOnlyTheDivisor();
    void restDispatchesPendingEvents();
    void tickWrapAroundKeepsDurations();
};

// The total is written out by hand rather than computed, so a wrong duration in a melody shows up
// twice. Rests count towards it: Error is 150 + 200 + 500 = 850.
void TestSound::melodyTable_data()
{
    // Column names and types must match the QFETCH lines in melodyTable exactly; a mismatch is
    // only found at run time.
    QTest::addColumn<int>("preset");
    QTest::addColumn<QList<int>>("notes");
    QTest::addColumn<int>("total");

    // frequency, duration pairs; 1 is a rest
    QTest::newRow("OK") << int(psOK) << QList<int>{932, 100, 988, 100, 1046, 100} << 300;
    QTest::newRow("Error") << int(psError) << QList<int>{92, 150, 1, 200, 65, 500} << 850;
    QTest::newRow("OK2") << int(psWelcome) << QList<int>{932, 100,  988, 100, 1046, 100, 1,
                                                         100, 1046, 100, 988, 100,  932, 100}
                         << 700;
    QTest::newRow("Sirena") << int(psEmergency)
                            << QList<int>{698, 200, 494, 200, 698, 200, 494, 200,
                                          698, 200, 494, 200, 698, 200, 494, 200}
                            << 1600;
    QTest::newRow("Descendente") << int(psWrong)
                                 << QList<int>{261, 150, 247, 50, 233, 50,  220, 50, 207, 50,
                                               196, 50,  189, 50, 174, 50,  165, 50, 155, 50,
                                               149, 50,  138, 50, 131, 100, 65,  200}
                                 << 1000;
    QTest::newRow("DingDong") << int(psCall) << QList<int>{196, 650, 1, 100, 165, 500} << 1250;
    QTest::newRow("Oficial") << int(psOfficial)
                             << QList<int>{196, 200, 1,   50,  196, 200, 1,   50,  196, 200,
                                           1,   50,  165, 700, 1,   100, 261, 200, 1,   50,
                                           261, 200, 1,   50,  261, 200, 1,   50,  131, 700}
                             << 3000;
    // Interleaves one shared duration after each tone, giving the same flat pair layout as the
    // rows above. Twelve tones at 100 become 24 numbers and a total of 1200.
    auto evenly = [](QList<int> tones, int duration) {
        QList<int> notes;
        for (int tone : tones)
            notes << tone << duration;
        return notes;
    };
    QTest::newRow("Escalas") << int(psDaze)
                             << evenly({329, 311, 293, 311, 329, 311, 293, 311, 329, 311, 293, 311},
                                       100)
                             << 1200;
    QTest::newRow("Escalas2")
        << int(psFall) << evenly({329, 311, 293, 311, 349, 329, 311, 329, 370, 349, 329, 349}, 100)
        << 1200;
    QTest::newRow("Escala Des")
        << int(psChord) << evenly({494, 466, 440, 415, 392, 370, 349, 329, 311, 293, 277, 261}, 80)
        << 960;
    QTest::newRow("Chime") << int(psWhisle) << evenly({523, 698, 784, 1046}, 80) << 320;
    QTest::newRow("Escala Asc")
        << int(psHanging)
        << evenly({784, 1046, 830, 1109, 880, 1174, 932, 1244, 988, 1318, 1046, 1397}, 80) << 960;
    QTest::newRow("Escala Asc2")
        << int(psClimb) << evenly({261, 277, 293, 311, 329, 349, 370, 392, 415, 440, 466, 494}, 80)
        << 960;
}

void TestSound::melodyTable()
{
    QFETCH(int, preset);
    QFETCH(QList<int>, notes);
    QFETCH(int, total);

    QList<int> actual;
    int sum = 0;
    // Flattens the notes into frequency, duration order so that one list comparison covers values,
    // order and length.
    for (const TNote& note : BTOdeum::Melody(static_cast<TPresetSound>(preset))) {
        actual << note.frequency << note.duration;
        sum += note.duration;
    }
    QCOMPARE(actual, notes);
    QCOMPARE(sum, total);

    // Played on the NT family, the melody takes exactly its total on the tick counter.
    FakePlatform fake;
    TBTBeeper beeper(nullptr, fake.platform);
    const DWORD start = fake.kernel.ticks;
    beeper.PlayPreset(preset);
    // Adds up only what reached the kernel beep. Rests take time but leave no note, so this sum
    // may fall short of the total: Error beeps for 150 + 500 = 650 of its 850.
    const DWORD beeped =
        std::accumulate(fake.kernel.notes.begin(), fake.kernel.notes.end(), DWORD{0},
                        [](DWORD s, const Note& n) { return s + n.duration; });
    QVERIFY(fake.kernel.ticks - start >= DWORD(total));
    QVERIFY(beeped <= DWORD(total));
}

void TestSound::presetNames()
{
    const QStringList expected{"OK",       "Error",      "OK2",        "Sirena",   "Descendente",
                               "DingDong", "Oficial",    "Escalas",    "Escalas2", "Escala Des",
                               "Chime",    "Escala Asc", "Escala Asc2"};
    QStringList names;
    for (const QString& name : BTOdeum::PresetNames())
        names << name;
    QCOMPARE(names, expected);
    // Ties the enum to the name list, where position 10 counted from zero is "Chime". Inserting a
    // preset before it without moving both would pair names with the wrong melodies.
    QCOMPARE(int(psWhisle), 10);
}

// IsWinNT is static, so it reports the family found by the most recently built beeper, not one
// belonging to a given object. That is why it is checked straight after each construction.
void TestSound::startsWithOkAndReadsTheFamilyEachTime()
{
    FakePlatform fake;
    fake.kernel.platformId = VER_PLATFORM_WIN32_WINDOWS;
    TBTBeeper older(nullptr, fake.platform);
    QCOMPARE(older.DefaultSound(), int(psOK));
    QVERIFY(!BTOdeum::IsWinNT());

    fake.kernel.platformId = VER_PLATFORM_WIN32_NT;
    TBTBeeper nt(nullptr, fake.platform);
    QVERIFY(BTOdeum::IsWinNT());
    // Two beepers must leave exactly two queries. A family cached after the first would leave one,
    // and an extra lookup would leave more.
    QCOMPARE(fake.kernel.versionQueries, (std::vector<DWORD>{148, 148}));
}

// The older family drives the speaker's ports directly: there is nothing to ready.
void TestSound::prepareReadiesOnlyTheBeepAndSoundsNothing()
{
    for (DWORD platformId : {VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS}) {
        // A new fake for each family, so the counts start afresh and the first pass cannot leak
        // into the second.
        FakePlatform fake;
        fake.kernel.platformId = platformId;
        TBTBeeper beeper(nullptr, fake.platform);
        beeper.Prepare();
        QCOMPARE(fake.kernel.prepares, platformId == VER_PLATFORM_WIN32_NT ? 1 : 0);
        QVERIFY(fake.kernel.notes.empty());
        QVERIFY(fake.ports.accesses.empty());
        QVERIFY(fake.kernel.sleeps.empty());
    }
}

// PresetCount is the first value past the end and 200 lies far beyond it. Both must return at
// once: no note, no tick passed and no event dispatch.
void TestSound::presetOutOfRangePlaysNothing()
{
    FakePlatform fake;
    TBTBeeper beeper(nullptr, fake.platform);
    beeper.PlayPreset(PresetCount);
    beeper.PlayPreset(200);
    QVERIFY(fake.kernel.notes.empty());
    QCOMPARE(fake.kernel.ticks, DWORD{0});
    QCOMPARE(fake.events.calls, 0);
}

// Error holds three entries, 92 for 150, a rest for 200 and 65 for 500, so only the two sounding
// ones may appear as notes.
void TestSound::ntFamilyBeepsEveryNoteButRests()
{
    FakePlatform fake;
    TBTBeeper beeper(nullptr, fake.platform);
    beeper.setDefaultSound(psError);
    beeper.Play();
    QCOMPARE(fake.kernel.notes, (std::vector<Note>{{92, 150}, {65, 500}}));
    QVERIFY(fake.events.calls > 0); // the rest dispatched events
    QVERIFY(fake.ports.accesses.empty());
}

// The divisor goes to port 0x42 low byte first, so 0x0A97 is written as 0x97, then 0x0A. The
// second read of 0x61 still gives 0x00 after 0x03 was written, because the fake returns a fixed
// read value instead of remembering writes.
void TestSound::directPortTraffic_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QList<int>>("traffic"); // write?, port, value triples

    // 1193181 div 440 = 2711 = 0x0A97
    QTest::newRow("440 Hz") << 440 << QList<int>{0,    0x61, 0x00, 1,    0x61, 0x03, 1,
                                                 0x43, 0xB6, 1,    0x42, 0x97, 1,    0x42,
                                                 0x0A, 0,    0x61, 0x00, 1,    0x61, 0x00};
    // 1193181 div 40 = 29829 = 0x7485
    QTest::newRow("40 Hz, lowest")
        << 40 << QList<int>{0,    0x61, 0x00, 1,    0x61, 0x03, 1,    0x43, 0xB6, 1,   0x42,
                            0x85, 1,    0x42, 0x74, 0,    0x61, 0x00, 1,    0x61, 0x00};
    // A divisor for 30 Hz would be 39772, which still fits in 16 bits, so the silence comes from a
    // frequency limit and not from overflow. The speaker is still switched off at the end, hence
    // the read and write of 0x61.
    QTest::newRow("30 Hz, silent") << 30 << QList<int>{0, 0x61, 0x00, 1, 0x61, 0x00};
    QTest::newRow("6000 Hz, silent") << 6000 << QList<int>{0, 0x61, 0x00, 1, 0x61, 0x00};
}

void TestSound::directPortTraffic()
{
    QFETCH(int, frequency);
    QFETCH(QList<int>, traffic);

    FakePlatform fake;
    fake.kernel.platformId = VER_PLATFORM_WIN32_WINDOWS;
    TBTBeeper beeper(nullptr, fake.platform);
    const DWORD start = fake.kernel.ticks;
    beeper.Tone(static_cast<WORD>(frequency), 120);

    QList<int> actual;
    for (const Access& access : fake.ports.accesses)
        actual << int(access.write) << access.port << access.value;
    QCOMPARE(actual, traffic);
    QVERIFY(fake.kernel.notes.empty());
    // Silent rows are held to this as well, so an unplayable frequency keeps its place in a
    // melody's timing.
    QVERIFY(fake.kernel.ticks - start >= 120); // the full duration passes, sounding or not
}

void TestSound::speakerAlreadyGatedWritesOnlyTheDivisor()
{
    FakePlatform fake;
    fake.kernel.platformId = VER_PLATFORM_WIN32_WINDOWS;
    fake.ports.readValue = 0x4D; // gate bit set, other bits kept on switching off
    TBTBeeper beeper(nullptr, fake.platform);
    beeper.Tone(440, 10);
    // With bit 0 of 0x61 already set, the 0x61 switch-on write and the 0x43 write seen in
    // directPortTraffic are absent. Switching off clears only that bit: 0x4D becomes 0x4C, leaving
    // bits 2, 3 and 6 as they were.
    const std::vector<Access> expected{{false, 0x61, 0x4D},
                                       {true, 0x42, 0x97},
                                       {true, 0x42, 0x0A},
                                       {false, 0x61, 0x4D},
                                       {true, 0x61, 0x4C}};
    QCOMPARE(fake.ports.accesses, expected);
}

void TestSound::restDispatchesPendingEvents()
{
    FakePlatform fake;
    TBTBeeper beeper(nullptr, fake.platform);
    int fired = 0;
    // A zero timer fires only when events are processed. No event loop is started here, so it can
    // fire before the check only if Tone itself dispatches events during the rest.
    QTimer::singleShot(0, [&] { ++fired; });
    beeper.Tone(RestFrequency, 10);
    QCOMPARE(fired, 1);
    QVERIFY(fake.kernel.notes.empty());
}

void TestSound::tickWrapAroundKeepsDurations()
{
    for (DWORD platformId : {VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS}) {
        FakePlatform fake;
        fake.kernel.platformId = platformId;
        // The counter passes zero after 701 ticks. The first five entries of the melody take 200 +
        // 50 + 200 + 50 + 200 = 700, so the wrap falls in the third rest.
        fake.kernel.ticks = 0xFFFFFFFFu - 700; // wraps inside the melody
        TBTBeeper beeper(nullptr, fake.platform);
        const DWORD start = fake.kernel.ticks;
        beeper.PlayPreset(psOfficial);
        // Unsigned subtraction works modulo 2^32, so the difference stays right across the wrap.
        // The upper bound of 3100 catches a wait that overruns because it compared absolute tick
        // values.
        const DWORD elapsed = fake.kernel.ticks - start;
        QVERIFY2(elapsed >= 3000 && elapsed < 3100, qPrintable(QString::number(elapsed)));
    }
}

// Creates the application object before running the slots, which the timer and event dispatch in
// the rest tests rely on. The moc output is included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(TestSound)
#include "test_sound.moc"
