// Any file as "sonido.wav", through the player's own path (name lookup, decoding, the device
// set to the file's rate and channels, playing it to the end) into ALSA's null device, which
// takes every sample at once.
#include "fuzz/FuzzInput.h"
#include "platform/linux/DesktopSound.h"
#include "platform/linux/SoundFilePlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* folder = nullptr;
SoundFilePlayer* player = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir;
    FUZZ_CHECK(folder->isValid());
    QFile config(folder->filePath(QStringLiteral("asound.conf")));
    FUZZ_CHECK(config.open(QIODevice::WriteOnly));
    config.write("pcm.!default { type null }\n");
    config.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config.fileName()));
    // No sound server is reached: the decoded sound goes to the null device.
    qputenv("PULSE_SERVER", "unix:/dev/null");
    const auto output = std::make_shared<DesktopSound>(
        PulseClient::Identity{QStringLiteral("Zumbeta"), QStringLiteral("zumbeta"), {}});
    // The fallback sound is not under test: without it each input plays only its own file.
    player = new SoundFilePlayer(output, folder->path(), QString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile file(folder->filePath(QStringLiteral("sonido.wav")));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
               static_cast<qint64>(size));
    file.close();
    // Without SND_ASYNC the call returns when the sound has ended, so each input plays alone.
    FUZZ_CHECK(player->sndPlaySound(QStringLiteral("sonido.wav"), SND_NODEFAULT) == TRUE);
    return 0;
}
