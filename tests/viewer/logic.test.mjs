// The watch page's pure logic, loaded exactly as the browser loads it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
    Backoff, SeenLines, StreamRecovery, cleanLine, cleanName, countChars, errorText,
    formatAudience, guestStorageKey, initialOf, isAtBottom, lineProblem, parseShareParams,
    parseStoredGuest, playerNotice, roleMark,
} from '../../services/platform/web/viewer-logic.js';

const emoji = '\u{1F600}';  // one character, two UTF-16 units

test('the share link gives the broadcast and the teacher, or nothing', () => {
    const cases = [
        ['?params=30001,10001', { params: '30001,10001', liveId: '30001', userId: '10001' }],
        ['?params=30001%2C10001', { params: '30001,10001', liveId: '30001', userId: '10001' }],
        ['?x=1&params=%2030001,10001%20', { params: '30001,10001', liveId: '30001', userId: '10001' }],
        ['', null],
        ['?params=', null],
        ['?params=30001', null],
        ['?params=30001,', null],
        ['?params=,10001', null],
        ['?params=1,2,3', null],
        ['?params=30001,10001<script>', null],
        ['?params=../x,1', null],
    ];
    for (const [search, expected] of cases) {
        assert.deepEqual(parseShareParams(search), expected, search);
    }
});

test('a name is cleaned and cut to 20 characters as the server keeps it', () => {
    const cases = [
        ['  张三  ', '张三'],
        ['张\t\t三\n丰', '张 三 丰'],
        ['a\u0000b\u007fc\u0085d', 'abcd'],
        ['\u202eevil\u202c name', 'evil name'],
        ['zero\u200bwidth\ufeff', 'zerowidth'],
        ['   \n\t ', ''],
        ['一二三四五六七八九十一二三四五六七八九十多余', '一二三四五六七八九十一二三四五六七八九十'],
        [emoji.repeat(25), emoji.repeat(20)],
        ['family \u{1F468}\u200d\u{1F469}', 'family \u{1F468}\u200d\u{1F469}'],
        // Cut where a blank falls on the end: the name does not end in a space.
        ['abcdefghijklmnopqrs tuvwxyz', 'abcdefghijklmnopqrs'],
    ];
    for (const [raw, expected] of cases) {
        assert.equal(cleanName(raw), expected, JSON.stringify(raw));
        assert.ok(countChars(cleanName(raw)) <= 20);
    }
});

test('a chat line is cleaned, and refused when empty or over 200 characters', () => {
    const cases = [
        ['  hello  ', 'hello', null],
        ['two\nlines', 'two lines', null],
        ['\u0007\u202e', '', 'empty'],
        ['   ', '', 'empty'],
        [emoji.repeat(200), emoji.repeat(200), null],
        [emoji.repeat(201), emoji.repeat(201), 'too-long'],
        [` ${'字'.repeat(200)} `, '字'.repeat(200), null],
        ['字'.repeat(201), '字'.repeat(201), 'too-long'],
    ];
    for (const [raw, cleaned, problem] of cases) {
        assert.equal(cleanLine(raw), cleaned, JSON.stringify(raw).slice(0, 40));
        assert.equal(lineProblem(cleanLine(raw)), problem, JSON.stringify(raw).slice(0, 40));
    }
});

test('the server\'s refusals are said in the page\'s words, unknown ones in the server\'s', () => {
    const cases = [
        ['muted', 'x', '你已被老师禁言'],
        ['too-fast', '', '发言太快了，请稍后再试'],
        ['expelled', undefined, '你已被请出直播间'],
        ['too-long', '', '一次最多发 200 个字'],
        ['no-broadcast', '', '没有这个直播'],
        ['something-new', ' 服务器说的话 ', '服务器说的话'],
        ['something-new', '', '出错了，请稍后再试'],
        ['toString', undefined, '出错了，请稍后再试'],
    ];
    for (const [word, message, expected] of cases) {
        assert.equal(errorText(word, message), expected, word);
    }
});

test('what covers the player follows the room and the player', () => {
    const waiting = '直播还没开始，开始后会自动播放';
    const reconnecting = '正在重新连接…';
    const cases = [
        ['waiting', 'idle', false, waiting],
        ['live', 'loading', true, '正在加载…'],
        ['live', 'playing', true, null],
        ['live', 'stalled', true, reconnecting],
        ['live', 'idle', false, reconnecting],
        ['over', 'playing', true, '直播已结束'],
        ['expelled', 'playing', true, '你已被请出直播间'],
        ['gone', 'idle', false, '没有这个直播'],
    ];
    for (const [room, player, hasStream, expected] of cases) {
        assert.equal(playerNotice(room, player, hasStream), expected, `${room}/${player}`);
    }
});

