#pragma once

#include <QObject>

#include <memory>

struct _GstElement;

// The GStreamer pipeline behind one capture (Qt's capture back end on every
// Linux the studio runs on), held by a reference of its own.
class CapturePipeline
{
public:
    CapturePipeline() = default;
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline &other);
    CapturePipeline &operator=(const CapturePipeline &other);

    bool isNull() const { return !m_element; }
    _GstElement *element() const { return m_element; }

private:
    // Takes a reference of its own.
    explicit CapturePipeline(_GstElement *element);
    _GstElement *m_element = nullptr;
    friend struct PipelineSeen;
};

// While a watch lives on a thread, it learns the pipeline that a capture
// builds there: QMediaRecorder::record() builds it. Nothing is learnt where
// GStreamer is not the back end.
class CapturePipelineWatch
{
public:
    CapturePipelineWatch();
    ~CapturePipelineWatch();
    CapturePipelineWatch(const CapturePipelineWatch &) = delete;
    CapturePipelineWatch &operator=(const CapturePipelineWatch &) = delete;
    CapturePipeline pipeline() const { return m_found; }

private:
    CapturePipelineWatch *m_previous;
    CapturePipeline m_found;
    friend struct PipelineSeen;
};

// Ends a capture's stream, and tears its pipeline down, in threads of their
// own, and says so on the thread that owns this object.
//
// QMediaRecorder::stop() sends the end of the stream from the calling
// thread, and that call waits inside the source for the source's own
// thread, which waits in its ring-buffer read until the input delivers
// again: on a stalled input it never returns. So the end of the stream goes
// from a worker, and only once it has gone through may the owner call
// stop(), which then returns at once. Setting a pipeline to NULL never waits
// for its source (it wakes that read), but after that Qt must never be
// called for the capture again: its stop() and its destructor would set the
// pipeline playing once more and truncate the file.
class CaptureEnding : public QObject
{
    Q_OBJECT
public:
    CaptureEnding(const CapturePipeline &pipeline, QObject *parent = nullptr);
    ~CaptureEnding() override;

    // Sends the end of the stream from a worker: streamEnded() once the
    // source has taken it (when it delivers again, on a stalled input).
    void endStream();
    // Sets the pipeline to NULL from a worker, after the end of the stream
    // when one was sent (a stalled one: once the input delivers again):
    // tornDown() once the capture can write no more.
    void tearDown();

signals:
    void streamEnded();
    void tornDown();

public:
    struct Job;

private:
    std::shared_ptr<Job> m_job;
};
