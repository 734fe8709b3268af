// GStreamer first: its headers use names that Qt defines as macros.
#include <gst/gst.h>

#include "audio/capturetap.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <cstring>
#include <deque>

namespace {

// Qt's capture pipeline: the encoding bin takes the source's raw audio
// through this pad, the audio its probe and its file see.
constexpr const char *kEncodeBin = "encode-bin";
constexpr const char *kEncodeInput = "audiosink";

thread_local CaptureTap *t_arming = nullptr;

// The raw formats GStreamer names, as Qt describes them.
QAudioFormat formatOf(GstCaps *caps)
{
    QAudioFormat f;
    GstStructure *s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    if (!s || !gst_structure_has_name(s, "audio/x-raw"))
        return f;
    gint rate = 0, channels = 0;
    const gchar *name = gst_structure_get_string(s, "format");
    if (!name || !gst_structure_get_int(s, "rate", &rate) || !gst_structure_get_int(s, "channels", &channels))
        return f;
    const QByteArray format(name);
    static const struct {
        const char *name;
        int bits;
        QAudioFormat::SampleType type;
        QAudioFormat::Endian order;
    } known[] = {
        {"S8", 8, QAudioFormat::SignedInt, QAudioFormat::LittleEndian},
        {"U8", 8, QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian},
        {"S16LE", 16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian},
        {"S16BE", 16, QAudioFormat::SignedInt, QAudioFormat::BigEndian},
        {"U16LE", 16, QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian},
        {"U16BE", 16, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian},
        {"S32LE", 32, QAudioFormat::SignedInt, QAudioFormat::LittleEndian},
        {"S32BE", 32, QAudioFormat::SignedInt, QAudioFormat::BigEndian},
        {"U32LE", 32, QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian},
        {"U32BE", 32, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian},
        {"F32LE", 32, QAudioFormat::Float, QAudioFormat::LittleEndian},
        {"F32BE", 32, QAudioFormat::Float, QAudioFormat::BigEndian},
    };
    for (const auto &k : known) {
        if (format != k.name)
            continue;
        f.setCodec(QStringLiteral("audio/pcm"));
        f.setSampleRate(rate);
        f.setChannelCount(channels);
        f.setSampleSize(k.bits);
        f.setSampleType(k.type);
        f.setByteOrder(k.order);
        break;
    }
    return f;
}

bool followsOn(const QAudioBuffer &a, const QAudioBuffer &b)
{
    if (a.format() != b.format() || a.startTime() < 0 || b.startTime() < 0)
        return false;
    // Start times are whole microseconds: allow one frame of rounding.
    const qint64 frameUs = 1000000 / qMax(1, a.format().sampleRate()) + 1;
    return qAbs(b.startTime() - (a.startTime() + a.duration())) <= frameUs;
}

} // namespace

struct CaptureTap::Channel {
    QMutex mutex;
    QObject *receiver = nullptr; // null once detached
    bool tapping = false;
    bool drainPosted = false;
    std::deque<QAudioBuffer> queue;
    qint64 queuedUs = 0;
    qint64 dropped = 0;
    // Where the next captured buffer should start (ns), and what the
    // capture skipped so far (us).
    GstClockTime expectedPts = GST_CLOCK_TIME_NONE;
    qint64 capturedGapUs = 0;
    GstCaps *caps = nullptr; // the caps `format` was read from (a reference)
    QAudioFormat format;

    ~Channel()
    {
        if (caps)
            gst_caps_unref(caps);
    }

    // From the streaming thread, for each buffer in capture order: a start
    // later than the end of the one before (by more than a frame) is audio
    // the capture dropped before it reached here.
    void captured(GstClockTime pts, GstClockTime duration, int rate)
    {
        if (!GST_CLOCK_TIME_IS_VALID(pts))
            return;
        QMutexLocker lock(&mutex);
        const GstClockTime frame = GST_SECOND / GstClockTime(qMax(1, rate));
        if (GST_CLOCK_TIME_IS_VALID(expectedPts) && pts > expectedPts + frame)
            capturedGapUs += qint64((pts - expectedPts) / GST_USECOND);
        expectedPts = pts + (GST_CLOCK_TIME_IS_VALID(duration) ? duration : 0);
    }

    // From any thread.
    void push(const QAudioBuffer &buffer)
    {
        QMutexLocker lock(&mutex);
        if (!receiver)
            return;
        queue.push_back(buffer);
        queuedUs += buffer.duration();
        while (queuedUs > kMaxQueuedUs && queue.size() > 1) {
            queuedUs -= queue.front().duration();
            queue.pop_front();
            ++dropped;
        }
        if (!drainPosted) {
            drainPosted = true;
            // Under the lock: the receiver cannot go meanwhile (detach waits).
            QMetaObject::invokeMethod(receiver, "drain", Qt::QueuedConnection);
        }
    }
};

