// The watch page's pure logic: no DOM, no network, so that Node's test runner loads it as it is.

export const NAME_MAX_CHARS = 20;
export const LINE_MAX_CHARS = 200;
export const NAME_STORAGE_KEY = 'vantrel.viewer.name';

// The share link's "params" (liveId,userId), or null when the link is not one. The server answers
// 404 for anything else, so the page does not even ask.
export function parseShareParams(search) {
    const raw = new URLSearchParams(search).get('params');
    if (raw === null) {
        return null;
    }
    const match = /^([A-Za-z0-9_-]{1,64}),([A-Za-z0-9_-]{1,64})$/.exec(raw.trim());
    if (!match) {
        return null;
    }
    return { params: `${match[1]},${match[2]}`, liveId: match[1], userId: match[2] };
}

// Characters that never belong in a name or a chat line: C0 and C1 controls, DEL, the bidi
// overrides and isolates (they turn the rest of a chat row around), the zero-width space and the
// byte-order mark. The zero-width joiner stays: emoji are built with it.
const UNWANTED = /[\u0000-\u001f\u007f-\u009f\u200b\u202a-\u202e\u2066-\u2069\ufeff]/gu;

// Code points, not UTF-16 units: an emoji counts as one character, as on the server.
export function countChars(text) {
    return Array.from(text).length;
}

function cutChars(text, maxChars) {
    const chars = Array.from(text);
    return chars.length <= maxChars ? text : chars.slice(0, maxChars).join('');
}

// A name as the server keeps it: line breaks and tabs become spaces, other unwanted characters
// go, runs of blanks become one space, the ends are trimmed, and at most 20 characters stay.
export function cleanName(raw) {
    const text = String(raw)
        .replace(/[\t\n\r\u2028\u2029]/gu, ' ')
        .replace(UNWANTED, '')
        .replace(/\s+/gu, ' ')
        .trim();
    return cutChars(text, NAME_MAX_CHARS).trim();
}

// A chat line as the server takes it: unwanted characters go (a line break included: a chat row
// is one line) and the ends are trimmed. It is never cut: a line that is too long is refused.
export function cleanLine(raw) {
    return String(raw)
        .replace(/[\t\n\r\u2028\u2029]/gu, ' ')
        .replace(UNWANTED, '')
        .trim();
}

// Why the server would refuse the cleaned line (its error word), or null when it would not.
export function lineProblem(cleaned) {
    if (cleaned.length === 0) {
        return 'empty';
    }
    if (countChars(cleaned) > LINE_MAX_CHARS) {
        return 'too-long';
    }
    return null;
}

const ERROR_TEXTS = {
    'empty': '请先输入内容',
    'too-long': `一次最多发 ${LINE_MAX_CHARS} 个字`,
    'bad-name': `请填写昵称（1–${NAME_MAX_CHARS} 个字）`,
    'muted': '你已被老师禁言',
    'expelled': '你已被请出直播间',
    'too-fast': '发言太快了，请稍后再试',
    'not-live': '直播不在进行中，现在不能发言',
    'no-chat': '聊天暂时不可用，请稍后再试',
    'no-broadcast': '没有这个直播',
    'busy': '观看的人太多了，正在排队进入…',
    'bad-guest': '身份已过期，请重新进入',
    'network': '网络不通，请检查网络后再试',
};

// What the page says for an error word of the server (or "network" when no answer came). Known
// words get the page's own wording; an unknown one shows the server's message when it sent one.
export function errorText(word, serverMessage) {
    if (Object.prototype.hasOwnProperty.call(ERROR_TEXTS, word)) {
        return ERROR_TEXTS[word];
    }
    if (typeof serverMessage === 'string' && serverMessage.trim() !== '') {
        return serverMessage.trim();
    }
    return '出错了，请稍后再试';
}

export const QUESTION_SENT_TEXT = '问题已提交，老师会在直播中回答';

// What covers the player, or null when the picture shows. `room` is the room's state word,
// `player` what the player is doing: "idle", "loading", "playing" or "stalled".
export function playerNotice(room, player, hasStream) {
    if (room === 'expelled') {
        return '你已被请出直播间';
    }
    if (room === 'gone') {
        return '没有这个直播';
    }
    if (room === 'over') {
        return '直播已结束';
    }
    if (room !== 'live') {
        return '直播还没开始，开始后会自动播放';
    }
    if (!hasStream || player === 'stalled') {
        return '正在重新连接…';
    }
    if (player === 'playing') {
        return null;
    }
    return '正在加载…';
}

