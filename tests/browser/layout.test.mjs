// The workspace page as it loads, its look at the desktop and narrow widths,
// and screenshots of each state for a person to look at.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { closeBrowser, openWorkspace, screenshotDir, waitForDocument, waitForStatus } from './lib/browser.mjs';
import { makePdf, tempDir } from './lib/fixtures.mjs';
import { Service, origin } from './lib/service.mjs';

let service;
let fixtures;
let pdf;

before(async () => {
    service = await Service.start();
    fixtures = tempDir('layout');
    pdf = makePdf(fixtures, 'Annual report 2026 - final version for the board of directors.pdf',
        ['Annual report', 'Second page', 'Third page']);
});

after(async () => {
    await closeBrowser();
    await service?.stop();
    if (fixtures) fs.rmSync(fixtures, { recursive: true, force: true });
});

async function shot(page, name) {
    await page.screenshot({ path: path.join(screenshotDir(), name + '.png') });
}

// Everything the page script and the person see, read in one go.
function pageModel() {
    const $ = (id) => document.getElementById(id);
    const texts = (nodes) => Array.from(nodes, (node) => node.textContent.replace(/\s+/g, ' ').trim());
    const controls = (section) => Array.from(section.querySelectorAll('.tool-content button, .tool-content input, .tool-content select, .tool-content label, .tool-content p'), (el) => ({
        tag: el.tagName.toLowerCase(),
        id: el.id,
        text: el.matches('button, label, p') ? el.textContent.replace(/\s+/g, ' ').trim() : undefined,
        className: el.matches('button') ? el.className : undefined,
        type: el.matches('input') ? el.type : undefined,
        placeholder: el.getAttribute('placeholder') ?? undefined,
        accept: el.getAttribute('accept') ?? undefined,
        multiple: el.matches('input[type=file]') ? el.multiple : undefined,
        autocomplete: el.getAttribute('autocomplete') ?? undefined,
        op: el.dataset.op,
        angle: el.dataset.angle,
        labelFor: el.matches('label') ? el.htmlFor : undefined,
    }));
    const strip = (o) => JSON.parse(JSON.stringify(o));
    return strip({
        title: document.title,
        token: window.VELLUMO_TOKEN,
        stylesheets: Array.from(document.querySelectorAll('link[rel=stylesheet]'), (l) => l.getAttribute('href')),
        lastBodyElement: document.body.lastElementChild.outerHTML,
        rail: Array.from(document.querySelectorAll('nav.rail > *'), (el) => ({
            id: el.id,
            className: el.className,
            text: texts(el.children),
        })),
        top: Array.from(document.querySelectorAll('header.top > *'), (el) => ({
            id: el.id,
            className: el.className,
            text: el.textContent,
            disabled: el.disabled,
        })),
        frame: { className: $('pdfFrame').className, title: $('pdfFrame').title, tag: $('pdfFrame').tagName },
        empty: { hidden: $('empty').classList.contains('hidden'), dropParent: $('drop').parentElement.id },
        drop: texts($('drop').children),
        dropKinds: Array.from($('drop').children, (el) => el.tagName.toLowerCase() + (el.className ? '.' + el.className : '')),
        status: { text: $('status').textContent, className: $('status').className },
        panelHead: texts(document.querySelector('aside.panel').firstElementChild.children),
        docMetaId: $('docMeta').textContent,
        groups: Array.from(document.querySelectorAll('.tool-section'), (section) => ({
            group: section.dataset.group,
            open: section.classList.contains('open'),
            head: section.firstElementChild.tagName + ':' + section.firstElementChild.textContent.replace(/\s+/g, ' ').trim(),
            contentClass: section.children[1].className,
            controls: controls(section),
        })),
        compressOptions: Array.from($('compressLevel').options, (o) => [o.value, o.text, o.selected]),
        openFile: {
            className: $('openFile').className,
            accept: $('openFile').accept,
            multiple: $('openFile').multiple,
            inGrid: Boolean($('openFile').closest('.app')),
        },
        modal: {
            className: $('depsModal').className,
            heading: $('depsModal').querySelector('h2').textContent,
            help: texts($('depsModal').querySelectorAll('p')),
            bold: $('depsModal').querySelector('p strong').textContent,
            grid: $('depGrid').innerHTML,
            buttons: Array.from($('depsModal').querySelectorAll('button'), (b) => [b.id, b.className, b.textContent]),
        },
        viewerLayers: Array.from($('viewerShell').children, (el) => el.id),
    });
}

