// Controls with no document open: their checks and messages, the status
// bar's timer, the tool groups, the rail, the visual editor window and the
// native-tools dialog; then a page whose service restarted or went away.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { closeBrowser, openWorkspace, screenshotDir, statusState, waitForStatus } from './lib/browser.mjs';
import { makePdf, tempDir } from './lib/fixtures.mjs';
import { Service, origin, pageURL } from './lib/service.mjs';

let service;
let fixtures;

before(async () => {
    service = await Service.start();
    fixtures = tempDir('controls');
});

after(async () => {
    await closeBrowser();
    await service?.stop();
    if (fixtures) fs.rmSync(fixtures, { recursive: true, force: true });
});

// Requests the page sends to the service's API, as "METHOD path".
function recordApi(page) {
    const sent = [];
    page.on('request', (request) => {
        const url = new URL(request.url());
        if (url.pathname.startsWith('/local-api/')) sent.push(`${request.method()} ${url.pathname}`);
    });
    return sent;
}

async function openAllGroups(page) {
    for (const group of ['pages', 'organize', 'optimize', 'secure', 'convert']) {
        const section = page.locator(`.tool-section[data-group="${group}"]`);
        if (!(await section.getAttribute('class')).split(' ').includes('open')) await section.locator('.tool-head').click();
    }
}

const openGroups = (page) => page.$$eval('.tool-section.open', (sections) => sections.map((s) => s.dataset.group));

describe('checks before anything is sent', () => {
    let ws;
    let sent;
    before(async () => {
        ws = await openWorkspace(service);
        sent = recordApi(ws.page);
        await openAllGroups(ws.page);
    });
    after(async () => { await ws?.close(); });

    // [what, field values to type, button, message]
    const cases = [
        ['rotate 90° without a document', {}, '[data-op="rotate"][data-angle="90"]', 'Open a PDF first.'],
        ['rotate -90° without a document', {}, '[data-op="rotate"][data-angle="-90"]', 'Open a PDF first.'],
        ['extract with blank pages', { extractPages: '   ' }, '#extractBtn', 'Enter pages to extract.'],
        ['delete with blank pages, before the document check', { deletePages: '  ' }, '#deleteBtn', 'Enter pages to delete.'],
        ['delete without a document', { deletePages: '2' }, '#deleteBtn', 'Open a PDF first.'],
        ['reorder with blank pages', { reorderPages: ' ' }, '#reorderBtn', 'Enter the new page order.'],
        ['reorder without a document', { reorderPages: '2,1' }, '#reorderBtn', 'Open a PDF first.'],
        ['merge without a document', {}, '#mergeBtn', 'Open the first PDF, then choose PDFs to append.'],
        ['split without a document, before the ranges check', { splitRanges: '' }, '#splitBtn', 'Open a PDF first.'],
        ['compress without a document', {}, '#compressBtn', 'Open a PDF first.'],
        ['repair without a document', {}, '#repairBtn', 'Open a PDF first.'],
        ['OCR without a document', {}, '#ocrBtn', 'Open a PDF first.'],
        ['PDF/A without a document', {}, '#pdfaBtn', 'Open a PDF first.'],
        ['protect with no password', { protectPassword: '' }, '#protectBtn', 'Enter a password first.'],
        ['protect with blanks as password, not trimmed', { protectPassword: '   ' }, '#protectBtn', 'Open a PDF first.'],
        ['unlock without a document', { unlockPassword: '' }, '#unlockBtn', 'Open a PDF first.'],
        ['Office conversion with nothing chosen', {}, '#officeBtn', 'Choose an Office file.'],
    ];
    for (const [what, fields, button, message] of cases) {
        test(what, async () => {
            const { page } = ws;
            for (const [id, value] of Object.entries(fields)) await page.locator('#' + id).fill(value);
            const before = sent.length;
            await page.locator(button).click();
            await waitForStatus(page, message, 'bad');
            assert.deepEqual(sent.slice(before), []);
        });
    }

    test('merge without a document refuses even with files chosen', async () => {
        const { page } = ws;
        const extra = makePdf(fixtures, 'extra.pdf', ['Extra']);
        await page.setInputFiles('#mergeFiles', [extra]);
        const before = sent.length;
        await page.locator('#mergeBtn').click();
        await waitForStatus(page, 'Open the first PDF, then choose PDFs to append.', 'bad');
        assert.deepEqual(sent.slice(before), []);
    });

    test('Save a Copy without a document does nothing', async () => {
        const { page } = ws;
        await page.evaluate(() => {
            const bar = document.getElementById('status');
            bar.className = 'statusbar';
            bar.textContent = '';
        });
        let downloads = 0;
        page.on('download', () => { downloads += 1; });
        const before = sent.length;
        assert.equal(await page.locator('#saveBtn').isDisabled(), true);
        await page.evaluate(() => document.getElementById('saveBtn').click());
        await page.locator('#saveBtn').click({ force: true });
        await page.waitForTimeout(300);
        assert.deepEqual(sent.slice(before), []);
        assert.equal(downloads, 0);
        assert.deepEqual(await statusState(page), { text: '', className: 'statusbar', visible: false });
        assert.equal(page.url(), pageURL);
    });

    test('extract does not check for a document: the window shows the service\'s answer', async () => {
        const { page } = ws;
        await page.locator('#extractPages').fill(' 1-2, 4 ');
        const [navigation] = await Promise.all([
            page.waitForResponse((reply) => reply.url().startsWith(origin + '/local-api/extract?')),
            page.locator('#extractBtn').click(),
        ]);
        const url = new URL(navigation.url());
        assert.equal(url.search, `?token=${service.token}&pages=1-2%2C%204`);
        assert.equal(navigation.status(), 409);
        await page.waitForURL((u) => u.pathname === '/local-api/extract');
        assert.deepEqual(JSON.parse(await page.locator('body').innerText()), { error: 'Open a PDF first', ok: false });
        assert.deepEqual(ws.errors, []);
    });
});

