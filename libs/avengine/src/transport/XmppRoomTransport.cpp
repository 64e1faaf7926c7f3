/*
 * Puts one member into a multi-user chat room of an XMPP server over one libstrophe connection
 * that runs on a thread of its own, and turns the room's presences into listener calls. join
 * starts run on that thread and waits on m_joinDone until finishJoin stores a result. The loop
 * moves through the phases Connecting, Checking (only when not creating), Entering, Configuring
 * (only for a room made just now), InRoom, and Closed on disconnect. Other threads reach the loop
 * only through post and the wake eventfd; m_mutex guards the task queue, the join result, the
 * running and stopping flags and the listener. Everything else belongs to the loop thread alone.
 */
#include "transport/XmppRoomTransport.h"

#include <poll.h>

#include <cstdio>
#include <vector>

#include "avengine/AVError.h"

namespace avengine {
namespace {

// Namespaces used both to build outgoing stanzas and to match incoming ones.
constexpr char kMucNs[] = "http://jabber.org/protocol/muc";
constexpr char kMucUserNs[] = "http://jabber.org/protocol/muc#user";
constexpr char kMucOwnerNs[] = "http://jabber.org/protocol/muc#owner";
constexpr char kDiscoInfoNs[] = "http://jabber.org/protocol/disco#info";
constexpr char kDataNs[] = "jabber:x:data";
constexpr char kStanzasNs[] = "urn:ietf:params:xml:ns:xmpp-stanzas";
// Ids of the two iq requests: onIqResult matches an answer by its id together with the current
// phase, so a late or stray answer is ignored.
constexpr char kDiscoId[] = "avengine-room-check";
constexpr char kConfigId[] = "avengine-room-config";

/// While the stream is negotiated libstrophe's pending writes do not show in its queue, and
/// while closing it waits for the server: the loop then turns at this pace.
constexpr int kNegotiationTickMs = 20;
/// Otherwise it wakes at least this often for libstrophe's own timers.
constexpr int kIdleTickMs = 1000;
// Bounds the libstrophe turns in one wake, so steady incoming data cannot keep the loop from
// running tasks or noticing a stop.
constexpr int kMaxTurnsPerWake = 32;
// Once leave has begun, the loop waits at most this long for the disconnect to finish, then exits
// anyway.
constexpr auto kCloseGrace = std::chrono::seconds(2);

/// The socket slot of the transport whose loop runs on this thread: libstrophe's socket hook
/// has no user data.
thread_local int* t_socketSlot = nullptr;

// The parent takes its own reference through xmpp_stanza_add_child, so the returned handle can go
// out of scope once the element is attached.
xmpp::Stanza newElement(xmpp_ctx_t* ctx, const char* name, const char* ns = nullptr) {
    xmpp::Stanza element(xmpp_stanza_new(ctx));
    xmpp_stanza_set_name(element.get(), name);
    if (ns) {
        xmpp_stanza_set_ns(element.get(), ns);
    }
    return element;
}

// Appends <field var=var><value>value</value></field> to form, e.g. var
// "muc#roomconfig_persistentroom" with value "0".
void addField(xmpp_ctx_t* ctx, xmpp_stanza_t* form, const char* var, const char* value) {
    xmpp::Stanza field = newElement(ctx, "field");
    xmpp_stanza_set_attribute(field.get(), "var", var);
    xmpp::Stanza valueElement = newElement(ctx, "value");
    xmpp::Stanza text(xmpp_stanza_new(ctx));
    xmpp_stanza_set_text(text.get(), value);
    xmpp_stanza_add_child(valueElement.get(), text.get());
    xmpp_stanza_add_child(field.get(), valueElement.get());
    xmpp_stanza_add_child(form, field.get());
}

/// The defined condition of an error stanza ("item-not-found", "conflict"), empty if none.
std::string errorCondition(xmpp_stanza_t* stanza) {
    xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
    // The condition is the first child of <error> in the stanzas namespace, and its element name
    // is the result; a stanza without <error> gives an empty string.
    for (xmpp_stanza_t* child = error ? xmpp_stanza_get_children(error) : nullptr; child;
         child = xmpp_stanza_get_next(child)) {
        const char* ns = xmpp_stanza_get_ns(child);
        const char* name = xmpp_stanza_get_name(child);
        if (ns && name && std::string(ns) == kStanzasNs) {
            return name;
        }
    }
    return {};
}

// True when the presence has a muc#user <x> with a <status> child whose code equals code;
// onPresence passes "201" to learn whether the entry created the room.
bool hasStatus(xmpp_stanza_t* presence, const char* code) {
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(presence, "x", kMucUserNs);
    for (xmpp_stanza_t* child = x ? xmpp_stanza_get_children(x) : nullptr; child;
         child = xmpp_stanza_get_next(child)) {
        const char* name = xmpp_stanza_get_name(child);
        const char* value = xmpp_stanza_get_attribute(child, "code");
        if (name && value && std::string(name) == "status" && std::string(value) == code) {
            return true;
        }
    }
    return false;
}

// Turns libstrophe's null strings into empty ones, so comparisons never meet a null.
std::string text(const char* value) {
    return value ? value : "";
}

}  // namespace

XmppRoomTransport::XmppRoomTransport(Settings settings) : m_settings(std::move(settings)) {
    // Once per process for this library; the IM library's own call does no harm.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmpp_initialize(); });
}

XmppRoomTransport::~XmppRoomTransport() {
    stopThread();
}

// Resets the shared state under the lock, starts the loop and waits up to joinTimeout for
// finishJoin. On any failure it stops the thread before returning, so m_running is false again and
// join may be retried; on success roomId is simply the relation id.
int XmppRoomTransport::join(uint32_t relationId, bool create, const std::string& identifier,
                            Listener* listener, uint32_t& roomId) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_running stays true until stopThread has joined the thread, so a second join before
        // leave gives kErrAlreadyDone.
        if (m_running) {
            return kErrAlreadyDone;
        }
        m_running = true;
        m_listener = listener;
        m_joinResult.reset();
        m_stopping = false;
    }
    // m_thread cannot be joinable here: m_running only turns false after stopThread joined it, and
    // assigning to a joinable std::thread would terminate.
    m_thread = std::thread(&XmppRoomTransport::run, this, relationId, create, identifier);
    int result = kErrRoomServer;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_joinDone.wait_for(lock, m_settings.joinTimeout,
                                [this] { return m_joinResult.has_value(); })) {
            result = *m_joinResult;
        } else {
            // Storing the result here makes finishJoin ignore a late answer from the loop, which
            // would otherwise count as the outcome.
            m_joinResult = kErrRoomServer;
        }
    }
    if (result != kOk) {
        stopThread();
        return result;
    }
    roomId = relationId;
    return kOk;
}

