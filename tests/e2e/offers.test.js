// What a form offers is what its write does, clicked as a user: a logical drive created on the
// feature-page machine's free drive with the form's starting values says it was made (no read of
// the controller's, answered or not, turns the made drive into a failure); the spare form
// of large-direct's array A, of SAS hard and solid-state drives, offers drives of both types and
// takes every one it offers, and none of the SATA drives beside it. Each is checked against the
// simulated machine's command log and the devices read again.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const ROOT = path.join(__dirname, '..', '..');

async function started(t, machine) {
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + path.join(ROOT, machine) } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const controller = await page.$eval('#tree > ul > li > button[data-type="TypeQuorvexController"]', (b) => b.dataset.device);
    return { kvt, page, controller };
}

async function notes(page) {
    return page.$$eval('#operation-page .note', (n) => n.map((x) => x.innerText.trim()));
}

function roleOf(page, id) {
    return page.$eval(`#tree li:has(> button[data-device="${id}"])`, (li) => li.dataset.role || '');
}

test('a logical drive made with the form\'s starting values says it was made', { timeout: 600000 }, async (t) => {
    const { kvt, page, controller } = await started(t, 'sim/tests/configs/featurepages.json');
    await ops.openOperation(page, controller, 'OPERATION_WRITE_CREATE_ARRAY');
    const selector = ops.control('STR_MSG_SEL_PDRIVES_FOR_ARRAY');
    const free = await page.$$eval(`${selector} input[type="checkbox"]`, (inputs) => inputs.map((i) => i.value));
    assert.equal(free.length, 1, 'the machine\'s one free drive');
    await page.check(`${selector} input[value="${free[0]}"]`);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE');

    // Nothing changed: the form as it opens.
    const from = kvt.simLines().length;
    const refreshed = await ops.refreshCount(page);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
    await ops.waitForResult(page, refreshed);
    assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', (await notes(page)).join(' / '));
    assert.deepEqual(await notes(page), ['The logical drive was created.']);
    assert.equal(ops.writesSince(kvt, from).filter((op) => op === '51h').length, 1, 'one logical drive configuration');
    const drive = await page.getAttribute('#details', 'data-device');
    assert.match(drive, /,LD:0$/, 'the details show the new logical drive');
    assert.ok(await page.$(ops.treeButton(drive)), 'the tree lists it');
    assert.ok(await ops.notReloaded(page));
    await ops.checkScreen(page, 'featurepages-created');
});

test('the spare form of an array of two drive types offers only drives it takes', { timeout: 600000 }, async (t) => {
    const { kvt, page, controller } = await started(t, 'sim/tests/configs/large-direct.json');
    const array = controller + ',A:0';
    await ops.openOperation(page, array, 'OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    const drives = ops.control('ATTR_NAME_UNIQUE_ID');
    const offered = await page.$$eval(`${drives} input[type="checkbox"]`, (inputs) => inputs.map((i) => i.value));
    // Each offered drive's interface, and the free drives the form leaves out, read for the check.
    const interfaceOf = async (id) => {
        const sections = (await ops.pageCommand(page, 'GetDeviceDetails', [id, '3'])).RequestResult || [];
        for (const section of sections) {
            const k = (section.SectionLabels || []).indexOf('ATTR_NAME_INTERFACE');
            if (k >= 0) return section.SectionValues[k];
        }
        return '';
    };
    const kinds = new Set();
    for (const id of offered) kinds.add(await interfaceOf(id));
    assert.deepEqual(Array.from(kinds).sort(), ['ATTR_VALUE_INTERFACE_SAS', 'ATTR_VALUE_INTERFACE_SAS_SSD'], 'hard and solid-state SAS drives');
    const free = (await ops.pageCommand(page, 'EnumerateDevices', ['TypeUnassignedDrive', controller])).RequestResult;
    const left = free.filter((id) => !offered.includes(id));
    assert.equal(left.length, 3, 'the three SATA drives attached to the controller');
    for (const id of left) assert.match(await interfaceOf(id), /_SATA(_SSD)?$/, id);

    // Every drive offered ticked (each clicked at once, in the page): the array takes them all as
    // its spares.
    await page.$$eval(`${drives} input[type="checkbox"]:not(:checked)`, (inputs) => inputs.forEach((i) => i.click()));
    assert.equal(await page.getAttribute(drives, 'data-value'), offered.join('|'));
    const from = kvt.simLines().length;
    const refreshed = await ops.refreshCount(page);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
    await ops.waitForResult(page, refreshed);
    assert.deepEqual(await notes(page), ['The spare drives were changed.']);
    assert.ok(ops.writesSince(kvt, from).includes('51h'), 'the spares were written');
    for (const id of offered) assert.equal(await roleOf(page, id), 'spare', id);
    assert.ok(await ops.notReloaded(page));
    await ops.checkScreen(page, 'large-direct-spares');
});
