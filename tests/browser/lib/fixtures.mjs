// Small documents made at test time with the real tools.

import { execFileSync, execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export function tempDir(label) {
    return fs.mkdtempSync(path.join(os.tmpdir(), `vellumo-browser-${label}-`));
}

function psString(text) {
    return '(' + text.replace(/[\\()]/g, (c) => '\\' + c) + ')';
}

// A PDF whose page k shows labels[k-1] in large type, written by Ghostscript
// from a few lines of PostScript.
export function makePdf(dir, name, labels) {
    const ps = ['%!PS', '/Helvetica findfont 40 scalefont setfont'];
    for (const label of labels) ps.push(`72 620 moveto ${psString(label)} show showpage`);
    const source = path.join(dir, name + '.ps');
    fs.writeFileSync(source, ps.join('\n') + '\n');
    const out = path.join(dir, name);
    execFileSync('gs', ['-q', '-dNOPAUSE', '-dBATCH', '-dSAFER', '-sDEVICE=pdfwrite', '-sPAPERSIZE=a4',
        '-sOutputFile=' + out, source]);
    return out;
}

export function pageCount(file) {
    return Number(execFileSync('qpdf', ['--show-npages', file]).toString().trim());
}

export function pageText(file, page) {
    return execFileSync('pdftotext', ['-f', String(page), '-l', String(page), file, '-']).toString().trim();
}

// The text of every page, in order.
export function pageTexts(file) {
    const texts = [];
    for (let page = 1, n = pageCount(file); page <= n; page += 1) texts.push(pageText(file, page));
    return texts;
}

// Rotation of the first page in degrees, as pdfinfo reports it.
export function firstPageRotation(file) {
    const out = execFileSync('pdfinfo', ['-f', '1', '-l', '1', file]).toString();
    const match = /Page\s+1 rot:\s+(\d+)/.exec(out);
    if (!match) throw new Error('pdfinfo gave no rotation:\n' + out);
    return Number(match[1]);
}

export function encryptionOf(bytes, dir) {
    const file = path.join(dir, `probe-${Date.now()}.pdf`);
    fs.writeFileSync(file, bytes);
    try {
        execFileSync('qpdf', ['--requires-password', file]);
        return 'needs password';
    } catch (error) {
        // qpdf --requires-password: 0 needs a password, 2 not encrypted, 3 encrypted without one.
        return error.status === 2 ? 'none' : error.status === 3 ? 'no password' : `qpdf exit ${error.status}`;
    } finally {
        fs.rmSync(file, { force: true });
    }
}

export function zipEntries(file) {
    const out = execFileSync('unzip', ['-Z1', file]).toString();
    return out.split('\n').filter(Boolean);
}

export function unzipEntry(file, entry, dir) {
    execFileSync('unzip', ['-o', '-q', file, entry, '-d', dir]);
    return path.join(dir, entry);
}

// A Word document made by LibreOffice from plain text, with a profile of its
// own so that it never meets the service's LibreOffice.
export async function makeDocx(dir, text) {
    const source = path.join(dir, 'report.txt');
    fs.writeFileSync(source, text + '\n');
    await run('soffice', ['--headless', '-env:UserInstallation=file://' + path.join(dir, 'lo-profile'),
        '--convert-to', 'docx:MS Word 2007 XML', '--outdir', dir, source], { timeout: 120000 });
    return path.join(dir, 'report.docx');
}

export function isPdf(bytes) {
    return bytes.subarray(0, 5).toString('latin1') === '%PDF-';
}
