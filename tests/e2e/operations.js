// What the operation-page tests share: the page opened on kvt, devices picked and operations
// opened by clicks as a user makes them, the page's answers awaited, commands from inside the page
// for the checks (never for the steps), and the simulated machine's command log.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const support = require('./support');

const ARTIFACTS = process.env.KVT_E2E_ARTIFACTS || path.join(os.tmpdir(), 'kvt-e2e-operations');
// Texts shown to the user never hold a key, nor one of the page's status words.
const KEY_TOKEN = /\b(STR|ATTR|GUI|ICON|OPERATION)_[A-Z0-9_]+|[A-Z0-9]_SHORT\b|\b(Executed\w*|ConfirmNeeded|ResubmitNeeded)\b/g;

// page: a page an earlier kvt left, to open on this one in its place (see reopenPage).
async function openPage(browser, kvt, viewport = { width: 1400, height: 1000 }, page = null) {
    const url = await kvt.startUrl();
    if (page) await page.context().clearCookies();
    else page = await support.newPage(browser, viewport);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.waitForSelector('#tree[data-loaded="true"]');
    // A reload would lose this mark: the checks below see the page as the user left it.
    await page.evaluate(() => {
        window.kvtNotReloaded = true;
    });
    return page;
}

async function notReloaded(page) {
    return page.evaluate(() => window.kvtNotReloaded === true);
}

// A command from inside the page, with the page's token: for checking what the server says, not
// for doing what the user does (or for what another client does meanwhile). A value is a text, or
// a [name, value] pair.
async function pageCommand(page, name, values) {
    return page.evaluate(
        async ([commandName, parameters]) => {
            const body = parameters
                .map((v, k) => (Array.isArray(v) ? 'PN' + k + '=' + encodeURIComponent(v[0]) + '&PV' + k + '=' + encodeURIComponent(v[1]) : 'PV' + k + '=' + encodeURIComponent(v)))
                .join('&');
            const reply = await fetch(commandName + '.json', {
                method: 'POST',
                headers: { 'X-KVT-Token': sessionStorage.getItem('kvt.token') },
                body,
            });
            return reply.json();
        },
        [name, values]
    );
}

// Every row of a device's details read afresh (a reenumeration), as "section / label" -> value.
async function detailRows(page, id) {
    const reply = await pageCommand(page, 'RefreshDeviceDetails', [id, '3']);
    const rows = {};
    for (const section of reply.RequestResult || []) {
        if (Array.isArray(section.SectionLabels)) {
            section.SectionLabels.forEach((label, k) => {
                rows[section.SectionName + ' / ' + label] = section.SectionValues[k];
            });
        } else {
            for (const [key, value] of Object.entries(section)) if (key !== 'SectionName') rows[section.SectionName + ' / ' + key] = value;
        }
    }
    return rows;
}

function differences(before, after) {
    const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
    return Array.from(keys).filter((key) => before[key] !== after[key]).map((key) => [key, before[key], after[key]]);
}

function treeButton(id) {
    return `#tree button[data-device="${id}"]`;
}

// Opens every controller and adapter of the tree, as a user clicks through them.
async function expandTree(page) {
    const top = await page.$$eval('#tree > ul > li > button[data-device]', (nodes) => nodes.map((n) => ({ id: n.dataset.device, type: n.dataset.type })));
    for (const { id, type } of top) {
        if (type === 'TypeNvmeSlotDevice') continue;
        if (await page.$(`#tree li:has(> button[data-device="${id}"]) > ul[data-expanded]`)) continue;
        await page.click(treeButton(id));
        // An adapter without devices below it opens an empty list.
        await page.waitForSelector(`#tree li:has(> button[data-device="${id}"]) > ul[data-expanded]`, { state: 'attached' });
    }
}

// Picks a device in the tree and waits for its details and operations.
async function pick(page, id) {
    await page.click(treeButton(id));
    await page.waitForSelector(`#details[data-device="${id}"]`);
    await page.waitForSelector(`#operations[data-device="${id}"]`);
}