void XmppRoomTransport::leave() {
    stopThread();
}

// The flag changes on the loop thread. Before the member is in the room, sendMedia sends nothing,
// and the value goes out with the entry presence that sendEntry encodes from m_ownMedia.
void XmppRoomTransport::publish(MediaKind kind, bool on) {
    post([this, kind, on] {
        bool& flag = kind == MediaKind::Audio    ? m_ownMedia.audio
                     : kind == MediaKind::Camera ? m_ownMedia.camera
                                                 : m_ownMedia.screen;
        flag = on;
        sendMedia();
    });
}

void XmppRoomTransport::setStream(const std::string& streamName) {
    // An empty name clears the stream; a non-empty name that isPlainStreamName rejects is dropped
    // without a task.
    if (!streamName.empty() && !isPlainStreamName(streamName)) {
        return;
    }
    post([this, streamName] {
        m_ownMedia.stream = streamName;
        sendMedia();
    });
}

// Tasks posted before join or after leave began are dropped. The signal is given outside the lock
// and wakes the poll in waitForWork.
void XmppRoomTransport::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running || m_stopping) {
            return;
        }
        m_tasks.push_back(std::move(task));
    }
    m_wake.signal();
}

// The first result wins. Later calls are ignored, e.g. after join's timeout stored kErrRoomServer,
// or a disconnect that follows an earlier error.
void XmppRoomTransport::finishJoin(int result) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_joinResult) {
            return;
        }
        m_joinResult = result;
    }
    m_joinDone.notify_all();
}

// Clears the listener under the lock, so once this block ends no notify is running or can start.
// It then wakes the loop so it notices m_stopping, and waits for it. The queue is cleared only
// after the join, because the loop may still swap it out until then.
void XmppRoomTransport::stopThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_listener = nullptr;
    }
    m_wake.signal();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_tasks.clear();
}