const css = (page, selector, properties) => page.evaluate(([sel, props]) => {
    const style = getComputedStyle(document.querySelector(sel));
    return Object.fromEntries(props.map((p) => [p, style.getPropertyValue(p).trim()]));
}, [selector, properties]);

const box = (page, selector) => page.locator(selector).evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
});

describe('page at load', () => {
    let ws;
    before(async () => { ws = await openWorkspace(service); });
    after(async () => { await ws?.close(); });

    test('holds every element in its initial state', async () => {
        const model = await ws.page.evaluate(pageModel);
        assert.equal(model.title, 'Vellumo Desktop');
        assert.equal(model.token, service.token);
        assert.deepEqual(model.stylesheets, ['/desktop/desktop.css']);
        assert.equal(model.lastBodyElement, '<script type="module" src="/desktop/desktop.js"></script>');
        assert.deepEqual(model.rail, [
            { id: '', className: 'brand', text: [] },
            { id: 'railOpen', className: '', text: ['📂', 'Open'] },
            { id: 'railEdit', className: '', text: ['✎', 'Edit'] },
            { id: 'railPages', className: 'active', text: ['▤', 'Pages'] },
            { id: 'railConvert', className: '', text: ['⇄', 'Convert'] },
            { id: 'railSecure', className: '', text: ['🔒', 'Secure'] },
            { id: '', className: 'rail-spacer', text: [] },
            { id: 'railTools', className: '', text: ['⚙', 'Tools'] },
        ]);
        assert.equal(await ws.page.locator('.brand').textContent(), 'V');
        assert.deepEqual(model.top, [
            { id: 'openBtn', className: 'btn primary', text: 'Open PDF', disabled: false },
            { id: 'saveBtn', className: 'btn', text: 'Save a Copy', disabled: true },
            { id: 'undoBtn', className: 'btn', text: '↶ Undo', disabled: true },
            { id: 'title', className: 'title', text: 'Vellumo Desktop' },
            { id: 'webEditorBtn', className: 'btn', text: 'Visual Editor', disabled: false },
            { id: 'depsBtn', className: 'btn', text: 'Native Tools', disabled: false },
        ]);
        assert.deepEqual(model.viewerLayers, ['pdfFrame', 'empty', 'status']);
        assert.deepEqual(model.frame, { className: 'hidden', title: 'PDF document viewer', tag: 'IFRAME' });
        assert.deepEqual(model.empty, { hidden: false, dropParent: 'empty' });
        assert.deepEqual(model.drop, ['📄', 'Open a PDF', 'View and work with a PDF in the desktop app.', 'Choose PDF',
            'Processing stays on this computer. The local service listens only on 127.0.0.1.']);
        assert.deepEqual(model.dropKinds, ['div.drop-glyph', 'h1', 'p', 'button.btn primary', 'small']);
        assert.equal(await ws.page.locator('#openBig').textContent(), 'Choose PDF');
        assert.deepEqual(model.status, { text: '', className: 'statusbar' });
        assert.deepEqual(model.panelHead, ['PDF tools', 'Open a document to begin']);
        assert.deepEqual(model.compressOptions, [['recommended', 'Recommended', true], ['strong', 'Strong', false], ['light', 'Light', false]]);
        assert.deepEqual(model.openFile, { className: 'hidden', accept: 'application/pdf', multiple: false, inGrid: false });
        assert.deepEqual(model.modal, {
            className: 'modal',
            heading: 'Native processing tools',
            help: ['The PDF viewer works immediately. These local tools power higher-quality operations and never send your document to Vellumo.',
                'Run Install-Dependencies.ps1 from the Desktop package as Administrator to install missing components.'],
            bold: 'Install-Dependencies.ps1',
            grid: '',
            buttons: [['refreshDeps', 'btn', 'Refresh'], ['closeDeps', 'btn primary', 'Done']],
        });
        assert.deepEqual(ws.errors, []);
    });

    test('tool groups hold their controls in order, only Pages open', async () => {
        const { groups } = await ws.page.evaluate(pageModel);
        const label = (id, text) => ({ tag: 'label', id: '', text, labelFor: id });
        const text = (id, placeholder) => ({ tag: 'input', id, type: 'text', placeholder, autocomplete: 'off' });
        const button = (id, className, txt, extra = {}) => ({ tag: 'button', id, text: txt, className, ...extra });
        assert.deepEqual(groups, [
            {
                group: 'pages', open: true, head: 'BUTTON:Pages ⌄', contentClass: 'tool-content',
                controls: [
                    button('', 'action secondary', 'Rotate 90°', { op: 'rotate', angle: '90' }),
                    button('', 'action secondary', 'Rotate -90°', { op: 'rotate', angle: '-90' }),
                    label('extractPages', 'Extract pages'), text('extractPages', '1-3, 7'),
                    button('extractBtn', 'action', 'Extract to new PDF'),
                    label('deletePages', 'Delete pages'), text('deletePages', '2, 4-6'),
                    button('deleteBtn', 'action danger', 'Delete from working copy'),
                    label('reorderPages', 'Reorder pages'), text('reorderPages', '3,1,2,4-z'),
                    button('reorderBtn', 'action secondary', 'Apply page order'),
                ],
            },
            {
                group: 'organize', open: false, head: 'BUTTON:Merge & Split ⌄', contentClass: 'tool-content',
                controls: [
                    label('mergeFiles', 'Add PDFs to current document'),
                    { tag: 'input', id: 'mergeFiles', type: 'file', accept: 'application/pdf', multiple: true },
                    button('mergeBtn', 'action', 'Merge files'),
                    label('splitRanges', 'Split into page groups'), text('splitRanges', '1-3; 4-7; 8-z'),
                    button('splitBtn', 'action secondary', 'Download ZIP'),
                ],
            },
            {
                group: 'optimize', open: false, head: 'BUTTON:Optimize ⌄', contentClass: 'tool-content',
                controls: [
                    label('compressLevel', 'Compression'), { tag: 'select', id: 'compressLevel' },
                    button('compressBtn', 'action', 'Compress PDF'),
                    button('repairBtn', 'action secondary stacked', 'Repair / Rewrite PDF'),
                    button('ocrBtn', 'action secondary stacked', 'OCR searchable PDF'),
                    button('pdfaBtn', 'action secondary stacked', 'Convert to PDF/A-2'),
                ],
            },
            {
                group: 'secure', open: false, head: 'BUTTON:Protect ⌄', contentClass: 'tool-content',
                controls: [
                    label('protectPassword', 'New password'),
                    { tag: 'input', id: 'protectPassword', type: 'password', autocomplete: 'new-password' },
                    button('protectBtn', 'action', 'Encrypt with AES-256'),
                    label('unlockPassword', 'Current password'),
                    { tag: 'input', id: 'unlockPassword', type: 'password', autocomplete: 'current-password' },
                    button('unlockBtn', 'action secondary', 'Remove password'),
                    { tag: 'p', id: '', text: 'Visual signatures, forms and certificate signing are available from the bundled Visual Editor.' },
                ],
            },
            {
                group: 'convert', open: false, head: 'BUTTON:Convert Office file ⌄', contentClass: 'tool-content',
                controls: [
                    label('officeFile', 'Word / Excel / PowerPoint'),
                    { tag: 'input', id: 'officeFile', type: 'file', accept: '.doc,.docx,.xls,.xlsx,.ppt,.pptx,.odt,.ods,.odp', multiple: false },
                    button('officeBtn', 'action', 'Convert to PDF'),
                ],
            },
        ]);
        // Closed groups show their header only.
        for (const group of ['organize', 'optimize', 'secure', 'convert'])
            assert.equal(await ws.page.locator(`[data-group="${group}"] .tool-content`).isVisible(), false, group);
        assert.equal(await ws.page.locator('[data-group="pages"] .tool-content').isVisible(), true);
        assert.equal(await ws.page.locator('#status').isVisible(), false);
        assert.equal(await ws.page.locator('#depsModal').isVisible(), false);
        assert.equal(await ws.page.locator('#pdfFrame').isVisible(), false);
        assert.equal(await ws.page.locator('#drop').isVisible(), true);
    });

    test('style sheet declares the palette and the main measures', async () => {
        const { page } = ws;
        assert.deepEqual(await css(page, ':root', ['--bg', '--panel', '--ink', '--muted', '--line', '--purple', '--purple2', '--dark', '--good', '--bad', '--shadow']), {
            '--bg': '#f4f5f8', '--panel': '#fff', '--ink': '#1b1d25', '--muted': '#6f7583', '--line': '#e2e5ec',
            '--purple': '#5b43d6', '--purple2': '#735ee5', '--dark': '#242630', '--good': '#117a43', '--bad': '#b42318',
            '--shadow': '0 10px 34px rgba(29,32,43,.10)',
        });
        for (const selector of ['body', '#openBtn', '#extractPages', '#compressLevel', '.tool-head'])
            assert.equal((await css(page, selector, ['font-family']))['font-family'], 'Inter, "Segoe UI", system-ui, sans-serif', selector);

        assert.equal((await box(page, 'nav.rail')).width, 72);
        assert.equal((await box(page, 'header.top')).height, 58);
        assert.equal((await box(page, 'aside.panel')).width, 320);
        assert.deepEqual(await css(page, 'nav.rail', ['background-color']), { 'background-color': 'rgb(32, 34, 43)' });
        const brand = await box(page, '.brand');
        assert.deepEqual([brand.width, brand.height], [44, 44]);
        const railButton = await box(page, '#railOpen');
        assert.equal(railButton.width, 56);
        assert.ok(railButton.height >= 54);
        assert.deepEqual(await css(page, '#railPages', ['background-color', 'color']), { 'background-color': 'rgb(52, 55, 68)', color: 'rgb(255, 255, 255)' });
        assert.deepEqual(await css(page, '#railOpen', ['background-color', 'color', 'font-size']), { 'background-color': 'rgba(0, 0, 0, 0)', color: 'rgb(200, 203, 213)', 'font-size': '10px' });
        // Tools sits at the foot of the rail, the others at its head.
        const rail = await box(page, 'nav.rail');
        assert.ok(rail.bottom - (await box(page, '#railTools')).bottom < 20);
        assert.ok((await box(page, '#railTools')).top - (await box(page, '#railSecure')).bottom > 200);
        // The two last buttons of the top bar stand at its right end.
        assert.ok(Math.abs((await box(page, '#depsBtn')).right - (1280 - 14)) <= 1);
        assert.deepEqual(await css(page, '#saveBtn', ['opacity', 'cursor']), { opacity: '0.45', cursor: 'not-allowed' });
        assert.deepEqual(await css(page, '#openBtn', ['background-color', 'color']), { 'background-color': 'rgb(91, 67, 214)', color: 'rgb(255, 255, 255)' });
        assert.deepEqual(await css(page, '#extractBtn', ['background-color', 'color', 'font-weight']), { 'background-color': 'rgb(91, 67, 214)', color: 'rgb(255, 255, 255)', 'font-weight': '800' });
        assert.deepEqual(await css(page, '#reorderBtn', ['background-color', 'color']), { 'background-color': 'rgb(240, 238, 252)', color: 'rgb(73, 53, 187)' });
        assert.deepEqual(await css(page, '#deleteBtn', ['background-color', 'color']), { 'background-color': 'rgb(255, 240, 239)', color: 'rgb(180, 35, 24)' });
        assert.deepEqual(await css(page, '#drop', ['border-top-style', 'border-top-width', 'border-top-color', 'border-radius']), {
            'border-top-style': 'dashed', 'border-top-width': '2px', 'border-top-color': 'rgb(186, 190, 202)', 'border-radius': '20px',
        });
        assert.equal((await box(page, '#drop')).width, 680);
        assert.equal((await box(page, '.tool-section[data-group="pages"]')).width, 320 - 1 - 28);
    });

    test('fields and stacked buttons keep their spacing', async () => {
        const { page } = ws;
        await page.locator('[data-group="organize"] .tool-head').click();
        await page.locator('[data-group="optimize"] .tool-head').click();
        const gap = async (upper, lower) => (await box(page, lower)).top - (await box(page, upper)).bottom;
        const field = (id) => `.field:has(#${id})`;
        assert.equal(await gap('#extractBtn', field('deletePages')), 12);
        assert.equal(await gap('#deleteBtn', field('reorderPages')), 12);
        assert.equal(await gap('#mergeBtn', field('splitRanges')), 12);
        assert.equal(await gap('#compressBtn', '#repairBtn'), 8);
        assert.equal(await gap('#repairBtn', '#ocrBtn'), 8);
        assert.equal(await gap('#ocrBtn', '#pdfaBtn'), 8);
        // Groups stand 11 px apart.
        assert.equal(await gap('[data-group="pages"]', '[data-group="organize"]'), 11);
        await shot(page, 'layout-1280-groups-open');
        await page.locator('[data-group="organize"] .tool-head').click();
        await page.locator('[data-group="optimize"] .tool-head').click();
    });

    test('the page itself never scrolls', async () => {
        const { page } = ws;
        const overflow = await page.evaluate(() => [document.scrollingElement.scrollHeight - innerHeight, document.scrollingElement.scrollWidth - innerWidth]);
        assert.deepEqual(overflow, [0, 0]);
        await shot(page, 'layout-1280-empty');
    });

    test('keyboard focus is visible on buttons and fields', async () => {
        const { page } = ws;
        await page.locator('#openBtn').focus();
        await page.keyboard.press('Tab');
        await page.keyboard.press('Shift+Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'openBtn');
        assert.notEqual((await css(page, '#openBtn', ['box-shadow']))['box-shadow'], 'none');
        await page.locator('#extractPages').focus();
        assert.deepEqual(await css(page, '#extractPages', ['border-top-color']), { 'border-top-color': 'rgb(91, 67, 214)' });
        await page.locator('#extractPages').blur();
        await page.locator('#railTools').focus();
        await page.keyboard.press('Shift+Tab');
        assert.notEqual((await css(page, '#railSecure', ['box-shadow']))['box-shadow'], 'none');
        await shot(page, 'layout-1280-keyboard-focus');
    });
});

describe('with a document', () => {
    let ws;
    before(async () => { ws = await openWorkspace(service); });
    after(async () => { await ws?.close(); });

    test('a long name is cut with an ellipsis and the viewer shows the document', async () => {
        const { page } = ws;
        const name = path.basename(pdf);
        await page.setInputFiles('#openFile', pdf);
        await waitForDocument(page, name);
        await waitForStatus(page, 'PDF opened locally.', 'good');
        const title = await page.locator('#title').evaluate((el) => ({
            width: el.getBoundingClientRect().width, cut: el.scrollWidth > el.clientWidth, tip: el.title,
        }));
        assert.equal(title.width, 380);
        assert.equal(title.cut, true);
        assert.equal(title.tip, name);
        assert.equal(await page.locator('#pdfFrame').isVisible(), true);
        assert.equal(await page.locator('#empty').isVisible(), false);
        // The status bar stands at the lower left of the viewer, above the frame.
        const viewer = await box(page, '#viewerShell');
        const bar = await box(page, '#status');
        assert.equal(bar.left - viewer.left, 18);
        assert.equal(viewer.bottom - bar.bottom, 16);
        assert.deepEqual(await css(page, '#status', ['background-color', 'color', 'font-size']), {
            'background-color': 'rgb(13, 107, 60)', color: 'rgb(255, 255, 255)', 'font-size': '12px',
        });
        await page.waitForTimeout(1500); // let the viewer draw the page for the picture
        await shot(page, 'layout-1280-document');
    });

    test('a long operation shows a busy status bar until it ends', async () => {
        const { page } = ws;
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        await page.route(origin + '/local-api/compress', async (route) => { await held; await route.continue(); });
        await page.locator('[data-group="optimize"] .tool-head').click();
        await page.locator('#compressBtn').click();
        await waitForStatus(page, 'Compressing with Ghostscript…', 'busy');
        assert.equal(await page.locator('#status').getAttribute('aria-busy'), 'true');
        assert.equal(await page.locator('#status').isVisible(), true);
        await shot(page, 'layout-1280-busy');
        release();
        await waitForStatus(page, 'Done.', 'good');
        await page.unroute(origin + '/local-api/compress');
        await page.locator('[data-group="optimize"] .tool-head').click();
    });

    test('the dialog centres its card over the window', async () => {
        const { page } = ws;
        await page.locator('#depsBtn').click();
        await page.waitForSelector('#depGrid .dep');
        const card = await box(page, '.modal-card');
        assert.equal(card.width, 760);
        assert.ok(Math.abs(card.left + card.width / 2 - 640) <= 1);
        assert.ok(card.height <= 0.8 * 800);
        assert.deepEqual(await css(page, '#depsModal', ['position', 'background-color']), { position: 'fixed', 'background-color': 'rgba(0, 0, 0, 0.533)' });
        await shot(page, 'layout-1280-dialog');
        await page.locator('#closeDeps').click();
    });
});

describe('narrow windows', () => {
    test('at 900 px the rail is hidden and the panel floats over the document', async () => {
        const ws = await openWorkspace(service, { width: 900, height: 800 });
        try {
            const { page } = ws;
            await waitForDocument(page, path.basename(pdf));
            assert.equal(await page.locator('nav.rail').isVisible(), false);
            const viewer = await box(page, '#viewerShell');
            const panel = await box(page, 'aside.panel');
            assert.deepEqual([viewer.left, viewer.width], [0, 900]);
            assert.deepEqual([panel.width, panel.right, panel.top, panel.bottom], [310, 900, 58, 800]);
            assert.notEqual((await css(page, 'aside.panel', ['box-shadow']))['box-shadow'], 'none');
            assert.ok(Math.abs((await box(page, '#depsBtn')).right - (900 - 14)) <= 1);
            await page.waitForTimeout(1500);
            await shot(page, 'layout-900-document');
            await page.locator('#depsBtn').click();
            await page.waitForSelector('#depGrid .dep');
            assert.equal((await box(page, '.modal-card')).width, 760);
            await shot(page, 'layout-900-dialog');
            assert.deepEqual(ws.errors, []);
        } finally {
            await ws.close();
        }
    });

    test('at 900 px the drop card stays clear of the panel', async () => {
        await service.restart(); // no document any more
        const ws = await openWorkspace(service, { width: 900, height: 800 });
        try {
            const { page } = ws;
            const panel = await box(page, 'aside.panel');
            const card = await box(page, '#drop');
            assert.ok(card.right <= panel.left && card.left >= 0);
            await shot(page, 'layout-900-empty');
        } finally {
            await ws.close();
        }
    });

    test('at 901 px the rail and the side-by-side panel are back', async () => {
        const ws = await openWorkspace(service, { width: 901, height: 800 });
        try {
            assert.equal(await ws.page.locator('nav.rail').isVisible(), true);
            assert.equal((await box(ws.page, 'aside.panel')).left, 901 - 320);
        } finally {
            await ws.close();
        }
    });

    test('at 200% zoom of a 1280 x 800 window everything stays reachable', async () => {
        // Zooming halves the CSS pixels: the page then lays out at 640 x 400.
        const ws = await openWorkspace(service, { width: 640, height: 400 });
        try {
            const { page } = ws;
            const overflow = await page.evaluate(() => [document.scrollingElement.scrollHeight - innerHeight, document.scrollingElement.scrollWidth - innerWidth]);
            assert.deepEqual(overflow, [0, 0]);
            for (const id of ['openBtn', 'saveBtn', 'undoBtn', 'webEditorBtn', 'depsBtn']) {
                const b = await box(page, '#' + id);
                assert.ok(b.left >= 0 && b.right <= 640, id);
            }
            // The last control of the panel can be scrolled into view and used.
            await page.locator('[data-group="convert"] .tool-head').click();
            await page.locator('#officeBtn').scrollIntoViewIfNeeded();
            const office = await box(page, '#officeBtn');
            assert.ok(office.bottom <= 400 && office.top >= 58);
            await page.locator('#officeBtn').click();
            await waitForStatus(page, 'Choose an Office file.', 'bad');
            const bar = await box(page, '#status');
            assert.ok(bar.right <= (await box(page, 'aside.panel')).left, 'status bar clear of the panel');
            await page.waitForTimeout(1000);
            await shot(page, 'layout-640x400-zoom200');
            await page.locator('#depsBtn').click();
            await page.waitForSelector('#depGrid .dep');
            const card = await box(page, '.modal-card');
            assert.ok(card.width === 640 - 50 && card.height <= 320);
            await shot(page, 'layout-640x400-zoom200-dialog');
        } finally {
            await ws.close();
        }
    });
});
