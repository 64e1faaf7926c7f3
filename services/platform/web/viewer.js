// The watch page: finds the broadcast from the share link, plays it, and takes part in its chat
// under a name the viewer chooses. The room's changes come over one event stream; while there is
// none (no name yet, or the stream was refused) the room is asked for now and then instead.

import {
    Backoff, NAME_STORAGE_KEY, QUESTION_SENT_TEXT, SeenLines, cleanName, errorText,
    guestStorageKey, parseShareParams, parseStoredGuest, playerNotice,
} from './viewer-logic.js';
import { ApiError, eventsRefusal, fetchRoom, joinRoom, openEvents, sendLine } from './viewer-api.js';
import { ChatList } from './viewer-chat.js';
import { Composer } from './viewer-composer.js';
import { RoomHeader } from './viewer-header.js';
import { LivePlayer } from './viewer-player.js';

const ROOM_POLL_MS = 5000;

const byId = (id) => document.getElementById(id);

// localStorage can be missing or refuse (private mode, full): the page then simply forgets.
const storage = {
    get(key) {
        try {
            return window.localStorage.getItem(key);
        } catch {
            return null;
        }
    },
    set(key, value) {
        try {
            window.localStorage.setItem(key, value);
        } catch {
            // Nothing to do: the name is asked again next time.
        }
    },
    remove(key) {
        try {
            window.localStorage.removeItem(key);
        } catch {
            // As above.
        }
    },
};

class WatchPage {
    constructor(share) {
        this.share = share;
        this.roomState = 'waiting';  // the room's state, or "gone" / "expelled" for good
        this.hasStream = false;
        this.guest = parseStoredGuest(storage.get(guestStorageKey(share.liveId)));
        this.events = null;
        this.eventsBackoff = new Backoff();
        this.eventsRetry = 0;
        this.pollTimer = 0;
        this.seen = new SeenLines();
        this.header = new RoomHeader();
        this.chat = new ChatList(byId('chat-lines'), byId('jump-to-new'));
        this.notice = byId('player-notice');
        this.video = byId('video');
        this.player = new LivePlayer(this.video, () => this.renderNotice());
        this.composer = new Composer({
            onName: (name) => this.enter(name),
            onLine: (kind, text) => this.send(kind, text),
        });
        this.setUpUnmute();
    }

    async start() {
        this.pollRoom();
        const name = cleanName(storage.get(NAME_STORAGE_KEY) ?? '');
        if (name) {
            this.composer.showInput(name);
            this.enter(name).catch((error) => {
                if (error.word === 'bad-name') {
                    this.composer.askName();
                }
                this.composer.showError(errorText(error.word, error.serverMessage));
            });
        } else {
            this.composer.askName();
        }
    }

    // ---- The room --------------------------------------------------------------------------

    // Asks for the room while no event stream brings its changes.
    async pollRoom() {
        clearTimeout(this.pollTimer);
        this.pollTimer = 0;
        if (this.isOver() || this.events) {
            return;
        }
        try {
            this.showRoom(await fetchRoom(this.share.params));
        } catch (error) {
            if (error.word === 'no-broadcast') {
                this.endForGood('gone');
                return;
            }
        }
        if (!this.isOver() && !this.events) {
            this.pollTimer = setTimeout(() => this.pollRoom(), ROOM_POLL_MS);
        }
    }

    showRoom(room) {
        if (this.isOver()) {
            return;
        }
        this.header.show(room);
        this.roomState = ['waiting', 'live', 'over'].includes(room.state) ? room.state : 'waiting';
        const url = this.roomState === 'live' && typeof room.hls === 'string' ? room.hls : '';
        this.hasStream = url !== '';
        this.player.show(url);
        this.renderNotice();
    }

    renderNotice() {
        const text = playerNotice(this.roomState, this.player.condition, this.hasStream);
        const unsupported = this.player.condition === 'unsupported' && this.roomState === 'live';
        this.notice.textContent = unsupported ? '这个浏览器不能播放直播，请换一个浏览器' : text;
        this.notice.hidden = !unsupported && text === null;
        this.video.classList.toggle('dimmed', !this.notice.hidden);
        this.renderUnmute();
    }

    isOver() {
        return this.roomState === 'gone' || this.roomState === 'expelled';
    }

    // No such broadcast, or this viewer was sent out: nothing goes on any more.
    endForGood(state) {
        this.roomState = state;
        clearTimeout(this.pollTimer);
        clearTimeout(this.eventsRetry);
        this.closeEvents();
        this.player.stop();
        this.renderNotice();
        this.composer.block(errorText(state === 'gone' ? 'no-broadcast' : 'expelled'));
    }

    // ---- The viewer ------------------------------------------------------------------------

