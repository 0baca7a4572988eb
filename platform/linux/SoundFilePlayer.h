#pragma once

#include "platform/Multimedia.h"

#include <QStringList>
#include <memory>

class DesktopSound;

// sndPlaySound on Linux: the file is decoded with libsndfile and played through the desktop's
// sound output (its sound server, else ALSA) by a worker thread, which also opens the stream, so
// the caller never waits for the sound server. A new sound replaces the one still playing.
class SoundFilePlayer final : public Multimedia {
public:
    // The desktop's default event sound: the freedesktop sound theme's bell.
    static constexpr const char* DefaultEventSound =
        "/usr/share/sounds/freedesktop/stereo/bell.oga";

    // An empty programDir means the folder of the running executable, looked up at each call.
    explicit SoundFilePlayer(std::shared_ptr<DesktopSound> output, QString programDir = {},
                             QString defaultSound = QString::fromLatin1(DefaultEventSound));
    ~SoundFilePlayer() override;
    SoundFilePlayer(const SoundFilePlayer&) = delete;
    SoundFilePlayer& operator=(const SoundFilePlayer&) = delete;

    // SND_ASYNC returns at once; without it the call returns when the sound is over. An empty
    // name stops the sound playing. Failures are silent, as the Windows call's are.
    BOOL sndPlaySound(const QString& soundName, UINT flags) override;

    // The files a sound name may stand for, in the order they are tried: a relative name is
    // looked up in the program's folder, then in the user's data folder
    // ($XDG_DATA_HOME/zumbeta, by default ~/.local/share/zumbeta).
    QStringList candidates(const QString& soundName) const;

    // The file a request plays, already open: the first candidate that decodes, else the default
    // event sound unless SND_NODEFAULT is set; null when there is nothing to play.
    class Decoder;
    std::unique_ptr<Decoder> openForPlaying(const QString& soundName, UINT flags) const;

    struct Worker;

private:
    const std::shared_ptr<DesktopSound> m_output;
    QString m_programDir;
    QString m_defaultSound;
    std::shared_ptr<Worker> m_worker;
};

// A sound file opened with libsndfile, read as interleaved 16-bit samples.
class SoundFilePlayer::Decoder {
public:
    static std::unique_ptr<Decoder> open(const QString& path);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    QString path() const { return m_path; }
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    // Reads up to `frames` frames; returns how many were read, 0 at the end.
    long read(short* samples, long frames);

private:
    Decoder(void* file, int fd, QString path, int rate, int channels);
    void* m_file;
    int m_fd;
    QString m_path;
    int m_rate;
    int m_channels;
};
