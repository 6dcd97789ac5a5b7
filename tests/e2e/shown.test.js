// A page's write acts only on the device it named and on the state its form showed, by clicks,
// with the console typed in the same window meanwhile (mirror-one.json, its transformations run
// at once): a delete of a logical drive or of its array, an extension and a migration left open
// while the console deletes the logical drive and makes another on the same drives are refused,
// and the new drive stays; the spare form refuses while the console adds or removes a spare, the
// migration while the console changes the level, saying what changed; nothing is sent. On the
// same machine with a RAID 50 the controller does not list, the migration opens with no level
// picked and says why, and the console's own level says nothing changed; an extension typed at the
// drive's size as shown changes nothing and says so; an extension and an expansion that start say
// so and where they are followed. Each is checked on the simulated machine afterwards.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const MACHINE = path.join(__dirname, '..', '..', 'projects', 'CONFIGMOD', 'operations', 'tests', 'configs', 'mirror-one.json');
const CTL = 'AC:4194836553';
const DRIVE2 = CTL + ',LD:1';
const ARRAY_B = CTL + ',A:1';
const REPLACE = ['ctrl slot=3 ld 2 delete forced', 'ctrl slot=3 create type=ld drives=CN0:1:3,CN0:1:4,CN0:1:5 raid=5 size=9000'];

// mirror-one.json with its transformations finished at the controller's next look, and extra
// logical drives (edit), written into a folder of the test's own.
function machine(name, edit) {
    const config = JSON.parse(fs.readFileSync(MACHINE, 'utf8'));
    config.controllers[0].transformBlocksPerSecond = 1e13;
    if (edit) edit(config.controllers[0]);
    const folder = support.tempFolder('kvt-shown');
    const file = path.join(folder, name);
    fs.writeFileSync(file, JSON.stringify(config));
    return file;
}

async function start(t, file) {
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + file } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    let replies = 0;
    // Lines typed at the page's console, as a user types them; the view the user was in is
    // shown again, and back in the devices view the tree is listed afresh.
    const type = async (...lines) => {
        await page.click('button[data-view="console"]');
        let said = '';
        for (const line of lines) {
            const before = await page.textContent('#console-output');
            await page.fill('#console-line', line);
            await page.press('#console-line', 'Enter');
            await page.waitForSelector(`#console-output[data-replies="${++replies}"]`);
            said += (await page.textContent('#console-output')).slice(before.length);
        }
        await page.evaluate(() => (document.querySelector('#tree > ul').dataset.before = '1'));
        await page.click('button[data-view="devices"]');
        // Listed afresh down to the controller's first logical drive.
        await page.waitForSelector(`#tree > ul:not([data-before]) button[data-device="${CTL},LD:0"]`);
        return said;
    };
    return { kvt, page, type };
}

// What the console shows of the controller now (every line's first read reads the machine).
async function consoleShows(page, line) {
    return page.evaluate(async (text) => (await window.Kvt.command('BeginCLICommand', [text, { name: 'WN', value: window.Kvt.windowId() }])).OutputBuffer || '', line);
}

// The lines of one array in the console's "show config".
function arraySection(shown, letter) {
    const start = shown.indexOf('Array ' + letter + ' ');
    if (start < 0) return '';
    const rest = shown.slice(start + 1);
    const end = rest.search(/\n {3}(Array [A-Z] |Unassigned)/);
    return end < 0 ? rest : rest.slice(0, end);
}

function uniqueIdOf(shown) {
    return (shown.match(/Unique Identifier: (\S+)/) || [])[1];
}

async function notes(page) {
    return page.$$eval('#operation-page .note', (n) => n.map((x) => x.innerText.trim()).join('\n'));
}

// Execute on the open page (and Yes to a confirmation); the answer shown.
async function execute(page) {
    const refreshed = await ops.refreshCount(page);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
    await ops.waitForResult(page, refreshed);
    return notes(page);
}

async function dismiss(page) {
    await page.click('#operation-page button[data-action="Dismiss"]');
    await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
}

