// Working on a document through the page with the real service and tools:
// every operation's request, messages, refresh and effect on the document.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
    closeBrowser, observeUploads, openWorkspace, recordStatus, reload, statusLogLength, statusLogSince, waitForDocument, waitForStatus,
} from './lib/browser.mjs';
import { encryptionOf, firstPageRotation, makePdf, pageTexts, tempDir } from './lib/fixtures.mjs';
import { Service, origin } from './lib/service.mjs';

let service;
let fixtures;
let ws;

before(async () => {
    service = await Service.start();
    fixtures = tempDir('document');
    ws = await openWorkspace(service, {
        prepare: async (page) => {
            await recordStatus(page);
            await observeUploads(page);
        },
    });
});

after(async () => {
    await closeBrowser();
    await ws?.close();
    await service?.stop();
    if (fixtures) fs.rmSync(fixtures, { recursive: true, force: true });
});

const isApi = (route) => (request) => new URL(request.url()).pathname === '/local-api' + route;
// The frame's first load of an address other than `previous` (the viewer
// may still be reading the previous copy in ranges).
const frameLoad = (page, previous = null) => page.waitForResponse((reply) =>
    reply.url().startsWith(origin + '/local-api/document?') && (!previous || reply.url() !== origin + previous));

// The working copy as the service holds it, written to a file for the tools.
async function currentDocument() {
    const file = path.join(fixtures, `current-${Date.now()}.pdf`);
    fs.writeFileSync(file, await service.documentBytes());
    return file;
}

const frameSrc = (page) => page.locator('#pdfFrame').getAttribute('src');

// Clicks `button`, waits for the success message and checks the messages
// shown on the way, the request, and that the frame loaded the new copy.
async function operate(button, route, working, { done = 'Done.', refresh = true } = {}) {
    const { page } = ws;
    const mark = await statusLogLength(page);
    const srcBefore = await frameSrc(page);
    const reloaded = refresh ? frameLoad(page, srcBefore) : null;
    const [request] = await Promise.all([page.waitForRequest(isApi(route)), page.locator(button).click()]);
    await waitForStatus(page, done, 'good');
    assert.deepEqual(await statusLogSince(page, mark), [[working, 'statusbar show busy'], [done, 'statusbar show good']]);
    assert.equal(request.method(), 'POST');
    assert.equal(request.headers()['x-vellumo-token'], service.token);
    if (refresh) {
        const reply = await reloaded;
        assert.ok(reply.ok(), `the frame got ${reply.status()}`);
        assert.equal(reply.url(), origin + (await frameSrc(page)));
    }
    return request;
}

function assertJsonRequest(request, body) {
    assert.equal(request.headers()['content-type'], 'application/json');
    assert.deepEqual(request.postDataJSON(), body);
}

const meta = (page) => page.locator('#docMeta').textContent();
const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';

