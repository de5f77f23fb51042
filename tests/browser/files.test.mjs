// Files in and out: dropping files on the card, and the downloads with the
// names they are saved under (save, extract, split, Office conversion).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
    closeBrowser, observeUploads, openWorkspace, recordStatus, screenshotDir, statusLogLength, statusLogSince, statusState, waitForDocument, waitForStatus,
} from './lib/browser.mjs';
import { isPdf, makeDocx, makePdf, pageTexts, tempDir, unzipEntry, zipEntries } from './lib/fixtures.mjs';
import { Service, origin, pageURL } from './lib/service.mjs';

let service;
let fixtures;
let ws;
let docx;
let opens;

before(async () => {
    service = await Service.start();
    fixtures = tempDir('files');
    // LibreOffice takes a few seconds: it works while the first tests run.
    docx = makeDocx(fixtures, 'Quarterly figures for the board');
    docx.catch(() => {});
    ws = await openWorkspace(service, {
        prepare: async (page) => {
            await recordStatus(page);
            await observeUploads(page);
            await page.addInitScript(() => {
                window.revoked = [];
                const revoke = URL.revokeObjectURL.bind(URL);
                URL.revokeObjectURL = (address) => {
                    window.revoked.push(address);
                    revoke(address);
                };
            });
        },
    });
    opens = [];
    ws.page.on('request', (request) => {
        if (new URL(request.url()).pathname === '/local-api/open') opens.push(request);
    });
});

after(async () => {
    await closeBrowser();
    await ws?.close();
    await service?.stop();
    if (fixtures) fs.rmSync(fixtures, { recursive: true, force: true });
});

// Dispatches a drag event carrying `files` ({name, type, bytes}) at the
// element `target`; tells whether the page prevented the browser's default
// and whether the card shows the drag highlight afterwards.
async function drag(type, files = [], target = '#drop', related = null) {
    const encoded = files.map((f) => ({ name: f.name, type: f.type, data: Buffer.from(f.bytes).toString('base64') }));
    return ws.page.evaluate(([eventType, list, selector, relatedSelector]) => {
        const data = new DataTransfer();
        for (const f of list)
            data.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name, { type: f.type }));
        const event = new DragEvent(eventType, {
            bubbles: true, cancelable: true, dataTransfer: data,
            relatedTarget: relatedSelector ? document.querySelector(relatedSelector) : null,
        });
        document.querySelector(selector).dispatchEvent(event);
        return { prevented: event.defaultPrevented, drag: document.getElementById('drop').classList.contains('drag') };
    }, [type, encoded, target, related]);
}

const quiet = { text: '', className: 'statusbar', visible: false };

