// The bottom of the chat: the name box the first time (and on "改名"), then the input line with
// its "发送" and "提问" buttons, and one status line for what the server said.

import { LINE_MAX_CHARS, NAME_MAX_CHARS, cleanLine, cleanName, errorText, lineProblem } from
    './viewer-logic.js';

const byId = (id) => document.getElementById(id);

// An information (not an error) stays this long.
const INFO_SHOWN_MS = 5000;

export class Composer {
    // `onName(name)` and `onLine(kind, text)` ("chat" or "question") return promises that
    // settle once the server answered; they reject with an ApiError.
    constructor({ onName, onLine }) {
        this.nameForm = byId('name-form');
        this.nameInput = byId('name-input');
        this.nameCancel = byId('name-cancel');
        this.form = byId('composer');
        this.input = byId('line-input');
        this.sendButtons = [byId('send-chat'), byId('send-question')];
        this.ownName = byId('own-name');
        this.status = byId('composer-status');
        this.nameInput.maxLength = NAME_MAX_CHARS;
        this.input.maxLength = LINE_MAX_CHARS;
        this.changeName = byId('change-name');
        this.statusTimer = 0;
        this.pending = new Set();  // the forms waiting for the server's answer
        this.muted = false;
        this.blocked = '';  // what stopped the chat for good, once something did
        this.name = '';

        this.nameForm.addEventListener('submit', (event) => {
            event.preventDefault();
            const name = cleanName(this.nameInput.value);
            if (!name) {
                this.showError(errorText('bad-name'));
                return;
            }
            this.busy(this.nameForm, onName(name));
        });
        this.nameCancel.addEventListener('click', () => this.showInput(this.name));
        this.changeName.addEventListener('click', () => this.askName(this.name));
        this.form.addEventListener('submit', (event) => {
            event.preventDefault();
            this.submitLine('chat', onLine);
        });
        byId('send-question').addEventListener('click', () => this.submitLine('question', onLine));
        this.input.addEventListener('input', () => this.clearStatus());
    }

    // Shows the name box, filled with `current` when the viewer changes his name.
    askName(current = '') {
        if (this.blocked) {
            return;
        }
        this.form.hidden = true;
        this.nameForm.hidden = false;
        this.nameInput.value = current;
        this.nameCancel.hidden = !current;
        this.nameInput.focus();
    }

    // Shows the input line, speaking as `name`.
    showInput(name) {
        if (this.blocked) {
            return;
        }
        this.name = name;
        this.ownName.textContent = name;
        this.nameForm.hidden = true;
        this.form.hidden = false;
        if (!this.muted) {
            this.clearStatus();  // what was said about the name box is done with
        }
    }

    submitLine(kind, onLine) {
        const text = cleanLine(this.input.value);
        const problem = lineProblem(text);
        if (problem) {
            this.showError(errorText(problem));
            return;
        }
        this.busy(this.form, onLine(kind, text).then((info) => {
            this.input.value = '';
            if (info) {
                this.showInfo(info);
            }
        }));
    }

    // Keeps the controls of `form` disabled while `promise` runs; its refusal is shown.
    busy(form, promise) {
        this.pending.add(form);
        this.refresh();
        promise.catch((error) => this.showError(errorText(error.word, error.serverMessage)))
            .finally(() => {
                this.pending.delete(form);
                this.refresh();
                if (form === this.form && !this.input.disabled) {
                    this.input.focus();
                }
            });
    }

    // Muted by the teacher (or not any more): the line cannot be used.
    setMuted(muted) {
        this.muted = muted;
        this.refresh();
        if (muted) {
            this.showError(errorText('muted'));
        } else {
            this.clearStatus();
        }
    }

    // For good (expelled, no such broadcast): everything is disabled and `text` stays.
    block(text) {
        this.blocked = text;
        this.nameForm.hidden = true;
        this.form.hidden = false;
        this.refresh();
        this.showError(text);
    }

    // Which controls can be used, from what is going on.
    refresh() {
        const nameOff = Boolean(this.blocked) || this.pending.has(this.nameForm);
        for (const control of this.nameForm.querySelectorAll('input, button')) {
            control.disabled = nameOff;
        }
        const lineOff = Boolean(this.blocked) || this.muted || this.pending.has(this.form);
        this.input.disabled = lineOff;
        this.sendButtons.forEach((button) => { button.disabled = lineOff; });
        this.changeName.disabled = Boolean(this.blocked);
        this.input.placeholder = this.blocked || (this.muted ? errorText('muted') : '说点什么…');
    }

    showError(text) {
        this.showStatus(text, 'error');
    }

    showInfo(text) {
        this.showStatus(text, 'info');
        this.statusTimer = setTimeout(() => this.clearStatus(), INFO_SHOWN_MS);
    }

    showStatus(text, kind) {
        clearTimeout(this.statusTimer);
        this.status.textContent = text;
        this.status.className = `composer-status ${kind}`;
        this.status.hidden = false;
    }

    clearStatus() {
        if (this.blocked) {
            return;
        }
        clearTimeout(this.statusTimer);
        this.status.hidden = true;
        this.status.textContent = '';
    }
}
