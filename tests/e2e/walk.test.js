// A walk through every screen of the page on the default simulated machine, as an administrator
// reads it: the tree, each device's details at levels 0 and 3 with its status messages and
// operations, activities, encryption, reports and settings. No screen may show a table key, and
// every key the page met must have a text. Screenshots of each screen are kept in
// KVT_E2E_ARTIFACTS (the build folder's e2e-artifacts/walk).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const support = require('./support');

support.requireTools();

const ARTIFACTS = process.env.KVT_E2E_ARTIFACTS || path.join(os.tmpdir(), 'kvt-e2e-walk');
const STRINGS = path.join(__dirname, '..', '..', 'htmlroot', 'strings');
const KEY_TOKEN = /\b(STR|ATTR|GUI|ICON|OPERATION)_[A-Z0-9_]+|[A-Z0-9]_SHORT\b/g;

function readTable(file) {
    try {
        let body = fs.readFileSync(file, 'utf8');
        if (body.charCodeAt(0) === 0xfeff) body = body.slice(1);
        return JSON.parse(body);
    } catch (e) {
        return {};
    }
}

async function openPage(browser, kvt) {
    const url = await kvt.startUrl();
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    page.setDefaultTimeout(180000);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.waitForSelector('#tree[data-loaded="true"]');
    return page;
}

// The visible text of the page holds no key; the screen is kept as a picture.
async function checkScreen(page, name) {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, name.replace(/[^A-Za-z0-9._-]+/g, '_') + '.png'), fullPage: true });
    const visible = await page.evaluate(() => document.body.innerText);
    const tokens = Array.from(new Set(visible.match(KEY_TOKEN) || []));
    assert.deepEqual(tokens, [], name + ' shows keys');
}

async function missingTexts(page) {
    const listed = await page.evaluate(() => document.body.dataset.missingTexts || '');
    return listed ? listed.split(' ').sort() : [];
}

async function showView(page, view, ready) {
    await page.click(`button[data-view="${view}"]`);
    if (ready) await page.waitForSelector(ready);
}

