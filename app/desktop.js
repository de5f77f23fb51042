// Workspace page: drives the local service's document operations. The
// service's current document is the truth; the page re-reads it after every
// change instead of keeping a model of its own.

const token = String(window.VELLUMO_TOKEN || '');
let loaded = false;
let statusTimer = 0;

const $ = (id) => document.getElementById(id);

const els = {
    title: $('title'),
    docMeta: $('docMeta'),
    saveBtn: $('saveBtn'),
    undoBtn: $('undoBtn'),
    pdfFrame: $('pdfFrame'),
    empty: $('empty'),
    drop: $('drop'),
    status: $('status'),
    openFile: $('openFile'),
    depsModal: $('depsModal'),
    depGrid: $('depGrid'),
};

// ---- Status bar ---------------------------------------------------------

// kind is 'good', 'bad' or empty for the neutral style. A busy message
// belongs to a request still on its way: it carries a spinner and stays up
// until the next message replaces it, however long the tool runs.
function showStatus(message, kind = '', busy = false) {
    const bar = els.status;
    bar.textContent = message;
    bar.className = 'statusbar show' + (kind ? ' ' + kind : '') + (busy ? ' busy' : '');
    bar.setAttribute('aria-busy', busy ? 'true' : 'false');
    clearTimeout(statusTimer);
    statusTimer = 0;
    if (!busy) {
        statusTimer = setTimeout(() => {
            bar.className = 'statusbar';
            bar.removeAttribute('aria-busy');
        }, 5000);
    }
}

function showWorking(message) {
    showStatus(message, '', true);
}

function fail(error) {
    showStatus(error && error.message ? error.message : String(error), 'bad');
}

// ---- Requests -----------------------------------------------------------

async function api(path, options = {}) {
    const headers = new Headers(options.headers || {});
    headers.set('X-Vellumo-Token', token);
    const reply = await fetch('/local-api' + path, { ...options, headers });
    if (reply.status < 200 || reply.status > 299) {
        let message = 'Operation failed (' + reply.status + ')';
        try {
            const body = await reply.json();
            if (body && typeof body.error === 'string' && body.error !== '') message = body.error;
        } catch {
            // Not JSON: keep the status message.
        }
        throw new Error(message);
    }
    return reply;
}

async function jsonOp(path, data, message) {
    if (!loaded) throw new Error('Open a PDF first.');
    showWorking(message || 'Working…');
    const reply = await api(path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(data || {}),
    });
    if ((reply.headers.get('Content-Type') || '').includes('application/json')) await reply.json();
    await info();
    showStatus('Done.', 'good');
}

// Runs a control's handler and reports whatever it throws.
function guarded(handler) {
    return async (event) => {
        try {
            await handler(event);
        } catch (error) {
            fail(error);
        }
    };
}

// ---- Document state -----------------------------------------------------

function formatBytes(n) {
    if (!n) return '0 B';
    const units = ['B', 'KB', 'MB', 'GB'];
    let unit = 0;
    while (n >= 1024 && unit < units.length - 1) {
        n /= 1024;
        unit += 1;
    }
    return n.toFixed(unit === 0 ? 0 : 1) + ' ' + units[unit];
}

function documentLine(reply) {
    const pages = reply.pages ? reply.pages : '?';
    return pages + ' page' + (reply.pages === 1 ? '' : 's') + ' · ' + formatBytes(reply.size || 0);
}

async function info() {
    try {
        const reply = await (await api('/info')).json();
        loaded = Boolean(reply.loaded);
        const name = loaded ? String(reply.name ?? '') : 'Vellumo Desktop';
        els.title.textContent = name;
        els.title.title = loaded ? name : '';
        els.docMeta.textContent = loaded ? documentLine(reply) : 'Open a document to begin';
        els.saveBtn.disabled = !loaded;
        els.undoBtn.disabled = !reply.can_undo;
        if (loaded) {
            els.empty.classList.add('hidden');
            els.pdfFrame.classList.remove('hidden');
            els.pdfFrame.src = '/local-api/document?token=' + encodeURIComponent(token) + '&v=' + Date.now();
        } else {
            els.pdfFrame.classList.add('hidden');
            els.empty.classList.remove('hidden');
        }
    } catch (error) {
        fail(error);
    }
}

// ---- Downloads ------------------------------------------------------------

// The service answers with an attachment, so following the link saves the
// file and leaves the page where it is.
function followLink(href) {
    const link = document.createElement('a');
    link.href = href;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
}

function tokenQuery() {
    return '?token=' + encodeURIComponent(token);
}

function download(path) {
    followLink('/local-api' + path + tokenQuery() + '&v=' + Date.now());
}

function saveBlob(blob, name) {
    const address = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = address;
    link.download = name;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(address), 2000);
}

function officeOutputName(name) {
    const base = String(name).replace(/\.[^.]+$/, '');
    return (base || 'document') + '.pdf';
}