    // Enters the chat as `name` (again, when he changes it): the server answers with the
    // guest to speak as, the same one when the stored guest is still good.
    async enter(name) {
        let answer;
        try {
            answer = await joinRoom(this.share.params, name, this.guest);
        } catch (error) {
            this.refused(error);
            throw error;
        }
        const sameGuest = this.guest && this.guest.guestId === answer.guestId;
        this.guest = { guestId: answer.guestId, guestKey: answer.guestKey };
        storage.set(guestStorageKey(this.share.liveId), JSON.stringify(this.guest));
        const kept = cleanName(answer.name ?? name) || name;
        storage.set(NAME_STORAGE_KEY, kept);
        this.composer.showInput(kept);
        if (!sameGuest || !this.events) {
            this.openEvents();
        }
    }

    async send(kind, text) {
        const post = () => sendLine(kind, this.share.params, this.guest, text);
        try {
            await post();
        } catch (error) {
            if (error.word !== 'bad-guest') {
                this.refused(error);
                throw error;
            }
            // The stored guest is no longer known (the stand-in restarted): enter again under
            // the same name and say it once more.
            this.forgetGuest();
            await this.enter(this.composer.name);
            await post();
        }
        return kind === 'question' ? QUESTION_SENT_TEXT : '';
    }

    // What a refusal of the server changes beyond its message.
    refused(error) {
        if (error.word === 'expelled') {
            this.endForGood('expelled');
        } else if (error.word === 'no-broadcast') {
            this.endForGood('gone');
        } else if (error.word === 'muted') {
            this.composer.setMuted(true);
        }
    }

    forgetGuest() {
        this.guest = null;
        storage.remove(guestStorageKey(this.share.liveId));
        this.closeEvents();
    }

    // ---- The event stream ------------------------------------------------------------------

    openEvents() {
        this.closeEvents();
        clearTimeout(this.eventsRetry);
        if (this.isOver() || !this.guest) {
            return;
        }
        this.events = openEvents(this.share.params, this.guest, {
            open: () => {
                this.eventsBackoff.reset();
                clearTimeout(this.pollTimer);
                if (!this.composer.muted) {
                    this.composer.clearStatus();  // e.g. "busy": that is over now
                }
            },
            dropped: () => {},  // the browser reconnects by itself; the history is deduplicated
            closed: () => this.eventsRefused(),
            room: (room) => this.showRoom(room),
            chat: (line) => {
                if (this.seen.firstTime('chat', line.seq, `${line.userId}:${line.text}`)) {
                    const own = this.guest !== null && String(line.userId) === this.guest.guestId;
                    this.chat.addChat(line, own);
                }
            },
            notice: (notice) => {
                if (this.seen.firstTime('notice', notice.seq, notice.text)) {
                    this.chat.addNotice(notice.text);
                }
            },
            muted: (state) => this.composer.setMuted(state.muted !== false),
            expelled: () => this.endForGood('expelled'),
        });
    }

    closeEvents() {
        if (this.events) {
            this.events.close();
            this.events = null;
        }
    }

    // The browser gave the stream up: the server refused it. Ask why, then act on it.
    async eventsRefused() {
        this.closeEvents();
        this.pollRoom();
        const guest = this.guest;
        const word = guest ? await eventsRefusal(this.share.params, guest) : 'bad-guest';
        if (this.isOver() || guest !== this.guest) {
            return;
        }
        if (word === 'expelled' || word === 'no-broadcast') {
            this.refused(new ApiError(word));
            return;
        }
        if (word === 'busy') {
            this.composer.showError(errorText('busy'));
        }
        this.eventsRetry = setTimeout(() => {
            if (word === 'bad-guest') {
                this.forgetGuest();
                this.enter(this.composer.name).catch(() => this.eventsRefused());
            } else {
                this.openEvents();
            }
        }, this.eventsBackoff.next());
    }

    // ---- Sound -----------------------------------------------------------------------------

    setUpUnmute() {
        this.unmute = byId('unmute');
        this.unmute.addEventListener('click', () => {
            this.video.muted = false;
            this.video.volume = 1;
            if (this.video.paused && this.player.url) {
                this.video.play().catch(() => {});
            }
        });
        this.video.addEventListener('volumechange', () => this.renderUnmute());
    }

    renderUnmute() {
        this.unmute.hidden = !this.video.muted || this.player.condition !== 'playing';
    }
}

const share = parseShareParams(window.location.search);
if (share) {
    new WatchPage(share).start();
} else {
    byId('player-notice').textContent = errorText('no-broadcast');
    byId('composer-status').textContent = '链接不完整，请向老师要完整的分享链接';
    byId('composer-status').hidden = false;
}
