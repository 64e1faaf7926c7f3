// The stand-in's viewer API: JSON in and out, refusals as {"error": WORD, "message": TEXT}, and
// the room's events as a server-sent event stream.

export class ApiError extends Error {
    // `word` is the server's error word, or "network" when no usable answer came.
    constructor(word, message = '', status = 0) {
        super(message || word);
        this.word = word;
        this.serverMessage = message;
        this.status = status;
    }
}

async function readError(response) {
    try {
        const body = await response.json();
        if (body && typeof body.error === 'string') {
            return new ApiError(body.error, typeof body.message === 'string' ? body.message : '',
                                response.status);
        }
    } catch {
        // Not JSON (a proxy's page, a cut answer): said below by its status alone.
    }
    return new ApiError(`http-${response.status}`, '', response.status);
}

async function requestJson(path, options = {}) {
    let response;
    try {
        response = await fetch(path, { cache: 'no-store', ...options });
    } catch {
        throw new ApiError('network');
    }
    if (!response.ok) {
        throw await readError(response);
    }
    try {
        return await response.json();
    } catch {
        throw new ApiError('network', '', response.status);
    }
}

function postJson(path, body) {
    return requestJson(path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
    });
}

const query = (params) => `params=${encodeURIComponent(params)}`;

export function fetchRoom(params) {
    return requestJson(`/viewer/api/room?${query(params)}`);
}

// Enters the room under `name`; `guest` ({guestId, guestKey}) is the one this browser had, if
// any. Answers {guestId, guestKey, name}.
export function joinRoom(params, name, guest) {
    const body = { params, name };
    if (guest) {
        body.guestId = guest.guestId;
        body.guestKey = guest.guestKey;
    }
    return postJson('/viewer/api/join', body);
}

// Posts a line to the room's chat ("chat") or to the teacher's questions ("question").
export function sendLine(kind, params, guest, text) {
    return postJson(`/viewer/api/${kind}`,
                    { params, guestId: guest.guestId, guestKey: guest.guestKey, text });
}

function eventsUrl(params, guest) {
    return `/viewer/api/events?${query(params)}&guest=${encodeURIComponent(guest.guestId)}` +
           `&key=${encodeURIComponent(guest.guestKey)}`;
}

const EVENT_NAMES = ['room', 'chat', 'notice', 'muted', 'expelled'];

// Opens the room's event stream. `handlers` has one function per event name, taking the parsed
// data, and `open`, `dropped` (the browser reconnects by itself) and `closed` (it gave up: the
// server refused the stream; eventsRefusal tells why). Returns the EventSource.
export function openEvents(params, guest, handlers) {
    const source = new EventSource(eventsUrl(params, guest));
    for (const name of EVENT_NAMES) {
        source.addEventListener(name, (event) => {
            let data;
            try {
                data = JSON.parse(event.data);
            } catch {
                return;  // A damaged event is skipped; the next room event sets things right.
            }
            handlers[name](data);
        });
    }
    source.addEventListener('open', () => handlers.open());
    source.addEventListener('error', () => {
        if (source.readyState === EventSource.CLOSED) {
            handlers.closed();
        } else {
            handlers.dropped();
        }
    });
    return source;
}

// Why the server refuses the event stream: its error word, or null when it would accept it
// (the stream that answered is closed again at once).
export async function eventsRefusal(params, guest) {
    const abort = new AbortController();
    let response;
    try {
        response = await fetch(eventsUrl(params, guest), { cache: 'no-store', signal: abort.signal });
    } catch {
        return 'network';
    }
    if (response.ok) {
        abort.abort();
        return null;
    }
    return (await readError(response)).word;
}