void XmppRoomTransport::notify(const std::function<void(Listener&)>& call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_listener) {
        call(*m_listener);
    }
}

void XmppRoomTransport::run(uint32_t relationId, bool create, std::string identifier) {
    // socketOpened has no user data, so it reaches this transport's m_socket through this
    // thread-local slot.
    t_socketSlot = &m_socket;
    m_identifier = std::move(identifier);
    m_create = create;
    m_reachedServer = false;
    m_ownMedia = {};
    m_occupants.clear();
    m_roomJid = "av" + std::to_string(relationId) + "@" + m_settings.mucDomain;
    m_ctx.reset(xmpp_ctx_new(nullptr, nullptr));
    m_conn.reset(xmpp_conn_new(m_ctx.get()));
    xmpp_conn_t* conn = m_conn.get();
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_TLS);
    const std::string jid = m_identifier + "@" + m_settings.domain + "/" + m_settings.resource;
    xmpp_conn_set_jid(conn, jid.c_str());
    xmpp_conn_set_pass(conn, m_settings.password.c_str());
    xmpp_conn_set_sockopt_callback(conn, &XmppRoomTransport::socketOpened);
    // A single handler receives every stanza; onStanza sorts them by name.
    xmpp_handler_add(conn, &XmppRoomTransport::stanzaHandler, nullptr, nullptr, nullptr, this);
    m_phase = Phase::Connecting;
    // On an immediate failure join gets kErrRoomServer, but the loop still runs. With the phase
    // Closed it waits only on the wake event and exits as soon as stopThread sets m_stopping.
    if (xmpp_connect_client(conn, m_settings.host.c_str(),
                            static_cast<unsigned short>(m_settings.port),
                            &XmppRoomTransport::connectionHandler, this) != XMPP_EOK) {
        m_phase = Phase::Closed;
        finishJoin(kErrRoomServer);
    }

    bool closing = false;
    std::chrono::steady_clock::time_point closeDeadline;
    // Each turn runs queued tasks first, so work posted before leave goes out before the
    // unavailable presence. It then turns libstrophe, which flushes what the tasks queued, checks
    // for the end, and only then sleeps.
    for (;;) {
        const bool stopping = runTasks();
        if (stopping && !closing) {
            closing = true;
            closeDeadline = std::chrono::steady_clock::now() + kCloseGrace;
            if (m_phase != Phase::Closed) {
                // The unavailable presence is queued before the disconnect so that the room sees
                // the member leave.
                sendUnavailable();
                xmpp_disconnect(conn);
            }
        }
        turnStrophe();
        const bool disconnected = m_phase == Phase::Closed || xmpp_conn_is_disconnected(conn);
        if (closing && (disconnected || std::chrono::steady_clock::now() >= closeDeadline)) {
            break;
        }
        waitForWork();
    }
    // The connection goes before the context it was made in.
    m_conn.reset();
    m_ctx.reset();
    // Keeps a later run from polling a descriptor that libstrophe has closed.
    m_socket = -1;
    t_socketSlot = nullptr;
}

// Swaps the whole queue out under the lock and runs it outside, so tasks can take m_mutex
// themselves. The stopping flag is read in the same locked step; post refuses new tasks once it is
// set, so this batch is the last.
bool XmppRoomTransport::runTasks() {
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_tasks);
        stopping = m_stopping;
    }
    for (auto& task : tasks) {
        task();
    }
    return stopping;
}

void XmppRoomTransport::turnStrophe() {
    // libstrophe sends what its handlers queued at the start of its next turn: keep turning
    // while there is something to read, so that the last turn only flushed.
    for (int turn = 0; turn < kMaxTurnsPerWake; ++turn) {
        bool readable = false;
        // A zero-timeout poll only checks whether data is waiting; it never blocks.
        if (m_socket >= 0 && !xmpp_conn_is_disconnected(m_conn.get())) {
            pollfd fd{m_socket, POLLIN, 0};
            readable = poll(&fd, 1, 0) > 0;
        }
        xmpp_run_once(m_ctx.get(), 0);
        if (xmpp_conn_is_connected(m_conn.get())) {
            // Remembered for onDisconnected: a server that was connected and then closed before
            // the stream came up counts as a refused login.
            m_reachedServer = true;
        }
        if (!readable) {
            break;
        }
    }
}

