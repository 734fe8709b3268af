#pragma once

#include <QAudioBuffer>
#include <QObject>

#include <memory>

struct _GstElement;
struct _GstPad;

// Takes every buffer a capture hands to its encoder, in GStreamer's
// streaming thread, into a queue that the thread owning the tap drains in
// order. QAudioProbe keeps only its newest pending buffer, so whenever that
// thread does not run between two buffers (a burst from the sound server, a
// busy machine) it loses audio; the tap loses none.
//
// A tap learns its capture while an Arming for it lives on the thread that
// builds the capture's pipeline (QMediaRecorder::record() builds it there).
// A capture whose pipeline does not look as expected is not tapped
// (tapping() stays false) and the caller keeps to its probe.
class CaptureTap : public QObject
{
    Q_OBJECT
public:
    // Audio the queue holds at most: what the owning thread has not taken
    // after that long goes, oldest first, and shows as a jump of the start
    // times. Only a thread blocked for that long loses audio.
    static constexpr qint64 kMaxQueuedUs = 30000000;

    explicit CaptureTap(QObject *parent = nullptr);
    ~CaptureTap() override;

    class Arming
    {
    public:
        explicit Arming(CaptureTap *tap);
        ~Arming();
        Arming(const Arming &) = delete;
        Arming &operator=(const Arming &) = delete;

    private:
        CaptureTap *m_previous;
    };

    // A capture is tapped: its audio comes through bufferReady.
    bool tapping() const;
    // Takes nothing more and forgets what waits; nothing more is emitted.
    void detach();
    // Buffers dropped because the queue was full.
    qint64 droppedBuffers() const;
    // Audio the capture itself lost before the tap (its ring or the sound
    // server overran: a burst or a stall longer than its buffer), seen as a
    // jump of its timestamps, in microseconds. The file lacks it too.
    qint64 capturedGapUs() const;

    // For the tests: queues a buffer as the streaming thread does (from any
    // thread), its start time taken as the capture's own.
    void pushForTesting(const QAudioBuffer &buffer);
    // For the tests: the next buffer any capture hands to a tap holds that
    // capture's streaming thread for `ms`, as a slow disk under its file
    // would.
    static void holdCaptureForTesting(int ms);

signals:
    // The capture's audio in order, each sample once. Buffers that waited
    // together are joined into one when their formats agree and their times
    // follow on, so a burst arrives as one buffer.
    void bufferReady(QAudioBuffer buffer);

private:
    Q_INVOKABLE void drain();

public:
    struct Channel;

private:
    std::shared_ptr<Channel> m_channel;
    friend void captureTapPadAdded(_GstElement *element, _GstPad *pad);
};

// Called by the studio's GStreamer tracer for every pad added to an element;
// installs the arming tap's probe on a capture's encoder input.
void captureTapPadAdded(_GstElement *element, _GstPad *pad);
