// Changes a user makes by clicking, on the default simulated machine with the first controller's
// transformations done at once and the second's running slowly: a logical drive made in this run
// extended (the controller refusing the first try, which the page explains), its array given a
// drive more and the drive migrated to another RAID level; the create form keeping a typed size
// when another strip is picked; the priority sliders taking the tick nearest the click; a RAID
// level change keeping the drive's strip, its status in words while it runs, and the activities
// of every controller; the migrate and extend forms submitted as they open; a drive's
// identification LED. Each checks the simulated machine afterwards (its devices read again over
// HTTP).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const FAST = 'AC:3134319683';
const SLOW = 'AC:3732954344';
const FREED = ['PD:8.0', 'PD:9.0', 'PD:10.0', 'PD:11.0'].map((d) => FAST + ',' + d);
const TIB = 1024 * 1024 * 1024;

// The value of the row whose label is label, in a device's rows read afresh.
function rowValue(rows, label) {
    const found = Object.entries(rows).find(([key]) => key.endsWith(' / ' + label));
    return found ? found[1] : undefined;
}

// Executes the page, answers the server's confirmation when it asks, and waits for the result
// with the tree read again.
async function execute(page) {
    const refreshed = await ops.refreshCount(page);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
    await ops.waitForResult(page, refreshed);
}

// Picks a device until its list offers operation: a change still running (read again each time)
// holds back the next one.
async function pickOffering(page, id, operation) {
    await support.waitFor(operation + ' on ' + id, async () => {
        await ops.pageCommand(page, 'RefreshDeviceDetails', [id, '0']);
        await ops.pick(page, FAST);
        await ops.pick(page, id);
        return page.$(`#operations button[data-operation="${operation}"]`);
    }, 60000, 500);
}

async function dismiss(page) {
    await page.click('#operation-page button[data-action="Dismiss"]');
    await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
}

const shown = (name) => `#operation-page .control[data-name="${name}"]:visible`;

