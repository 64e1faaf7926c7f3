// The page's header: the room's title, the teacher's avatar and name, and the audience figure.

import { formatAudience, initialOf } from './viewer-logic.js';

const byId = (id) => document.getElementById(id);

export class RoomHeader {
    constructor() {
        this.title = byId('room-title');
        this.avatar = byId('teacher-avatar');
        this.initial = byId('teacher-initial');
        this.name = byId('teacher-name');
        this.audience = byId('audience');
        this.avatarUrl = null;
        // A picture that does not load (gone, or refused by the page's policy) gives way to the
        // round initial.
        this.avatar.addEventListener('error', () => this.showInitial());
        this.avatar.addEventListener('load', () => {
            this.avatar.hidden = false;
            this.initial.hidden = true;
        });
    }

    // Shows a room object of the API.
    show(room) {
        const title = String(room.title ?? '');
        this.title.textContent = title || '直播间';
        document.title = title ? `${title} - 直播间` : '直播间';
        const teacher = room.teacher ?? {};
        const name = String(teacher.name ?? '');
        this.name.textContent = name;
        this.initial.textContent = initialOf(name);
        const avatarUrl = String(teacher.avatar ?? '');
        if (avatarUrl !== this.avatarUrl) {
            this.avatarUrl = avatarUrl;
            this.showInitial();
            if (avatarUrl) {
                this.avatar.src = avatarUrl;
            } else {
                this.avatar.removeAttribute('src');
            }
        }
        this.audience.textContent = formatAudience(Number(room.audience));
    }

    showInitial() {
        this.avatar.hidden = true;
        this.initial.hidden = false;
    }
}