namespace {

using ChannelRef = std::shared_ptr<CaptureTap::Channel>;

void takeBuffer(CaptureTap::Channel &ch, GstPad *pad, GstBuffer *buffer)
{
    QAudioFormat format;
    {
        // The caps change rarely: they are read again only when they do.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        QMutexLocker lock(&ch.mutex);
        if (caps != ch.caps) {
            if (ch.caps)
                gst_caps_unref(ch.caps);
            ch.caps = caps ? gst_caps_ref(caps) : nullptr;
            ch.format = formatOf(caps);
        }
        format = ch.format;
        if (caps)
            gst_caps_unref(caps);
    }
    if (!format.isValid())
        return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const QByteArray bytes(reinterpret_cast<const char *>(map.data), int(map.size));
    gst_buffer_unmap(buffer, &map);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const QAudioBuffer audio(bytes, format, GST_CLOCK_TIME_IS_VALID(pts) ? qint64(pts / 1000) : -1);
    // The buffer's own duration when it has one; else its length.
    const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer)
                                                                       : GstClockTime(audio.duration()) * GST_USECOND;
    ch.captured(pts, duration, format.sampleRate());
    ch.push(audio);
}

// Milliseconds the next captured buffer holds its streaming thread (tests).
std::atomic<int> g_holdMs{0};

GstPadProbeReturn probed(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    CaptureTap::Channel &ch = **static_cast<ChannelRef *>(data);
    {
        QMutexLocker lock(&ch.mutex);
        if (!ch.receiver)
            return GST_PAD_PROBE_REMOVE;
    }
    if (const int ms = g_holdMs.exchange(0))
        QThread::msleep(ulong(ms));
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        takeBuffer(ch, pad, GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            takeBuffer(ch, pad, gst_buffer_list_get(list, i));
    }
    return GST_PAD_PROBE_OK;
}

void releaseRef(gpointer data)
{
    delete static_cast<ChannelRef *>(data);
}

} // namespace

void captureTapPadAdded(_GstElement *element, _GstPad *pad)
{
    CaptureTap *tap = t_arming;
    if (!tap || !element || !pad)
        return;
    if (g_strcmp0(GST_OBJECT_NAME(element), kEncodeBin) != 0 || g_strcmp0(GST_OBJECT_NAME(pad), kEncodeInput) != 0
        || GST_PAD_DIRECTION(pad) != GST_PAD_SINK)
        return;
    {
        QMutexLocker lock(&tap->m_channel->mutex);
        if (!tap->m_channel->receiver)
            return;
        tap->m_channel->tapping = true;
    }
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), probed,
                      new ChannelRef(tap->m_channel), releaseRef);
}

CaptureTap::CaptureTap(QObject *parent) : QObject(parent), m_channel(std::make_shared<Channel>())
{
    m_channel->receiver = this;
}

CaptureTap::~CaptureTap()
{
    detach();
}

CaptureTap::Arming::Arming(CaptureTap *tap) : m_previous(t_arming)
{
    t_arming = tap;
}

CaptureTap::Arming::~Arming()
{
    t_arming = m_previous;
}

bool CaptureTap::tapping() const
{
    QMutexLocker lock(&m_channel->mutex);
    return m_channel->tapping && m_channel->receiver;
}

void CaptureTap::detach()
{
    QMutexLocker lock(&m_channel->mutex);
    m_channel->receiver = nullptr;
    m_channel->queue.clear();
    m_channel->queuedUs = 0;
}

qint64 CaptureTap::droppedBuffers() const
{
    QMutexLocker lock(&m_channel->mutex);
    return m_channel->dropped;
}

qint64 CaptureTap::capturedGapUs() const
{
    QMutexLocker lock(&m_channel->mutex);
    return m_channel->capturedGapUs;
}

void CaptureTap::holdCaptureForTesting(int ms)
{
    g_holdMs = ms;
}

void CaptureTap::pushForTesting(const QAudioBuffer &buffer)
{
    if (buffer.startTime() >= 0)
        m_channel->captured(GstClockTime(buffer.startTime()) * GST_USECOND,
                            GstClockTime(buffer.duration()) * GST_USECOND, buffer.format().sampleRate());
    m_channel->push(buffer);
}

void CaptureTap::drain()
{
    // Only what waits now: a consumer slower than the capture must still
    // return to the event loop. Runs are taken one at a time under the lock,
    // so a slot that runs a nested event loop keeps the order.
    qint64 left = 0;
    {
        QMutexLocker lock(&m_channel->mutex);
        m_channel->drainPosted = false;
        left = qint64(m_channel->queue.size());
    }
    while (left > 0) {
        QAudioBuffer first;
        QByteArray joined;
        {
            QMutexLocker lock(&m_channel->mutex);
            std::deque<QAudioBuffer> &q = m_channel->queue;
            if (!m_channel->receiver || q.empty())
                return;
            first = q.front();
            q.pop_front();
            --left;
            m_channel->queuedUs -= first.duration();
            QAudioBuffer last = first;
            while (left > 0 && !q.empty() && followsOn(last, q.front())) {
                if (joined.isEmpty())
                    joined = QByteArray(first.constData<char>(), first.byteCount());
                last = q.front();
                q.pop_front();
                --left;
                m_channel->queuedUs -= last.duration();
                joined.append(last.constData<char>(), last.byteCount());
            }
        }
        emit bufferReady(joined.isEmpty() ? first : QAudioBuffer(joined, first.format(), first.startTime()));
    }
}