test('every screen of the default machine reads in words', { timeout: 1400000 }, async (t) => {
    const kvt = new support.Kvt();
    const browser = await support.launchChromium();
    t.after(async () => {
        await browser.close().catch(() => {});
        await kvt.stop();
        kvt.cleanUp();
    });
    const page = await openPage(browser, kvt);

    await t.test('the tree', async () => {
        for (const top of await page.$$eval('#tree > ul > li > button', (nodes) => nodes.map((n) => n.dataset.device))) {
            await page.click(`#tree button[data-device="${top}"]`);
            await page.waitForSelector(`#tree li:has(> button[data-device="${top}"]) > ul[data-expanded]`);
        }
        // Every entry has its picture with a status overlay where the server gives one.
        assert.ok(await page.$$eval('#tree .icon img:not(.overlay)', (n) => n.length) > 10);
        assert.ok(await page.$$eval('#tree .icon img.overlay', (n) => n.length) > 0);
        await checkScreen(page, 'tree');
    });

    const devices = await page.$$eval('#tree button[data-device]', (nodes) =>
        nodes.map((n) => ({ id: n.dataset.device, type: n.dataset.type }))
    );

    await t.test('each device at levels 0 and 3, its status messages and its operations', async () => {
        for (const { id } of devices) {
            await page.click(`#tree button[data-device="${id}"]`);
            const first = await page.inputValue('#details-level');
            await page.waitForSelector(`#details[data-device="${id}"][data-level="${first}"]`);
            for (const level of ['0', '3']) {
                if ((await page.inputValue('#details-level')) !== level) await page.selectOption('#details-level', level);
                await page.waitForSelector(`#details[data-device="${id}"][data-level="${level}"]`);
                await page.waitForSelector(`#operations[data-device="${id}"]`);
                assert.equal(await page.getAttribute('#details', 'data-status'), '0', id);
                const heading = await page.textContent('#details h2');
                assert.ok(heading.trim().length > 0, id + ' has a heading');
                // Tree-entry rows (icons, device type, "L0") and status counters stay out of sight.
                const shown = await page.evaluate(() => document.getElementById('details').innerText);
                assert.doesNotMatch(shown, /\bL0\b|TypeQuorvex|TypeLogical|STATUS_COUNT|STATUS_CODES/, id);
                if (level === '3') {
                    assert.ok(await page.$('#details .status-group .messages li'), id + ' lists its status');
                }
                await checkScreen(page, `device-${id}-level${level}`);
            }
        }
    });

    await t.test('status messages name the device in words with their severity', async () => {
        // A controller of the default machine warns about two drives it does not expose.
        let found = null;
        for (const { id, type } of devices.filter((d) => d.type === 'TypeQuorvexController')) {
            await page.click(`#tree button[data-device="${id}"]`);
            await page.waitForSelector(`#details[data-device="${id}"][data-level="3"]`);
            const warnings = await page.$$eval('#details .messages li[data-severity="WARN"]', (n) => n.map((x) => x.innerText));
            if (warnings.length) found = { id, type, warnings };
        }
        assert.ok(found, 'a controller with warnings');
        const driveLabels = await page.$$eval('#tree button .label', (n) => n.map((x) => x.textContent));
        for (const warning of found.warnings) {
            assert.ok(driveLabels.some((label) => warning.includes(label)), warning + ' names its drive');
        }
        assert.ok(await page.$('#details .messages li[data-severity="WARN"] img[src$="overlay-warn.svg"]'));
    });

    await t.test('operations are named entries with their hints', async () => {
        let entries = [];
        for (const { id } of devices) {
            await page.click(`#tree button[data-device="${id}"]`);
            await page.waitForSelector(`#operations[data-device="${id}"]`);
            const listed = await page.$$eval('#operations .operation-list li', (items) =>
                items.map((li) => ({ name: li.querySelector('button').innerText, hint: li.querySelector('.hint').innerText }))
            );
            if (listed.length > entries.length) {
                entries = listed;
                await checkScreen(page, 'operations');
            }
        }
        assert.ok(entries.length > 0, 'a device offers operations');
        assert.ok(entries.every((e) => e.name.trim()), 'every operation has a name');
        assert.ok(entries.some((e) => e.hint.trim()), 'operations carry their hints');
    });

    await t.test('activities, encryption, reports and settings', async () => {
        await showView(page, 'activities', '#activities[data-loaded]');
        await checkScreen(page, 'activities');
        await showView(page, 'dashboard');
        await page.waitForFunction(() => document.getElementById('dashboard').childElementCount > 0);
        await checkScreen(page, 'dashboard');
        await showView(page, 'reports');
        await checkScreen(page, 'reports');
        await showView(page, 'settings');
        await page.waitForFunction(() => document.querySelectorAll('#variables tr').length > 5);
        await checkScreen(page, 'settings');
        await showView(page, 'devices');
    });

    await t.test('every key met has a text in the tables', async () => {
        assert.deepEqual(await missingTexts(page), []);
    });
});

test('-lang de words the start page and tree from the German table, English where it lacks a key', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('de');
    const kvt = new support.Kvt({ folder, args: ['-ui', 'headless', '-lang', 'de', '-urlfile', path.join(folder, 'url')] });
    const browser = await support.launchChromium();
    t.after(async () => {
        await browser.close().catch(() => {});
        await kvt.stop();
        kvt.cleanUp();
    });
    const page = await openPage(browser, kvt);
    const english = readTable(path.join(STRINGS, 'HStrings.json'));
    const german = readTable(path.join(STRINGS, 'Vantor', 'StringMap_de_versioned.json'));

    const shown = await page.$$eval('[data-key]', (nodes) => nodes.map((n) => [n.dataset.key, n.textContent]));
    assert.ok(shown.length > 5);
    for (const [key, words] of shown) {
        if (!(key in english)) continue;
        assert.equal(words, key in german ? german[key] : english[key], key);
    }
    // The tree's words come from the same tables: the German text wherever the table has one.
    const served = await page.evaluate(async () => {
        const reply = await fetch('strings/StringMap_de.json', { headers: { 'X-KVT-Token': sessionStorage.getItem('kvt.token') } });
        return JSON.parse((await reply.text()).replace(/^\uFEFF/, ''));
    });
    for (const key of Object.keys(german)) {
        if (key in english) assert.equal(served.h[key], german[key], key);
    }
    await checkScreen(page, 'de-start');
});
