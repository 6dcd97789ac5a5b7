// Writes made from the operation pages by clicking and typing as a user, on the default simulated
// machine (its first controller refusing its first logical-drive configuration write once, moving
// logical drives, its RAID 1 array holding two more logical drives, RAID 1 and RAID 0; the second
// controller with four more unassigned drives, refusing its fourth logical-drive configuration
// write; both controllers' transformations done at once): each checks the simulated machine
// afterwards (its command log, and the devices read again over HTTP) and the tree, without a
// reload of the page.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const CTL = 'AC:3134319683';
const SPARE = CTL + ',PD:3.0';
const ARCHIVE = CTL + ',A:3';
const ARCHIVE_DRIVES = ['PD:8.0', 'PD:9.0', 'PD:10.0', 'PD:11.0'].map((d) => CTL + ',' + d);
const SECOND = 'AC:3732954344';
const QUICK = 'OPERATION_WRITE_CREATE_ARRAY_AND_RAID0';
const QUICK_DRIVES = 'STR_MSG_SEL_PDRIVES_FOR_ARRAY_AND_RAID0';

// The devices of a kind below a device, as the server lists them now.
async function listed(page, type, parent) {
    return (await ops.pageCommand(page, 'EnumerateDevices', [type, parent])).RequestResult || [];
}

// The drives of each array of a controller, by the server's grouping of its assigned drives.
async function drivesByArray(page, controller) {
    const ids = await listed(page, 'TypeAssignedDrive', controller);
    const lists = (await ops.pageCommand(page, 'GetDeviceSortLists', ['TypeAssignedDrive', controller])).RequestResult;
    const byArray = lists.FILTER_VALUES[0].GROUPS.find((g) => g.NAME === 'Array');
    const drives = {};
    for (const value of byArray ? byArray.GROUP_VALUES : []) drives[value.NAME] = value.SORT_LISTS[0].SORTLIST.map((k) => ids[k]);
    return drives;
}

// Each array of the controller not among those before: its drives and logical drives as the server
// lists them, the RAID level of each logical drive read afresh.
async function newArrays(page, controller, before) {
    const members = await drivesByArray(page, controller);
    const arrays = [];
    for (const id of (await listed(page, 'TypeLogicalArray', controller)).filter((a) => !before.includes(a))) {
        const levels = [];
        const logical = await listed(page, 'TypeLogicalDrive', id);
        for (const drive of logical) {
            const rows = await ops.detailRows(page, drive);
            levels.push(Object.entries(rows).find(([key]) => key.endsWith(' / ATTR_NAME_RAID'))[1]);
        }
        arrays.push({ id, drives: members[id] || [], logical, levels });
    }
    return arrays;
}

// The write commands since a line count, as "adapter op XXh unit N", refused ones left out.
function writesWithTargets(kvt, from) {
    return kvt
        .simLines()
        .slice(from)
        .filter((line) => / BMIC 27h /.test(line) && !/ fault /.test(line))
        .map((line) => line.split(' ')[1] + ' op ' + line.match(/ op ([0-9A-F]{2}h)/)[1] + ' unit ' + line.match(/ unit (\d+)/)[1]);
}

// What the controller is sent for each logical drive made: its configuration, its cache, its
// label and its first block's signature; the cache setting is the controller's own (unit 0).
function logicalDriveWrites(adapter, unit) {
    return [`${adapter} op 51h unit ${unit}`, `${adapter} op C0h unit 0`, `${adapter} op 57h unit ${unit}`, `${adapter} op 30h unit ${unit}`];
}

function unitOf(logicalDrive) {
    return Number(logicalDrive.match(/,LD:(\d+)$/)[1]);
}

// The arrays of a controller the page's tree lists.
async function treeArrays(page, controller) {
    const ids = await page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device));
    return ids.filter((id) => id.startsWith(controller + ',A:')).sort();
}

// Opens the quick configuration of a controller, checks its drive list starts as the server's page
// says (no drive ticked: the server names none), ticks the first count drives offered and submits
// it, answering the confirmation the server asks for. Returns the drives offered and those ticked.
async function submitQuickConfiguration(page, controller, count) {
    const [reply] = await Promise.all([
        page.waitForResponse((r) => new URL(r.url()).pathname === '/GetOperationDetails.json'),
        ops.openOperation(page, controller, QUICK),
    ]);
    const served = (await reply.json()).RequestResult.Controls.find((c) => c.Name === QUICK_DRIVES);
    const attributes = served.OperationAttributes || {};
    const named = [attributes.CURRENT_VALUE, attributes.DEFAULT_VALUE].flatMap((v) => (v ? v.split('|') : [])).filter((v) => served.Values.includes(v));
    assert.deepEqual(named, [], 'the server names no drive as chosen');
    const list = ops.control(QUICK_DRIVES);
    assert.equal(await page.getAttribute(list, 'data-widget'), 'drive-checklist');
    const boxes = await page.$$eval(`${list} input[type="checkbox"]`, (inputs) => inputs.map((i) => ({ id: i.value, checked: i.checked })));
    assert.deepEqual(boxes.filter((b) => b.checked).map((b) => b.id), named, 'the list starts at the server\'s value');
    assert.equal(await page.getAttribute(list, 'data-value'), '');
    const offered = boxes.map((b) => b.id);
    const chosen = offered.slice(0, count);
    for (const id of chosen) await page.check(`${list} input[value="${id}"]`);
    assert.equal(await page.getAttribute(list, 'data-value'), chosen.join('|'));
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    assert.equal(await page.getAttribute('#operation-page', 'data-state'), 'confirm');
    const asked = await page.$$eval('#operation-page .note', (n) => n.map((x) => x.innerText.trim()));
    assert.ok(asked.includes(`A new array with one RAID 0 logical drive will be created on each of the ${chosen.length} selected drives.`), asked.join(' / '));
    const refreshed = await ops.refreshCount(page);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    await ops.waitForResult(page, refreshed);
    return { offered, chosen };
}

