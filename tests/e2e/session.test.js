// The page stays true across reloads, a closed and reopened tab and a second tab: kvt -ui headless
// on the default simulated machine, Chromium on its start URL.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const support = require('./support');

support.requireTools();

// The labels of the tree's top-level entries, in order.
async function topLevel(page) {
    await page.waitForSelector('#tree[data-loaded="true"]');
    return page.$$eval('#tree > ul > li > button[data-device]', (buttons) => buttons.map((b) => b.textContent));
}

async function open(context, url) {
    const page = await context.newPage();
    page.setDefaultTimeout(180000);
    await page.goto(url);
    return page;
}

test('reloads, a reopened tab and a second tab', { timeout: 900000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const url = await kvt.startUrl();
    const context = await browser.newContext();
    let page = await open(context, url);
    await page.waitForSelector('body[data-session="valid"]');
    const fresh = await topLevel(page);
    assert.ok(fresh.length >= 3, fresh.join(', '));

    await t.test('a reload after clicking each top-level device lists the same tree', async () => {
        const ids = await page.$$eval('#tree > ul > li > button[data-device]', (buttons) => buttons.map((b) => b.dataset.device));
        for (const id of ids) {
            await page.click(`#tree > ul > li > button[data-device="${id}"]`);
            await page.waitForSelector(`#details[data-device="${id}"]`);
            await page.waitForSelector(`#operations[data-device="${id}"]`);
            // An entry with children lists them on its first click.
            await page.waitForSelector(`#tree > ul > li.leaf > button[data-device="${id}"], #tree > ul > li:has(> button[data-device="${id}"]) > ul[data-expanded]`);
            await page.reload();
            await page.waitForSelector('body[data-session="valid"]');
            assert.deepEqual(await topLevel(page), fresh, 'after a click on ' + id);
        }
    });

    await t.test('a refused identify says why in words', async () => {
        const adapter = await page.$eval('#tree > ul > li > button[data-type="TypeHostBusAdapter"]', (b) => b.dataset.device);
        await page.click(`#tree > ul > li > button[data-device="${adapter}"]`);
        await page.waitForSelector(`#details[data-device="${adapter}"]`);
        await page.click('#identify');
        const note = await page.waitForSelector('#operation-page .note-ERROR');
        assert.equal(await note.textContent(), 'This device has no identification LED that kvt can switch.');
        assert.equal(await page.$('#operation-page button[data-action="Execute"]'), null);
    });

    await t.test('the tab closed and the start URL opened again lists the tree', async () => {
        await page.close();
        page = await open(context, url);
        await page.waitForSelector('body[data-session="valid"]', { timeout: 120000 });
        assert.deepEqual(await topLevel(page), fresh);
    });

    await t.test('a second tab is told another window owns kvt and what to do, shows nothing but that and Exit, and its Exit ends kvt', async () => {
        const second = await open(context, url);
        await second.waitForSelector('body[data-session="refused"]');
        assert.equal(
            await second.textContent('#status'),
            'Another browser window is using kvt. Go on in that window. This one takes over by itself a few seconds after that window is closed. Exit here ends kvt for every window.'
        );
        assert.equal(await second.isVisible('.first-hint'), false, 'no hint to pick a device');
        const buttons = await second.$$eval('header button', (n) => n.filter((b) => b.offsetParent !== null).map((b) => b.id || b.dataset.view));
        assert.deepEqual(buttons, ['exit'], 'of the navigation only Exit');
        await second.click('#exit', { noWaitAfter: true }).catch(() => {});
        assert.equal(await kvt.waitForExit(120000), 0, kvt.stderr);
    });
});
