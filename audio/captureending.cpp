// GStreamer first: its headers use names that Qt defines as macros.
#include <gst/gst.h>

#include "audio/captureending.h"

#include <QMetaObject>

#include <mutex>
#include <thread>

// A tracer of the studio's own that sees every bin an element is added to
// (the hook's arguments as GStreamer's tracer documentation gives them).
G_DECLARE_FINAL_TYPE(QuelvoPipelineTracer, quelvo_pipeline_tracer, QUELVO, PIPELINE_TRACER, GstTracer)
struct _QuelvoPipelineTracer {
    GstTracer parent;
};
G_DEFINE_TYPE(QuelvoPipelineTracer, quelvo_pipeline_tracer, GST_TYPE_TRACER)
static void quelvo_pipeline_tracer_class_init(QuelvoPipelineTracerClass *) {}
static void quelvo_pipeline_tracer_init(QuelvoPipelineTracer *) {}

using BinAddPostHook = void (*)(GObject *tracer, GstClockTime ts, GstBin *bin, GstElement *element, gboolean ok);

namespace {

thread_local CapturePipelineWatch *t_watch = nullptr;

} // namespace

// Called by GStreamer in the thread that adds an element to a bin.
struct PipelineSeen {
    static void binAddPost(GObject *, GstClockTime, GstBin *bin, GstElement *, gboolean ok)
    {
        CapturePipelineWatch *watch = t_watch;
        if (!watch || !ok || !watch->m_found.isNull())
            return;
        // The capture's top bin is its pipeline.
        GstObject *top = GST_OBJECT(gst_object_ref(bin));
        while (GstObject *parent = gst_object_get_parent(top)) {
            gst_object_unref(top);
            top = parent;
        }
        if (GST_IS_PIPELINE(top))
            watch->m_found = CapturePipeline(GST_ELEMENT(top));
        gst_object_unref(top);
    }
};

namespace {

void registerTracerOnce()
{
    static std::once_flag once;
    if (!gst_is_initialized())
        return;
    std::call_once(once, [] {
        // Kept for the life of the process, like GStreamer's own tracers.
        GstTracer *tracer = GST_TRACER(g_object_new(quelvo_pipeline_tracer_get_type(), nullptr));
        gst_tracing_register_hook(tracer, "bin-add-post", G_CALLBACK(BinAddPostHook(&PipelineSeen::binAddPost)));
    });
}

} // namespace

CapturePipeline::CapturePipeline(_GstElement *element)
    : m_element(element ? GST_ELEMENT(gst_object_ref(element)) : nullptr)
{
}

CapturePipeline::~CapturePipeline()
{
    if (m_element)
        gst_object_unref(m_element);
}

CapturePipeline::CapturePipeline(const CapturePipeline &other) : CapturePipeline(other.m_element) {}

CapturePipeline &CapturePipeline::operator=(const CapturePipeline &other)
{
    if (this != &other) {
        CapturePipeline copy(other);
        std::swap(m_element, copy.m_element);
    }
    return *this;
}

CapturePipelineWatch::CapturePipelineWatch() : m_previous(t_watch)
{
    registerTracerOnce();
    t_watch = this;
}

CapturePipelineWatch::~CapturePipelineWatch()
{
    t_watch = m_previous;
}

struct CaptureEnding::Job {
    std::mutex mutex;
    CaptureEnding *receiver = nullptr; // null once the CaptureEnding is gone
    CapturePipeline pipeline;
    bool endSent = false;
    bool endDone = false;
    bool tearAsked = false;
    bool tearStarted = false;

    // Under the mutex, so the receiver cannot go meanwhile; the call runs on
    // its thread, and not at all if it goes first.
    void post(void (CaptureEnding::*signal)())
    {
        if (CaptureEnding *r = receiver)
            QMetaObject::invokeMethod(r, [r, signal] { emit(r->*signal)(); }, Qt::QueuedConnection);
    }

    static void setNull(const std::shared_ptr<Job> &job)
    {
        gst_element_set_state(job->pipeline.element(), GST_STATE_NULL);
        std::lock_guard<std::mutex> lock(job->mutex);
        job->post(&CaptureEnding::tornDown);
    }
};

CaptureEnding::CaptureEnding(const CapturePipeline &pipeline, QObject *parent)
    : QObject(parent), m_job(std::make_shared<Job>())
{
    m_job->receiver = this;
    m_job->pipeline = pipeline;
}

CaptureEnding::~CaptureEnding()
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    m_job->receiver = nullptr;
}

void CaptureEnding::endStream()
{
    {
        std::lock_guard<std::mutex> lock(m_job->mutex);
        if (m_job->endSent || m_job->tearStarted || m_job->pipeline.isNull())
            return;
        m_job->endSent = true;
    }
    // Detached: on an input that never delivers again it waits for good,
    // and nothing ever waits for it.
    std::thread([job = m_job] {
        gst_element_send_event(job->pipeline.element(), gst_event_new_eos());
        bool tear = false;
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->endDone = true;
            tear = job->tearAsked && !job->tearStarted;
            job->tearStarted = job->tearStarted || tear;
            job->post(&CaptureEnding::streamEnded);
        }
        if (tear)
            Job::setNull(job);
    }).detach();
}

void CaptureEnding::tearDown()
{
    {
        std::lock_guard<std::mutex> lock(m_job->mutex);
        m_job->tearAsked = true;
        // The thread that sends the end of the stream tears down after it:
        // the pipeline's state cannot change while that send waits.
        if (m_job->tearStarted || (m_job->endSent && !m_job->endDone))
            return;
        m_job->tearStarted = true;
        if (m_job->pipeline.isNull()) {
            m_job->post(&CaptureEnding::tornDown);
            return;
        }
    }
    std::thread([job = m_job] { Job::setNull(job); }).detach();
}