describe('status bar timer', () => {
    let ws;
    before(async () => {
        ws = await openWorkspace(service, {
            separate: true,
            prepare: (page) => page.clock.install({ time: new Date('2026-03-02T09:00:00Z') }),
        });
        await ws.page.clock.pauseAt(new Date('2026-03-02T09:01:00Z'));
    });
    after(async () => { await ws?.close(); });

    test('a message stays 5 seconds after the latest one, then only the bar class is left', async () => {
        const { page } = ws;
        await page.locator('#deleteBtn').click();
        await waitForStatus(page, 'Enter pages to delete.', 'bad');
        await page.clock.runFor(4000);
        assert.equal((await statusState(page)).visible, true);

        await page.locator('#reorderBtn').click();
        await waitForStatus(page, 'Enter the new page order.', 'bad');
        await page.clock.runFor(4000); // 8 s after the first message, 4 s after the second
        assert.deepEqual(await statusState(page), { text: 'Enter the new page order.', className: 'statusbar show bad', visible: true });
        await page.clock.runFor(999);
        assert.equal((await statusState(page)).visible, true);
        await page.clock.runFor(1);
        assert.deepEqual(await statusState(page), { text: 'Enter the new page order.', className: 'statusbar', visible: false });
    });

    test('a running operation keeps its message up until it ends', async () => {
        const { page } = ws;
        const memo = path.join(fixtures, 'memo.docx');
        fs.writeFileSync(memo, 'never converted');
        await page.locator('[data-group="convert"] .tool-head').click();
        await page.setInputFiles('#officeFile', memo);
        let held;
        const arrived = new Promise((resolve) => {
            page.route(origin + '/local-api/office-to-pdf', (route) => { held = route; resolve(); });
        });
        await page.locator('#officeBtn').click();
        await arrived;
        await waitForStatus(page, 'Converting with LibreOffice…', 'busy');
        await page.clock.runFor(30000);
        assert.deepEqual(await statusState(page), { text: 'Converting with LibreOffice…', className: 'statusbar show busy', visible: true });
        // The request never reaches the service: the browser's own message.
        await held.abort('connectionfailed');
        await waitForStatus(page, 'Failed to fetch', 'bad');
        await page.clock.runFor(5000);
        assert.equal((await statusState(page)).visible, false);
    });
});

