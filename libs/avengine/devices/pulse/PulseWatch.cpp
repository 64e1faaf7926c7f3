/*
 * Watches the sound server on one thread that owns a plain pa_mainloop. run connects a context,
 * serve iterates the loop while that connection is good, subscribing to source, sink and server
 * events once it is ready, and onEvent passes the relevant events to the notifier. When a
 * connection ends, run notifies if it had been ready, waits out the retry interval in pause and
 * connects again; every connection after the first notifies as soon as it is ready. The
 * destructor's stop flag plus a wakeup ends whichever of these waits is running.
 */
#include "PulseWatch.h"

#include <pulse/pulseaudio.h>

#include "CrashReport.h"

namespace avengine::devices {

namespace {

// Microseconds: one second, passed to pa_mainloop_prepare as its timeout.
constexpr pa_usec_t kRetryInterval = 1000000;

void onEvent(pa_context*, pa_subscription_event_type_t event, uint32_t, void* data) {
    const unsigned facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A source's or sink's own changes (volume, running or idle) leave the listing as it is.
    const bool device =
        facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SINK;
    // For sources and sinks only a new or removed device counts; any server event counts,
    // including a changed default device.
    if ((device && type != PA_SUBSCRIPTION_EVENT_CHANGE) ||
        facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        (*static_cast<const ChangeNotifier*>(data))();
    }
}

}  // namespace

PulseWatch::PulseWatch(ChangeNotifier notify)
    : m_notify(std::move(notify)), m_loop(pa_mainloop_new()), m_thread([this] { run(); }) {}

PulseWatch::~PulseWatch() {
    // The flag is set before the wakeup so the woken loop sees it when it checks m_stopping.
    m_stopping = true;
    pa_mainloop_wakeup(m_loop);
    m_thread.join();
    // Freed only after the join, when no thread uses the loop any more.
    pa_mainloop_free(m_loop);
}

void PulseWatch::run() {
    runGuarded("avengine-pulse-watch", [this] {
        // The manager has just listed the devices; a server found later brings new ones.
        bool announceReady = false;
        while (!m_stopping) {
            pa_context* context = pa_context_new(pa_mainloop_get_api(m_loop), "avengine-watch");
            bool ready = false;
            if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
                ready = serve(context, announceReady);
            }
            // Every pass releases its context, whether or not the connect succeeded, before a new
            // one is made.
            pa_context_disconnect(context);
            pa_context_unref(context);
            if (m_stopping) {
                return;
            }
            // The server went away with its devices.
            if (ready) {
                m_notify();
            }
            announceReady = true;
            pause();
        }
    });
}

bool PulseWatch::serve(pa_context* context, bool announceReady) {
    bool ready = false;
    while (!m_stopping) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(state)) {
            break;
        }
        // The !ready check makes the subscription and the announcement happen once per connection.
        if (state == PA_CONTEXT_READY && !ready) {
            ready = true;
            // The callback's data points at m_notify, which lives longer than the context because
            // run releases the context before returning.
            pa_context_set_subscribe_callback(context, onEvent,
                                              const_cast<ChangeNotifier*>(&m_notify));
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                                  PA_SUBSCRIPTION_MASK_SINK |
                                                                  PA_SUBSCRIPTION_MASK_SERVER);
            // The subscribe result is not awaited; unreferencing only drops this handle to the
            // operation.
            if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr)) {
                pa_operation_unref(operation);
            }
            if (announceReady) {
                m_notify();
            }
        }
        // Blocks until the server says something or the destructor wakes the loop.
        if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0) {
            break;
        }
    }
    return ready;
}

// One loop iteration with a timeout: prepare sets up to one second, poll waits until a descriptor,
// the timer or pa_mainloop_wakeup ends it, dispatch runs what became ready.
void PulseWatch::pause() {
    if (pa_mainloop_prepare(m_loop, static_cast<int>(kRetryInterval)) >= 0 &&
        pa_mainloop_poll(m_loop) >= 0) {
        pa_mainloop_dispatch(m_loop);
    }
}

}  // namespace avengine::devices
