// SSD caching on the caching machine (an HDD data volume and two unassigned SSDs), by clicks: the
// cache array made from a drive, its cache logical drive made with each cache line size the form
// offers, and removed again; and a cache made at the console shown on the page as the controller
// has it, with its delete, under the console's name for the feature. Each is checked on the
// machine (the simulator's command log), in the tree, in the details and at the console.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const MACHINE = path.join(__dirname, '..', '..', 'projects', 'CONFIGMOD', 'operations', 'tests', 'configs', 'ssd-caching.json');
const CTL = 'AC:4194836553';
const MANAGER = CTL + ':CM';
const SSD = CTL + ',PD:2.0';
const CACHE = CTL + ',LD:1';
const LINE = 'ATTR_NAME_CACHE_LINE_SIZE_KB';

async function consoleLine(page, line) {
    return page.evaluate(async (text) => {
        const K = window.Kvt;
        return (await K.command('BeginCLICommand', [text, { name: 'WN', value: K.windowId() }])).OutputBuffer || '';
    }, line);
}

async function treeEntries(page) {
    return page.$$eval('#tree button[data-device]', (nodes) => Object.fromEntries(nodes.map((n) => [n.dataset.device, n.dataset.type + ' ' + n.querySelector('.label').textContent])));
}

// Presses the form's own button and answers a confirmation the server asks for with yes.
async function executeConfirmed(page) {
    await ops.pressAndWait(page, `button[data-action="Execute"][data-operation="${await page.getAttribute('#operation-page', 'data-operation')}"]`);
    if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') await ops.pressAndWait(page, 'button[data-action="Execute"]');
}

async function startMachine(t) {
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + MACHINE } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    return { kvt, page };
}

// Removes the cache logical drive by its delete in the list, confirmed: gone from the machine,
// the tree and the console.
async function deleteCacheByClicks(page, kvt) {
    await ops.openOperation(page, CACHE, 'OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE');
    const from = kvt.simLines().length;
    const refreshed = await ops.refreshCount(page);
    await executeConfirmed(page);
    await ops.waitForResult(page, refreshed);
    assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', (await page.textContent('#operation-page')) || '');
    assert.ok(ops.writesSince(kvt, from).length > 0, 'the delete reached the controller');
    const entries = await treeEntries(page);
    assert.ok(!Object.values(entries).some((e) => e.startsWith('TypeCache ') && /logical drive/.test(e)), 'no cache logical drive in the tree: ' + JSON.stringify(entries));
    assert.doesNotMatch(await consoleLine(page, 'ctrl slot=3 show config detail'), /Cache LUN:/);
}

test('SSD caching set up with each cache line size and removed again, by clicks', { timeout: 900000 }, async (t) => {
    // The line sizes the form offers, read on the first run.
    let lines = null;
    for (let k = 0; lines === null || k < lines.length; k++) {
        await t.test('cache line ' + (lines ? lines[k] : 'as the form starts'), async (tt) => {
            const { kvt, page } = await startMachine(tt);
            await ops.openOperation(page, MANAGER, 'OPERATION_WRITE_CREATE_CACHING_ARRAY');
            await page.check(`#operation-page .control input[value="${SSD}"]`);
            await executeConfirmed(page);
            assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE');
            const drawn = await ops.shownControls(page);
            assert.deepEqual(drawn.filter((c) => c.widget.startsWith('unknown')), [], 'every control drawn as its kind');
            const line = drawn.find((c) => c.name === LINE);
            assert.equal(line.widget, 'radio', 'the cache line sizes are a choice');
            const offered = await page.$$eval(ops.control(LINE) + ' input', (inputs) => inputs.map((i) => [i.value, i.parentElement.textContent]));
            assert.ok(offered.every(([value, shown]) => /^\d+$/.test(value) && shown === value + ' KiB'), 'each line a number, shown in KiB: ' + JSON.stringify(offered));
            const size = drawn.find((c) => c.name === 'ATTR_NAME_VOLUME_SIZE_KB');
            assert.equal(size.widget, 'size', 'the cache size with its unit');
            if (lines === null) lines = offered.map(([value]) => value);
            const chosen = lines[k];
            await page.check(`${ops.control(LINE)} input[value="${chosen}"]`);
            const from = kvt.simLines().length;
            const refreshed = await ops.refreshCount(page);
            const bodies = await ops.submissionsDuring(page, () => executeConfirmed(page));
            await ops.waitForResult(page, refreshed);
            assert.ok(bodies.every((b) => !/STR_|%7C/.test(new URLSearchParams(b).toString().replace(/PN\d+=[^&]*/g, ''))), 'no display text sent: ' + bodies.join(' '));
            assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
            assert.ok(ops.writesSince(kvt, from).length > 0, 'the cache reached the controller');
            const entries = await treeEntries(page);
            assert.match(entries[CACHE] || '', /^TypeCache Cache for logical drive 1$/);
            const rows = await ops.detailRows(page, CACHE);
            const lineRow = Object.entries(rows).find(([key]) => key.endsWith(' / ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB'));
            assert.equal(lineRow && lineRow[1], 'STR_KIB|' + chosen, 'the details show the line chosen');
            assert.match(await consoleLine(page, 'ctrl slot=3 show config detail'), new RegExp('Cache Line Size: ' + chosen + ' KB'));
            await ops.checkScreen(page, 'caching-made-' + chosen);
            await page.click('#operation-page button[data-action="Dismiss"]');
            await deleteCacheByClicks(page, kvt);
            assert.deepEqual(await ops.missingTexts(page), []);
        });
        if (lines === null) break;
    }
});