test('a page left open acts only on the device it named and the state it showed', { timeout: 900000 }, async (t) => {
    const { kvt, page, type } = await start(t, machine('mirror-one-fast.json'));
    await type('ctrl slot=3 create type=ld drives=CN0:1:3,CN0:1:4,CN0:1:5 raid=5 size=16384');

    const cases = [
        ['OPERATION_WRITE_DELETE_LOGICAL_DRIVE', DRIVE2, async () => {}],
        ['OPERATION_WRITE_DELETE_ARRAY', ARRAY_B, async () => {}],
        ['OPERATION_WRITE_EXTEND_LOGICAL_DRIVE', DRIVE2, async () => {
            await page.selectOption(ops.control('ATTR_NAME_VOLUME_SIZE_KB') + ' select.size-unit', 'GiB');
            await page.fill(ops.control('ATTR_NAME_VOLUME_SIZE_KB') + ' input.size', '30');
        }],
        ['OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE', DRIVE2, async () => {
            await page.check(`${ops.control('ATTR_NAME_RAID')} input[value="ATTR_VALUE_RAID_0"]`);
        }],
    ];
    for (const [operation, device, fill] of cases) {
        await t.test(operation + ' left open while the console makes a new logical drive 2 on its drives', async () => {
            await ops.openOperation(page, device, operation);
            await fill();
            await type(...REPLACE);
            const made = await consoleShows(page, 'ctrl slot=3 ld 2 show');
            assert.match(made, /Size: 8\.\d GB/, made);
            const from = kvt.simLines().length;
            const said = await execute(page);
            assert.match(said, /has changed since this page was built: the logical drive it names is another one now/, said);
            assert.match(said, /Nothing was done/);
            assert.deepEqual(ops.writesSince(kvt, from), [], 'nothing was sent');
            const after = await consoleShows(page, 'ctrl slot=3 ld 2 show');
            assert.equal(uniqueIdOf(after), uniqueIdOf(made), 'the new logical drive stays');
            assert.match(after, /Size: 8\.\d GB/);
            assert.match(after, /Fault Tolerance: 5/);
            await ops.checkScreen(page, 'replaced-' + operation);
            await dismiss(page);
        });
    }

    await t.test('the spare form refuses while the console adds and while it removes a spare', async () => {
        const spare = (bay) => `${ops.control('ATTR_NAME_UNIQUE_ID')} input[value="${CTL},PD:${bay - 1}.0"]`;
        await ops.openOperation(page, ARRAY_B, 'OPERATION_WRITE_MANAGE_SPARE_DRIVE');
        assert.equal(await page.isChecked(spare(9)), false);
        await page.check(spare(10));
        await type('ctrl slot=3 array B add spares=CN0:1:9');
        let from = kvt.simLines().length;
        let said = await execute(page);
        assert.match(said, /has changed since this page was built: the drives set under "Select the spare drives" were None on this page and are port CN0 box 1 bay 9 now\. Nothing was done/, said);
        assert.deepEqual(ops.writesSince(kvt, from), []);
        let shown = arraySection(await consoleShows(page, 'ctrl slot=3 show config'), 'B');
        assert.match(shown, /physicaldrive CN0:1:9 .*spare/, shown);
        assert.doesNotMatch(shown, /physicaldrive CN0:1:10 /, 'the drive ticked is no spare');
        await dismiss(page);

        await ops.openOperation(page, ARRAY_B, 'OPERATION_WRITE_MANAGE_SPARE_DRIVE');
        assert.equal(await page.isChecked(spare(9)), true, 'the form opens with the spare the array has');
        await page.check(spare(10));
        await type('ctrl slot=3 array B remove spares=CN0:1:9');
        from = kvt.simLines().length;
        said = await execute(page);
        assert.match(said, /were port CN0 box 1 bay 9 on this page and are None now\. Nothing was done/, said);
        assert.deepEqual(ops.writesSince(kvt, from), []);
        shown = arraySection(await consoleShows(page, 'ctrl slot=3 show config'), 'B');
        assert.match(shown, /physicaldrive CN0:1:3 /, shown);
        assert.doesNotMatch(shown, /physicaldrive CN0:1:(9|10) /, 'the spare removed stays removed');
        await dismiss(page);
    });

    await t.test('the migration refuses while the console changes the level', async () => {
        await ops.openOperation(page, DRIVE2, 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
        assert.equal(await page.isChecked(`${ops.control('ATTR_NAME_RAID')} input[value="ATTR_VALUE_RAID_5"]`), true, 'it opens at the drive\'s own level');
        await page.click(`${ops.control('ATTR_NAME_STRIPE_SIZE_KB')} tr[data-value="64"]:visible`);
        await type('ctrl slot=3 ld 2 modify raid=0 forced');
        const from = kvt.simLines().length;
        const said = await execute(page);
        assert.match(said, /has changed since this page was built: RAID level was RAID 5 on this page and is RAID 0 now\. Nothing was done/, said);
        assert.deepEqual(ops.writesSince(kvt, from), []);
        assert.match(await consoleShows(page, 'ctrl slot=3 ld 2 show'), /Fault Tolerance: 0/);
        await dismiss(page);
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});

test('migrate opens at the drive\'s own level or asks for one; extension and expansion say what they did', { timeout: 900000 }, async (t) => {
    const file = machine('mirror-one-raid50.json', (controller) => {
        controller.logicalDrives.push({ raid: '50', groups: 2, drives: [11, 12, 13, 14, 15, 16].map((bay) => 'CN0:1:' + bay), gb: 100 });
        controller.logicalDrives.push({ raid: '5', drives: ['CN0:1:3', 'CN0:1:4', 'CN0:1:5'], gb: 20 });
    });
    const { kvt, page, type } = await start(t, file);
    const first = CTL + ',LD:0';
    const raid50 = CTL + ',LD:1';

    await t.test('a RAID 50 the controller does not list: no level picked, a choice needed; the console\'s own level changes nothing', async () => {
        await ops.openOperation(page, raid50, 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
        const levels = await page.$$eval(`${ops.control('ATTR_NAME_RAID')} input`, (inputs) => inputs.map((i) => [i.value, i.checked]));
        assert.ok(!levels.some(([value]) => value === 'ATTR_VALUE_RAID_50'), JSON.stringify(levels));
        assert.deepEqual(levels.filter(([, checked]) => checked), [], 'no level is picked');
        assert.match(await notes(page), /does not list this logical drive's own RAID level \(RAID 50\)/);
        const from = kvt.simLines().length;
        const sent = await ops.submissionsDuring(page, () => page.click('#operation-page button[data-action="Execute"]'));
        assert.deepEqual(sent, [], 'Execute as it opens sends nothing');
        await page.waitForSelector(`${ops.control('ATTR_NAME_RAID')} .control-note:not([hidden])`);
        await ops.checkScreen(page, 'migrate-level-not-listed');
        await page.click('#operation-page button[data-action="Dismiss"]');
        const said = await type('ctrl slot=3 ld 2 modify raid=50');
        assert.match(said, /Nothing was changed: the logical drive has this RAID level and strip size\s+already\./, said);
        assert.deepEqual(ops.writesSince(kvt, from), []);
        assert.match(await consoleShows(page, 'ctrl slot=3 ld 2 show'), /Fault Tolerance: 50/);
    });

    await t.test('an extension typed at the drive\'s size changes nothing; one that grows it says it started', async () => {
        await ops.pick(page, first);
        const own = (await page.innerText('#details')).match(/(\d+\.\d\d) GiB/)[1];
        await ops.openOperation(page, first, 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
        const size = ops.control('ATTR_NAME_VOLUME_SIZE_KB');
        const typeSize = async (value) => {
            await page.selectOption(size + ' select.size-unit', 'GiB');
            await page.fill(size + ' input.size', value);
        };
        // Below the drive's size: refused on the page, the bound named in other words than typed.
        await typeSize('1.00');
        let sent = await ops.submissionsDuring(page, () => page.click('#operation-page button[data-action="Execute"]'));
        assert.deepEqual(sent, []);
        await page.waitForSelector(size + ' .control-note:not([hidden])');
        assert.equal(await page.textContent(size + ' .control-note'), `The value is below the minimum of ${own} GiB.`);
        // The size as the details show it: nothing sent, and the page says so.
        let from = kvt.simLines().length;
        await typeSize(own);
        let said = await execute(page);
        assert.equal(said, 'Nothing was changed: the logical drive has this size already.');
        assert.deepEqual(ops.writesSince(kvt, from), [], 'the drive did not grow');
        await ops.checkScreen(page, 'extend-own-size');
        await dismiss(page);
        await ops.pick(page, first);
        assert.match(await page.innerText('#details'), new RegExp(own.replace('.', '\\.') + ' GiB'));

        await ops.openOperation(page, first, 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
        await typeSize(String(Number(own) + 1));
        from = kvt.simLines().length;
        said = await execute(page);
        assert.match(said, /^The logical drive's extension has started and runs in the background: the Activities view and the logical drive's details show it as transforming/, said);
        assert.ok(ops.writesSince(kvt, from).includes('54h'), 'the extension was sent');
        await dismiss(page);
    });

    await t.test('an expansion clicked says it started; the console\'s says so too', async () => {
        const array = CTL + ',A:2';
        await ops.openOperation(page, array, 'OPERATION_WRITE_MANAGE_DATA_DRIVES');
        await page.check(`${ops.control('ATTR_NAME_UNIQUE_ID')} input[value="${CTL},PD:5.0"]`);
        let from = kvt.simLines().length;
        const said = await execute(page);
        assert.match(said, /^The array's expansion has started and runs in the background: the Activities view and the details of its logical drives show them as transforming/, said);
        assert.ok(ops.writesSince(kvt, from).includes('54h'), 'the expansion was sent');
        await dismiss(page);
        from = kvt.simLines().length;
        const typed = await type('ctrl slot=3 array C add drives=CN0:1:7 forced');
        assert.match(typed, /The array's expansion has started and runs in the background: "show" on its\s+logical drives reports them as Transforming/, typed);
        assert.ok(ops.writesSince(kvt, from).includes('54h'));
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});
