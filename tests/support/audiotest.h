#pragma once
// Audio test helpers: a tone, a null sink of one test program (other
// programs of the suite play into the shared sink at the same time), the
// recorder settings in the store, and waiting on the event loop.

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QIODevice>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <QtMath>

#include <cmath>
#include <functional>
#include <memory>

#include "settings/settingskeys.h"
#include "tests/support/waitfor.h"
#include "settings/settingsmanager.h"

namespace audiotest {

using testsupport::waitFor;

// Stores what the recorder reads at start-up.
inline void storeRecorderSettings(const QString &device, const QString &codec, const QString &container, int rate,
                                  const QString &file)
{
    SettingsManager store;
    QSettings *s = store.settings();
    s->setValue(SettingsKeys::RecorderDevice, device);
    s->setValue(SettingsKeys::RecorderCodec, codec);
    s->setValue(SettingsKeys::RecorderContainer, container);
    s->setValue(SettingsKeys::RecorderSampleRate, rate);
    s->setValue(SettingsKeys::RecorderFolder, file);
}

// An endless sine of the given peak (full scale 1), pulled by an audio output.
class ToneDevice : public QIODevice
{
public:
    ToneDevice(double frequency, double peak, int rate)
        : m_step(2 * M_PI * frequency / rate), m_peak(peak * 32767)
    {
        open(ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = maxSize / 2;
        for (qint64 i = 0; i < n; ++i) {
            qToLittleEndian<qint16>(qint16(std::lround(m_peak * qSin(m_phase))), data + 2 * i);
            m_phase = std::fmod(m_phase + m_step, 2 * M_PI);
        }
        return n * 2;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    double m_step;
    double m_peak;
    double m_phase = 0;
};

// Mono 16-bit little-endian PCM at `rate`.
inline QAudioFormat monoS16(int rate)
{
    QAudioFormat f;
    f.setCodec("audio/pcm");
    f.setSampleRate(rate);
    f.setChannelCount(1);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    return f;
}

// A tone played into `device` at `rate` while this lives; nothing plays when
// the device is null. A buffer of `bufferUs` (0: the output's own) is the
// latency the server is asked for: a null sink's monitor then hands the
// tone out in bursts that long.
class TonePlayer
{
public:
    TonePlayer(const QAudioDeviceInfo &device, double frequency, double peak, int rate, qint64 bufferUs = 0)
        : m_source(frequency, peak, rate)
    {
        if (device.isNull())
            return;
        m_player = std::make_unique<QAudioOutput>(device, monoS16(rate));
        if (bufferUs > 0)
            m_player->setBufferSize(monoS16(rate).bytesForDuration(bufferUs));
        m_player->start(&m_source);
    }
    ~TonePlayer()
    {
        if (m_player)
            m_player->stop();
    }
    TonePlayer(const TonePlayer &) = delete;
    TonePlayer &operator=(const TonePlayer &) = delete;

    bool playing() const { return m_player && m_player->error() == QAudio::NoError; }
    // How much of the tone the output has taken so far.
    qint64 processedUSecs() const { return m_player ? m_player->processedUSecs() : 0; }

private:
    ToneDevice m_source;
    std::unique_ptr<QAudioOutput> m_player;
};

// A null sink of this program alone, made the default input of this process
// while it lives.
class PrivateSink
{
public:
    explicit PrivateSink(const QString &prefix)
        : m_name(QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid()))
    {
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=" + m_name});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
            return;
        m_module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        m_previousSource = qgetenv("PULSE_SOURCE");
        qputenv("PULSE_SOURCE", (m_name + ".monitor").toLatin1());
    }
    ~PrivateSink()
    {
        if (m_module.isEmpty())
            return;
        if (m_previousSource.isNull())
            qunsetenv("PULSE_SOURCE");
        else
            qputenv("PULSE_SOURCE", m_previousSource);
        QProcess::execute("pactl", {"unload-module", m_module});
    }
    PrivateSink(const PrivateSink &) = delete;
    PrivateSink &operator=(const PrivateSink &) = delete;

    // Empty when the sink could not be made.
    QString name() const { return m_module.isEmpty() ? QString() : m_name; }

    QAudioDeviceInfo output() const
    {
        if (!m_module.isEmpty()) {
            for (const QAudioDeviceInfo &d : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput))
                if (d.deviceName() == m_name)
                    return d;
        }
        return {};
    }

private:
    QString m_name;
    QString m_module;
    QByteArray m_previousSource;
};

// A tone played into a null sink of this program alone, whose monitor is the
// default input of this process while it lives: what a recording made now
// hears, whatever the other programs of the suite play.
class SinkTone
{
public:
    SinkTone(const QString &sinkPrefix, double frequency, double peak, int rate, qint64 bufferUs = 0)
        : m_sink(sinkPrefix), m_player(m_sink.output(), frequency, peak, rate, bufferUs)
    {
    }
    bool playing() const { return m_player.playing(); }
    qint64 processedUSecs() const { return m_player.processedUSecs(); }

private:
    PrivateSink m_sink; // before the player, which plays into it
    TonePlayer m_player;
};

// A file played by paplay into `sink` while this lives, stopped by its pid.
// At paplay's default latency a null sink's monitor hands it out in bursts
// of about 2 s; `--latency-msec=10` among `options` gives a steady flow.
class PaplayFile
{
public:
    PaplayFile(const QString &file, const QString &sink, const QStringList &options = {})
    {
        if (sink.isEmpty())
            return;
        m_process.start("paplay", QStringList{"--device=" + sink} + options + QStringList{file});
        m_started = m_process.waitForStarted(10000);
    }
    ~PaplayFile()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    PaplayFile(const PaplayFile &) = delete;
    PaplayFile &operator=(const PaplayFile &) = delete;

    bool playing() const { return m_started && m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    bool m_started = false;
};

} // namespace audiotest