test('a cache made at the console shows on the page as the controller has it', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await startMachine(t);
    await page.click('button[data-view="console"]');
    await page.fill('#console-line', 'ctrl slot=3 create type=ldcache drives=CN0:1:3 datald=1 cachelinesize=64 forced');
    await page.press('#console-line', 'Enter');
    await page.waitForSelector('#console-output[data-replies="1"]');
    const said = await page.textContent('#console-output');
    assert.match(said, /Tessivo 4\.0 is currently enabled/, said);
    // A new visit of the page reads the tree afresh.
    await page.reload();
    await page.waitForSelector('#tree[data-loaded="true"]');
    await ops.expandTree(page);
    const entries = await treeEntries(page);
    assert.match(entries[CACHE] || '', /^TypeCache Cache for logical drive 1$/);
    await ops.pick(page, CACHE);
    const messages = await page.$$eval('#details .messages li', (n) => n.map((li) => li.innerText));
    assert.ok(!messages.some((m) => /not supported/.test(m)), messages.join(' / '));
    const offered = await page.$$eval('#operations .operation-list:not(.unavailable) button[data-operation]', (n) => n.map((b) => b.dataset.operation));
    assert.ok(offered.includes('OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE'), offered.join(' '));
    // The feature under the console's name for it on this controller.
    const details = await page.textContent('#details');
    assert.match(details, /Tessivo 4\.0 details/);
    assert.doesNotMatch(details, /Lumbrel/);
    assert.match(await consoleLine(page, 'ctrl slot=3 show config detail'), /Caching Association: Tessivo 4\.0 for Logical Drive/);
    await ops.checkScreen(page, 'caching-from-console');
    await deleteCacheByClicks(page, kvt);
});

// An array exists on the page before it exists on the controller: created, it waits for its first
// logical drive. Cancelled at that step it leaves nothing planned, its drive free again; left there
// (the user went on to another device) it is kept and shown as planned, with its drive below it,
// where the console, which lists what the controller holds, has no such array; deleted, it goes.
// Nothing of it reaches the controller.
test('a planned array: cancelled it leaves nothing, kept it shows as planned with its drive', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await startMachine(t);
    const PLANNED = CTL + ',A:1';
    const from = kvt.simLines().length;
    const reload = async () => {
        await page.reload();
        await page.waitForSelector('#tree[data-loaded="true"]');
        await ops.expandTree(page);
    };
    const offeredForArray = async () => {
        await ops.openOperation(page, CTL, 'OPERATION_WRITE_CREATE_ARRAY');
        const offered = await page.$$eval(`${ops.control('STR_MSG_SEL_PDRIVES_FOR_ARRAY')} input[type="checkbox"]`, (n) => n.map((i) => i.value));
        await page.click('#operation-page button[data-action="Dismiss"]');
        return offered;
    };

    await ops.openOperation(page, CTL, 'OPERATION_WRITE_CREATE_ARRAY');
    await page.check(`${ops.control('STR_MSG_SEL_PDRIVES_FOR_ARRAY')} input[value="${SSD}"]`);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    await page.click('#operation-page button[data-action="ConfirmExecute"]');
    await ops.pressAndWait(page, '.button-confirmation button[data-answer="yes"]');
    await page.click('#operation-page button[data-action="Dismiss"]');
    await reload();
    assert.equal(await page.$(ops.treeButton(PLANNED)), null, 'no array is left');
    assert.equal(await page.getAttribute(ops.treeButton(SSD), 'data-type'), 'TypeUnassignedDrive');
    assert.ok((await offeredForArray()).includes(SSD), 'the drive is offered again');

    await ops.openOperation(page, MANAGER, 'OPERATION_WRITE_CREATE_CACHING_ARRAY');
    await page.check(`#operation-page .control input[value="${SSD}"]`);
    await executeConfirmed(page);
    assert.equal(await page.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE');
    await ops.pick(page, CTL);
    await reload();
    assert.equal(await page.textContent(ops.treeButton(PLANNED) + ' .label'), 'Cache array B (planned)');
    assert.ok(await page.$(`#tree li:has(> button[data-device="${PLANNED}"]) > ul button[data-device="${SSD}"]`), 'its drive is listed below it');
    await ops.pick(page, PLANNED);
    const messages = await page.$$eval('#details .messages li', (n) => n.map((li) => li.innerText));
    assert.ok(messages.some((m) => /planned on this page only/.test(m)), messages.join(' / '));
    assert.ok(!(await offeredForArray()).includes(SSD), 'the planned array holds its drive');
    const listed = await consoleLine(page, 'ctrl slot=3 array all show');
    assert.match(listed, /Array A/);
    assert.doesNotMatch(listed, /Array B/, 'the controller holds no array B');

    await ops.openOperation(page, PLANNED, 'OPERATION_WRITE_DELETE_CACHING_ARRAY');
    await executeConfirmed(page);
    await page.waitForSelector('#operation-page[data-state="result"]');
    await page.click('#operation-page button[data-action="Dismiss"]');
    await reload();
    assert.equal(await page.$(ops.treeButton(PLANNED)), null, 'the planned array went');
    assert.equal(await page.getAttribute(ops.treeButton(SSD), 'data-type'), 'TypeUnassignedDrive');
    assert.deepEqual(ops.writesSince(kvt, from), [], 'nothing was sent to the controller');
    assert.deepEqual(await ops.missingTexts(page), []);
});