void XmppRoomTransport::waitForWork() {
    // The wake descriptor is always polled. The socket joins it only while open, with POLLOUT
    // while connecting or while libstrophe has bytes queued, so the loop wakes to flush them.
    std::vector<pollfd> fds{{m_wake.fd(), POLLIN, 0}};
    int timeoutMs = -1;
    if (m_phase != Phase::Closed && m_socket >= 0 && !xmpp_conn_is_disconnected(m_conn.get())) {
        short events = POLLIN;
        if (xmpp_conn_is_connecting(m_conn.get()) || xmpp_conn_send_queue_len(m_conn.get()) > 0) {
            events |= POLLOUT;
        }
        fds.push_back({m_socket, events, 0});
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            stopping = m_stopping;
        }
        // In the room and not leaving, it sleeps up to 1000 ms; during negotiation or closing it
        // uses 20 ms. When Closed the timeout stays -1, and only the wake event ends the wait.
        timeoutMs = m_phase == Phase::InRoom && !stopping ? kIdleTickMs : kNegotiationTickMs;
    } else if (m_phase != Phase::Closed) {
        // Connecting before the socket exists: libstrophe makes it on its next turn.
        timeoutMs = kNegotiationTickMs;
    }
    poll(fds.data(), fds.size(), timeoutMs);
    // Resets the eventfd counter even when the socket woke the poll, so the next poll blocks until
    // a new signal.
    m_wake.drain();
}

int XmppRoomTransport::socketOpened(xmpp_conn_t* conn, void* sock) {
    // libstrophe hides its socket; this hook is the one place where it shows it.
    if (t_socketSlot) {
        *t_socketSlot = *static_cast<int*>(sock);
    }
    // libstrophe's own keepalive setup still runs on the socket.
    return xmpp_sockopt_cb_keepalive(conn, sock);
}

void XmppRoomTransport::connectionHandler(xmpp_conn_t*, xmpp_conn_event_t event, int,
                                          xmpp_stream_error_t*, void* userdata) {
    // userdata is the this that run passed to xmpp_connect_client.
    auto* self = static_cast<XmppRoomTransport*>(userdata);
    if (event == XMPP_CONN_CONNECT) {
        self->onConnected();
    } else if (event == XMPP_CONN_DISCONNECT || event == XMPP_CONN_FAIL) {
        self->onDisconnected();
    }
}

int XmppRoomTransport::stanzaHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
    static_cast<XmppRoomTransport*>(userdata)->onStanza(stanza);
    // A nonzero return keeps the handler registered for further stanzas.
    return 1;
}

void XmppRoomTransport::onConnected() {
    m_reachedServer = true;
    if (m_create) {
        sendEntry();
        return;
    }
    // Entering a missing room would make it: ask first whether it exists.
    m_phase = Phase::Checking;
    sendIq("get", kDiscoId, newElement(m_ctx.get(), "query", kDiscoInfoNs));
}

// A drop during Checking, Entering or Configuring fails the join with kErrRoomServer. A drop after
// a Closed phase changes nothing.
void XmppRoomTransport::onDisconnected() {
    const Phase was = m_phase;
    m_phase = Phase::Closed;
    if (was == Phase::InRoom) {
        reportLost();
    } else if (was != Phase::Closed) {
        // Closed before the stream was up although the server was reached: it refused the
        // login (libstrophe reports no reason of its own).
        finishJoin(m_reachedServer && was == Phase::Connecting ? kErrRoomLoginRefused
                                                               : kErrRoomServer);
    }
}

// Message and other stanzas are ignored.
void XmppRoomTransport::onStanza(xmpp_stanza_t* stanza) {
    const std::string name = text(xmpp_stanza_get_name(stanza));
    if (name == "presence") {
        onPresence(stanza);
    } else if (name == "iq") {
        onIqResult(stanza);
    }
}

void XmppRoomTransport::onIqResult(xmpp_stanza_t* stanza) {
    const std::string id = text(xmpp_stanza_get_id(stanza));
    const std::string type = text(xmpp_stanza_get_type(stanza));
    if (type != "result" && type != "error") {
        return;
    }
    // After an error the phase stays Checking; the join is already answered, and the stop that
    // follows ends the thread.
    if (id == kDiscoId && m_phase == Phase::Checking) {
        if (type == "result") {
            sendEntry();
        } else {
            finishJoin(errorCondition(stanza) == "item-not-found" ? kErrNotInRoom : kErrRoomServer);
        }
    } else if (id == kConfigId && m_phase == Phase::Configuring) {
        if (type == "result") {
            m_phase = Phase::InRoom;
            finishJoin(kOk);
        } else {
            finishJoin(kErrRoomServer);
        }
    }
}

