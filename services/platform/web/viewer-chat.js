// The chat list: rows of the room's chat and grey notices. Whatever the server sent goes in as
// text nodes only: a name or a line is never read as markup.

import { isAtBottom, roleMark } from './viewer-logic.js';

// Older rows go once there are more: a long lesson must not slow the page down.
const MAX_ROWS = 300;

export class ChatList {
    // `list` is the <ol> of rows; `jumpButton` shows while new rows arrived out of sight.
    constructor(list, jumpButton) {
        this.list = list;
        this.jumpButton = jumpButton;
        this.list.addEventListener('scroll', () => {
            if (this.atBottom()) {
                this.jumpButton.hidden = true;
            }
        });
        this.jumpButton.addEventListener('click', () => this.scrollToBottom());
    }

    // A chat line {name, text, role}; `isOwn` when this viewer sent it.
    addChat(line, isOwn) {
        const row = document.createElement('li');
        row.className = `chat-row role-${line.role === 'teacher' || line.role === 'assistant'
            ? line.role : 'viewer'}${isOwn ? ' own' : ''}`;
        const mark = roleMark(line.role, isOwn);
        if (mark) {
            const badge = document.createElement('span');
            badge.className = 'badge';
            badge.textContent = mark;
            row.append(badge);
        }
        const name = document.createElement('span');
        name.className = 'name';
        name.textContent = String(line.name ?? '');
        const text = document.createElement('span');
        text.className = 'text';
        text.textContent = String(line.text ?? '');
        row.append(name, text);
        this.append(row);
    }

    // A grey line: an arrival, a gift, or what the page itself has to say.
    addNotice(text) {
        const row = document.createElement('li');
        row.className = 'notice-row';
        row.textContent = String(text ?? '');
        this.append(row);
    }

    append(row) {
        const follow = this.atBottom();
        this.list.append(row);
        while (this.list.childElementCount > MAX_ROWS) {
            this.list.firstElementChild.remove();
        }
        if (follow) {
            this.scrollToBottom();
        } else {
            // The viewer scrolled up to read: leave him there, but say that more came.
            this.jumpButton.hidden = false;
        }
    }

    atBottom() {
        return isAtBottom(this.list.scrollTop, this.list.clientHeight, this.list.scrollHeight);
    }

    scrollToBottom() {
        this.list.scrollTop = this.list.scrollHeight;
        this.jumpButton.hidden = true;
    }
}
