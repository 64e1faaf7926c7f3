#!/usr/bin/env node
// Watches a broadcast through the viewer's page in a real headless Chromium, as a viewer does:
// enters a name, waits for a moving, non-black picture, says a line and sees it come back, tells
// the caller (the ready file), then waits for a line containing TEXT, e.g. the teacher's answer.
//
//   watch_page.mjs URL --name NAME --say LINE --expect TEXT --ready FILE --shot PNG
//                  [--modules WEB_DIR]
//
// WEB_DIR is the stand-in's web folder whose node_modules holds playwright-core (default
// $VIEWER_WEB_DIR, else build/bin/web of this repository). Prints one JSON line of what the
// page showed and exits 0; on any failure says what failed on stderr, keeps the screenshot and
// exits 1. Every wait has a deadline; none is a fixed pause.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// A slow machine plays the first fragments late: generous, but finite.
const PLAY_DEADLINE_MS = 60000;
const LINE_BACK_DEADLINE_MS = 30000;
const EXPECT_DEADLINE_MS = 30000;
// The picture must move this many seconds of media time while watched.
const ADVANCE_SECONDS = 2;

function parseArguments(argv) {
    const options = { url: '' };
    const names = ['name', 'say', 'expect', 'ready', 'shot', 'modules'];
    for (let i = 0; i < argv.length; ++i) {
        const match = /^--(.+)$/.exec(argv[i]);
        if (match && names.includes(match[1]) && i + 1 < argv.length) {
            options[match[1]] = argv[++i];
        } else if (!match && !options.url) {
            options.url = argv[i];
        } else {
            throw new Error(`unknown argument ${argv[i]}`);
        }
    }
    for (const name of ['url', 'name', 'say', 'expect', 'ready', 'shot']) {
        if (!options[name]) {
            throw new Error(`missing ${name === 'url' ? 'the URL' : `--${name}`}`);
        }
    }
    const repository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
    options.modules ??= process.env.VIEWER_WEB_DIR || path.join(repository, 'build/bin/web');
    return options;
}

function loadPlaywright(webDir) {
    // ESM ignores NODE_PATH: resolve from the web folder as if a file there asked for it.
    return createRequire(path.join(path.resolve(webDir), 'package.json'))('playwright-core');
}

// Runs `what` (a promise) and names the step when it fails.
async function step(description, what) {
    try {
        return await what;
    } catch (error) {
        throw new Error(`${description}: ${error.message.split('\n')[0]}`);
    }
}

// In the page: the <video>'s state and the brightness of its current frame, drawn small.
function sampleVideo() {
    const video = document.querySelector('video');
    const sample = { readyState: video.readyState, currentTime: video.currentTime,
        width: video.videoWidth, height: video.videoHeight, paused: video.paused };
    if (video.readyState >= 2 && video.videoWidth > 0) {
        const canvas = document.createElement('canvas');
        canvas.width = 64;
        canvas.height = 36;
        const context = canvas.getContext('2d', { willReadFrequently: true });
        context.drawImage(video, 0, 0, canvas.width, canvas.height);
        const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
        let sum = 0;
        let squares = 0;
        const count = pixels.length / 4;
        for (let i = 0; i < pixels.length; i += 4) {
            const luma = 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2];
            sum += luma;
            squares += luma * luma;
        }
        sample.brightness = sum / count;
        sample.deviation = Math.sqrt(Math.max(0, squares / count - sample.brightness ** 2));
    }
    return sample;
}

// The text of the first chat row that contains `text` (and is the viewer's own, if `own`).
function chatRowContaining([text, own]) {
    const rows = document.querySelectorAll(own ? '#chat-lines .chat-row.own' : '#chat-lines .chat-row');
    for (const row of rows) {
        if (row.textContent.includes(text)) {
            return row.textContent;
        }
    }
    return null;
}

async function watch(page, options, seen) {
    await step('the page did not load', page.goto(options.url, { waitUntil: 'load' }));
    await step('the name box did not show',
               page.waitForSelector('#name-input', { state: 'visible', timeout: PLAY_DEADLINE_MS }));
    await page.fill('#name-input', options.name);
    await page.click('#name-save');
    await step('the input line did not show after the name was given',
               page.waitForSelector('#line-input', { state: 'visible', timeout: PLAY_DEADLINE_MS }));
    seen.name = await page.textContent('#own-name');

    const started = await step('the video did not start playing', page.waitForFunction(() => {
        const video = document.querySelector('video');
        return video.readyState >= 2 && video.currentTime > 0 && video.currentTime;
    }, null, { timeout: PLAY_DEADLINE_MS }));
    const startTime = await started.jsonValue();
    await step(`the video did not advance ${ADVANCE_SECONDS} s`, page.waitForFunction(
        (from) => document.querySelector('video').currentTime >= from, startTime + ADVANCE_SECONDS,
        { timeout: PLAY_DEADLINE_MS }));
    seen.video = await page.evaluate(sampleVideo);
    seen.video.advanced = seen.video.currentTime - startTime;
    // Black, or one flat colour: no picture reached the screen.
    if (!(seen.video.brightness > 16 && seen.video.deviation > 8)) {
        throw new Error(`the picture is blank (brightness ${seen.video.brightness}, ` +
                        `deviation ${seen.video.deviation})`);
    }
    seen.notice = await page.evaluate(() => {
        const notice = document.getElementById('player-notice');
        return notice.hidden ? '' : notice.textContent;
    });

    await page.fill('#line-input', options.say);
    await page.click('#send-chat');
    const said = await step('the line the viewer said did not come back to the page',
                            page.waitForFunction(chatRowContaining, [options.say, true],
                                                 { timeout: LINE_BACK_DEADLINE_MS }));
    seen.said = await said.jsonValue();
    fs.writeFileSync(options.ready, `${seen.said}\n`);

    const answer = await step(`no chat line containing "${options.expect}" appeared`,
                              page.waitForFunction(chatRowContaining, [options.expect, false],
                                                   { timeout: EXPECT_DEADLINE_MS }));
    seen.expected = await answer.jsonValue();
    seen.title = await page.textContent('#room-title');
    seen.audience = await page.textContent('#audience');
}

async function main() {
    let options;
    try {
        options = parseArguments(process.argv.slice(2));
    } catch (error) {
        console.error(`watch_page: ${error.message}`);
        return 2;
    }
    const { chromium } = loadPlaywright(options.modules);
    const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
    });
    const seen = {};
    // What the page must never do: throw, or break its own security policy.
    const pageFaults = [];
    let status = 0;
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    try {
        page.on('pageerror', (error) => pageFaults.push(`page error: ${error.message}`));
        page.on('console', (message) => {
            if (message.type() === 'error' && /Content.Security.Policy/i.test(message.text())) {
                pageFaults.push(`policy violation: ${message.text()}`);
            }
        });
        await watch(page, options, seen);
        if (pageFaults.length > 0) {
            throw new Error(pageFaults.join('; '));
        }
    } catch (error) {
        console.error(`watch_page: FAILED: ${error.message}`);
        for (const fault of pageFaults) {
            console.error(`watch_page: ${fault}`);
        }
        status = 1;
    }
    try {
        await page.screenshot({ path: options.shot });
    } catch (error) {
        console.error(`watch_page: no screenshot: ${error.message}`);
        status = 1;
    }
    await browser.close();
    console.log(JSON.stringify({ ok: status === 0, ...seen }));
    return status;
}

process.exitCode = await main();
