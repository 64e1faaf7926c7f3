// The live player: hls.js on a <video> (or the browser's own HLS where hls.js cannot run, as on
// an iPhone), which gets over stalls and errors by itself.

import { StreamRecovery } from './viewer-logic.js';

// The stream is cut in 1-second fragments: stay two behind the live edge, catch up by playing
// faster when five behind. It is plain HLS, not the low-latency kind.
const HLS_CONFIG = {
    liveSyncDurationCount: 2,
    liveMaxLatencyDurationCount: 5,
    maxLiveSyncPlaybackRate: 1.5,
    lowLatencyMode: false,
    enableWorker: true,
    backBufferLength: 10,
};

// A "waiting" shorter than this is a hiccup, not worth a notice.
const STALL_NOTICE_MS = 1500;
// A picture stuck this long is given up on: the player is built anew.
const STALL_GIVE_UP_MS = 12000;

// "network" or "media" for the errors hls.js can get over in place; "other" for the rest. A
// playlist that never loaded has nothing to restart: that is built anew like the rest.
function errorKind(Hls, data) {
    if (String(data.details).startsWith('manifest')) {
        return 'other';
    }
    if (data.type === Hls.ErrorTypes.NETWORK_ERROR) {
        return 'network';
    }
    return data.type === Hls.ErrorTypes.MEDIA_ERROR ? 'media' : 'other';
}

export class LivePlayer {
    // `onChange(condition)` hears "idle", "loading", "playing", "stalled" or "unsupported".
    constructor(video, onChange) {
        this.video = video;
        this.onChange = onChange;
        this.url = '';
        this.hls = null;
        this.condition = 'idle';
        this.recovery = new StreamRecovery();
        this.retryTimer = 0;
        this.stallTimer = 0;
        this.giveUpTimer = 0;
        video.addEventListener('playing', () => this.playing());
        video.addEventListener('waiting', () => this.waiting());
        // A live stream has no end: an end-of-list mark means the publisher went away for a
        // moment (the room's state says when the broadcast really ended).
        video.addEventListener('ended', () => {
            if (this.url) {
                this.recreateLater();
            }
        });
        video.addEventListener('error', () => {
            // With hls.js the library reports errors itself; this is the browser's own HLS.
            if (!this.hls && this.url) {
                this.recreateLater();
            }
        });
    }

    // Plays the stream at `url`, or stops when it is empty. The same address again changes
    // nothing; a new one starts over.
    show(url) {
        if (url === this.url) {
            return;
        }
        this.url = url;
        this.teardown();
        this.recovery = new StreamRecovery();
        if (url) {
            this.attach();
        } else {
            this.setCondition('idle');
        }
    }

    stop() {
        this.show('');
    }

    attach() {
        const Hls = window.Hls;
        this.setCondition('loading');
        if (Hls && Hls.isSupported()) {
            const hls = new Hls(HLS_CONFIG);
            this.hls = hls;
            hls.on(Hls.Events.MANIFEST_PARSED, () => this.startPlaying());
            hls.on(Hls.Events.ERROR, (_, data) => {
                if (data.fatal && hls === this.hls) {
                    this.fatalError(errorKind(Hls, data));
                }
            });
            hls.loadSource(this.url);
            hls.attachMedia(this.video);
        } else if (this.video.canPlayType('application/vnd.apple.mpegurl')) {
            this.video.src = this.url;
            this.startPlaying();
        } else {
            this.setCondition('unsupported');
        }
    }

    startPlaying() {
        this.video.play().catch((error) => {
            // Sound needs the viewer's gesture in most browsers: play muted instead; the page
            // offers to turn the sound on.
            if (error && error.name === 'NotAllowedError' && !this.video.muted) {
                this.video.muted = true;
                this.video.play().catch(() => {});
            }
        });
    }

    fatalError(kind) {
        this.setCondition('stalled');
        const action = this.recovery.onFatalError(kind);
        if (action === 'recreate') {
            this.recreateLater();
            return;
        }
        if (action === 'start-load') {
            this.hls.startLoad();
        } else {
            this.hls.recoverMediaError();
        }
        // The remedy may not bring the picture back: then the player is built anew.
        this.clearStallTimers();
        this.giveUpTimer = setTimeout(() => this.recreateLater(), STALL_GIVE_UP_MS);
    }

    recreateLater() {
        this.teardown();
        this.setCondition('stalled');
        this.retryTimer = setTimeout(() => {
            this.retryTimer = 0;
            if (this.url) {
                this.attach();
            }
        }, this.recovery.recreateDelay());
    }

    playing() {
        this.clearStallTimers();
        this.recovery.onPlaying();
        this.setCondition('playing');
    }

    waiting() {
        if (!this.url) {
            return;
        }
        this.clearStallTimers();
        this.stallTimer = setTimeout(() => this.setCondition('stalled'), STALL_NOTICE_MS);
        this.giveUpTimer = setTimeout(() => this.recreateLater(), STALL_GIVE_UP_MS);
    }

    teardown() {
        clearTimeout(this.retryTimer);
        this.retryTimer = 0;
        this.clearStallTimers();
        if (this.hls) {
            const hls = this.hls;
            this.hls = null;
            hls.destroy();
        } else if (this.video.getAttribute('src')) {
            this.video.removeAttribute('src');
            this.video.load();
        }
    }

    clearStallTimers() {
        clearTimeout(this.stallTimer);
        clearTimeout(this.giveUpTimer);
        this.stallTimer = 0;
        this.giveUpTimer = 0;
    }

    setCondition(condition) {
        if (condition !== this.condition) {
            this.condition = condition;
            this.onChange(condition);
        }
    }
}
