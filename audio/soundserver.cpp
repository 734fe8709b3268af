/*
 * PulseAudio is queried through a private mainloop and context built on the calling thread and
 * destroyed on return. Connection charges every wait against one total budget: connect turns the
 * loop until the context is ready, and finish turns it until an operation ends. surveySoundServer
 * uses these to run the sink and client lists one after the other, counting through list callbacks
 * that share a Tally on the stack.
 */
#include "audio/soundserver.h"

#include <QElapsedTimer>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

namespace {

// One connection on a loop of the calling thread, every wait bounded by
// what is left of `withinMs`.
class Connection
{
public:
    explicit Connection(int withinMs) : m_withinMs(withinMs)
    {
        m_clock.start();
        // If the loop cannot be created, the context stays null and connect fails.
        m_loop = pa_mainloop_new();
        if (m_loop)
            m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Quelvo Studio");
    }
    ~Connection()
    {
        // The context is released before the loop whose API it was created with.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    pa_context *context() const { return m_context; }

    bool connect()
    {
        // NOAUTOSPAWN means a missing server is reported rather than started.
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state) || !iterate())
                return false;
        }
    }

    // Runs the loop until `operation` is done; takes it over.
    bool finish(pa_operation *operation)
    {
        if (!operation)
            return false;
        bool done = true;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (!iterate()) {
                done = false;
                break;
            }
        }
        done = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
        // Cancelling stops later callbacks from touching the caller's stack data once this
        // returns.
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }

private:
    // One round of the loop; false once the time is up or the loop fails.
    bool iterate()
    {
        const qint64 left = m_withinMs - m_clock.elapsed();
        if (left <= 0)
            return false;
        // Each round waits at most 100 ms or the time left, in microseconds; with withinMs 1000
        // and 950 elapsed, the wait is 50000.
        return pa_mainloop_prepare(m_loop, int(qMin<qint64>(left, 100)) * 1000) >= 0 && pa_mainloop_poll(m_loop) >= 0
            && pa_mainloop_dispatch(m_loop) >= 0;
    }

    int m_withinMs;
    QElapsedTimer m_clock;
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

// The callbacks share this through their void pointer; name points at the caller's client name.
struct Tally {
    int sinks = 0;
    int named = 0;
    const QByteArray *name = nullptr;
};

} // namespace

bool soundServerReachable(int withinMs)
{
    return Connection(withinMs).connect();
}

SoundServerSurvey surveySoundServer(const QByteArray &clientName, int withinMs)
{
    SoundServerSurvey survey;
    Connection c(withinMs);
    if (!c.connect())
        return survey;
    Tally tally;
    tally.name = &clientName;
    auto sink = [](pa_context *, const pa_sink_info *info, int eol, void *data) {
        // A nonzero eol marks the end of the list, not a sink.
        if (eol == 0 && info)
            ++static_cast<Tally *>(data)->sinks;
    };
    auto client = [](pa_context *, const pa_client_info *info, int eol, void *data) {
        auto *t = static_cast<Tally *>(data);
        if (eol == 0 && info && info->name && *t->name == info->name)
            ++t->named;
    };
    // If either listing fails or runs out of time, answers stays false and both counts stay zero.
    if (!c.finish(pa_context_get_sink_info_list(c.context(), sink, &tally))
        || !c.finish(pa_context_get_client_info_list(c.context(), client, &tally)))
        return survey;
    survey.answers = true;
    survey.outputDevices = tally.sinks;
    survey.clientsNamed = tally.named;
    return survey;
}