describe('groups, rail and windows', () => {
    let ws;
    before(async () => {
        ws = await openWorkspace(service, {
            prepare: (page) => page.addInitScript(() => {
                window.openedWindows = [];
                const open = window.open.bind(window);
                window.open = (...args) => {
                    window.openedWindows.push(args);
                    return open(...args);
                };
            }),
        });
    });
    after(async () => { await ws?.close(); });

    test('a group header toggles its own group only', async () => {
        const { page } = ws;
        assert.deepEqual(await openGroups(page), ['pages']);
        await page.locator('[data-group="organize"] .tool-head').click();
        assert.deepEqual(await openGroups(page), ['pages', 'organize']);
        assert.equal(await page.locator('[data-group="organize"] .tool-head').getAttribute('aria-expanded'), 'true');
        await page.locator('[data-group="pages"] .tool-head').click();
        assert.deepEqual(await openGroups(page), ['organize']);
        assert.equal(await page.locator('#extractBtn').isVisible(), false);
        await page.locator('[data-group="pages"] .tool-head').click();
        await page.locator('[data-group="secure"] .tool-head').click();
        await page.locator('[data-group="secure"] .tool-head').click();
        assert.deepEqual(await openGroups(page), ['pages', 'organize']);
    });

    test('the rail opens one group alone and keeps Pages highlighted', async () => {
        const { page } = ws;
        for (const [button, group] of [['railConvert', 'convert'], ['railSecure', 'secure'], ['railPages', 'pages'], ['railSecure', 'secure']]) {
            await page.locator('#' + button).click();
            assert.deepEqual(await openGroups(page), [group], button);
            assert.deepEqual(await page.$$eval('nav.rail .active', (els) => els.map((el) => el.id)), ['railPages']);
        }
        const heads = await page.$$eval('.tool-head', (els) => els.map((el) => el.getAttribute('aria-expanded')));
        assert.deepEqual(heads, ['false', 'false', 'false', 'true', 'false']);
    });

    test('the open buttons open the PDF chooser', async () => {
        const { page } = ws;
        for (const id of ['openBtn', 'openBig', 'railOpen']) {
            const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('#' + id).click()]);
            assert.equal(await chooser.element().getAttribute('id'), 'openFile', id);
            assert.equal(chooser.isMultiple(), false);
        }
    });

    test('both editor buttons open the visual editor window', async () => {
        const { page, context } = ws;
        for (const id of ['webEditorBtn', 'railEdit']) {
            const [popup] = await Promise.all([context.waitForEvent('page'), page.locator('#' + id).click()]);
            await popup.waitForLoadState();
            assert.equal(popup.url(), origin + '/edit-pdf/?desktop=1', id);
            assert.equal(await popup.evaluate(() => window.name), 'vellumo-visual-editor');
            await popup.close();
        }
        assert.deepEqual(await page.evaluate(() => window.openedWindows), [
            ['/edit-pdf/?desktop=1', 'vellumo-visual-editor', 'width=1280,height=860'],
            ['/edit-pdf/?desktop=1', 'vellumo-visual-editor', 'width=1280,height=860'],
        ]);
        assert.equal(page.url(), pageURL);
    });
});

