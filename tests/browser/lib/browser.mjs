// Debian's Chromium driven by playwright-core, showing the workspace page of
// a running service.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { binaryPath, origin, pageURL } from './service.mjs';

const appDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../app');

export const chromiumPath = '/usr/bin/chromium';
const flags = [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
];

export function screenshotDir() {
    const dir = path.join(path.dirname(binaryPath()), 'browser-screenshots');
    fs.mkdirSync(dir, { recursive: true });
    return dir;
}

// The page comes from the binary's compiled-in copy of app/. A binary built
// before the last change of app/ would test old files: refuse it.
async function checkDelivery(service) {
    for (const name of ['', 'desktop.css', 'desktop.js']) {
        const reply = await fetch(pageURL + name);
        if (!reply.ok) throw new Error(`${pageURL + name} answered ${reply.status}: rebuild vellumo-desktop`);
        const served = Buffer.from(await reply.arrayBuffer());
        let source = fs.readFileSync(path.join(appDir, name || 'desktop.html'));
        if (!name) source = Buffer.from(source.toString('utf8').replaceAll('{{TOKEN}}', service.token));
        if (!served.equals(source))
            throw new Error(`${binaryPath()} serves another ${name || 'desktop.html'} than app/ holds: rebuild it`);
    }
}

async function launch(service) {
    await checkDelivery(service);
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vellumo-browser-profile-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath,
        headless: true,
        args: flags,
        acceptDownloads: true,
    });
    return {
        context,
        async close() {
            await context.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

// One browser per test file; each workspace is a page of its own in it.
let shared = null;

export async function closeBrowser() {
    const browser = shared;
    shared = null;
    if (browser) await (await browser).close();
}

// Opens the workspace in a new page. `prepare` runs before the page loads
// (routes, init scripts). A page with a fake clock needs `separate`: the
// clock belongs to the whole browser profile. Page errors are collected in
// `errors`.
export async function openWorkspace(service, { width = 1280, height = 800, prepare, separate = false } = {}) {
    let browser;
    if (separate) {
        browser = await launch(service);
    } else {
        shared ??= launch(service);
        browser = await shared;
    }
    const { context } = browser;
    const page = await context.newPage();
    await page.setViewportSize({ width, height });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // Transitions finish at once, so styles read back are the final ones.
    await page.emulateMedia({ reducedMotion: 'reduce' });
    if (prepare) await prepare(page);
    await Promise.all([
        page.waitForResponse((reply) => reply.url() === origin + '/local-api/info'),
        page.goto(pageURL),
    ]);
    return {
        context,
        page,
        errors,
        async close() {
            if (separate) await browser.close();
            else await page.close();
        },
    };
}

// Opens a page of the website at `path` in a new page of the shared browser.
// Page errors are collected in `errors`.
export async function openSitePage(service, path, { width = 1280, height = 800 } = {}) {
    shared ??= launch(service);
    const { context } = await shared;
    const page = await context.newPage();
    await page.setViewportSize({ width, height });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.goto(origin + path);
    return { page, errors, close: () => page.close() };
}

// Loads the page again, as the person's window would after a reload.
export async function reload(page) {
    await Promise.all([
        page.waitForResponse((reply) => reply.url() === origin + '/local-api/info'),
        page.goto(pageURL),
    ]);
}

export async function statusState(page) {
    return page.evaluate(() => {
        const bar = document.getElementById('status');
        return { text: bar.textContent, className: bar.className, visible: bar.offsetParent !== null };
    });
}

// Waits until the status bar shows `message` in the style `kind` ('good',
// 'bad', 'busy' for a running operation, or '' for neutral).
export async function waitForStatus(page, message, kind = '', timeout = 90000) {
    const className = 'statusbar show' + (kind ? ' ' + kind : '');
    try {
        await page.waitForFunction(
            ([text, classes]) => {
                const bar = document.getElementById('status');
                return bar.textContent === text && bar.className === classes;
            },
            [message, className],
            { timeout, polling: 50 },
        );
    } catch (error) {
        const now = await statusState(page).catch(() => null);
        throw new Error(`status bar never showed ${JSON.stringify([message, className])}; it shows ${JSON.stringify(now)}`, { cause: error });
    }
}

// The document line once the page has refreshed to a loaded state.
export async function waitForDocument(page, name) {
    await page.waitForFunction((title) => document.getElementById('title').textContent === title, name, {
        timeout: 30000,
    });
}

// To pass as `prepare`: keeps every state the status bar goes through in
// window.statusLog as [text, className], leaving out the hidden states.
export function recordStatus(page) {
    return page.addInitScript(() => {
        window.statusLog = [];
        document.addEventListener('DOMContentLoaded', () => {
            const bar = document.getElementById('status');
            if (!bar) return; // the document frame
            new MutationObserver(() => {
                const entry = [bar.textContent, bar.className];
                const last = window.statusLog[window.statusLog.length - 1];
                if (bar.className !== 'statusbar' && (!last || last[0] !== entry[0] || last[1] !== entry[1]))
                    window.statusLog.push(entry);
            }).observe(bar, { attributes: true, childList: true, characterData: true, subtree: true });
        });
    });
}

export async function statusLogLength(page) {
    return page.evaluate(() => window.statusLog.length);
}

export async function statusLogSince(page, mark) {
    return page.evaluate((from) => window.statusLog.slice(from), mark);
}

// To pass as `prepare`: lets the test read upload bodies. Chromium reports
// the body of a request carrying files only to a route that sees it pass;
// the requests go on to the service unchanged.
export function observeUploads(page) {
    const uploads = ['/local-api/open', '/local-api/merge', '/local-api/office-to-pdf'];
    return page.route((url) => uploads.includes(url.pathname), (route) => route.continue());
}
