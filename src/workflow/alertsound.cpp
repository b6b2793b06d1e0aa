#include "workflow/alertsound.h"

#include "core/shared.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cmath>

#ifdef DSP_HAVE_MULTIMEDIA
#include <QAudioOutput>
#include <QMediaPlayer>
#endif

qint64 AlertDurationMs(double beepTime)
{
    return qint64(std::trunc(beepTime * 24.0 * 3600.0 * 1000.0));
}

struct AlertSound::Impl {
#ifdef DSP_HAVE_MULTIMEDIA
    QMediaPlayer player;
    QAudioOutput output;
#endif
    QTimer stop;
    bool playing = false;
};

AlertSound::AlertSound()
    : m(std::make_unique<Impl>())
{
    m->stop.setSingleShot(true);
#ifdef DSP_HAVE_MULTIMEDIA
    m->player.setAudioOutput(&m->output);
    QObject::connect(&m->stop, &QTimer::timeout, &m->player, [this] {
        m->player.stop();
        m->playing = false;
    });
#else
    QObject::connect(&m->stop, &QTimer::timeout, [this] { m->playing = false; });
#endif
}

AlertSound::~AlertSound() = default;

bool AlertSound::available()
{
#ifdef DSP_HAVE_MULTIMEDIA
    return true;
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
    m->player.stop();
    m->player.setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    m->player.play();
#endif
    m->playing = true;
    m->stop.start(int(std::min<qint64>(durationMs, 24LL * 3600 * 1000)));
    return true;
}

bool AlertSound::isPlaying() const
{
    return m->playing;
}