test('the audience figure', () => {
    const cases = [[0, '0 人在看'], [7, '7 人在看'], [9999, '9999 人在看'], [10000, '1万 人在看'],
        [12345, '1.2万 人在看'], [-3, '0 人在看'], [NaN, '0 人在看'], [2.7, '2 人在看']];
    for (const [count, expected] of cases) {
        assert.equal(formatAudience(count), expected, String(count));
    }
});

test('chat rows are marked by role, the viewer\'s own as such', () => {
    const cases = [['teacher', false, '老师'], ['teacher', true, '老师'], ['assistant', false, '助教'],
        ['viewer', true, '我'], ['viewer', false, ''], [undefined, false, '']];
    for (const [role, own, expected] of cases) {
        assert.equal(roleMark(role, own), expected, `${role}/${own}`);
    }
});

test('the avatar placeholder shows the first whole character', () => {
    const cases = [['王老师', '王'], [' wang', 'W'], [`${emoji}x`, emoji], ['', '?'], ['   ', '?']];
    for (const [name, expected] of cases) {
        assert.equal(initialOf(name), expected, name);
    }
});

test('a stored guest is used only when whole', () => {
    assert.equal(guestStorageKey('30001'), 'vantrel.viewer.guest.30001');
    const cases = [
        ['{"guestId":"g1","guestKey":"k1"}', { guestId: 'g1', guestKey: 'k1' }],
        ['{"guestId":"g1","guestKey":"k1","extra":1}', { guestId: 'g1', guestKey: 'k1' }],
        ['{"guestId":"g1"}', null],
        ['{"guestId":"","guestKey":"k"}', null],
        ['{"guestId":1,"guestKey":"k"}', null],
        ['not json', null],
        ['null', null],
        [null, null],
    ];
    for (const [text, expected] of cases) {
        assert.deepEqual(parseStoredGuest(text), expected, String(text));
    }
});

test('lines sent again after a reconnect are recognised, a restarted count is not', () => {
    const seen = new SeenLines(3);
    assert.equal(seen.firstTime('chat', 1, 'a'), true);
    assert.equal(seen.firstTime('chat', 1, 'a'), false);  // the history, sent again
    assert.equal(seen.firstTime('notice', 1, 'a'), true);
    assert.equal(seen.firstTime('chat', 1, 'b'), true);  // a restarted server's first line
    assert.equal(seen.firstTime('chat', 2, 'a'), true);  // the oldest, chat 1 "a", is forgotten
    assert.equal(seen.firstTime('chat', 2, 'a'), false);
    assert.equal(seen.firstTime('chat', 1, 'a'), true);
});

test('the pause between tries doubles up to 10 s and starts over after a success', () => {
    const backoff = new Backoff();
    assert.deepEqual([1, 2, 3, 4, 5, 6].map(() => backoff.next()), [1000, 2000, 4000, 8000, 10000, 10000]);
    backoff.reset();
    assert.equal(backoff.next(), 1000);
});

test('the player tries the library\'s own remedies once, then builds itself anew', () => {
    const recovery = new StreamRecovery();
    assert.equal(recovery.onFatalError('network'), 'start-load');
    assert.equal(recovery.onFatalError('media'), 'recover-media');
    assert.equal(recovery.onFatalError('network'), 'recreate');
    assert.equal(recovery.onFatalError('media'), 'recreate');
    assert.equal(recovery.onFatalError('other'), 'recreate');
    assert.deepEqual([recovery.recreateDelay(), recovery.recreateDelay()], [1000, 2000]);
    recovery.onPlaying();
    assert.equal(recovery.onFatalError('network'), 'start-load');
    assert.equal(recovery.recreateDelay(), 1000);
});

test('the list counts as at its bottom within a few pixels', () => {
    const cases = [[0, 100, 100, true], [880, 100, 1000, true], [850, 100, 1000, false], [0, 100, 1000, false]];
    for (const [top, height, total, expected] of cases) {
        assert.equal(isAtBottom(top, height, total), expected, `${top}/${height}/${total}`);
    }
});
