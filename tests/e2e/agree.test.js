// The page agrees with the machine and with itself, clicked through as a user does: on the default
// simulated machine (its second controller given a free drive its RAID 6 can take and a
// transformation rate that runs an expansion for some seconds), the logical drive of an array
// that grows holds its RAID level change back while the array transforms and offers it again once
// the expansion ends, its details and operations read afresh by the page itself, without a
// reload; every control of the settings pages starts at the value the details show, there and on
// the cache machine; a strip table's row is picked by a click on its text; an array's summary
// says what its figures are; the encryption overview marks actions the controller refuses as not
// available; deleting an array says that the arrays after it are lettered again, and they are.
// Each write is checked on the simulated machine afterwards (its devices read again over HTTP).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const FIRST = 'AC:3134319683';
const SECOND = 'AC:3732954344';
const CACHE_MACHINE = path.join(__dirname, '..', '..', 'projects', 'CONFIGMOD', 'operations', 'tests', 'configs', 'cache.json');
const MIGRATE = 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE';
// The pages that change a device's settings; the walk opens those a device offers.
const SETTINGS = [
    'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS',
    'OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS',
    'OPERATION_WRITE_SET_POWER_MODE',
    'OPERATION_WRITE_SET_SPARE_MODE',
    'OPERATION_WRITE_MANAGE_DRIVE_WRITE_CACHE_POLICY',
    'OPERATION_WRITE_SET_SANITIZE_LOCK',
    'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME',
    'OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR',
];

const shown = (name) => `#operation-page .control[data-name="${name}"]:visible`;

async function dismiss(page) {
    await page.click('#operation-page button[data-action="Dismiss"]');
    await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
}

// Executes the page, answers the server's confirmation when it asks, and waits for the result
// with the tree read again.
async function execute(page) {
    const refreshed = await ops.refreshCount(page);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
    await ops.waitForResult(page, refreshed);
}

// The rows of a device's details as the page shows them under "All details": label -> value.
async function shownRows(page, id) {
    await ops.pick(page, id);
    if ((await page.getAttribute('#details', 'data-level')) !== '3') {
        await page.selectOption('#details-level', '3');
        await page.waitForSelector('#details[data-level="3"]');
    }
    return page.$$eval('#details tr', (rows) => Object.fromEntries(rows.filter((row) => row.cells.length === 2).map((row) => [row.cells[0].textContent, row.cells[1].textContent])));
}

// A size text of the details' rows ("[STR_KIB|256]", "[STR_MIB|1]") in KiB.
function kibOf(part) {
    const found = /STR_(KIB|MIB)\|([\d.]+)/.exec(part);
    return found ? Number(found[2]) * (found[1] === 'MIB' ? 1024 : 1) : NaN;
}

// The controls of the operation page on view, as drawn and shown.
async function drawnControls(page) {
    return page.$$eval('#operation-page .control', (rows) =>
        rows
            .filter((row) => row.offsetParent !== null)
            .map((row) => ({
                name: row.dataset.name,
                label: (row.querySelector('.control-label') || {}).textContent || '',
                shown: row.dataset.shown,
                unit: (row.querySelector('.unit') || {}).textContent || '',
                offered: Array.from(row.querySelectorAll('input[type="checkbox"]')).map((input) => [input.value, input.checked]),
            }))
    );
}

const controllerOf = (id) => id.split(',')[0].replace(/:(CC|CM|EM)$/, '');
const readPercent = (value) => ((/(\d+)% read/.exec(value || '') || [])[1]);

// Where the details show the value of a control whose label they do not share: the expected and
// the start value, compared as given.
const ELSEWHERE = {
    // The ratio, on the controller cache's own details.
    ATTR_NAME_CACHE_RATIO_READ_PERCENT: (rows, id, control) => [readPercent(rows[controllerOf(id) + ':CC']['Cache ratio']), readPercent(control.shown)],
    // The logical drives whose accelerator is on, each on its own details.
    ATTR_NAME_UNIQUE_ID: (rows, id, control) => [
        control.offered.filter(([drive]) => (rows[drive] || {})['Array accelerator (controller cache)'] === 'Enabled').map(([drive]) => drive),
        control.offered.filter(([, checked]) => checked).map(([drive]) => drive),
    ],
};

