#pragma once
// A PulseAudio server of one test alone, started and stopped by its pid, so
// a test can take the sound server away and bring it back without touching
// the server of the whole test run. It has a null sink "out" whose monitor
// is the default input, and listens on one socket for its whole life.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

class PrivateServer
{
public:
    PrivateServer() { QDir().mkpath(m_dir.filePath("run")); }
    ~PrivateServer() { stop(); }
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // What a client of this server puts in PULSE_SERVER.
    QString address() const { return "unix:" + m_dir.filePath("native"); }

    bool start()
    {
        if (m_server.state() != QProcess::NotRunning)
            return true;
        m_server.setProcessEnvironment(environment());
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                      "--load=module-null-sink sink_name=out",
                                      "--load=module-native-protocol-unix socket=" + m_dir.filePath("native")
                                          + " auth-anonymous=1"});
        if (!m_server.waitForStarted(kAnswersWithinMs))
            return false;
        // Up once it answers; then its monitor becomes the default input.
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(kAnswersWithinMs)) {
            if (pactl({"set-default-source", "out.monitor"}))
                return pactl({"set-default-sink", "out"});
            if (m_server.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }

    // Ends the server by its pid (SIGTERM) and waits for it, bounded.
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    QString log() { return QString::fromLocal8Bit(m_server.readAll()); }

private:
    // A bound, never a wait: a server starting beside a busy loop on every
    // core answers within a second or two.
    static constexpr int kAnswersWithinMs = 20000;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its own home and runtime folder: the run's server keeps its own.
        env.insert("HOME", m_dir.path());
        env.insert("XDG_RUNTIME_DIR", m_dir.filePath("run"));
        env.insert("PULSE_SERVER", address());
        return env;
    }

    bool pactl(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start("pactl", args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QProcess m_server;
};