function roleOf(page, id) {
    return page.$eval(`#tree li:has(> button[data-device="${id}"])`, (li) => li.dataset.role || '');
}

async function noteTexts(page) {
    return page.$$eval('#operation-page .note', (notes) => notes.map((n) => n.innerText.trim()));
}

test('writes from the operation pages', { timeout: 1400000 }, async (t) => {
    const folder = support.tempFolder('writes');
    const machine = ops.editedMachine(folder, 'writes.json', (config) => {
        config.faults = [{ controller: 'ctl1', bmic: '0x51', writesOnly: true, action: 'reject', times: 1 }];
        const [first, second] = config.controllers;
        first.logicalDrives.push({ raid: '1', drives: ['1I:1:5', '1I:1:6'], gb: 60, name: 'journal' }, { raid: '0', drives: ['1I:1:5', '1I:1:6'], gb: 60, name: 'fast' });
        // The first controller moves logical drives (feature page 0Ch/1 bFlags2 bit 3).
        first.overrides = { featurePages: [{ page: 12, subPage: 1, structure: 'SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1', fields: [{ field: 'bFlags2', value: 8 }] }] };
        // Fast enough that a change is over before the reread that follows it.
        first.transformBlocksPerSecond = 1e15;
        second.transformBlocksPerSecond = 1e15;
        // Unassigned drives of one kind for the quick configuration, the fourth of its
        // configuration writes refused (the second array of the second run: the first sends two).
        second.drives.push(...[3, 4, 5, 6].map((bay) => ({ at: 'CN1:1:' + bay, kind: 'sata-hdd', gb: 2000, rpm: 7200, model: 'ZK SATA7K 2T', serial: 'ZKH1G700000' + bay })));
        config.faults.push({ controller: 'ctl2', bmic: '0x51', writesOnly: true, action: 'reject', after: 3, times: 1 });
    });
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + machine } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);

    await t.test('a spare change the controller refuses shows its reason and changes nothing; then the spare goes and comes back', async () => {
        assert.equal(await roleOf(page, SPARE), 'spare');
        await ops.openOperation(page, CTL + ',A:0', 'OPERATION_WRITE_MANAGE_SPARE_DRIVE');
        const box = `${ops.control('ATTR_NAME_UNIQUE_ID')} input[value="${SPARE}"]`;
        assert.ok(await page.isChecked(box), 'the present spare starts ticked');
        await page.uncheck(box);
        let from = kvt.simLines().length;
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError');
        assert.deepEqual(await noteTexts(page), ['The operation failed for an unknown reason.']);
        assert.equal(await page.textContent('#operation-page .operation-status'), 'The operation failed.');
        assert.deepEqual(ops.writesSince(kvt, from), [], 'the refused write changed nothing');
        assert.ok(kvt.simLines().slice(from).some((l) => / op 51h .* fault reject/.test(l)), 'the controller was asked');
        assert.equal(await roleOf(page, SPARE), 'spare', 'the tree still shows the spare');
        await ops.checkScreen(page, 'spare-refused');
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);

        await ops.openOperation(page, CTL + ',A:0', 'OPERATION_WRITE_MANAGE_SPARE_DRIVE');
        await page.uncheck(box);
        from = kvt.simLines().length;
        const refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.equal(await page.textContent('#operation-page .note'), 'The spare drives were changed.');
        assert.deepEqual(ops.writesSince(kvt, from), ['51h', '51h'], 'one configuration write per logical drive of the array');
        assert.equal(await roleOf(page, SPARE), 'unassigned', 'the tree shows the drive unassigned');
        assert.ok(await ops.notReloaded(page));

        await ops.openOperation(page, CTL + ',A:0', 'OPERATION_WRITE_MANAGE_SPARE_DRIVE');
        assert.equal(await page.isChecked(box), false, 'the drive is offered, not ticked');
        await page.check(box);
        const again = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, again);
        assert.equal(await roleOf(page, SPARE), 'spare');
        assert.ok(await ops.notReloaded(page));
        await ops.checkScreen(page, 'spare-added');
    });

    await t.test('the spare made a roaming spare, then a dedicated one again, by choosing its type in the form', async () => {
        const array = CTL + ',A:0';
        const rowOf = (rows) => Object.entries(rows).find(([key]) => key.endsWith(' / ATTR_NAME_SPARE_REBUILD_MODE'));
        for (const [value, shown] of [
            ['ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING', 'Auto-replace'],
            ['ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED', 'Dedicated'],
        ]) {
            await ops.openOperation(page, array, 'OPERATION_WRITE_MANAGE_SPARE_DRIVE');
            const mode = ops.control('ATTR_NAME_SPARE_REBUILD_MODE');
            assert.equal(await page.getAttribute(mode, 'data-widget'), 'radio', 'the controller keeps roaming spares: the form offers the type');
            await page.check(`${mode} input[value="${value}"]`);
            // The drives offered for the type chosen, the array's spare ticked.
            const box = `#operation-page .branch[data-branch="${value}"]:not([hidden]) .control[data-name="ATTR_NAME_UNIQUE_ID"] input[value="${SPARE}"]`;
            assert.ok(await page.isChecked(box), 'the spare is offered ticked for ' + shown);
            const from = kvt.simLines().length;
            const refreshed = await ops.refreshCount(page);
            await ops.pressAndWait(page, 'button[data-action="Execute"]');
            await ops.waitForResult(page, refreshed);
            assert.equal(await page.textContent('#operation-page .note'), 'The spare drives were changed.');
            assert.deepEqual(ops.writesSince(kvt, from), ['51h', '51h'], 'the type written into each logical drive of the array');
            // The controller read again keeps the type, for the array and its spare.
            assert.deepEqual(rowOf(await ops.detailRows(page, array)).slice(1), [value]);
            assert.deepEqual(rowOf(await ops.detailRows(page, SPARE)).slice(1), [value]);
            assert.equal(await roleOf(page, SPARE), 'spare', 'the tree still shows the spare');
            await page.click('#operation-page button[data-action="Dismiss"]');
            await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
            await ops.pick(page, array);
            assert.match(await page.innerText('#details'), new RegExp('Spare type\\s*' + shown), 'the details shown say ' + shown);
            assert.ok(await ops.notReloaded(page));
        }
    });

    await t.test('saving the controller settings after changing one value changes that field only', async () => {
        const before = await ops.detailRows(page, CTL);
        await ops.openOperation(page, CTL, 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
        const slider = ops.control('ATTR_NAME_REBUILD_PRIORITY') + ' input[type="range"]';
        assert.equal(await page.inputValue(slider), '1', 'rebuild priority starts at its current value, medium');
        await page.focus(slider);
        // Down the slider, towards its "Low" tick.
        await page.keyboard.press('ArrowDown');
        assert.equal(await page.getAttribute(ops.control('ATTR_NAME_REBUILD_PRIORITY'), 'data-shown'), 'Low');
        const from = kvt.simLines().length;
        const refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.equal(await page.textContent('#operation-page .note'), 'The controller settings were saved.');
        assert.ok(ops.writesSince(kvt, from).length > 0, 'the settings were written');
        const after = await ops.detailRows(page, CTL);
        assert.deepEqual(ops.differences(before, after), [
            ['STR_LABEL_CONTROLLER_SETTINGS / ATTR_NAME_REBUILD_PRIORITY', 'ATTR_VALUE_REBUILD_PRIORITY_MEDIUM', 'ATTR_VALUE_REBUILD_PRIORITY_LOW'],
        ]);
        await ops.checkScreen(page, 'controller-settings-saved');
    });

    await t.test('the cache page changes the ratio alone, then one logical drive\'s accelerator alone', async () => {
        const drives = [0, 1, 2, 3, 4].map((n) => CTL + ',LD:' + n);
        const read = async () => {
            const rows = { controller: await ops.detailRows(page, CTL) };
            for (const id of drives) rows[id] = await ops.detailRows(page, id);
            return rows;
        };
        const changed = (a, b) => Object.keys(a).flatMap((id) => ops.differences(a[id], b[id]).map((d) => [id].concat(d)));
        const manager = CTL + ':CM';
        const before = await read();
        await ops.openOperation(page, manager, 'OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR');
        const ratio = ops.control('ATTR_NAME_CACHE_RATIO_READ_PERCENT');
        assert.equal(await page.getAttribute(ratio, 'data-value'), '10');
        for (const id of drives) assert.ok(await page.isChecked(`${ops.control('ATTR_NAME_UNIQUE_ID')} input[value="${id}"]`), id + ' starts ticked');
        await page.focus(ratio + ' input[type="range"]');
        for (let k = 0; k < 3; k++) await page.keyboard.press('ArrowRight');
        assert.equal(await page.getAttribute(ratio, 'data-value'), '25');
        let refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        const middle = await read();
        assert.deepEqual(changed(before, middle).filter(([, key]) => !/CACHE_RATIO|READ_CACHE|WRITE_CACHE/.test(key)), [], 'nothing but the cache ratio changed');

        await ops.openOperation(page, manager, 'OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR');
        assert.equal(await page.getAttribute(ratio, 'data-value'), '25', 'the ratio starts where it was saved');
        await page.uncheck(`${ops.control('ATTR_NAME_UNIQUE_ID')} input[value="${drives[3]}"]`);
        refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        const after = await read();
        const accelerators = changed(middle, after);
        assert.ok(accelerators.length > 0, 'the accelerator changed');
        assert.deepEqual(Array.from(new Set(accelerators.map(([id]) => id))), [drives[3]], 'only the logical drive unticked changed');
        await ops.checkScreen(page, 'accelerator-saved');
    });

    await t.test('a RAID 6 migrated to RAID 5 within the controller\'s safe full-stripe size, and back to RAID 6', async () => {
        // The second controller's RAID 6 of four drives; its cache sets the safe size.
        const drive = 'AC:3732954344,LD:0';
        assert.equal((await ops.detailRows(page, drive))['L0 / RAID_LEVEL'], 'ATTR_VALUE_RAID_6');
        for (const level of ['ATTR_VALUE_RAID_5', 'ATTR_VALUE_RAID_6']) {
            await ops.openOperation(page, drive, 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
            await page.check(`${ops.control('ATTR_NAME_RAID')} input[value="${level}"]`);
            const from = kvt.simLines().length;
            const refreshed = await ops.refreshCount(page);
            await ops.pressAndWait(page, 'button[data-action="Execute"]');
            if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
            await ops.waitForResult(page, refreshed);
            assert.match(await page.textContent('#operation-page .note'), /^The logical drive's migration has started and runs in the background: the Activities view/, level);
            assert.deepEqual(ops.writesSince(kvt, from), ['54h'], 'the transformation was sent');
            assert.equal((await ops.detailRows(page, drive))['L0 / RAID_LEVEL'], level);
            await page.click('#operation-page button[data-action="Dismiss"]');
            await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
        }
    });

    await t.test('the middle logical drive of an array deleted: the one after it moves down into its place', async () => {
        // The RAID 1 array holds "boot" and "journal" (RAID 1) and "fast" (RAID 0), in that order.
        const [boot, journal, fast] = [CTL + ',LD:2', CTL + ',LD:5', CTL + ',LD:6'];
        await ops.openOperation(page, journal, 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
        const from = kvt.simLines().length;
        const refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedDelete');
        assert.equal(await page.textContent('#operation-page .note'), 'The logical drive was deleted.');
        assert.deepEqual(ops.writesSince(kvt, from), ['51h', '54h'], 'deleted, then the next one laid out again');
        assert.ok(kvt.simLines().slice(from).some((l) => / BMIC 27h op 54h .* unit 6 /.test(l)), 'the change moved "fast"');
        assert.equal(await page.$(ops.treeButton(journal)), null, 'the deleted logical drive left the tree');
        assert.ok(await page.$(ops.treeButton(fast)), 'the moved one is still listed');
        assert.ok(await page.$(ops.treeButton(boot)));
        assert.ok(await ops.notReloaded(page));
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
    });

    await t.test('an array deleted, then created from its drives and cancelled: the server asks, nothing stays', async () => {
        await ops.openOperation(page, ARCHIVE, 'OPERATION_WRITE_DELETE_ARRAY');
        let refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.equal(await page.$(ops.treeButton(ARCHIVE)), null, 'the array left the tree');
        for (const id of ARCHIVE_DRIVES) assert.equal(await roleOf(page, id), 'unassigned', id);

        await ops.openOperation(page, CTL, 'OPERATION_WRITE_CREATE_ARRAY');
        const selector = ops.control('STR_MSG_SEL_PDRIVES_FOR_ARRAY');
        assert.equal(await page.getAttribute(selector, 'data-widget'), 'drive-checklist');
        for (const id of ARCHIVE_DRIVES) await page.check(`${selector} input[value="${id}"]`);
        let from = kvt.simLines().length;
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
        await page.click('#operation-page button[data-action="ConfirmExecute"]');
        // The server's own words for the cancel come first; nothing is sent before the answer.
        const asked = await page.$$eval('#operation-page .button-confirmation .note', (n) => n.map((x) => x.innerText.trim()));
        assert.equal(asked.length, 2, asked.join(' / '));
        refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, '.button-confirmation button[data-answer="yes"]');
        await ops.waitForResult(page, refreshed);
        assert.deepEqual(ops.writesSince(kvt, from), [], 'no logical drive was made');
        const arrays = (await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalArray', CTL])).RequestResult;
        assert.equal(arrays.length, 3, 'no array is left: ' + arrays.join(' '));
        for (const id of ARCHIVE_DRIVES) assert.equal(await roleOf(page, id), 'unassigned', id);
    });

    await t.test('a RAID 5 of four drives: only its controls shown, the size in TiB at its maximum, exactly that created', async () => {
        await ops.openOperation(page, CTL, 'OPERATION_WRITE_CREATE_ARRAY');
        const selector = ops.control('STR_MSG_SEL_PDRIVES_FOR_ARRAY');
        // The filter groups: the drives listed are those of the kind chosen.
        assert.ok(await page.$(`${selector} select[data-filter="filter"]`), 'the interface filter is offered');
        for (const id of ARCHIVE_DRIVES) await page.check(`${selector} input[value="${id}"]`);
        assert.equal(await page.textContent(`${selector} .selection-count`), '4 of 4 selected');
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE');

        await page.check(`${ops.control('ATTR_NAME_RAID')} input[value="ATTR_VALUE_RAID_5"]`);
        const shown = await ops.shownControls(page);
        const count = (name) => shown.filter((c) => c.name === name).length;
        assert.equal(count('ATTR_NAME_STRIPE_SIZE_KB'), 1, 'one strip-size control: RAID 5\'s');
        assert.equal(count('ATTR_NAME_VOLUME_SIZE_KB'), 1, 'one size control: RAID 5\'s');
        const strip = shown.find((c) => c.name === 'ATTR_NAME_STRIPE_SIZE_KB');
        assert.equal(strip.value, '256', 'RAID 5\'s default strip');
        // Its full stripe over three data drives is shown beside it.
        assert.equal(await page.textContent(`#operation-page .control[data-name="ATTR_NAME_STRIPE_SIZE_KB"]:visible tr[data-value="256"] td:last-child`), '768 KiB');
        const size = `#operation-page .control[data-name="ATTR_NAME_VOLUME_SIZE_KB"]:visible`;
        const maximum = await page.getAttribute(size, 'data-value');
        assert.equal(await page.inputValue(size + ' input.size'), '10.91');
        assert.equal(await page.inputValue(size + ' select.size-unit'), 'TiB');
        await ops.checkScreen(page, 'create-raid5');

        // A size above the maximum: the page says so and sends nothing.
        await page.fill(size + ' input.size', '20');
        const sent = await ops.submissionsDuring(page, async () => {
            await page.click('#operation-page button[data-action="Execute"]');
            await page.waitForSelector(size + ' .control-note:not([hidden])');
        });
        assert.deepEqual(sent, []);
        assert.equal(await page.textContent(size + ' .control-note'), 'The value is above the maximum of 10.91 TiB.');
        await ops.checkScreen(page, 'create-size-above-maximum');

        await page.click(size + ' button.size-maximum');
        assert.equal(await page.getAttribute(size, 'data-value'), maximum);
        const stripRow = `#operation-page .control[data-name="ATTR_NAME_STRIPE_SIZE_KB"]:visible`;
        await page.check(`${stripRow} input[value="128"]`);
        const from = kvt.simLines().length;
        const refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.equal(ops.writesSince(kvt, from).filter((op) => op === '51h').length, 1, 'one logical drive configuration');
        assert.equal(await page.textContent('#operation-page .operation-status'), 'Done.');

        const drive = await page.getAttribute('#details', 'data-device');
        assert.match(drive, /,LD:\d+$/, 'the details show the new logical drive');
        const rows = await ops.detailRows(page, drive);
        const value = (label) => Object.entries(rows).find(([key]) => key.endsWith(' / ' + label));
        assert.equal(value('ATTR_NAME_RAID')[1], 'ATTR_VALUE_RAID_5');
        assert.equal(value('ATTR_NAME_STRIPE_SIZE_KB')[1], '<0strip> / <1stripe>|[STR_KIB|128]|[STR_KIB|384]', 'the strip chosen');
        // The tree lists the new array with the four drives and the new logical drive.
        const array = await page.$eval(`#tree li:has(> ul button[data-device="${drive}"]) > button[data-device]`, (b) => b.dataset.device);
        for (const id of ARCHIVE_DRIVES) assert.ok(await page.$(`#tree li:has(> button[data-device="${array}"]) button[data-device="${id}"]`), id + ' below the new array');
        assert.ok(await ops.notReloaded(page));
        await ops.checkScreen(page, 'created');
    });

    await t.test('the quick configuration on two of the unassigned drives: an array with a RAID 0 logical drive on each, on that controller only', async () => {
        const unassigned = await listed(page, 'TypeUnassignedDrive', SECOND);
        const arrays = await listed(page, 'TypeLogicalArray', SECOND);
        const from = kvt.simLines().length;
        const { offered, chosen } = await submitQuickConfiguration(page, SECOND, 2);
        assert.ok(offered.length >= 3, 'three unassigned drives offered: ' + offered.join(' '));
        assert.deepEqual(offered.filter((id) => !unassigned.includes(id)), [], 'only unassigned drives offered');
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithMessage');
        assert.deepEqual(await noteTexts(page), ['2 arrays with a RAID 0 logical drive each were created.']);
        assert.equal(await page.textContent('#operation-page .operation-status'), 'Done.');

        const made = await newArrays(page, SECOND, arrays);
        const units = made.map((a) => unitOf(a.logical[0])).sort((a, b) => a - b);
        assert.deepEqual(writesWithTargets(kvt, from), units.flatMap((unit) => logicalDriveWrites('ctl2', unit)), 'each new logical drive written once, on the chosen controller only');
        assert.deepEqual(made.map((a) => a.drives).sort(), chosen.map((id) => [id]).sort(), 'an array of its own for each ticked drive');
        for (const array of made) assert.deepEqual(array.levels, ['ATTR_VALUE_RAID_0'], array.id + ' holds one RAID 0 logical drive');
        const left = offered.filter((id) => !chosen.includes(id));
        assert.deepEqual(left.filter((id) => !unassigned.includes(id)), []);
        assert.deepEqual((await listed(page, 'TypeUnassignedDrive', SECOND)).filter((id) => offered.includes(id)), left, 'the drives left unticked are still unassigned');

        for (const array of made) {
            assert.ok(await page.$(ops.treeButton(array.id)), array.id + ' in the tree');
            const below = `#tree li:has(> button[data-device="${array.id}"])`;
            assert.ok(await page.$(`${below} button[data-device="${array.drives[0]}"]`), array.drives[0] + ' below its array in the tree');
            assert.equal(await roleOf(page, array.drives[0]), 'data');
            assert.ok(await page.$(`${below} button[data-device="${array.logical[0]}"]`), array.logical[0] + ' below its array in the tree');
        }
        for (const id of left) assert.equal(await roleOf(page, id), 'unassigned', id);
        assert.deepEqual(await treeArrays(page, SECOND), (await listed(page, 'TypeLogicalArray', SECOND)).sort());
        assert.ok(await ops.notReloaded(page));
        await ops.checkScreen(page, 'quick-configuration');
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
    });

    await t.test('the quick configuration with its second logical drive refused: the page says what was made, the other drive is free again', async () => {
        const arrays = await listed(page, 'TypeLogicalArray', SECOND);
        const from = kvt.simLines().length;
        const { chosen } = await submitQuickConfiguration(page, SECOND, 2);
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError');
        assert.deepEqual(await noteTexts(page), ['The operation failed for an unknown reason. The operation stopped halfway. Done: 1 array(s) with a RAID 0 logical drive created. Not done: 1 drive(s) left unassigned.'], 'the failure, and what stays');
        assert.equal(await page.textContent('#operation-page .operation-status'), 'The operation failed.');
        const refusals = kvt.simLines().slice(from).filter((l) => / fault /.test(l));
        assert.equal(refusals.length, 1, refusals.join('\n'));
        assert.match(refusals[0], / ctl2 .* BMIC 27h op 51h .* fault reject/, 'the controller refused the second configuration write');

        const made = await newArrays(page, SECOND, arrays);
        assert.equal(made.length, 1, 'the array that received its logical drive stays, no other: ' + made.map((a) => a.id).join(' '));
        assert.deepEqual(writesWithTargets(kvt, from), logicalDriveWrites('ctl2', unitOf(made[0].logical[0])), 'the first logical drive made, nothing after the refusal');
        assert.deepEqual(made[0].levels, ['ATTR_VALUE_RAID_0']);
        assert.deepEqual(made[0].drives, [chosen[0]], 'the first drive ticked holds it');
        assert.ok((await listed(page, 'TypeUnassignedDrive', SECOND)).includes(chosen[1]), 'the other drive is unassigned again');

        assert.deepEqual(await treeArrays(page, SECOND), arrays.concat([made[0].id]).sort(), 'the tree shows the array made, no other');
        assert.equal(await roleOf(page, chosen[0]), 'data');
        assert.equal(await roleOf(page, chosen[1]), 'unassigned', 'the tree shows the other drive unassigned');
        assert.ok(await ops.notReloaded(page));
        await ops.checkScreen(page, 'quick-configuration-refused');
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});

// A controller numbers its arrays in the order of their first logical drive, and a new logical drive
// takes the lowest free number: on a machine with logical drives 0 and 2 on two arrays, the quick
// configuration's first logical drive (1) moves the user's second array from number 1 to 2 at the
// next reread. Every step must still find the array it made, and the page must show every array
// under its new number.
test('the quick configuration beside arrays the controller numbers again', { timeout: 600000 }, async (t) => {
    const folder = support.tempFolder('writes-gapped');
    const machine = path.join(__dirname, '..', '..', 'projects', 'CONFIGMOD', 'operations', 'tests', 'configs', 'create-gapped.json');
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + machine } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const controller = await page.getAttribute('#tree button[data-type="TypeQuorvexController"]', 'data-device');
    // The user's logical drives by their drives, before and after.
    const usersDrives = async () => {
        const members = await drivesByArray(page, controller);
        const held = {};
        for (const array of await listed(page, 'TypeLogicalArray', controller))
            for (const drive of await listed(page, 'TypeLogicalDrive', array)) held[unitOf(drive)] = (members[array] || []).slice().sort();
        return held;
    };
    const before = await usersDrives();
    assert.deepEqual(Object.keys(before), ['0', '2'], 'logical drives 0 and 2 before the run');
    const arrays = await listed(page, 'TypeLogicalArray', controller);
    const from = kvt.simLines().length;

    const { offered, chosen } = await submitQuickConfiguration(page, controller, 3);
    assert.equal(offered.length, 3, 'the three unassigned drives offered: ' + offered.join(' '));
    assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithMessage');
    assert.deepEqual(await noteTexts(page), ['3 arrays with a RAID 0 logical drive each were created.']);

    // The simulated controller: logical drives 1, 3 and 4 written once each, nothing else.
    assert.deepEqual(writesWithTargets(kvt, from), [1, 3, 4].flatMap((unit) => logicalDriveWrites('ctl', unit)));
    // Read afresh: the user's logical drives keep their drives; each ticked drive holds one new
    // RAID 0 logical drive in an array of its own.
    const after = await usersDrives();
    assert.deepEqual([after[0], after[2]], [before[0], before[2]], 'the user\'s logical drives keep their drives');
    const made = Object.entries(after).filter(([unit]) => !['0', '2'].includes(unit));
    assert.deepEqual(made.map(([, drives]) => drives).sort(), chosen.map((id) => [id]).sort(), 'an array of its own for each ticked drive');
    assert.deepEqual(await listed(page, 'TypeUnassignedDrive', controller), []);
    const current = await listed(page, 'TypeLogicalArray', controller);
    assert.equal(current.length, arrays.length + 3);
    for (const array of current)
        for (const drive of await listed(page, 'TypeLogicalDrive', array)) {
            const rows = await ops.detailRows(page, drive);
            const level = Object.entries(rows).find(([key]) => key.endsWith(' / ATTR_NAME_RAID'))[1];
            assert.equal(level, unitOf(drive) === 0 ? 'ATTR_VALUE_RAID_1' : 'ATTR_VALUE_RAID_0', drive);
        }

    // The tree: every array the server lists, each named by its number, each drive below its array.
    assert.deepEqual(await treeArrays(page, controller), current.slice().sort());
    for (const array of current) {
        const letter = String.fromCharCode(65 + Number(array.match(/,A:(\d+)$/)[1]));
        const text = await page.textContent(ops.treeButton(array));
        assert.match(text, new RegExp('\\b' + letter + '\\b'), array + ' is named ' + letter + ': ' + text);
    }
    for (const id of chosen) assert.equal(await roleOf(page, id), 'data', id);
    assert.ok(await ops.notReloaded(page));
    assert.deepEqual(await ops.missingTexts(page), []);
});

// A row of a device's details read afresh, by the attribute it shows.
function rowEnding(rows, name) {
    const found = Object.entries(rows).find(([key]) => key.endsWith(' / ' + name));
    return found ? found[1] : undefined;
}

// Another program changes the machine behind kvt's back before each write (the simulator applies
// it before its next command, telling kvt nothing): the page's settings form, submitted as it
// opened, writes what it showed, though the tree the page keeps still shows it; the console's
// line writes what it names; a name and a spare set another program made already, asked for on
// either road, are sent to nobody. Each is checked on the machine, read afresh, and in what was
// sent.
test('a change another program made is judged against the machine, not against the tree', { timeout: 900000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    let replies = 0;
    const typed = async (text) => {
        await page.click('button[data-view="console"]');
        const before = (await page.textContent('#console-output')).length;
        await page.fill('#console-line', text);
        await page.press('#console-line', 'Enter');
        await page.waitForSelector(`#console-output[data-replies="${++replies}"]`);
        const said = (await page.textContent('#console-output')).slice(before);
        await page.click('button[data-view="devices"]');
        await page.waitForSelector('#tree[data-loaded="true"]');
        return said;
    };
    // The tree lists its devices anew after the console's view: the device is opened once the tree
    // shows it, its controllers opened again as a user opens them.
    const open = async (device, operation) => {
        await support.waitFor('the tree to show ' + device, async () => {
            if (await page.$(ops.treeButton(device))) return true;
            await ops.expandTree(page);
            return false;
        });
        await ops.openOperation(page, device, operation);
    };
    const submitAsItOpens = async (device, operation) => {
        await open(device, operation);
        return ops.pressAndWait(page, 'button[data-action="Execute"]');
    };
    const dismiss = async () => {
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
    };
    // The default machine's slot 3 controller (ctl1): what another program sets behind kvt's
    // back, the page's value as it shows it (the row its details read afresh show), and the
    // console's line and what it leaves.
    const detail = async (name) => rowEnding(await ops.detailRows(page, CTL), name);
    const postPrompt = async () => ((await typed('ctrl slot=3 show detail')).match(/Post Prompt Timeout: (\d+) secs/) || [])[1];
    const settings = [
        { name: 'ATTR_NAME_REBUILD_PRIORITY', elsewhere: { parameter: 'bRebuildPriority', value: 118 }, page: 'ATTR_VALUE_REBUILD_PRIORITY_MEDIUM', line: 'rebuildpriority=medium', typed: 'ATTR_VALUE_REBUILD_PRIORITY_MEDIUM', held: () => detail('ATTR_NAME_REBUILD_PRIORITY') },
        { name: 'ATTR_NAME_EXPAND_PRIORITY', elsewhere: { parameter: 'bExpandPriority', value: 118 }, page: 'ATTR_VALUE_EXPAND_PRIORITY_MEDIUM', line: 'expandpriority=medium', typed: 'ATTR_VALUE_EXPAND_PRIORITY_MEDIUM', held: () => detail('ATTR_NAME_EXPAND_PRIORITY') },
        { name: 'ATTR_NAME_DRIVE_WRITE_CACHE', elsewhere: { parameter: 'bDriveConfigurationFlags', value: 1, mask: 1 }, page: 'ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED', line: 'drivewritecache=disable', typed: 'ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED', held: () => detail('ATTR_NAME_DRIVE_WRITE_CACHE') },
        { name: 'ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED', elsewhere: { surfaceDelay: 50 }, page: 'STR_UNITS_SECONDS|0.3', line: 'surfacescandelay=3', typed: 'STR_UNITS_SECONDS|3', held: () => detail('STR_SURFACE_SCAN_DELAY') },
        // The page shows no POST prompt timeout: the console alone writes it.
        { name: 'ATTR_NAME_POST_PROMPT_TIMEOUT', elsewhere: { parameter: 'bPOSTPromptTimeout', value: 30 }, line: 'postprompttimeout=5', typed: '5', held: postPrompt },
    ];

    for (const s of settings) {
        await t.test(s.name, async () => {
            for (const road of s.page ? ['page', 'console'] : ['console']) {
                if (road === 'page') assert.equal(await s.held(), s.page, 'the page shows it so');
                kvt.changeElsewhere(Object.assign({ controller: 'ctl1' }, s.elsewhere));
                const from = kvt.simLines().length;
                if (road === 'page') {
                    await submitAsItOpens(CTL, 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
                    assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
                    assert.deepEqual(await noteTexts(page), ['The controller settings were saved.'], 'something was written');
                    await dismiss();
                } else {
                    assert.doesNotMatch(await typed('ctrl slot=3 modify ' + s.line), /Error|Nothing was changed/);
                }
                assert.ok(ops.writesSince(kvt, from).length > 0, road + ': the setting was sent');
                assert.equal(await s.held(), road === 'page' ? s.page : s.typed, road + ': the machine holds what was written');
            }
        });
    }

    await t.test('a name another program gave the logical drive', async () => {
        const drive = CTL + ',LD:0';
        for (const road of ['page', 'console']) {
            const name = 'elsewhere-' + road;
            kvt.changeElsewhere({ controller: 'ctl1', logicalDrive: 0, label: name });
            const from = kvt.simLines().length;
            if (road === 'page') {
                await open(drive, 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
                await page.fill(`${ops.control('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, name);
                await ops.pressAndWait(page, 'button[data-action="Execute"]');
                await dismiss();
            } else {
                assert.match(await typed('ctrl slot=3 ld 1 modify ldl=' + name), /Nothing was changed/);
            }
            assert.deepEqual(ops.writesSince(kvt, from), [], road + ': the drive has that name: nothing is sent');
            assert.equal(rowEnding(await ops.detailRows(page, drive), 'ATTR_NAME_LOGICAL_DRIVE_NAME'), name);
        }
    });

    await t.test('a spare another program took from the array', async () => {
        for (const road of ['page', 'console']) {
            kvt.changeElsewhere({ controller: 'ctl1', logicalDrive: 0, spares: [] });
            const from = kvt.simLines().length;
            if (road === 'page') {
                // The page's tree still shows the spare; the user takes it away.
                await open(CTL + ',A:0', 'OPERATION_WRITE_MANAGE_SPARE_DRIVE');
                await page.uncheck(`${ops.control('ATTR_NAME_UNIQUE_ID')} input[value="${SPARE}"]`);
                await ops.pressAndWait(page, 'button[data-action="Execute"]');
                await dismiss();
            } else {
                assert.match(await typed('ctrl slot=3 array A remove spares=1I:1:4'), /Nothing was changed|Error/);
            }
            assert.deepEqual(ops.writesSince(kvt, from), [], road + ': the array has no spare: nothing is sent');
            // The machine read afresh: the drive is no spare.
            assert.doesNotMatch(await typed('ctrl slot=3 show config'), /1I:1:4[^\n]*spare/);
            // Given back by this road for the other's turn.
            assert.doesNotMatch(await typed('ctrl slot=3 array A add spares=1I:1:4'), /Error/);
        }
    });
    assert.deepEqual(await ops.missingTexts(page), []);
});