// Opens every settings page the controllers, logical drives and cache nodes offer and compares
// each control's start value with what the device's details show; answers the pages opened.
async function compareSettings(page) {
    await ops.expandTree(page);
    const devices = (await page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device))).filter((id) => /^AC:\d+(,LD:\d+|:CM|:CC)?$/.test(id));
    const rows = {};
    for (const id of devices) rows[id] = await shownRows(page, id);
    const opened = [];
    for (const id of devices) {
        await ops.pick(page, id);
        const offered = await page.$$eval('#operations .operation-list:not(.unavailable) button[data-operation]', (n) => n.map((b) => b.dataset.operation));
        for (const operation of offered.filter((name) => SETTINGS.includes(name))) {
            await ops.openOperation(page, id, operation);
            opened.push(operation);
            for (const control of await drawnControls(page)) {
                const at = `${id} ${operation} ${control.name}`;
                if (ELSEWHERE[control.name]) {
                    const [expected, start] = ELSEWHERE[control.name](rows, id, control);
                    assert.deepEqual(start, expected, at);
                    continue;
                }
                // The details' row of the same label; a value the details do not show is empty.
                const row = rows[id][control.label];
                assert.equal(control.shown + (control.unit ? ' ' + control.unit : ''), row === undefined ? '' : row, at + ' starts at the value the details show');
            }
            await dismiss(page);
        }
    }
    return opened;
}

