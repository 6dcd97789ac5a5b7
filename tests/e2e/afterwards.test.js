// What the page shows after a change, clicked through as a user does on the default simulated
// machine: a drive flashed at the console leaves no drive of the page offering a drive flash (a
// form of WRITE BUFFER controls the page has no image for), neither at once nor after a reload;
// and after a delete (an array, a logical drive, the whole configuration) the details and the
// operations are the controller's, never those of the device that took the deleted one's place;
// after every kind of write (deletes, a create, a settings change) its outcome is in the window,
// above the details read again; and a setting written while a logical drive extends, from the
// page and from the console, leaves the page showing the drive's progress as a fresh read of it
// does (in the verify mode, with no reuse that differs). Each checks the simulated machine
// afterwards (its devices read again over HTTP).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const FIRST = 'AC:3134319683';
const DRIVE_FLASH = 'OPERATION_WRITE_FLASH_PHYSICAL_DRIVE';

// The CRC-32 the simulated firmware images end with (zlib's).
function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
    }
    return (crc ^ 0xffffffff) >>> 0;
}

// A firmware image as the simulated drives take it (sim/src/controller/FirmwareImage.h): magic,
// kind, flags, model, version, payload length, the payload, its CRC.
function firmwareImage(model, version, payload) {
    const image = Buffer.alloc(48 + payload + 4);
    image.write('SIMFW1', 0, 'latin1');
    image.write('C', 6, 'latin1');
    image.write(model, 8, 'latin1');
    image.write(version, 40, 'latin1');
    image.writeUInt32LE(payload, 44);
    for (let i = 0; i < payload; ++i) image[48 + i] = (i * 31 + 7) & 0xff;
    image.writeUInt32LE(crc32(image.subarray(0, 48 + payload)), 48 + payload);
    return image;
}

async function typeLine(page, line, replies) {
    await page.fill('#console-line', line);
    await page.press('#console-line', 'Enter');
    await page.waitForSelector(`#console-output[data-replies="${replies}"]`);
    return page.textContent('#console-output');
}

// The operations the device's list shows, offered or not, as its entries name them.
async function listedOperations(page, id) {
    await ops.pick(page, id);
    return page.$$eval('#operations [data-operation], #operations [data-unavailable]', (items) => items.map((item) => item.dataset.operation || item.dataset.unavailable));
}

async function drivesOf(page, controller) {
    return page.$$eval(`#tree button[data-device^="${controller},PD:"]`, (buttons) => buttons.map((b) => b.dataset.device));
}

test('a drive flashed at the console leaves no drive offering a flash the page cannot fill', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('afterwards-flash');
    const image = path.join(folder, 'drive.bin');
    fs.writeFileSync(image, firmwareImage('ZK SAS10K 600', 'ZK02', 60000));
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const drives = await drivesOf(page, FIRST);
    assert.ok(drives.length >= 10, drives.join(' '));

    await page.click('button[data-view="console"]');
    const output = await typeLine(page, `ctrl slot=3 pd 1I:1:1 flash file=${image} mode=7 forced`, 1);
    assert.match(output, /\nDone\.\nThe drive took the new image: it runs firmware ZK02\.\n/);
    // Back in the devices view after a console line the page lists the tree again and opens the
    // controllers that were open: the drives are picked from that list.
    await page.evaluate(() => (document.querySelector('#tree > ul').dataset.before = 'console'));
    await page.click('button[data-view="devices"]');
    await page.waitForSelector('#tree > ul:not([data-before])');
    await page.waitForSelector(ops.treeButton(drives[drives.length - 1]));

    // The machine's drive runs the image now.
    const rows = await ops.detailRows(page, FIRST + ',PD:0.0');
    assert.equal(rows['STR_PHYSICAL_DRIVE_DETAILS / ATTR_NAME_FIRMWARE_REVISION'].trim(), 'ZK02');
    const offering = [];
    for (const id of drives) if ((await listedOperations(page, id)).includes(DRIVE_FLASH)) offering.push(id);
    assert.deepEqual(offering, [], 'drives offering the drive flash');
    await ops.checkScreen(page, 'after-console-flash');

    await page.reload();
    await page.waitForSelector('#tree[data-loaded="true"]');
    await ops.expandTree(page);
    for (const id of drives) assert.ok(!(await listedOperations(page, id)).includes(DRIVE_FLASH), id + ' after a reload');
    assert.deepEqual(await ops.missingTexts(page), []);
});

// Executes the page, answers the server's confirmation when it asks, and waits for the result
// with the tree read again.
async function execute(page) {
    const refreshed = await ops.refreshCount(page);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
    await ops.waitForResult(page, refreshed);
}