test('changes made by clicking', { timeout: 1400000 }, async (t) => {
    const folder = support.tempFolder('changes');
    const machine = ops.editedMachine(folder, 'changes.json', (config) => {
        const [fast, slow] = config.controllers;
        fast.transformBlocksPerSecond = 1e15;
        slow.transformBlocksPerSecond = 1000;
        // The first layout change the first controller is sent is refused as the controller
        // refuses a field it does not take.
        config.faults = [{ controller: 'ctl1', bmic: '0x54', writesOnly: true, action: 'check', sense: [5, 0x26, 0], times: 1 }];
    });
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + machine } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);

    await t.test('a logical drive made now extends, its array expands, and it migrates', async () => {
        // The RAID 6 on the 4 TB drives goes, and three of them make a new array.
        await ops.openOperation(page, FAST + ',LD:4', 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
        await execute(page);
        await dismiss(page);
        const oldArray = FAST + ',A:3';
        if (await page.$(ops.treeButton(oldArray))) {
            await ops.openOperation(page, oldArray, 'OPERATION_WRITE_DELETE_ARRAY');
            await execute(page);
            await dismiss(page);
        }
        await ops.openOperation(page, FAST, 'OPERATION_WRITE_CREATE_ARRAY');
        const selector = ops.control('STR_MSG_SEL_PDRIVES_FOR_ARRAY');
        for (const id of FREED.slice(0, 3)) await page.check(`${selector} input[value="${id}"]`);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE');

        // The size typed stays when another strip is picked.
        await page.check(`${ops.control('ATTR_NAME_RAID')} input[value="ATTR_VALUE_RAID_5"]`);
        const size = shown('ATTR_NAME_VOLUME_SIZE_KB');
        await page.selectOption(size + ' select.size-unit', 'TiB');
        await page.fill(size + ' input.size', '2');
        assert.equal(await page.getAttribute(size, 'data-value'), String(2 * TIB));
        await page.check(`${shown('ATTR_NAME_STRIPE_SIZE_KB')} input[value="64"]`);
        assert.equal(await page.inputValue(size + ' input.size'), '2', 'the size typed, under the strip picked');
        assert.equal(await page.getAttribute(size, 'data-value'), String(2 * TIB));
        await ops.checkScreen(page, 'create-size-kept');
        await execute(page);
        const drive = await page.getAttribute('#details', 'data-device');
        assert.match(drive, /,LD:\d+$/);
        let rows = await ops.detailRows(page, drive);
        assert.equal(rowValue(rows, 'ATTR_NAME_RAID'), 'ATTR_VALUE_RAID_5');
        await dismiss(page);

        // The controller refuses the first extension: the page gives the reason in words.
        await pickOffering(page, drive, 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
        await ops.openOperation(page, drive, 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
        const extend = shown('ATTR_NAME_VOLUME_SIZE_KB');
        await page.selectOption(extend + ' select.size-unit', 'TiB');
        await page.fill(extend + ' input.size', '3');
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError');
        const reason = await page.textContent('#operation-page .note');
        assert.equal(reason.trim(), 'The controller refused the command it was sent for this change.');
        await ops.checkScreen(page, 'extend-refused');
        await dismiss(page);

        await ops.openOperation(page, drive, 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
        await page.selectOption(extend + ' select.size-unit', 'TiB');
        await page.fill(extend + ' input.size', '3');
        await execute(page);
        assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
        rows = await ops.detailRows(page, drive);
        assert.match(rowValue(rows, 'ATTR_NAME_VOLUME_SIZE_KB'), /^3\.00 TiB /, 'extended to 3 TiB');
        await dismiss(page);

        // The fourth freed drive joins the array.
        const array = await page.$eval(ops.treeButton(drive), (b) => b.closest('li').parentElement.closest('li').querySelector(':scope > button[data-device]').dataset.device);
        assert.match(array, /,A:\d+$/);
        await pickOffering(page, array, 'OPERATION_WRITE_MANAGE_DATA_DRIVES');
        await ops.openOperation(page, array, 'OPERATION_WRITE_MANAGE_DATA_DRIVES');
        await page.check(`${shown('ATTR_NAME_UNIQUE_ID')} input[value="${FREED[3]}"]`);
        await execute(page);
        assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
        assert.ok(await page.$(`#tree li:has(> button[data-device="${array}"]) button[data-device="${FREED[3]}"]`), 'the drive is below the array');
        await dismiss(page);

        await pickOffering(page, drive, 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
        await ops.openOperation(page, drive, 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
        await page.check(`${ops.control('ATTR_NAME_RAID')} input[value="ATTR_VALUE_RAID_6"]`);
        await execute(page);
        assert.match(await page.textContent('#operation-page .note'), /^The logical drive's migration has started and runs in the background: the Activities view and the logical drive's details show it as transforming/);
        rows = await ops.detailRows(page, drive);
        assert.equal(rowValue(rows, 'ATTR_NAME_RAID'), 'ATTR_VALUE_RAID_6');
        await dismiss(page);
    });

    await t.test('the migrate and extend forms as they open: nothing changed is said, growth is made', async () => {
        const drive = FAST + ',LD:1';
        await pickOffering(page, drive, 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
        await ops.openOperation(page, drive, 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
        let from = kvt.simLines().length;
        await execute(page);
        assert.equal((await page.textContent('#operation-page .note')).trim(), 'Nothing was changed: the logical drive has this RAID level and strip size already.');
        assert.deepEqual(ops.writesSince(kvt, from), [], 'the migration sent nothing');
        await dismiss(page);

        // The extension starts at a size that grows the drive, which the controller takes.
        const before = rowValue(await ops.detailRows(page, drive), 'ATTR_NAME_VOLUME_SIZE_KB');
        await pickOffering(page, drive, 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
        await ops.openOperation(page, drive, 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
        from = kvt.simLines().length;
        await execute(page);
        assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
        assert.deepEqual(ops.writesSince(kvt, from), ['54h']);
        const after = rowValue(await ops.detailRows(page, drive), 'ATTR_NAME_VOLUME_SIZE_KB');
        assert.notEqual(after, before, 'the drive grew: ' + before + ' to ' + after);
        await dismiss(page);
    });

    await t.test('a priority slider takes the tick nearest the click, a tick label its value, and saves it', async () => {
        await ops.openOperation(page, SLOW, 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
        const slider = ops.control('ATTR_NAME_REBUILD_PRIORITY');
        const clickNear = async (value) => {
            const tick = await page.$(`${slider} button.slider-tick[data-value="${value}"]`);
            const at = await tick.boundingBox();
            const track = await (await page.$(slider + ' input[type="range"]')).boundingBox();
            await page.mouse.click(track.x + track.width / 2, at.y + at.height / 2);
        };
        for (const value of ['ATTR_VALUE_REBUILD_PRIORITY_LOW', 'ATTR_VALUE_REBUILD_PRIORITY_HIGH', 'ATTR_VALUE_REBUILD_PRIORITY_MEDIUM']) {
            await clickNear(value);
            assert.equal(await page.getAttribute(slider, 'data-value'), value, 'a click beside the tick of ' + value);
        }
        await page.click(`${slider} button.slider-tick[data-value="ATTR_VALUE_REBUILD_PRIORITY_HIGH"]`);
        assert.equal(await page.getAttribute(slider, 'data-value'), 'ATTR_VALUE_REBUILD_PRIORITY_HIGH');
        assert.equal(await page.getAttribute(slider, 'data-shown'), 'High');
        await ops.checkScreen(page, 'slider-high');
        await execute(page);
        const rows = await ops.detailRows(page, SLOW);
        assert.equal(rows['STR_LABEL_CONTROLLER_SETTINGS / ATTR_NAME_REBUILD_PRIORITY'], 'ATTR_VALUE_REBUILD_PRIORITY_HIGH', 'the value clicked is the one saved');
        await dismiss(page);
    });

    await t.test('a RAID level change keeps the strip and shows its full stripe; the migration reads as running', async () => {
        // Logical drive 2 of the second controller: RAID 1+0 of four drives, 64 KiB strips.
        const drive = SLOW + ',LD:1';
        await ops.openOperation(page, drive, 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
        await page.check(`${ops.control('ATTR_NAME_RAID')} input[value="ATTR_VALUE_RAID_5"]`);
        const strip = shown('ATTR_NAME_STRIPE_SIZE_KB');
        assert.equal(await page.getAttribute(strip, 'data-value'), '64', 'the drive\'s strip');
        assert.equal(await page.textContent(strip + ' tr[data-value="64"] td:last-child'), '192 KiB', 'three data drives wide');
        const full = await page.$$eval(strip + ' tr', (rows) => rows.slice(1).map((row) => row.cells[2].textContent));
        assert.ok(full.every((cell) => /KiB$/.test(cell)), 'every strip shows its full stripe: ' + full.join(' '));
        await ops.checkScreen(page, 'migrate-strip-kept');
        await execute(page);
        const rows = await ops.detailRows(page, drive);
        assert.equal(rowValue(rows, 'ATTR_NAME_RAID'), 'ATTR_VALUE_RAID_5');
        assert.equal(rowValue(rows, 'ATTR_NAME_STRIPE_SIZE_KB'), '<0strip> / <1stripe>|[STR_KIB|64]|[STR_KIB|192]');
        await dismiss(page);
        await ops.pick(page, drive);
        const details = await page.innerText('#details');
        assert.match(details, /Transforming \(\d+\.\d\d%?\)/, details);
        assert.doesNotMatch(details, /[Ee]xpanding/, 'a migration is not called an expansion');
        assert.doesNotMatch(await page.textContent('#details .summary'), /(^|· )\d+\.\d\d( ·|$)/, 'no bare number in the heading');
        await ops.checkScreen(page, 'migration-running');

        // The activities list every controller's tasks, whichever controller was picked last.
        await ops.pick(page, FAST);
        await page.click('button[data-view="activities"]');
        await page.waitForSelector(`#activities tr[data-device="${drive}"]`);
        const row = await page.textContent(`#activities tr[data-device="${drive}"]`);
        assert.match(row, /Transforming/);
        await ops.checkScreen(page, 'activities');
        await page.click('button[data-view="devices"]');
    });

    await t.test('a drive\'s details show its identification LED, off, and blinking once identified', async () => {
        const drive = SLOW + ',PD:8.0';
        await ops.pick(page, drive);
        const led = () => page.$eval('#details', (d) => {
            const row = Array.from(d.querySelectorAll('tr')).find((tr) => tr.cells[0] && tr.cells[0].textContent === 'Identification LED');
            return row ? row.cells[1].textContent : null;
        });
        await page.selectOption('#details-level', '3');
        await page.waitForSelector('#details[data-level="3"]');
        assert.equal(await led(), 'Off');
        const before = await ops.answers(page);
        await page.click('#identify');
        await ops.waitForAnswer(page, before);
        assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_DEVICE_BLINK');
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError');
        await page.click('#details-refresh');
        await support.waitFor('the LED blinking', async () => (await led()) === 'Blinking');
        await ops.checkScreen(page, 'drive-led-blinking');
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});