describe('drag and drop', () => {
    let pdfBytes;
    before(() => {
        pdfBytes = fs.readFileSync(makePdf(fixtures, 'dropped.pdf', ['Dropped one', 'Dropped two']));
    });

    test('dragging over the card highlights it until the drag leaves', async () => {
        const files = [{ name: 'a.pdf', type: 'application/pdf', bytes: pdfBytes }];
        assert.deepEqual(await drag('dragenter', files), { prevented: true, drag: true });
        assert.deepEqual(await drag('dragover', files), { prevented: true, drag: true });
        // Moving onto the card's own heading is not leaving it.
        assert.deepEqual(await drag('dragleave', files, '#drop', '#drop h1'), { prevented: true, drag: true });
        await ws.page.screenshot({ path: path.join(screenshotDir(), 'drop-highlight.png') });
        assert.deepEqual(await drag('dragleave', files), { prevented: true, drag: false });
        assert.deepEqual(await drag('dragenter', files), { prevented: true, drag: true });
    });

    test('a drop without a PDF is ignored silently', async () => {
        const files = [
            { name: 'notes.txt', type: 'text/plain', bytes: Buffer.from('notes') },
            { name: 'scan.png', type: 'image/png', bytes: Buffer.from('png') },
            { name: 'pdf.txt', type: 'text/plain', bytes: Buffer.from('pdf') },
        ];
        assert.deepEqual(await drag('drop', files), { prevented: true, drag: false });
        await ws.page.waitForTimeout(300);
        assert.equal(opens.length, 0);
        assert.deepEqual(await statusState(ws.page), quiet);
        assert.equal(await ws.page.locator('#empty').isVisible(), true);
    });

    test('a drop beside the card neither opens the file nor leaves the page', async () => {
        const files = [{ name: 'a.pdf', type: 'application/pdf', bytes: pdfBytes }];
        assert.equal((await drag('dragover', files, '.panel-body')).prevented, true);
        assert.equal((await drag('drop', files, '.panel-body')).prevented, true);
        await ws.page.waitForTimeout(300);
        assert.equal(opens.length, 0);
        assert.equal(ws.page.url(), pageURL);
    });

    test('a drag over a file field is left to the field', async () => {
        const files = [{ name: 'a.pdf', type: 'application/pdf', bytes: pdfBytes }];
        await ws.page.locator('[data-group="organize"] .tool-head').click();
        assert.equal((await drag('dragover', files, '#mergeFiles')).prevented, false);
        await ws.page.locator('[data-group="organize"] .tool-head').click();
    });

    test('a file of the PDF type is sent whatever its name, and the service judges the name', async () => {
        await drag('drop', [{ name: 'scan', type: 'application/pdf', bytes: pdfBytes }]);
        await waitForStatus(ws.page, 'Choose a PDF file', 'bad');
        assert.equal(opens.length, 1);
        assert.equal(await ws.page.locator('#empty').isVisible(), true);
    });

    test('of several dropped files the first PDF is opened, by type or by name in any case', async () => {
        const { page } = ws;
        const mark = await statusLogLength(page);
        const files = [
            { name: 'notes.txt', type: 'text/plain', bytes: Buffer.from('notes') },
            { name: 'Scan.PdF', type: '', bytes: pdfBytes },
            { name: 'other.pdf', type: 'application/pdf', bytes: pdfBytes },
        ];
        assert.deepEqual(await drag('drop', files), { prevented: true, drag: false });
        await waitForDocument(page, 'Scan.PdF');
        await waitForStatus(page, 'PDF opened locally.', 'good');
        assert.deepEqual(await statusLogSince(page, mark), [['Opening PDF…', 'statusbar show busy'], ['PDF opened locally.', 'statusbar show good']]);
        assert.equal(opens.length, 2);
        assert.match(opens[1].postData(), /name="file"; filename="Scan.PdF"/);
        assert.equal(await page.locator('#drop').isVisible(), false);
        assert.equal(await page.locator('#docMeta').textContent(), `2 pages · ${(pdfBytes.length / 1024).toFixed(1)} KB`);
    });
});