async function arraysOf(page, controller) {
    return (await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalArray', controller])).RequestResult || [];
}

// The data drives of an array, as its details list them.
async function arrayDrives(page, array) {
    return Object.keys(await ops.detailRows(page, array))
        .filter((key) => key.startsWith('STR_PHYSICAL_DRIVES / '))
        .sort();
}

// What the page shows beside the result: the device of its details and of its operation list.
async function shownDevice(page) {
    return [await page.getAttribute('#details', 'data-device'), await page.getAttribute('#operations', 'data-device')];
}

test('after a delete the page shows the controller, not the device that took its place', { timeout: 900000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);

    await t.test('an array deleted: the next array takes its letter, the page shows the controller', async () => {
        const before = await arraysOf(page, FIRST);
        assert.ok(before.length >= 3, before.join(' '));
        const secondDrives = await arrayDrives(page, before[1]);
        await ops.openOperation(page, before[0], 'OPERATION_WRITE_DELETE_ARRAY');
        await execute(page);
        assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
        const after = await arraysOf(page, FIRST);
        assert.equal(after.length, before.length - 1);
        assert.equal(after[0], before[0], 'the deleted array\'s id names another array now');
        assert.deepEqual(await arrayDrives(page, after[0]), secondDrives, 'the second array carries the first letter');
        assert.deepEqual(await shownDevice(page), [FIRST, FIRST]);
        assert.equal(await page.$('#operations button[data-operation="OPERATION_WRITE_DELETE_ARRAY"]'), null, 'no delete of another array at hand');
        assert.equal(await page.$('#tree button.selected[data-device="' + before[0] + '"]'), null);
        await ops.checkScreen(page, 'array-deleted');
        await page.click('#operation-page button[data-action="Dismiss"]');
    });

    await t.test('a logical drive deleted, then the configuration cleared: the page shows the controller', async () => {
        const [drive] = (await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalDrive', FIRST])).RequestResult;
        await ops.openOperation(page, drive, 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
        await execute(page);
        assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
        assert.deepEqual(await shownDevice(page), [FIRST, FIRST]);
        await page.click('#operation-page button[data-action="Dismiss"]');

        await ops.openOperation(page, FIRST, 'OPERATION_WRITE_CLEAR_CONFIGURATION');
        await execute(page);
        assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
        assert.deepEqual(await arraysOf(page, FIRST), []);
        assert.deepEqual(await shownDevice(page), [FIRST, FIRST]);
        await page.click('#operation-page button[data-action="Dismiss"]');
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});

// The percent of the logical drive's status as a details reply gives it (the status row's last
// figure) or a console status line says it ("Transforming, 12.34% complete").
function shownPercent(reply) {
    for (const section of reply.RequestResult || [])
        for (const [k, label] of (section.SectionLabels || []).entries())
            if (label === 'ATTR_NAME_STATUS') return Number((String(section.SectionValues[k]).match(/([\d.]+)[^\d.]*$/) || [])[1]);
    return NaN;
}
function typedPercent(output) {
    return Number((output.match(/([\d.]+)% complete\s*$/) || [])[1]);
}

test('a setting written while a logical drive extends shows its progress as a fresh read does', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('afterwards-task');
    // Some ten minutes for the extension of the archive (logical drive 5) to 8 TB: it moves on by a
    // sixth of a percent a second while the settings are written.
    const machine = ops.editedMachine(folder, 'task.json', (config) => {
        config.controllers[0].transformBlocksPerSecond = 2.6e7;
    });
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + machine } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const archive = FIRST + ',LD:4';
    let replies = 0;
    const line = async (text) => {
        const before = await page.textContent('#console-output');
        return (await typeLine(page, text, ++replies)).slice(before.length);
    };
    const toView = async (view) => {
        await page.click(`button[data-view="${view}"]`);
        if (view === 'devices') await page.waitForSelector('#tree[data-loaded="true"]');
    };
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    await toView('console');
    assert.doesNotMatch(await line('ctrl slot=3 ld 5 modify size=max forced'), /Error/);
    // How fast the extension moves: two fresh readings of the console's a few seconds apart.
    const first = typedPercent(await line('ctrl slot=3 ld 5 show status'));
    const from = Date.now();
    await pause(3000);
    const perSecond = (typedPercent(await line('ctrl slot=3 ld 5 show status')) - first) / ((Date.now() - from) / 1000);
    assert.ok(perSecond > 0.05, 'the extension moves on: ' + perSecond + ' % a second');
    await toView('devices');
    await ops.pick(page, archive);

    // Each write is followed by what the page shows of the logical drive, then by a fresh read of
    // it: the two differ by no more than the extension moved on meanwhile (the figure the last
    // full read found is seconds older). The page's writes: its settings page opened, then, some
    // seconds on, submitted; the console's: a modify line, then its own fresh status line. Each
    // write changes the priority, from the medium one the machine starts with (neither road sends
    // anything for the one the controller has).
    for (const [road, priority] of [['page', 'LOW'], ['console', 'high'], ['page', 'LOW'], ['console', 'high']]) {
        let freshBefore = -Infinity;
        let written;
        if (road === 'page') {
            await ops.openOperation(page, FIRST, 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
            await pause(3000);
            await page.click(`${ops.control('ATTR_NAME_REBUILD_PRIORITY')} button.slider-tick[data-value="ATTR_VALUE_REBUILD_PRIORITY_${priority}"]`);
            written = Date.now();
            await execute(page);
            assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
            await page.click('#operation-page button[data-action="Dismiss"]');
        } else {
            await toView('console');
            await pause(3000);
            written = Date.now();
            assert.equal(await line('ctrl slot=3 modify rebuildpriority=' + priority), '> ctrl slot=3 modify rebuildpriority=' + priority + '\n');
            freshBefore = typedPercent(await line('ctrl slot=3 ld 5 show status'));
            await toView('devices');
        }
        const shown = shownPercent(await ops.pageCommand(page, 'GetDeviceDetails', [archive, '3']));
        const fresh = shownPercent(await ops.pageCommand(page, 'RefreshDeviceDetails', [archive, '3']));
        const movedSince = perSecond * ((Date.now() - written) / 1000) + 0.02;
        const at = `after the ${road}'s write: shown ${shown}, fresh ${fresh} (the console's before ${freshBefore}), at most ${movedSince} apart`;
        assert.ok(shown >= freshBefore && shown <= fresh && fresh - shown <= movedSince, at);
    }
    // The verify mode (KVT_VERIFY_REUSE=1) found no reuse that differs from a fresh read.
    assert.equal(await kvt.stop(), 0, kvt.stderr);
});

// The operation page's box and the window, as the user sees them now.
async function outcomeBox(page) {
    return page.evaluate(() => {
        const box = document.getElementById('operation-page').getBoundingClientRect();
        return { top: Math.round(box.top), bottom: Math.round(box.bottom), window: innerHeight, scrolled: Math.round(scrollY), page: document.documentElement.scrollHeight };
    });
}

// Each write's outcome in a 1280 x 900 window, the details at "All details" read again after it:
// the result box lies within the window, without scrolling, whatever the details above it grew to.
test('after every write its outcome is in the window', { timeout: 900000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const page = await ops.openPage(browser, kvt, { width: 1280, height: 900 });
    await ops.expandTree(page);
    const inWindow = async (what, note) => {
        const box = await outcomeBox(page);
        t.diagnostic(what + ': ' + JSON.stringify(box));
        assert.equal(await page.getAttribute('#operation-page', 'data-state'), 'result', what);
        assert.ok(box.top >= 0 && box.bottom <= box.window, what + ': the result at ' + JSON.stringify(box));
        const said = (await page.textContent('#operation-page .note')).trim();
        assert.ok(said.startsWith(note), what + ': ' + said);
        await ops.checkScreen(page, 'in-window-' + what);
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
    };

    // Slot 3: "data" and "logs" share array A, "boot" is alone in B, "archive" alone in D; a
    // logical drive is deleted only when it is the last of its array.
    await ops.openOperation(page, FIRST + ',A:3', 'OPERATION_WRITE_DELETE_ARRAY');
    await execute(page);
    await inWindow('delete-array', 'The array was deleted.');

    await ops.openOperation(page, FIRST + ',LD:2', 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
    await execute(page);
    assert.deepEqual(await shownDevice(page), [FIRST, FIRST]);
    await inWindow('delete-last-logical-drive', 'The logical drive was deleted.');

    // "logs", the last logical drive of array A, which keeps "data".
    await ops.openOperation(page, FIRST + ',LD:1', 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
    await execute(page);
    assert.deepEqual(await shownDevice(page), [FIRST, FIRST]);
    await inWindow('delete-logical-drive', 'The logical drive was deleted.');

    // A RAID 0 on the archive's four drives, freed above.
    await ops.openOperation(page, FIRST, 'OPERATION_WRITE_CREATE_ARRAY');
    const selector = ops.control('STR_MSG_SEL_PDRIVES_FOR_ARRAY');
    for (const bay of [8, 9, 10, 11]) await page.check(`${selector} input[value="${FIRST},PD:${bay}.0"]`);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    await execute(page);
    await inWindow('create', 'The logical drive was created.');

    await ops.openOperation(page, FIRST, 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
    await page.click(`${ops.control('ATTR_NAME_REBUILD_PRIORITY')} button.slider-tick[data-value="ATTR_VALUE_REBUILD_PRIORITY_LOW"]`);
    await execute(page);
    await inWindow('settings', 'The controller settings were saved.');
    assert.deepEqual(await ops.missingTexts(page), []);
});