// How many answers of the server the operation page has shown (it counts them).
async function answers(page) {
    return Number((await page.getAttribute('#operation-page', 'data-answers')) || '0');
}

async function waitForAnswer(page, before) {
    await page.waitForFunction((n) => Number(document.getElementById('operation-page').dataset.answers || '0') > n, before);
}

// Clicks a button of the operation page and waits until the page shows the server's answer.
async function pressAndWait(page, selector) {
    const before = await answers(page);
    await page.click('#operation-page ' + selector);
    await waitForAnswer(page, before);
}

// Opens an operation of a device by its button in the device's list, as a user does.
async function openOperation(page, id, operation) {
    const before = await answers(page);
    if ((await page.getAttribute('#operations', 'data-device')) !== id) await pick(page, id);
    await page.click(`#operations button[data-operation="${operation}"]`);
    await waitForAnswer(page, before);
    assert.equal(await page.getAttribute('#operation-page', 'data-operation'), operation);
}

function control(name) {
    return `#operation-page .control[data-name="${name}"]`;
}

// The shown controls of the page as drawn: name, widget, what it would submit and shows.
async function shownControls(page) {
    return page.$$eval('#operation-page .control', (rows) =>
        rows.filter((row) => row.offsetParent !== null).map((row) => ({ name: row.dataset.name, widget: row.dataset.widget, value: row.dataset.value, shown: row.dataset.shown }))
    );
}

// After a write: the result shown and the tree and details listed afresh.
async function waitForResult(page, refreshedBefore) {
    await page.waitForSelector('#operation-page[data-state="result"]');
    await page.waitForFunction((before) => Number(document.getElementById('tree').dataset.refreshed || '0') > before, refreshedBefore);
}

async function refreshCount(page) {
    return Number((await page.getAttribute('#tree', 'data-refreshed')) || '0');
}

// The visible text of the page holds no key and no status word; the screen is kept as a picture.
async function checkScreen(page, name) {
    await support.keepScreen(page, ARTIFACTS, name);
    const visible = await page.evaluate(() => document.body.innerText);
    const tokens = Array.from(new Set(visible.match(KEY_TOKEN) || []));
    assert.deepEqual(tokens, [], name + ' shows keys or status words');
}

async function missingTexts(page) {
    const listed = await page.evaluate(() => document.body.dataset.missingTexts || '');
    return listed ? listed.split(' ').sort() : [];
}

// The simulator's write commands (BMIC 27h) since a line count, as "op XXh".
function writesSince(kvt, from) {
    return kvt
        .simLines()
        .slice(from)
        .filter((line) => / BMIC 27h /.test(line) && !/ fault /.test(line))
        .map((line) => line.match(/ op ([0-9A-F]{2}h)/)[1]);
}

// The ExecuteOperation requests the page sends while fn runs, as their bodies.
async function submissionsDuring(page, fn) {
    const bodies = [];
    const listener = (request) => {
        if (new URL(request.url()).pathname === '/ExecuteOperation.json') bodies.push(request.postData() || '');
    };
    page.on('request', listener);
    try {
        await fn();
    } finally {
        page.off('request', listener);
    }
    return bodies;
}

// default.json with changes made by edit(config), written into folder.
function editedMachine(folder, name, edit) {
    const config = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'sim', 'configs', 'default.json'), 'utf8'));
    edit(config);
    const file = path.join(folder, name);
    fs.writeFileSync(file, JSON.stringify(config));
    return file;
}

module.exports = {
    ARTIFACTS,
    openPage,
    notReloaded,
    pageCommand,
    detailRows,
    differences,
    treeButton,
    expandTree,
    pick,
    answers,
    waitForAnswer,
    pressAndWait,
    openOperation,
    control,
    shownControls,
    waitForResult,
    refreshCount,
    checkScreen,
    missingTexts,
    writesSince,
    submissionsDuring,
    editedMachine,
};
