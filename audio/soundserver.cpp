#include "audio/soundserver.h"

#include <QElapsedTimer>

#include <pulse/context.h>
#include <pulse/mainloop.h>

bool soundServerReachable(int withinMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Quelvo Studio");
    bool reachable = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                reachable = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            const qint64 left = withinMs - clock.elapsed();
            if (left <= 0)
                break;
            // One round of the loop, its wait bounded by what is left.
            if (pa_mainloop_prepare(loop, int(qMin<qint64>(left, 100)) * 1000) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return reachable;
}