void XmppRoomTransport::onPresence(xmpp_stanza_t* stanza) {
    const std::string from = text(xmpp_stanza_get_from(stanza));
    const size_t slash = from.find('/');
    if (slash == std::string::npos || from.compare(0, slash, m_roomJid) != 0 ||
        slash + 1 == from.size()) {
        return;
    }
    const std::string nick = from.substr(slash + 1);
    const std::string type = text(xmpp_stanza_get_type(stanza));
    const bool own = nick == m_identifier;
    // Errors matter only for the member's own entry; other errors are dropped.
    if (type == "error") {
        if (own && m_phase == Phase::Entering) {
            const std::string condition = errorCondition(stanza);
            finishJoin(condition == "conflict"         ? kErrAlreadyDone
                       : condition == "item-not-found" ? kErrNotInRoom
                                                       : kErrRoomServer);
        }
        return;
    }
    if (type == "unavailable") {
        if (own) {
            if (m_phase == Phase::InRoom) {
                // Removed from the room (kicked, room destroyed): as good as disconnected.
                reportLost();
            }
            return;
        }
        // Only occupants that were announced as entered are reported as left.
        if (m_occupants.erase(nick) != 0) {
            notify([&](Listener& listener) { listener.onMemberLeft(nick); });
        }
        return;
    }
    // Typed presences other than error and unavailable are ignored.
    if (!type.empty()) {
        return;
    }
    if (own) {
        onOwnPresence(stanza, hasStatus(stanza, "201"));
    } else if (m_phase != Phase::Closed) {
        applyOccupant(nick, stanza);
    }
}

void XmppRoomTransport::onOwnPresence(xmpp_stanza_t* stanza, bool createdNow) {
    // Outside Entering, the member's own presence only refreshes its entry in m_occupants, as a
    // media update echoed by the room.
    if (m_phase != Phase::Entering) {
        if (m_phase == Phase::InRoom || m_phase == Phase::Configuring) {
            applyOccupant(m_identifier, stanza);
        }
        return;
    }
    if (createdNow && !m_create) {
        // The room vanished between the check and the entry, so the entry made it anew.
        sendUnavailable();
        m_phase = Phase::Closed;
        finishJoin(kErrNotInRoom);
        return;
    }
    applyOccupant(m_identifier, stanza);
    // Entering an existing room completes the join here; a new room completes it only when the
    // configuration iq is answered.
    if (!createdNow) {
        m_phase = Phase::InRoom;
        finishJoin(kOk);
        return;
    }
    // A new room stays locked until its owner configures it; it lives as long as someone
    // is in it, like the members' presence in it.
    m_phase = Phase::Configuring;
    xmpp::Stanza query = newElement(m_ctx.get(), "query", kMucOwnerNs);
    xmpp::Stanza form = newElement(m_ctx.get(), "x", kDataNs);
    xmpp_stanza_set_type(form.get(), "submit");
    addField(m_ctx.get(), form.get(), "FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig");
    addField(m_ctx.get(), form.get(), "muc#roomconfig_persistentroom", "0");
    xmpp_stanza_add_child(query.get(), form.get());
    sendIq("set", kConfigId, std::move(query));
}

// A nick's first presence reports it as entered, with its media or defaults when the presence has
// none; the member's own nick is reported like any other. Later presences report only the fields
// that changed. E.g. old {audio on, camera off} and new {audio on, camera on} give one
// onMemberMedia(nick, Camera, true).
void XmppRoomTransport::applyOccupant(const std::string& nick, xmpp_stanza_t* stanza) {
    const std::optional<xmpp::MemberMedia> media = xmpp::decodeMedia(stanza);
    auto found = m_occupants.find(nick);
    if (found == m_occupants.end()) {
        const xmpp::MemberMedia initial = media.value_or(xmpp::MemberMedia{});
        m_occupants.emplace(nick, initial);
        notify([&](Listener& listener) {
            listener.onMemberEntered(nick, initial.audio, initial.camera, initial.screen);
            if (!initial.stream.empty()) {
                listener.onMemberStream(nick, initial.stream);
            }
        });
        return;
    }
    // A presence without a (well-formed) media element changes nothing.
    if (!media || *media == found->second) {
        return;
    }
    const xmpp::MemberMedia old = found->second;
    found->second = *media;
    notify([&](Listener& listener) {
        if (old.audio != media->audio) {
            listener.onMemberMedia(nick, MediaKind::Audio, media->audio);
        }
        if (old.camera != media->camera) {
            listener.onMemberMedia(nick, MediaKind::Camera, media->camera);
        }
        if (old.screen != media->screen) {
            listener.onMemberMedia(nick, MediaKind::Screen, media->screen);
        }
        if (old.stream != media->stream) {
            listener.onMemberStream(nick, media->stream);
        }
    });
}