describe('operations on the current document', () => {
    let original;
    before(() => {
        original = makePdf(fixtures, 'Report.pdf', ['Page one', 'Page two', 'Page three']);
    });

    test('opening through the chooser shows the document', async () => {
        const { page } = ws;
        const mark = await statusLogLength(page);
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('#openBtn').click()]);
        const [request] = await Promise.all([page.waitForRequest(isApi('/open')), frameLoad(page), chooser.setFiles(original)]);
        await waitForStatus(page, 'PDF opened locally.', 'good');
        assert.deepEqual(await statusLogSince(page, mark), [['Opening PDF…', 'statusbar show busy'], ['PDF opened locally.', 'statusbar show good']]);
        assert.equal(request.headers()['x-vellumo-token'], service.token);
        assert.match(request.headers()['content-type'], /^multipart\/form-data; boundary=/);
        assert.match(request.postData(), /Content-Disposition: form-data; name="file"; filename="Report.pdf"/);

        const info = await service.info();
        assert.equal(await page.locator('#title').textContent(), 'Report.pdf');
        assert.equal(await meta(page), `3 pages · ${kb(info.size)}`);
        assert.equal(await page.locator('#saveBtn').isDisabled(), false);
        assert.equal(await page.locator('#undoBtn').isDisabled(), true);
        assert.equal(await page.locator('#empty').isVisible(), false);
        assert.equal(await page.locator('#pdfFrame').isVisible(), true);
        assert.match(await frameSrc(page), new RegExp(`^/local-api/document\\?token=${service.token}&v=\\d{13}$`));
    });

    test('rotate sends the angle as a number and enables undo', async () => {
        const request = await operate('[data-op="rotate"][data-angle="90"]', '/rotate', 'Rotating pages…');
        assertJsonRequest(request, { angle: 90 });
        assert.equal(await ws.page.locator('#undoBtn').isDisabled(), false);
        assert.equal(firstPageRotation(await currentDocument()), 90);
    });

    test('undo goes back and disables itself at the start of the history', async () => {
        const request = await operate('#undoBtn', '/undo', 'Undoing…');
        assertJsonRequest(request, {});
        assert.equal(await ws.page.locator('#undoBtn').isDisabled(), true);
        assert.equal(firstPageRotation(await currentDocument()), 0);
    });

    test('rotate -90°', async () => {
        const request = await operate('[data-op="rotate"][data-angle="-90"]', '/rotate', 'Rotating pages…');
        assertJsonRequest(request, { angle: -90 });
        assert.equal(firstPageRotation(await currentDocument()), 270);
    });

    test('delete sends the trimmed page list', async () => {
        await ws.page.locator('#deletePages').fill('  2 ');
        const request = await operate('#deleteBtn', '/delete', 'Deleting pages…');
        assertJsonRequest(request, { pages: '2' });
        assert.deepEqual(pageTexts(await currentDocument()), ['Page one', 'Page three']);
        assert.match(await meta(ws.page), /^2 pages · /);
    });

    test('the service\'s refusals are shown as they come and change nothing', async () => {
        const { page } = ws;
        const srcBefore = await frameSrc(page);
        for (const [pages, message] of [['7', 'invalid page number'], ['1-2', 'Cannot delete every page'], ['2-1', 'page range is outside the document']]) {
            await page.locator('#deletePages').fill(pages);
            await page.locator('#deleteBtn').click();
            await waitForStatus(page, message, 'bad');
        }
        assert.equal(await frameSrc(page), srcBefore);
        assert.match(await meta(page), /^2 pages · /);
        assert.equal((await service.info()).pages, 2);
    });

    test('reorder sends the trimmed order', async () => {
        await ws.page.locator('#reorderPages').fill(' 2,1 ');
        const request = await operate('#reorderBtn', '/reorder', 'Reordering pages…');
        assertJsonRequest(request, { pages: '2,1' });
        assert.deepEqual(pageTexts(await currentDocument()), ['Page three', 'Page one']);
    });

    test('merge appends the chosen PDFs in their order and keeps the choice', async () => {
        const { page } = ws;
        await page.locator('#railConvert').click();
        await page.locator('[data-group="organize"] .tool-head').click();
        await page.locator('#mergeBtn').click();
        await waitForStatus(page, 'Choose one or more PDFs to merge.', 'bad');

        const bravo = makePdf(fixtures, 'bravo.pdf', ['Bravo']);
        const charlie = makePdf(fixtures, 'charlie.pdf', ['Charlie one', 'Charlie two']);
        await page.setInputFiles('#mergeFiles', [charlie, bravo]);
        const request = await operate('#mergeBtn', '/merge', 'Merging PDFs…', { done: 'PDFs merged.' });
        const parts = [...request.postData().matchAll(/name="([^"]+)"; filename="([^"]+)"/g)].map((m) => [m[1], m[2]]);
        assert.deepEqual(parts, [['files', 'charlie.pdf'], ['files', 'bravo.pdf']]);
        assert.deepEqual(pageTexts(await currentDocument()), ['Page three', 'Page one', 'Charlie one', 'Charlie two', 'Bravo']);
        assert.deepEqual(await page.$eval('#mergeFiles', (input) => Array.from(input.files, (f) => f.name)), ['charlie.pdf', 'bravo.pdf']);
        assert.match(await meta(page), /^5 pages · /);
    });

    test('compress sends the chosen level', async () => {
        const { page } = ws;
        await page.locator('[data-group="organize"] .tool-head').click();
        await page.locator('[data-group="optimize"] .tool-head').click();
        await page.locator('#compressLevel').selectOption('strong');
        const request = await operate('#compressBtn', '/compress', 'Compressing with Ghostscript…');
        assertJsonRequest(request, { level: 'strong' });
        assert.equal(pageTexts(await currentDocument()).length, 5);
    });

    test('repair, OCR and PDF/A each make a new working copy', async () => {
        const steps = [['#repairBtn', '/repair', 'Repairing PDF…'], ['#ocrBtn', '/ocr', 'Running local OCR…'], ['#pdfaBtn', '/pdfa', 'Creating PDF/A…']];
        for (const [button, route, working] of steps) {
            const request = await operate(button, route, working);
            assertJsonRequest(request, {});
        }
        const texts = pageTexts(await currentDocument());
        assert.equal(texts.length, 5);
        assert.match(texts[0], /Page three/);
    });

    test('protect encrypts with the password as typed, then clears the field', async () => {
        const { page } = ws;
        await page.locator('#railSecure').click();
        await page.locator('#protectPassword').fill(' s3cret ');
        const request = await operate('#protectBtn', '/protect', 'Encrypting PDF…');
        assertJsonRequest(request, { password: ' s3cret ' });
        assert.equal(await page.locator('#protectPassword').inputValue(), '');
        assert.equal(encryptionOf(await service.documentBytes(), fixtures), 'needs password');
    });

    test('unlock with a wrong password fails and keeps the field', async () => {
        const { page } = ws;
        const srcBefore = await frameSrc(page);
        await page.locator('#unlockPassword').fill('wrong');
        const [request] = await Promise.all([page.waitForRequest(isApi('/unlock')), page.locator('#unlockBtn').click()]);
        assertJsonRequest(request, { password: 'wrong' });
        await page.waitForFunction(() => document.getElementById('status').className === 'statusbar show bad');
        assert.match(await page.locator('#status').textContent(), /^exit status \d+$/);
        assert.equal(await page.locator('#unlockPassword').inputValue(), 'wrong');
        assert.equal(await frameSrc(page), srcBefore);
    });

    test('unlock with the right password removes it and clears the field', async () => {
        const { page } = ws;
        await page.locator('#unlockPassword').fill(' s3cret ');
        await operate('#unlockBtn', '/unlock', 'Unlocking PDF…');
        assert.equal(await page.locator('#unlockPassword').inputValue(), '');
        assert.equal(encryptionOf(await service.documentBytes(), fixtures), 'none');
    });

    test('unlock with an empty password sends it empty', async () => {
        const request = await operate('#unlockBtn', '/unlock', 'Unlocking PDF…');
        assertJsonRequest(request, { password: '' });
        assert.equal(await ws.page.locator('#undoBtn').isDisabled(), false);
    });

    test('a file that is not a PDF is refused and the document stays', async () => {
        const { page } = ws;
        const notes = path.join(fixtures, 'notes.txt');
        fs.writeFileSync(notes, 'plain notes\n');
        const srcBefore = await frameSrc(page);
        await page.setInputFiles('#openFile', notes);
        await waitForStatus(page, 'Choose a PDF file', 'bad');
        assert.equal(await page.locator('#title').textContent(), 'Report.pdf');
        assert.equal(await frameSrc(page), srcBefore);
        assert.equal(await page.locator('#undoBtn').isDisabled(), false);
    });

    test('a reloaded page shows the current document at once', async () => {
        const { page } = ws;
        await reload(page);
        await waitForDocument(page, 'Report.pdf');
        assert.equal(await page.locator('#pdfFrame').isVisible(), true);
        assert.equal(await page.locator('#undoBtn').isDisabled(), false);
        assert.match(await meta(page), /^5 pages · /);
        assert.deepEqual(ws.errors, []);
    });
});

