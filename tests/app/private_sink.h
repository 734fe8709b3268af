#pragma once
// A tone and a null sink of one test program, for tests that record what
// they play: other programs of the suite play into the shared sink at the
// same time.

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QIODevice>
#include <QProcess>
#include <QString>
#include <QtEndian>
#include <QtMath>

#include <cmath>

namespace audiotest {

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

} // namespace audiotest