describe('downloads', () => {
    let source;
    before(async () => {
        source = makePdf(fixtures, 'Quarterly report.pdf', ['Page one', 'Page two', 'Page three']);
        await ws.page.setInputFiles('#openFile', source);
        await waitForDocument(ws.page, 'Quarterly report.pdf');
        await waitForStatus(ws.page, 'PDF opened locally.', 'good');
    });

    // Runs `action`, returns the download with its saved file and the link's address.
    async function download(action) {
        const [saved] = await Promise.all([ws.page.waitForEvent('download'), action()]);
        const file = path.join(fixtures, `download-${Date.now()}-${saved.suggestedFilename()}`);
        await saved.saveAs(file);
        assert.equal(await saved.failure(), null);
        assert.equal(ws.page.url(), pageURL, 'the page stays');
        return { name: saved.suggestedFilename(), url: new URL(saved.url()), file };
    }

    test('Save a Copy downloads the working copy under the document\'s name', async () => {
        const mark = await statusLogLength(ws.page);
        const saved = await download(() => ws.page.locator('#saveBtn').click());
        assert.equal(saved.name, 'Quarterly report.pdf');
        assert.equal(saved.url.pathname, '/local-api/download');
        assert.match(saved.url.search, new RegExp(`^\\?token=${service.token}&v=\\d{13}$`));
        assert.deepEqual(fs.readFileSync(saved.file), await service.documentBytes());
        assert.deepEqual(await statusLogSince(ws.page, mark), []);
    });

    test('extract downloads the chosen pages with the list percent-encoded', async () => {
        await ws.page.locator('#extractPages').fill(' 3, 1 ');
        const saved = await download(() => ws.page.locator('#extractBtn').click());
        await waitForStatus(ws.page, 'Extract created.', 'good');
        assert.equal(saved.name, 'extracted-pages.pdf');
        assert.equal(saved.url.pathname, '/local-api/extract');
        assert.equal(saved.url.search, `?token=${service.token}&pages=3%2C%201`);
        assert.deepEqual(pageTexts(saved.file), ['Page three', 'Page one']);
        assert.equal((await service.info()).can_undo, false, 'the working copy is untouched');
    });

    test('split downloads a ZIP of the groups, the semicolons percent-encoded', async () => {
        const { page } = ws;
        await page.locator('[data-group="organize"] .tool-head').click();
        await page.locator('#splitBtn').click();
        await waitForStatus(page, 'Enter page groups separated by semicolons.', 'bad');
        await page.locator('#splitRanges').fill(' 1-2; 3-z ');
        const saved = await download(() => page.locator('#splitBtn').click());
        await waitForStatus(page, 'Split ZIP created.', 'good');
        assert.equal(saved.name, 'split-pdf.zip');
        assert.equal(saved.url.search, `?token=${service.token}&ranges=1-2%3B%203-z`);
        assert.deepEqual(zipEntries(saved.file), ['part-01.pdf', 'part-02.pdf']);
        const out = path.join(fixtures, 'split');
        assert.deepEqual(pageTexts(unzipEntry(saved.file, 'part-01.pdf', out)), ['Page one', 'Page two']);
        assert.deepEqual(pageTexts(unzipEntry(saved.file, 'part-02.pdf', out)), ['Page three']);
    });

    test('an Office file is converted and saved under a name made by the page', async () => {
        const { page } = ws;
        const word = await docx;
        const bytes = fs.readFileSync(word);
        const infoBefore = await service.info();
        const srcBefore = await page.locator('#pdfFrame').getAttribute('src');
        await page.locator('#railConvert').click();
        // [name chosen, name saved]
        for (const [chosen, expected] of [['report.final.docx', 'report.final.pdf'], ['.docx', 'document.pdf']]) {
            await page.setInputFiles('#officeFile', { name: chosen, mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', buffer: bytes });
            const mark = await statusLogLength(page);
            const [request] = await Promise.all([
                page.waitForRequest((r) => new URL(r.url()).pathname === '/local-api/office-to-pdf'),
                page.waitForEvent('download').then(async (saved) => {
                    assert.equal(saved.suggestedFilename(), expected);
                    assert.equal(new URL(saved.url()).protocol, 'blob:');
                    const file = path.join(fixtures, 'office-' + expected);
                    await saved.saveAs(file);
                    assert.equal(isPdf(fs.readFileSync(file)), true);
                    assert.match(pageTexts(file)[0], /Quarterly figures for the board/);
                }),
                page.locator('#officeBtn').click(),
            ]);
            assert.equal(request.headers()['x-vellumo-token'], service.token);
            assert.match(request.postData(), new RegExp(`name="file"; filename="${chosen.replace('.', '\\.')}"`));
            await waitForStatus(page, 'Converted locally.', 'good');
            assert.deepEqual(await statusLogSince(page, mark), [['Converting with LibreOffice…', 'statusbar show busy'], ['Converted locally.', 'statusbar show good']]);
        }
        // The object address is given back once the browser has the file.
        await page.waitForFunction(() => window.revoked.length === 2, null, { timeout: 10000 });
        assert.ok((await page.evaluate(() => window.revoked)).every((a) => a.startsWith('blob:' + origin)));
        // The current document is untouched and not reloaded.
        assert.deepEqual(await service.info(), infoBefore);
        assert.equal(await page.locator('#pdfFrame').getAttribute('src'), srcBefore);
        assert.equal(await page.locator('#title').textContent(), 'Quarterly report.pdf');
        assert.deepEqual(ws.errors, []);
    });
});
