// The page stays true to the machine, on the big transformation machine
// (sim/tests/configs/xform-big.json: 63 arrays on one controller): after each write the tree is
// listed again without a reload; an entry for a device that has since changed (another array now
// carries its id) is refused instead of acting on the device the id names now; an expansion of a
// RAID 5 past 14 drives asks first, and no clear runs while it transforms; and when kvt ends, the
// open page says so and offers nothing more.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const MACHINE = path.join(__dirname, '..', '..', 'sim', 'tests', 'configs', 'xform-big.json');

async function arraysOf(page, controller) {
    return (await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalArray', controller])).RequestResult || [];
}

// The data drives of an array, from its details.
async function drivesOf(page, array) {
    const sections = (await ops.pageCommand(page, 'GetDeviceDetails', [array, '3'])).RequestResult || [];
    const section = sections.find((s) => s.SectionName === 'STR_PHYSICAL_DRIVES') || {};
    return (section.SectionLabels || []).slice().sort();
}

async function treeLabel(page, id) {
    return page.textContent(`${ops.treeButton(id)} .label`);
}

test('the page stays true to the machine', { timeout: 1400000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + MACHINE } });
    const page = await ops.openPage(browser, kvt);
    const controller = await page.getAttribute('#tree > ul > li > button[data-device]', 'data-device');
    await ops.expandTree(page);

    await t.test('an entry whose device changed is refused, and the array now carrying its id stays', async () => {
        const [first, second, third] = await arraysOf(page, controller);
        const count = (await arraysOf(page, controller)).length;
        const thirdDrives = await drivesOf(page, third);
        await ops.pick(page, second);

        // Another client deletes the first array: the others are lettered again below the page.
        const opened = await ops.pageCommand(page, 'GetOperationDetails', ['OPERATION_WRITE_DELETE_ARRAY', first]);
        const deleted = await ops.pageCommand(page, 'ExecuteOperation', [
            ['PageId', opened.RequestResult.PageId],
            ['Button', 'Execute'],
        ]);
        assert.match(String(deleted.RequestResult.Status), /^Executed/);
        assert.equal((await arraysOf(page, controller)).length, count - 1);
        assert.deepEqual(await drivesOf(page, second), thirdDrives, 'the second id now names the third array');

        // The user goes on from the entry as listed: nothing is deleted, the reason is shown and
        // the tree is listed again.
        const from = kvt.simLines().length;
        const refreshed = await ops.refreshCount(page);
        await ops.openOperation(page, second, 'OPERATION_WRITE_DELETE_ARRAY');
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError');
        assert.match(await page.textContent('#operation-page .note'), /has changed since this page was built/);
        await page.waitForFunction((before) => Number(document.getElementById('tree').dataset.refreshed || '0') > before, refreshed);
        assert.deepEqual(ops.writesSince(kvt, from), [], 'nothing was written');
        const arrays = await arraysOf(page, controller);
        assert.equal(arrays.length, count - 1);
        assert.deepEqual(await drivesOf(page, second), thirdDrives, 'the array the user did not pick still exists');
        assert.equal((await page.$$('#tree > ul > li > ul > li > button[data-type="TypeLogicalArray"]')).length, count - 1, 'the tree lists the arrays there are');
        assert.ok(await ops.notReloaded(page));
        await ops.checkScreen(page, 'stale-entry-refused');
        await page.click('#operation-page button[data-action="Dismiss"]');
    });

    await t.test('a renamed and a deleted logical drive show in the tree without a reload', async () => {
        const arrays = await arraysOf(page, controller);
        const drive = ((await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalDrive', arrays[0]])).RequestResult || [])[0];
        const label = await treeLabel(page, drive);
        await ops.openOperation(page, drive, 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
        const name = ops.control('ATTR_NAME_LOGICAL_DRIVE_NAME');
        // A name longer than the server allows is refused on the page with its limit; nothing is
        // sent.
        for (const [typed, reason] of [['x'.repeat(80), 'Enter at most 64 characters.']]) {
            await page.fill(name + ' input', typed);
            const sent = await ops.submissionsDuring(page, async () => {
                await page.click('#operation-page button[data-action="Execute"]');
                await page.waitForSelector(name + ' .control-note:not([hidden])');
            });
            assert.deepEqual(sent, [], JSON.stringify(typed));
            assert.equal(await page.textContent(name + ' .control-note'), reason);
        }
        // An empty name is allowed: it removes the label, and the result says so.
        await page.fill(name + ' input', '');
        let refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.equal(await page.textContent('#operation-page .note'), "The logical drive's name was removed.");
        const named = Object.entries(await ops.detailRows(page, drive)).filter(([k, v]) => k.endsWith('/ ATTR_NAME_LOGICAL_DRIVE_NAME') && v);
        assert.deepEqual(named, [], 'the machine holds no name');
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);

        await ops.openOperation(page, drive, 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
        await page.fill(name + ' input', 'renamed');
        refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        const rows = await ops.detailRows(page, drive);
        assert.ok(Object.values(rows).includes('renamed'), 'the machine holds the new name');
        assert.equal(await page.getAttribute('#details', 'data-device'), drive);
        assert.match(await page.innerText('#details'), /renamed/, 'the details shown carry the new name');

        await ops.openOperation(page, drive, 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
        // Before the final button: what will be lost, the drive with its size and its array.
        const warned = await page.$$eval('#operation-page .note', (n) => n.map((x) => x.innerText.trim()).join('\n'));
        assert.match(warned, new RegExp(label + ' \\(\\d+\\.\\d\\d GiB \\(\\d+\\.\\d\\d GB\\)\\) is deleted with all its data\\.'));
        assert.match(warned, /holds no other logical drive: it is deleted too\./);
        await ops.checkScreen(page, 'delete-last-logical-drive-asks');
        refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.deepEqual(await page.$$eval('#operation-page .note', (n) => n.map((x) => x.innerText.trim())), [
            'The logical drive was deleted.',
            'Its array held no other logical drive and was deleted with it.',
        ]);
        assert.equal(await page.$(ops.treeButton(drive)), null, 'the deleted logical drive left the tree');
        assert.equal((await arraysOf(page, controller)).length, arrays.length - 1, 'its array (its only logical drive) went with it');
        assert.equal((await page.$$('#tree > ul > li > ul > li > button[data-type="TypeLogicalArray"]')).length, arrays.length - 1);
        assert.ok(await ops.notReloaded(page));
    });

    await t.test('expanding the RAID 5 of 14 drives asks about the risk first; while it runs the configuration cannot be cleared', async () => {
        const arrays = await arraysOf(page, controller);
        const wide = arrays[arrays.length - 1];
        assert.equal((await drivesOf(page, wide)).length, 14, 'the last array holds the two RAID 5 logical drives on 14 drives');
        await ops.openOperation(page, wide, 'OPERATION_WRITE_MANAGE_DATA_DRIVES');
        const selector = ops.control('ATTR_NAME_UNIQUE_ID');
        const added = await page.$eval(`${selector} input[type="checkbox"]`, (box) => box.value);
        await page.check(`${selector} input[value="${added}"]`);
        const from = kvt.simLines().length;
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        assert.equal(await page.getAttribute('#operation-page', 'data-state'), 'confirm');
        const asked = await page.$$eval('#operation-page .note', (n) => n.map((x) => x.innerText.trim()).join('\n'));
        assert.match(asked, /RAID 4 and RAID 5 over more than 14 data drives raise the risk of data loss\./);
        assert.deepEqual(ops.writesSince(kvt, from), [], 'nothing is sent before the answer');
        await ops.checkScreen(page, 'expand-many-drives-asks');
        const refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.ok(ops.writesSince(kvt, from).includes('54h'), 'the expansion was sent');
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);

        // The controller's job runs on: a clear would cut it short, and the page says why not.
        await ops.pick(page, controller);
        const refused = `#operations li[data-unavailable="OPERATION_WRITE_CLEAR_CONFIGURATION"]`;
        assert.equal(await page.$(`#operations button[data-operation="OPERATION_WRITE_CLEAR_CONFIGURATION"]`), null);
        assert.equal(await page.$eval(refused + ' .reason', (n) => n.textContent.trim()), 'A transformation is in progress.');
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });

    await t.test('with kvt ended, the open page says so within 5 s and offers nothing', async () => {
        await kvt.stop();
        const ended = Date.now();
        await page.waitForSelector('body[data-ended="true"]', { timeout: 5000 });
        assert.ok(Date.now() - ended <= 5000);
        assert.equal(await page.textContent('#status'), 'kvt is no longer running: nothing more can be done in this window. Start kvt again to go on.');
        const enabled = await page.$$eval('button, input, select, textarea', (nodes) => nodes.filter((n) => !n.disabled).length);
        assert.equal(enabled, 0, 'no control is left to press');
        await ops.checkScreen(page, 'kvt-ended');
    });
});
