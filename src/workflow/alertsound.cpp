#include "workflow/alertsound.h"

#include "core/shared.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cmath>

#ifdef DSP_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#endif

qint64 AlertDurationMs(double beepTime)
{
    return qint64(std::trunc(beepTime * 24.0 * 3600.0 * 1000.0));
}

struct AlertSound::Impl {
#ifdef DSP_HAVE_MULTIMEDIA
    // Made on the first sound (the media backend is chosen then).
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QAudioOutput> output;
    void make()
    {
        if (player)
            return;
        // The FFmpeg backend unless the environment names one: the GStreamer backend crashes
        // where its audio elements are missing.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        player = std::make_unique<QMediaPlayer>();
        output = std::make_unique<QAudioOutput>();
        player->setAudioOutput(output.get());
    }
#endif
    QTimer stop;
    bool playing = false;
};

AlertSound::AlertSound()
    : m(std::make_unique<Impl>())
{
    m->stop.setSingleShot(true);
    QObject::connect(&m->stop, &QTimer::timeout, [this] {
#ifdef DSP_HAVE_MULTIMEDIA
        if (m->player)
            m->player->stop();
#endif
        m->playing = false;
    });
}

AlertSound::~AlertSound() = default;

bool AlertSound::available()
{
#ifdef DSP_HAVE_MULTIMEDIA
    // Without a sound device the media backends fail (some crash): nothing is played then.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return !QMediaDevices::defaultAudioOutput().isNull();
#else
    return false;
#endif
}

bool AlertSound::Play(const Shared& shared)
{
    return Play(shared.stBeepSound, AlertDurationMs(shared.tiBeepTime));
}

bool AlertSound::Play(const QString& file, qint64 durationMs)
{
    if (durationMs <= 0 || file.isEmpty() || !available())
        return false;
#ifdef DSP_HAVE_MULTIMEDIA
    m->make();
    m->player->stop();
    m->player->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    m->player->play();
#endif
    m->playing = true;
    m->stop.start(int(std::min<qint64>(durationMs, 24LL * 3600 * 1000)));
    return true;
}

bool AlertSound::isPlaying() const
{
    return m->playing;
}