describe('native-tools dialog', () => {
    let ws;
    let sent;
    before(async () => {
        ws = await openWorkspace(service);
        sent = recordApi(ws.page);
    });
    after(async () => { await ws?.close(); });

    const tiles = (page) => page.$$eval('#depGrid > *', (els) => els.map((el) => [el.className, ...Array.from(el.children, (c) => c.tagName + ':' + c.textContent)]));
    const healthChecks = () => sent.filter((s) => s === 'GET /local-api/health').length;

    test('Tools on the rail shows the dialog without a check', async () => {
        const { page } = ws;
        await page.locator('#railTools').click();
        assert.equal(await page.locator('#depsModal').getAttribute('class'), 'modal show');
        assert.equal(await page.locator('.modal-card').isVisible(), true);
        assert.equal(await page.locator('#depGrid').innerHTML(), '');
        assert.equal(healthChecks(), 0);
        await page.locator('#closeDeps').click();
        assert.equal(await page.locator('#depsModal').getAttribute('class'), 'modal');
        assert.equal(await page.locator('#depsModal').isVisible(), false);
    });

    test('Native Tools shows the dialog and checks, one tile per tool in the reply\'s order', async () => {
        const { page } = ws;
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        await page.route(origin + '/local-api/health', async (route) => { await held; await route.continue(); });
        await page.locator('#depsBtn').click();
        assert.equal(await page.locator('#depsModal').isVisible(), true);
        await page.waitForFunction(() => document.getElementById('depGrid').textContent === 'Checking…');
        release();
        await page.waitForSelector('#depGrid .dep');
        await page.unroute(origin + '/local-api/health');
        assert.deepEqual(await tiles(page), [
            ['dep ok', 'STRONG:Ghostscript', 'SPAN:✓ Available'],
            ['dep ok', 'STRONG:Libreoffice', 'SPAN:✓ Available'],
            ['dep ok', 'STRONG:Ocrmypdf', 'SPAN:✓ Available'],
            ['dep ok', 'STRONG:Pdfinfo', 'SPAN:✓ Available'],
            ['dep ok', 'STRONG:Pyhanko', 'SPAN:✓ Available'],
            ['dep ok', 'STRONG:Qpdf', 'SPAN:✓ Available'],
            ['dep ok', 'STRONG:Tesseract', 'SPAN:✓ Available'],
        ]);
        assert.equal(healthChecks(), 1);
        const [request] = await Promise.all([
            page.waitForRequest(origin + '/local-api/health'),
            page.locator('#refreshDeps').click(),
        ]);
        assert.equal(request.headers()['x-vellumo-token'], service.token);
        await page.waitForSelector('#depGrid .dep');
        assert.equal(healthChecks(), 2);
    });

    test('the overlay closes the dialog, the card does not; Tools shows the last check', async () => {
        const { page } = ws;
        await page.locator('.modal-card h2').click();
        assert.equal(await page.locator('#depsModal').isVisible(), true);
        await page.mouse.click(5, 5);
        assert.equal(await page.locator('#depsModal').isVisible(), false);
        await page.locator('#railTools').click();
        assert.equal(await page.locator('#depGrid .dep').count(), 7);
        assert.equal(healthChecks(), 2);
    });

    test('Escape closes the dialog and gives the focus back', async () => {
        const { page } = ws;
        await page.keyboard.press('Escape');
        assert.equal(await page.locator('#depsModal').isVisible(), false);
        await page.locator('#depsBtn').focus();
        await page.keyboard.press('Enter');
        assert.equal(await page.locator('#depsModal').isVisible(), true);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'closeDeps');
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'refreshDeps');
        await page.keyboard.press('Escape');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'depsBtn');
    });

    test('missing tools are shown as not detected', async () => {
        // A search path with only three of the tools.
        const bin = path.join(fixtures, 'bin');
        fs.mkdirSync(bin, { recursive: true });
        for (const tool of ['gs', 'qpdf', 'pdfinfo']) fs.symlinkSync('/usr/bin/' + tool, path.join(bin, tool));
        await service.restart({ PATH: bin });
        const narrow = await openWorkspace(service);
        try {
            const { page } = narrow;
            await page.locator('#depsBtn').click();
            await page.waitForSelector('#depGrid .dep');
            assert.deepEqual(await tiles(page), [
                ['dep ok', 'STRONG:Ghostscript', 'SPAN:✓ Available'],
                ['dep no', 'STRONG:Libreoffice', 'SPAN:✕ Not detected'],
                ['dep no', 'STRONG:Ocrmypdf', 'SPAN:✕ Not detected'],
                ['dep ok', 'STRONG:Pdfinfo', 'SPAN:✓ Available'],
                ['dep no', 'STRONG:Pyhanko', 'SPAN:✕ Not detected'],
                ['dep ok', 'STRONG:Qpdf', 'SPAN:✓ Available'],
                ['dep no', 'STRONG:Tesseract', 'SPAN:✕ Not detected'],
            ]);
            await page.screenshot({ path: path.join(screenshotDir(), 'dialog-missing-tools.png') });
        } finally {
            await narrow.close();
            await service.restart();
        }
    });
});

describe('a page whose service changed', () => {
    let ws;
    before(async () => { ws = await openWorkspace(service); });
    after(async () => { await ws?.close(); });

    test('after a restart the old token is refused with the service\'s message', async () => {
        const { page } = ws;
        await service.restart();
        await page.locator('#depsBtn').click();
        await page.waitForFunction(() => document.getElementById('depGrid').textContent === 'Vellumo Desktop request is not paired');
        await page.screenshot({ path: path.join(screenshotDir(), 'dialog-not-paired.png') });
        await page.locator('#closeDeps').click();

        const memo = path.join(fixtures, 'letter.odt');
        fs.writeFileSync(memo, 'not sent anywhere useful');
        await page.locator('#railConvert').click();
        await page.setInputFiles('#officeFile', memo);
        await page.locator('#officeBtn').click();
        await waitForStatus(page, 'Vellumo Desktop request is not paired', 'bad');
        // A reload fetches a page with the current token.
        await page.reload();
        await page.locator('#depsBtn').click();
        await page.waitForSelector('#depGrid .dep');
        await page.locator('#closeDeps').click();
        await page.locator('#railConvert').click();
        await page.setInputFiles('#officeFile', memo);
    });

    test('with the service gone the browser\'s own message is shown and the page keeps its state', async () => {
        const { page } = ws;
        await service.halt();
        await page.locator('#depsBtn').click();
        await page.waitForFunction(() => document.getElementById('depGrid').textContent === 'Failed to fetch');
        await page.locator('#closeDeps').click();
        await page.locator('#officeBtn').click();
        await waitForStatus(page, 'Failed to fetch', 'bad');
        assert.equal(await page.locator('#empty').isVisible(), true);
        assert.equal(await page.locator('#title').textContent(), 'Vellumo Desktop');
        assert.deepEqual(ws.errors, []);
    });
});