// "N 人在看"; ten thousand and more as "1.2万".
export function formatAudience(count) {
    const n = Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
    if (n < 10000) {
        return `${n} 人在看`;
    }
    const tenThousands = Math.floor(n / 1000) / 10;
    return `${tenThousands.toFixed(1).replace(/\.0$/, '')}万 人在看`;
}

// The mark in front of a chat row's name.
export function roleMark(role, isOwn) {
    if (role === 'teacher') {
        return '老师';
    }
    if (role === 'assistant') {
        return '助教';
    }
    return isOwn ? '我' : '';
}

// The first character of a name, for the round placeholder of a missing avatar.
export function initialOf(name) {
    const first = Array.from(String(name).trim())[0];
    return first === undefined ? '?' : first.toUpperCase();
}

export function guestStorageKey(liveId) {
    return `vantrel.viewer.guest.${liveId}`;
}

// The guest stored for a broadcast, or null when nothing usable is stored.
export function parseStoredGuest(text) {
    if (typeof text !== 'string') {
        return null;
    }
    try {
        const guest = JSON.parse(text);
        if (guest && typeof guest.guestId === 'string' && typeof guest.guestKey === 'string' &&
            guest.guestId !== '' && guest.guestKey !== '') {
            return { guestId: guest.guestId, guestKey: guest.guestKey };
        }
    } catch {
        // A damaged entry is as good as none: the server hands out a new guest.
    }
    return null;
}

// Remembers which chat rows and notices were shown, so that the history a reconnected event
// stream sends again is not shown twice. A line is known by its sequence number and its text
// together: a restarted server counts from 1 again, and its new lines must not pass for old ones.
// Only the newest are kept: the server resends at most the last 50 lines.
export class SeenLines {
    constructor(limit = 1000) {
        this.limit = limit;
        this.seen = new Set();
    }

    // True the first time a line of `kind` ("chat", "notice") with `seq` and `text` is offered.
    firstTime(kind, seq, text) {
        const key = JSON.stringify([kind, seq, text]);
        if (this.seen.has(key)) {
            return false;
        }
        this.seen.add(key);
        if (this.seen.size > this.limit) {
            // A Set iterates in insertion order: the first entry is the oldest.
            this.seen.delete(this.seen.values().next().value);
        }
        return true;
    }
}

// The pause before the next try: 1, 2, 4, 8, then 10 s, back to 1 s once something worked.
export class Backoff {
    constructor(firstMs = 1000, maxMs = 10000) {
        this.firstMs = firstMs;
        this.maxMs = maxMs;
        this.nextMs = firstMs;
    }

    next() {
        const delay = this.nextMs;
        this.nextMs = Math.min(this.nextMs * 2, this.maxMs);
        return delay;
    }

    reset() {
        this.nextMs = this.firstMs;
    }
}

// How the player gets over a fatal error of the HLS library: a network error first restarts the
// loading, a media error first asks the library to recover its decoder; when that was already
// tried since the picture last played, the player is built anew after a growing pause.
export class StreamRecovery {
    constructor(backoff = new Backoff()) {
        this.backoff = backoff;
        this.tried = new Set();
    }

    // "start-load", "recover-media" or "recreate" for a fatal error of type "network", "media"
    // or anything else.
    onFatalError(type) {
        const action = { network: 'start-load', media: 'recover-media' }[type];
        if (action && !this.tried.has(action)) {
            this.tried.add(action);
            return action;
        }
        return 'recreate';
    }

    // The pause before building the player anew.
    recreateDelay() {
        return this.backoff.next();
    }

    // The picture plays again: every remedy may be tried again, quickly.
    onPlaying() {
        this.tried.clear();
        this.backoff.reset();
    }
}

// Whether a scrolled list is at its bottom, give or take a few pixels (zoom rounds positions).
export function isAtBottom(scrollTop, clientHeight, scrollHeight, slack = 24) {
    return scrollHeight - (scrollTop + clientHeight) <= slack;
}
