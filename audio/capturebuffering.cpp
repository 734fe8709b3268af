// GStreamer first: its headers use names that Qt defines as macros.
#include <gst/gst.h>

#include "audio/capturebuffering.h"
#include "audio/capturetap.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

// Tracer hooks are called with these arguments (GStreamer's tracer
// documentation; the hook types themselves are not in its public headers).
using ElementNewHook = void (*)(GObject *tracer, GstClockTime ts, GstElement *element);
using ElementAddPadHook = void (*)(GObject *tracer, GstClockTime ts, GstElement *element, GstPad *pad);

// A tracer of the studio's own: GStreamer's hooks belong to a tracer object.
G_DECLARE_FINAL_TYPE(QuelvoCaptureTracer, quelvo_capture_tracer, QUELVO, CAPTURE_TRACER, GstTracer)
struct _QuelvoCaptureTracer {
    GstTracer parent;
};
G_DEFINE_TYPE(QuelvoCaptureTracer, quelvo_capture_tracer, GST_TYPE_TRACER)
static void quelvo_capture_tracer_class_init(QuelvoCaptureTracerClass *) {}
static void quelvo_capture_tracer_init(QuelvoCaptureTracer *) {}

namespace {

struct State {
    QMutex mutex;
    PromptWriting result = PromptWriting::NotTried;
    QString problem;
    QByteArray sinkFactory = "filesink";
    GstTracer *tracer = nullptr; // kept for the life of the process, like GStreamer's own
};

State &state()
{
    static State s;
    return s;
}

// Read by the hook in any thread; written once, before the hooks exist.
QByteArray g_sinkFactory = "filesink";

bool isSink(GstElement *element)
{
    GstElementFactory *factory = element ? gst_element_get_factory(element) : nullptr;
    return factory && g_sinkFactory == GST_OBJECT_NAME(factory);
}

bool makeUnbuffered(GstElement *element)
{
    GObjectClass *klass = G_OBJECT_GET_CLASS(element);
    GParamSpec *param = g_object_class_find_property(klass, "buffer-mode");
    if (!param || !G_IS_PARAM_SPEC_ENUM(param))
        return false;
    gst_util_set_object_arg(G_OBJECT(element), "buffer-mode", "unbuffered");
    return true;
}

bool isUnbuffered(GstElement *element)
{
    GParamSpec *param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "buffer-mode");
    if (!param || !G_IS_PARAM_SPEC_ENUM(param))
        return false;
    gint mode = -1;
    g_object_get(G_OBJECT(element), "buffer-mode", &mode, nullptr);
    GEnumValue *value = g_enum_get_value(G_PARAM_SPEC_ENUM(param)->enum_class, mode);
    return value && g_strcmp0(value->value_nick, "unbuffered") == 0;
}

// An audio source (pulsesrc, also the one autoaudiosrc makes inside
// itself): its buffer time is also what its record stream asks the sound
// server to hold (maxlength), and the server drops, unqueued, whatever more
// arrives at once or waits unread. Its latency time, the size of the pieces
// it reads (fragsize), stays as it is, and with it the capture's latency.
bool isAudioSource(GstElement *element)
{
    // Looked up each time: the type exists only once GStreamer's audio
    // library is loaded, and elements are made seldom.
    const GType base = g_type_from_name("GstAudioBaseSrc");
    return base && G_TYPE_CHECK_INSTANCE_TYPE(element, base);
}

void holdEnoughInput(GstElement *element)
{
    GParamSpec *param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "buffer-time");
    if (!param || G_PARAM_SPEC_VALUE_TYPE(param) != G_TYPE_INT64)
        return;
    gint64 us = 0;
    g_object_get(G_OBJECT(element), "buffer-time", &us, nullptr);
    if (us < kCaptureBufferUs)
        g_object_set(G_OBJECT(element), "buffer-time", gint64(kCaptureBufferUs), nullptr);
}

// Called by GStreamer for every element made in the process, in the thread
// that makes it.
void elementMade(GObject *, GstClockTime, GstElement *element)
{
    if (isSink(element))
        makeUnbuffered(element);
    else if (isAudioSource(element))
        holdEnoughInput(element);
}

void padAdded(GObject *, GstClockTime, GstElement *element, GstPad *pad)
{
    captureTapPadAdded(element, pad);
}

// Registers the hooks (once) and checks on a sink of its own that they act.
QString setUp(State &s)
{
    if (!s.tracer) {
        g_sinkFactory = s.sinkFactory;
        s.tracer = GST_TRACER(g_object_new(quelvo_capture_tracer_get_type(), nullptr));
        gst_tracing_register_hook(s.tracer, "element-new", G_CALLBACK(ElementNewHook(&elementMade)));
        gst_tracing_register_hook(s.tracer, "element-add-pad", G_CALLBACK(ElementAddPadHook(&padAdded)));
    }
    GstElement *probe = gst_element_factory_make(s.sinkFactory.constData(), nullptr);
    if (!probe)
        return QStringLiteral("GStreamer has no \"%1\" element").arg(QString::fromLatin1(s.sinkFactory));
    gst_object_ref_sink(probe);
    const bool hasMode = g_object_class_find_property(G_OBJECT_GET_CLASS(probe), "buffer-mode") != nullptr;
    const bool unbuffered = isUnbuffered(probe);
    gst_object_unref(probe);
    if (!hasMode)
        return QStringLiteral("its file sink has no buffer mode");
    if (!unbuffered)
        return QStringLiteral("GStreamer does not call tracer hooks (built without them?)");
    return QString();
}

} // namespace

PromptWriting writeCaptureFilesPromptly()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.result != PromptWriting::NotTried)
        return s.result;
    // Another back end, or GStreamer not loaded yet: nothing to set up now.
    if (!gst_is_initialized())
        return s.result;
    s.problem = setUp(s);
    s.result = s.problem.isEmpty() ? PromptWriting::On : PromptWriting::Off;
    if (s.result == PromptWriting::Off)
        qWarning().noquote() << QStringLiteral("Recordings are written in blocks of 64 KiB (a killed studio loses "
                                               "up to the last block): %1.")
                                    .arg(s.problem);
    return s.result;
}

PromptWriting promptWriting()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.result;
}

QString promptWritingProblem()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.problem;
}

void setPromptWritingSinkForTesting(const QByteArray &factory)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.tracer)
        s.sinkFactory = factory;
}

int captureTracerCount()
{
    if (!gst_is_initialized())
        return 0;
    int n = 0;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *t = tracers; t; t = t->next)
        n += G_TYPE_CHECK_INSTANCE_TYPE(t->data, quelvo_capture_tracer_get_type()) ? 1 : 0;
    g_list_free_full(tracers, gst_object_unref);
    return n;
}