describe('the document line', () => {
    test('one page reads "1 page" and opening empties the history', async () => {
        const { page } = ws;
        const single = makePdf(fixtures, 'single.pdf', ['Only page']);
        await page.setInputFiles('#openFile', single);
        await waitForDocument(page, 'single.pdf');
        await waitForStatus(page, 'PDF opened locally.', 'good');
        assert.equal(await meta(page), `1 page · ${kb(fs.statSync(single).size)}`);
        assert.equal(await page.locator('#undoBtn').isDisabled(), true);
    });

    test('a PDF whose pages cannot be counted reads "? pages"', async () => {
        const { page } = ws;
        const broken = path.join(fixtures, 'BROKEN.PDF');
        fs.writeFileSync(broken, 'not a pdf\n');
        await page.setInputFiles('#openFile', broken);
        await waitForDocument(page, 'BROKEN.PDF');
        assert.equal(await meta(page), '? pages · 10 B');
    });

    test('sizes of a mebibyte and more are shown in MB with one decimal', async () => {
        const { page } = ws;
        for (const [bytes, shown] of [[1048576, '1.0 MB'], [1572864 + 40000, '1.5 MB']]) {
            const big = path.join(fixtures, `big-${bytes}.pdf`);
            fs.writeFileSync(big, Buffer.alloc(bytes, 0x20));
            await page.setInputFiles('#openFile', big);
            await waitForDocument(page, path.basename(big));
            assert.equal(await meta(page), `? pages · ${shown}`);
        }
    });
});