// ---- Opening --------------------------------------------------------------

async function openPdf(file) {
    try {
        showWorking('Opening PDF…');
        const form = new FormData();
        form.append('file', file, file.name);
        await api('/open', { method: 'POST', body: form });
        await info();
        showStatus('PDF opened locally.', 'good');
    } catch (error) {
        fail(error);
    }
}

function chooseFile() {
    els.openFile.click();
}

els.openFile.addEventListener('change', () => {
    const file = els.openFile.files && els.openFile.files[0];
    // Cleared so that choosing the same file again opens it again.
    els.openFile.value = '';
    if (file) openPdf(file);
});

for (const id of ['openBtn', 'openBig', 'railOpen']) $(id).addEventListener('click', chooseFile);

// ---- Document buttons -----------------------------------------------------

els.saveBtn.addEventListener('click', () => {
    if (!loaded) return;
    download('/download');
});

els.undoBtn.addEventListener('click', guarded(() => jsonOp('/undo', {}, 'Undoing…')));

function openVisualEditor() {
    window.open('/edit-pdf/?desktop=1', 'vellumo-visual-editor', 'width=1280,height=860');
}

$('webEditorBtn').addEventListener('click', openVisualEditor);
$('railEdit').addEventListener('click', openVisualEditor);

// ---- Tool groups ----------------------------------------------------------

function markExpanded(section) {
    const head = section.querySelector('.tool-head');
    if (head) head.setAttribute('aria-expanded', section.classList.contains('open') ? 'true' : 'false');
}

function openGroup(name) {
    for (const section of document.querySelectorAll('.tool-section')) {
        section.classList.toggle('open', section.dataset.group === name);
        markExpanded(section);
    }
}

for (const section of document.querySelectorAll('.tool-section')) {
    section.querySelector('.tool-head').addEventListener('click', () => {
        section.classList.toggle('open');
        markExpanded(section);
    });
}

$('railPages').addEventListener('click', () => openGroup('pages'));
$('railConvert').addEventListener('click', () => openGroup('convert'));
$('railSecure').addEventListener('click', () => openGroup('secure'));

// ---- Pages ----------------------------------------------------------------

const trimmed = (id) => $(id).value.trim();

for (const button of document.querySelectorAll('[data-op="rotate"]')) {
    button.addEventListener('click', guarded(() =>
        jsonOp('/rotate', { angle: Number(button.dataset.angle) }, 'Rotating pages…')));
}

$('extractBtn').addEventListener('click', guarded(() => {
    const pages = trimmed('extractPages');
    if (!pages) throw new Error('Enter pages to extract.');
    showStatus('Extracting pages…');
    followLink('/local-api/extract' + tokenQuery() + '&pages=' + encodeURIComponent(pages));
    showStatus('Extract created.', 'good');
}));

$('deleteBtn').addEventListener('click', guarded(() => {
    const pages = trimmed('deletePages');
    if (!pages) throw new Error('Enter pages to delete.');
    return jsonOp('/delete', { pages }, 'Deleting pages…');
}));

$('reorderBtn').addEventListener('click', guarded(() => {
    const pages = trimmed('reorderPages');
    if (!pages) throw new Error('Enter the new page order.');
    return jsonOp('/reorder', { pages }, 'Reordering pages…');
}));

// ---- Merge & Split --------------------------------------------------------

$('mergeBtn').addEventListener('click', guarded(async () => {
    if (!loaded) throw new Error('Open the first PDF, then choose PDFs to append.');
    const files = Array.from($('mergeFiles').files || []);
    if (!files.length) throw new Error('Choose one or more PDFs to merge.');
    showWorking('Merging PDFs…');
    const form = new FormData();
    for (const file of files) form.append('files', file, file.name);
    await api('/merge', { method: 'POST', body: form });
    await info();
    showStatus('PDFs merged.', 'good');
}));

$('splitBtn').addEventListener('click', guarded(() => {
    if (!loaded) throw new Error('Open a PDF first.');
    const ranges = trimmed('splitRanges');
    if (!ranges) throw new Error('Enter page groups separated by semicolons.');
    followLink('/local-api/split' + tokenQuery() + '&ranges=' + encodeURIComponent(ranges));
    showStatus('Split ZIP created.', 'good');
}));

// ---- Optimize -------------------------------------------------------------

$('compressBtn').addEventListener('click', guarded(() =>
    jsonOp('/compress', { level: $('compressLevel').value }, 'Compressing with Ghostscript…')));
$('repairBtn').addEventListener('click', guarded(() => jsonOp('/repair', {}, 'Repairing PDF…')));
$('ocrBtn').addEventListener('click', guarded(() => jsonOp('/ocr', {}, 'Running local OCR…')));
$('pdfaBtn').addEventListener('click', guarded(() => jsonOp('/pdfa', {}, 'Creating PDF/A…')));