// During leave the loss stays silent. Otherwise every occupant except the member itself is
// reported as left, and the map is emptied so a later presence would announce them anew.
void XmppRoomTransport::reportLost() {
    m_phase = Phase::Closed;
    bool stopping = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stopping = m_stopping;
    }
    if (stopping) {
        return;
    }
    std::fprintf(stderr,
                 "avengine: lost the room on the XMPP server; the other members are "
                 "reported as left\n");
    std::vector<std::string> others;
    for (const auto& [nick, media] : m_occupants) {
        if (nick != m_identifier) {
            others.push_back(nick);
        }
    }
    m_occupants.clear();
    notify([&](Listener& listener) {
        for (const std::string& nick : others) {
            listener.onMemberLeft(nick);
        }
    });
}

// The phase turns to Entering before the send, so the answering presence is matched against it.
// maxstanzas "0" asks the room for no past messages, and the presence carries the member's current
// media.
void XmppRoomTransport::sendEntry() {
    m_phase = Phase::Entering;
    xmpp::Stanza presence(xmpp_presence_new(m_ctx.get()));
    xmpp_stanza_set_to(presence.get(), (m_roomJid + "/" + m_identifier).c_str());
    xmpp::Stanza x = newElement(m_ctx.get(), "x", kMucNs);
    xmpp::Stanza history = newElement(m_ctx.get(), "history");
    xmpp_stanza_set_attribute(history.get(), "maxstanzas", "0");
    xmpp_stanza_add_child(x.get(), history.get());
    xmpp_stanza_add_child(presence.get(), x.get());
    xmpp_stanza_add_child(presence.get(), xmpp::encodeMedia(m_ctx.get(), m_ownMedia).get());
    send(std::move(presence));
}

// Only after entry; before it, the entry presence carries the media.
void XmppRoomTransport::sendMedia() {
    if (m_phase != Phase::InRoom && m_phase != Phase::Configuring) {
        return;
    }
    xmpp::Stanza presence(xmpp_presence_new(m_ctx.get()));
    xmpp_stanza_set_to(presence.get(), (m_roomJid + "/" + m_identifier).c_str());
    xmpp_stanza_add_child(presence.get(), xmpp::encodeMedia(m_ctx.get(), m_ownMedia).get());
    send(std::move(presence));
}

void XmppRoomTransport::sendUnavailable() {
    // In these phases no entry presence was sent, so there is nothing to leave.
    if (m_phase == Phase::Idle || m_phase == Phase::Connecting || m_phase == Phase::Checking) {
        return;
    }
    xmpp::Stanza presence(xmpp_presence_new(m_ctx.get()));
    xmpp_stanza_set_to(presence.get(), (m_roomJid + "/" + m_identifier).c_str());
    xmpp_stanza_set_type(presence.get(), "unavailable");
    send(std::move(presence));
}

// Both requests go to the room's bare JID.
void XmppRoomTransport::sendIq(const char* type, const char* id, xmpp::Stanza query) {
    xmpp::Stanza iq(xmpp_iq_new(m_ctx.get(), type, id));
    xmpp_stanza_set_to(iq.get(), m_roomJid.c_str());
    xmpp_stanza_add_child(iq.get(), query.get());
    send(std::move(iq));
}

void XmppRoomTransport::send(xmpp::Stanza stanza) {
    // A stanza sent while not connected is dropped without notice.
    if (m_conn && xmpp_conn_is_connected(m_conn.get())) {
        xmpp_send(m_conn.get(), stanza.get());
    }
}

}  // namespace avengine
