#pragma once

#include "audio/recordingfile.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAudioProbe;
class QAudioRecorder;
class Recorder;

// Completes the file of a capture that its recorder let go of, then deletes
// itself. It calls the recorder back only while that recorder lives and has
// not detached it. A capture that shows no progress is never stopped or
// deleted (both block inside the back end): it is left alone, its file
// finalised as it is, and freed if it ever wakes up. A capture whose failure
// was reported already says nothing more.
class CaptureFinisher : public QObject
{
public:
    enum Phase { Watching, Stopping, Abandoned, Done };
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    struct Handover {
        QAudioRecorder *recorder = nullptr;
        QAudioProbe *probe = nullptr;
        RecordingFile file;
        bool wav = true;
        bool progressed = false; // its duration ever advanced
        bool failed = false;     // the back end reported an error, and the user heard it
        bool stuck = false;      // its recorder already judged it dead
        qint64 startMs = 0;      // when it was told to record
        Clock clock;
    };

    CaptureFinisher(Recorder *owner, const Handover &h);
    ~CaptureFinisher() override;

    // A stopped capture still completing its file.
    bool unfinished() const { return m_phase == Watching || m_phase == Stopping; }
    // The file is still in the hands of this capture.
    bool holds(const QString &file) const { return m_phase != Done && m_h.file.path() == file; }
    bool abandoned() const { return m_phase == Abandoned; }
    // The file is finished and the capture released; only deletion is left.
    bool done() const { return m_phase == Done; }
    void detach(const Recorder *owner);

private:
    QAudioRecorder *r() const { return m_h.recorder; }
    qint64 now() const { return m_h.clock(); }
    void begin();
    QString noSound() const;
    void poll();
    void stopCapture();
    void enterStopping();
    void checkComplete();
    void finishWith(bool complete, const QString &message);
    void abandon(const QString &message);
    void tell(bool complete, const QString &message);

    QPointer<Recorder> m_owner;
    Handover m_h;
    Phase m_phase = Watching;
    QTimer m_poll;
    qint64 m_watchDeadlineMs = 0;
    qint64 m_stopMs = 0;
    qint64 m_sizeSinceMs = -1;
    qint64 m_lastDuration = 0;
    qint64 m_lastSize = -1;
    bool m_told = false;
    bool m_revived = false;
};