// ---- Protect --------------------------------------------------------------

$('protectBtn').addEventListener('click', guarded(async () => {
    const field = $('protectPassword');
    if (field.value === '') throw new Error('Enter a password first.');
    await jsonOp('/protect', { password: field.value }, 'Encrypting PDF…');
    field.value = '';
}));

$('unlockBtn').addEventListener('click', guarded(async () => {
    const field = $('unlockPassword');
    await jsonOp('/unlock', { password: field.value }, 'Unlocking PDF…');
    field.value = '';
}));

// ---- Office conversion ----------------------------------------------------

$('officeBtn').addEventListener('click', guarded(async () => {
    const file = $('officeFile').files && $('officeFile').files[0];
    if (!file) throw new Error('Choose an Office file.');
    showWorking('Converting with LibreOffice…');
    const form = new FormData();
    form.append('file', file, file.name);
    const reply = await api('/office-to-pdf', { method: 'POST', body: form });
    saveBlob(await reply.blob(), officeOutputName(file.name));
    showStatus('Converted locally.', 'good');
}));

// ---- Drag and drop --------------------------------------------------------

const isPdf = (file) => file.type === 'application/pdf' || /\.pdf$/i.test(file.name);

for (const type of ['dragenter', 'dragover']) {
    els.drop.addEventListener(type, (event) => {
        event.preventDefault();
        els.drop.classList.add('drag');
    });
}

els.drop.addEventListener('dragleave', (event) => {
    event.preventDefault();
    // Moving onto the card's own text is not leaving the card.
    if (event.relatedTarget && els.drop.contains(event.relatedTarget)) return;
    els.drop.classList.remove('drag');
});

els.drop.addEventListener('drop', (event) => {
    event.preventDefault();
    els.drop.classList.remove('drag');
    const files = Array.from((event.dataTransfer && event.dataTransfer.files) || []);
    const file = files.find(isPdf);
    if (file) openPdf(file);
});

// A file dropped beside the card must not replace the workspace with the
// browser's own view of that file. The file fields still take dropped files.
for (const type of ['dragover', 'drop']) {
    window.addEventListener(type, (event) => {
        if (els.drop.contains(event.target)) return;
        if (event.target instanceof HTMLInputElement && event.target.type === 'file') return;
        event.preventDefault();
        if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
    });
}

// ---- Native-tools dialog --------------------------------------------------

function pretty(key) {
    return String(key)
        .replace(/_/g, ' ')
        .split(' ')
        .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
        .join(' ');
}

function dependencyTile(key, available) {
    const tile = document.createElement('div');
    tile.className = 'dep ' + (available ? 'ok' : 'no');
    const label = document.createElement('strong');
    label.textContent = pretty(key);
    const state = document.createElement('span');
    state.textContent = available ? '✓ Available' : '✕ Not detected';
    tile.append(label, state);
    return tile;
}

async function loadDeps() {
    els.depGrid.textContent = 'Checking…';
    try {
        const reply = await (await api('/health')).json();
        const dependencies = reply.dependencies || {};
        els.depGrid.replaceChildren(
            ...Object.keys(dependencies).map((key) => dependencyTile(key, dependencies[key] === true)));
    } catch (error) {
        els.depGrid.textContent = error && error.message ? error.message : String(error);
    }
}

let focusBeforeDialog = null;

function showDeps() {
    if (!els.depsModal.classList.contains('show')) focusBeforeDialog = document.activeElement;
    els.depsModal.classList.add('show');
    $('closeDeps').focus();
}

function hideDeps() {
    if (!els.depsModal.classList.contains('show')) return;
    els.depsModal.classList.remove('show');
    if (focusBeforeDialog && typeof focusBeforeDialog.focus === 'function') focusBeforeDialog.focus();
    focusBeforeDialog = null;
}

$('depsBtn').addEventListener('click', () => {
    showDeps();
    loadDeps();
});
$('railTools').addEventListener('click', showDeps);
$('refreshDeps').addEventListener('click', loadDeps);
$('closeDeps').addEventListener('click', hideDeps);
els.depsModal.addEventListener('click', (event) => {
    if (event.target === els.depsModal) hideDeps();
});

// Escape closes the dialog; Tab stays inside it while it is open.
document.addEventListener('keydown', (event) => {
    if (!els.depsModal.classList.contains('show')) return;
    if (event.key === 'Escape') {
        event.preventDefault();
        hideDeps();
    } else if (event.key === 'Tab') {
        const stops = [$('refreshDeps'), $('closeDeps')];
        const at = stops.indexOf(document.activeElement);
        if (at === -1 || (event.shiftKey && at === 0) || (!event.shiftKey && at === stops.length - 1)) {
            event.preventDefault();
            stops[event.shiftKey ? stops.length - 1 : 0].focus();
        }
    }
});

info();