test('the page agrees with the machine', { timeout: 1400000 }, async (t) => {
    const folder = support.tempFolder('agree');
    const machine = ops.editedMachine(folder, 'agree.json', (config) => {
        const second = config.controllers[1];
        // About 40 s for the expansion of its 2 TB RAID 6.
        second.transformBlocksPerSecond = 1e8;
        second.drives[8] = { at: 'CN1:1:1', kind: 'sas-hdd', gb: 1200, rpm: 15000, model: 'ZK SAS15K 1.2T', serial: 'ZKH1E5000009' };
    });
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + machine } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);

    await t.test('every control of the settings pages starts at the value the details show', async () => {
        const opened = await compareSettings(page);
        assert.ok(opened.includes('OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS'), opened.join(' '));
        await ops.checkScreen(page, 'settings-compared');
    });

    await t.test('once the expansion ends the logical drive offers the RAID level change again, without a reload', async () => {
        const array = SECOND + ',A:0';
        const drive = SECOND + ',LD:0';
        await ops.openOperation(page, array, 'OPERATION_WRITE_MANAGE_DATA_DRIVES');
        const selector = shown('ATTR_NAME_UNIQUE_ID');
        const free = await page.$$eval(selector + ' input:not(:checked)', (inputs) => inputs.map((input) => input.value));
        assert.equal(free.length, 1, 'the one drive of the array\'s kind: ' + free.join(' '));
        await page.check(`${selector} input[value="${free[0]}"]`);
        await execute(page);
        assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
        await dismiss(page);

        await ops.pick(page, drive);
        assert.match(await page.textContent('#details .summary'), /Transforming/);
        assert.notEqual(await page.getAttribute(`${ops.treeButton(drive)} > .icon`, 'data-status'), 'ok');
        const held = `#operations li[data-unavailable="${MIGRATE}"]`;
        assert.equal(await page.$(`#operations button[data-operation="${MIGRATE}"]`), null, 'not offered while the array transforms');
        assert.equal(await page.textContent(held + ' .reason'), 'The array is transforming.');
        await ops.checkScreen(page, 'expansion-running');

        // The user waits on the drive's page: it follows the task to its end by itself.
        await page.waitForFunction(
            ([id, operation]) =>
                document.getElementById('details').dataset.device === id &&
                !/Transforming/.test(document.querySelector('#details .summary').textContent) &&
                !!document.querySelector(`#operations button[data-operation="${operation}"]`),
            [drive, MIGRATE],
            { timeout: 600000, polling: 500 }
        );
        assert.equal(await page.$(held), null, 'no longer held back');
        const status = await page.$$eval('#details tr', (trs) => trs.filter((tr) => tr.cells.length === 2 && tr.cells[0].textContent === 'Status').map((tr) => tr.cells[1].textContent));
        assert.deepEqual(status, ['OK']);
        // The tree's pictures of the drive and its array follow.
        for (const id of [drive, array]) await page.waitForSelector(`${ops.treeButton(id)} > .icon[data-status="ok"]`, { timeout: 30000 });
        assert.ok(await ops.notReloaded(page), 'the page was not reloaded');
        await ops.checkScreen(page, 'expansion-ended');

        // The machine: the array holds the drive, the RAID 6 spreads over three data drives.
        const arrayRows = await ops.detailRows(page, array);
        assert.ok(Object.keys(arrayRows).some((key) => key.startsWith('STR_PHYSICAL_DRIVES / ') && key.endsWith('|' + free[0])), 'the drive is a data drive of the array');
        const driveRows = await ops.detailRows(page, drive);
        const stripe = driveRows[Object.keys(driveRows).find((key) => key.endsWith(' / ATTR_NAME_STRIPE_SIZE_KB'))] || '';
        const [strip, full] = stripe.split('|').slice(1).map(kibOf);
        assert.equal(full, 3 * strip, stripe);
    });

    await t.test("a strip table's row is picked by a click on its text", async () => {
        await ops.openOperation(page, SECOND + ',LD:1', MIGRATE);
        const table = shown('ATTR_NAME_STRIPE_SIZE_KB');
        const before = await page.getAttribute(table, 'data-value');
        const other = await page.$$eval(table + ' tr[data-value]', (rows, picked) => rows.map((row) => row.dataset.value).find((value) => value !== picked), before);
        await page.click(`${table} tr[data-value="${other}"] td:nth-child(2)`);
        assert.equal(await page.getAttribute(table, 'data-value'), other);
        assert.ok(await page.isChecked(`${table} tr[data-value="${other}"] input`));
        await dismiss(page);
    });

    await t.test("an array's summary says what its figures are", async () => {
        await ops.pick(page, FIRST + ',A:0');
        await page.selectOption('#details-level', '2');
        await page.waitForSelector('#details[data-level="2"]');
        assert.match(await page.textContent('#details .summary'), /^Free space: [\d.]+ GiB \([\d.]+%\)$/);
        assert.equal(await page.$('#details .no-details'), null, 'the level leaves the details out, the device has them');
        await ops.checkScreen(page, 'array-summary-and-status');
        await page.selectOption('#details-level', '3');
        await page.waitForSelector('#details[data-level="3"]');
    });

    await t.test('the encryption overview marks the actions the controller refuses as not available', async () => {
        await ops.pick(page, FIRST);
        await page.click('button[data-view="dashboard"]');
        await page.waitForSelector(`#dashboard[data-controller="${FIRST}"] table`);
        const rows = await page.$$eval('#dashboard tr', (trs) =>
            trs.map((tr) => ({ refused: !!tr.querySelector('.element-UNAVAILABLE_LINK') && !tr.querySelector('.element-ACTION_LINK'), ok: !!tr.querySelector('img[src$="overlay-ok.svg"]'), text: tr.innerText }))
        );
        const refused = rows.filter((row) => row.refused);
        assert.ok(refused.length > 0, 'the controller refuses the overview\'s actions');
        for (const row of refused) {
            assert.equal(row.ok, false, row.text);
            assert.match(row.text, /Not available/, row.text);
        }
        await ops.checkScreen(page, 'dashboard-refused');
        await page.click('button[data-view="devices"]');
    });

    await t.test('deleting an array says the arrays after it are lettered again, and they are', async () => {
        const arrays = async () => (await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalArray', FIRST])).RequestResult || [];
        const drivesOf = async (id) => Object.keys(await ops.detailRows(page, id)).filter((key) => key.startsWith('STR_PHYSICAL_DRIVES / ')).sort();
        const before = await arrays();
        assert.ok(before.length >= 3, before.join(' '));
        const thirdDrives = await drivesOf(before[2]);
        await ops.openOperation(page, before[1], 'OPERATION_WRITE_DELETE_ARRAY');
        const warning = await page.textContent('#operation-page');
        assert.match(warning, /The arrays after it on the controller are lettered again: deleting array A of arrays A, B and C leaves arrays A and B\./);
        await execute(page);
        assert.match(await page.textContent('#operation-page .note'), /Any arrays after it on the controller now carry the letters one earlier\./);
        await dismiss(page);
        const after = await arrays();
        assert.equal(after.length, before.length - 1);
        assert.deepEqual(await drivesOf(after[1]), thirdDrives, 'the third array now carries the second letter');
        assert.equal(await page.textContent(`${ops.treeButton(after[1])} .label`), 'Array B');
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});

test('on the cache machine every control of the settings pages starts at the value the details show', { timeout: 900000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + CACHE_MACHINE } });
    const page = await ops.openPage(browser, kvt);
    const opened = await compareSettings(page);
    assert.ok(opened.includes('OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR'), opened.join(' '));
    assert.deepEqual(await ops.missingTexts(page), []);
});
