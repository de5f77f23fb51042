// The website as a person meets it in Chromium: the home page's tool search,
// the tools menu, and how the pages look at desktop, tablet and phone widths.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { closeBrowser, openSitePage, screenshotDir } from './lib/browser.mjs';
import { Service, binaryPath, origin } from './lib/service.mjs';

let service;

before(async () => {
    service = await Service.start();
    // The site comes from the binary's compiled-in copy of the generated
    // tree next to it; a binary older than that tree would test old pages.
    const generated = fs.readFileSync(path.join(path.dirname(binaryPath()), 'site', 'index.html'));
    const served = Buffer.from(await (await fetch(origin + '/')).arrayBuffer());
    assert.ok(served.equals(generated), 'the binary serves another home page than the generated site: rebuild it');
});

after(async () => {
    await closeBrowser();
    await service?.stop();
});

function visibleCards(page) {
    return page.$$eval('.tool-card', (cards) =>
        cards.filter((card) => getComputedStyle(card).display !== 'none')
            .map((card) => card.querySelector('strong').textContent.trim()));
}

describe('home page search', () => {
    test('narrows the cards to what the words match and shows all again when cleared', async () => {
        const { page, errors, close } = await openSitePage(service, '/');
        try {
            assert.equal((await visibleCards(page)).length, 33);
            const cases = [
                [' MERGE ', ['Merge PDF']],
                ['image/*', ['Scan to PDF', 'JPG to PDF']],
                ['no tool is called this', []],
                ['', null],
            ];
            for (const [typed, expected] of cases) {
                await page.fill('#toolSearch', typed);
                const shown = await visibleCards(page);
                if (expected === null) assert.equal(shown.length, 33, `after typing ${JSON.stringify(typed)}`);
                else assert.deepEqual(shown, expected, `after typing ${JSON.stringify(typed)}`);
            }
            // Category headings and counts stay, even when all their cards are hidden.
            await page.fill('#toolSearch', 'merge');
            const heads = await page.$$eval('#all-tools .category-head', (nodes) =>
                nodes.filter((n) => n.offsetParent !== null).map((n) => n.textContent));
            assert.deepEqual(heads, ['Organize PDF6 tools', 'Optimize PDF3 tools', 'Convert to PDF5 tools',
                'Convert from PDF5 tools', 'Edit PDF6 tools', 'PDF Security5 tools', 'PDF Intelligence3 tools']);
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });

    test('the browse button brings the tool list into view', async () => {
        const { page, close } = await openSitePage(service, '/');
        try {
            assert.equal(await page.evaluate(() => window.scrollY), 0);
            await page.click('[data-scroll-tools]');
            await page.waitForFunction(() => Math.abs(document.getElementById('all-tools').getBoundingClientRect().top) < 120);
        } finally {
            await close();
        }
    });
});

describe('tools menu', () => {
    async function menuShown(page) {
        return page.$eval('.mega', (menu) => getComputedStyle(menu).display !== 'none' && getComputedStyle(menu).visibility !== 'hidden' && menu.getBoundingClientRect().height > 0);
    }

    test('opens while the pointer is over its item or focus is inside it', async () => {
        const { page, close } = await openSitePage(service, '/compress-pdf/');
        try {
            const columns = await page.$$eval('.mega .mega-title', (nodes) => nodes.map((n) => n.textContent));
            assert.deepEqual(columns, ['Organize PDF', 'Optimize PDF', 'Convert to PDF', 'Convert from PDF', 'Edit PDF',
                'PDF Security', 'PDF Intelligence']);
            assert.equal(await page.$$eval('.mega a', (links) => links.length), 33);

            assert.equal(await menuShown(page), false);
            const item = page.getByRole('link', { name: 'All PDF Tools ▾' });
            await item.hover();
            assert.equal(await menuShown(page), true);
            await page.mouse.move(640, 700);
            assert.equal(await menuShown(page), false);

            await item.focus();
            assert.equal(await menuShown(page), true);
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.closest('.mega') !== null), true);
            assert.equal(await menuShown(page), true);
            await page.evaluate(() => document.activeElement.blur());
            assert.equal(await menuShown(page), false);
        } finally {
            await close();
        }
    });
});

describe('look', () => {
    const pages = [['home', '/'], ['tool', '/merge-pdf/'], ['guide', '/guides/how-to-compress-a-pdf/']];
    for (const width of [1280, 980, 375]) {
        test(`pages at ${width} px fit the window`, async () => {
            for (const [name, address] of pages) {
                const { page, errors, close } = await openSitePage(service, address, { width, height: 900 });
                try {
                    await page.evaluate(() => document.fonts.ready);
                    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
                    assert.ok(overflow <= 0, `${address} is ${overflow} px wider than a ${width} px window`);
                    // The full navigation only where it fits.
                    const navShown = await page.$eval('.topbar nav', (nav) => getComputedStyle(nav).display !== 'none');
                    assert.equal(navShown, width > 980, `${address} at ${width} px`);
                    assert.deepEqual(errors, []);
                    await page.screenshot({ path: path.join(screenshotDir(), `site-${name}-${width}.png`), fullPage: true });
                } finally {
                    await close();
                }
            }
        });
    }
});
