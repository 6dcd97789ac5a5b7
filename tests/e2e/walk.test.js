// A walk through every screen of the page on the default simulated machine, as an administrator
// reads it: the tree, each device's details at levels 0 and 3 with its status messages and
// operations, activities, encryption, reports and settings. No screen may show a table key, and
// every key the page met must have a text. Screenshots of each screen are kept in
// KVT_E2E_ARTIFACTS (the build folder's e2e-artifacts/walk), unless KVT_E2E_SCREENS=0.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const support = require('./support');
const KvtText = require(path.join(__dirname, '..', '..', 'htmlroot', 'KVT1', 'kvttext.js'));

support.requireTools();

const ARTIFACTS = process.env.KVT_E2E_ARTIFACTS || path.join(os.tmpdir(), 'kvt-e2e-walk');
// The tables kvt serves: the HTML folder beside the program (a copy of htmlroot).
const STRINGS = process.env.KVT_PROGRAM
    ? path.join(path.dirname(process.env.KVT_PROGRAM), '..', 'HTML', 'strings')
    : path.join(__dirname, '..', '..', 'htmlroot', 'strings');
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
    const page = await support.newPage(browser, { width: 1280, height: 900 });
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.waitForSelector('#tree[data-loaded="true"]');
    return page;
}

// The visible text of the page holds no key; the screen is kept as a picture.
async function checkScreen(page, name) {
    await support.keepScreen(page, ARTIFACTS, name);
    const visible = await page.evaluate(() => document.body.innerText);
    const tokens = Array.from(new Set(visible.match(KEY_TOKEN) || []));
    assert.deepEqual(tokens, [], name + ' shows keys');
}

// A command from inside the page, with the page's token.
async function pageCommand(page, name, values) {
    return page.evaluate(
        async ([commandName, parameters]) => {
            const body = parameters.map((v, k) => 'PV' + k + '=' + encodeURIComponent(v)).join('&');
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

async function listed(page, type, parent) {
    return (await pageCommand(page, 'EnumerateDevices', [type, parent])).RequestResult || [];
}

// Expands every controller and adapter, then compares the tree with the server's listings: each
// id once, each below the controller or array it belongs to, NVMe slots only where supported.
async function checkTreePlacement(page) {
    const top = await page.$$eval('#tree > ul > li > button[data-device]', (nodes) =>
        nodes.map((n) => ({ id: n.dataset.device, type: n.dataset.type }))
    );
    for (const { id, type } of top) {
        if (type === 'TypeNvmeSlotDevice') continue;
        await page.click(`#tree button[data-device="${id}"]`);
        await page.waitForSelector(`#tree li:has(> button[data-device="${id}"]) > ul[data-expanded]`);
    }
    const ids = await page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device));
    const twice = ids.filter((id, k) => ids.indexOf(id) !== k);
    assert.deepEqual(twice, [], 'no device listed twice');

    const below = (parent, child) =>
        page.$(`#tree li:has(> button[data-device="${parent}"]) button[data-device="${child}"]`);
    for (const { id, type } of top.filter((d) => d.type === 'TypeQuorvexController')) {
        for (const kind of ['TypeLogicalArray', 'TypeLogicalDrive', 'TypePhysicalDrive', 'TypeUnassignedDrive', 'TypeStorageEnclosure', 'TypePort', 'TypeCacheManager', 'TypeEncryptionManager']) {
            for (const child of await listed(page, kind, id)) assert.ok(await below(id, child), `${child} (${kind}) below ${id} (${type})`);
        }
        for (const array of await listed(page, 'TypeLogicalArray', id)) {
            for (const drive of await listed(page, 'TypeLogicalDrive', array)) assert.ok(await below(array, drive), `${drive} below ${array}`);
            assert.ok(await page.$(`#tree li:has(> button[data-device="${array}"]) li[data-role="data"]`), `${array} shows its data drives`);
        }
        for (const manager of await listed(page, 'TypeCacheManager', id)) {
            for (const cache of await listed(page, 'TypeCache', manager)) assert.ok(await below(manager, cache), `${cache} below ${manager}`);
        }
    }
    const variables = await pageCommand(page, 'GetVariables', []);
    const slots = await page.$$eval('#tree button[data-type="TypeNvmeSlotDevice"]', (n) => n.length);
    if (variables.NvmeSlotSupport !== 'YES') assert.equal(slots, 0, 'no NVMe slot where the server has no slot support');
    else assert.equal(slots, (await listed(page, 'TypeNvmeSlotDevice', '')).length);
    return ids;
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
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const page = await openPage(browser, kvt);

    await t.test('the tree', async () => {
        await checkTreePlacement(page);
        // Every entry has its picture with a status overlay where the server gives one.
        assert.ok(await page.$$eval('#tree .icon img:not(.overlay)', (n) => n.length) > 10);
        assert.ok(await page.$$eval('#tree .icon img.overlay', (n) => n.length) > 0);
        await checkScreen(page, 'tree');
    });

    const devices = await page.$$eval('#tree button[data-device]', (nodes) =>
        nodes.map((n) => ({ id: n.dataset.device, type: n.dataset.type }))
    );

    // The longest operation list a device offers, read on the walk through the devices below.
    let entries = [];
    await t.test('each device at levels 0 and 3, its status messages and its operations', async () => {
        // The controller cache (":CC") is among them, below its cache manager.
        assert.ok(devices.some((d) => d.type === 'TypeCache'), 'a controller cache node');
        for (const { id } of devices) {
            await page.click(`#tree button[data-device="${id}"]`);
            const first = await page.inputValue('#details-level');
            await page.waitForSelector(`#details[data-device="${id}"][data-level="${first}"]`);
            await page.waitForSelector(`#operations[data-device="${id}"]`);
            const listed = await page.$$eval('#operations .operation-list:not(.unavailable) li', (items) =>
                items.map((li) => ({ name: li.querySelector('button').innerText, hint: li.querySelector('.hint').innerText }))
            );
            if (listed.length > entries.length) {
                entries = listed;
                await checkScreen(page, 'operations');
            }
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

    await t.test('sample texts read as an administrator says them', async () => {
        const controller = devices.find((d) => d.type === 'TypeQuorvexController').id;
        const label = (id) => page.textContent(`#tree button[data-device="${id}"] .label`);
        const open = async (id) => {
            await page.click(`#tree button[data-device="${id}"]`);
            await page.waitForSelector(`#details[data-device="${id}"][data-level="3"]`);
            return page.$$eval('#details tr', (rows) =>
                Object.fromEntries(rows.filter((r) => r.cells.length === 2).map((r) => [r.cells[0].innerText, r.cells[1].innerText]))
            );
        };
        assert.equal(await label(`${controller},PD:0.0`), '600 GB SAS HDD at port 1I box 1 bay 1');
        assert.equal(await label(`${controller},A:0`), 'Array A (with spare)');

        const drive = await open(`${controller},LD:0`);
        assert.equal(await page.textContent('#details h2'), 'Logical drive 1');
        assert.match(await page.textContent('#details .summary'), /745\.06 GiB .*RAID 5/);
        assert.equal(drive['RAID level'], 'RAID 5');
        assert.equal(drive['Strip / full stripe size'], '256 KiB / 512 KiB');

        const rows = await open(controller);
        for (const name of ['Controller state', 'Cache status', 'Battery status']) assert.equal(rows[name], 'OK', name);
        assert.equal(rows['Controller temperature'], '45 °C');
        await checkScreen(page, 'sample-texts');
    });

    await t.test('status messages name the device in words with their severity', async () => {
        // A controller of the default machine reports a failed drive of its own.
        let found = null;
        for (const { id, type } of devices.filter((d) => d.type === 'TypeQuorvexController')) {
            await page.click(`#tree button[data-device="${id}"]`);
            await page.waitForSelector(`#details[data-device="${id}"][data-level="3"]`);
            for (const [severity, picture] of [['FAIL', 'overlay-fail.svg'], ['WARN', 'overlay-warn.svg']]) {
                const messages = await page.$$eval(`#details .messages li[data-severity="${severity}"]`, (n) => n.map((x) => x.innerText));
                if (!messages.length) continue;
                assert.ok(await page.$(`#details .messages li[data-severity="${severity}"] img[src$="${picture}"]`), severity + ' shows its picture');
                found = found || { id, type, messages };
            }
            if (found) break;
        }
        assert.ok(found, 'a controller with a failure or a warning');
        const words = (t) => t.replace(/\s+/g, ' ').trim();
        const driveLabels = await page.$$eval('#tree button .label', (n) => n.map((x) => x.textContent));
        for (const message of found.messages) {
            assert.ok(driveLabels.some((label) => words(message).includes(words(label))), message + ' names its drive');
        }
    });

    await t.test('operations are named entries with their hints', async () => {
        assert.ok(entries.length > 0, 'a device offers operations');
        assert.ok(entries.every((e) => e.name.trim()), 'every operation has a name');
        assert.ok(entries.some((e) => e.hint.trim()), 'operations carry their hints');
    });

    await t.test("a controller's drive lists follow the server's filters and groups", async () => {
        const controller = devices.find((d) => d.type === 'TypeQuorvexController').id;
        await page.click(`#tree button[data-device="${controller}"]`);
        await page.waitForSelector(`#details[data-device="${controller}"][data-level="3"]`);
        for (const kind of ['TypePhysicalDevices', 'TypeAssignedDrive']) {
            if ((await page.getAttribute('#drive-lists', 'data-kind')) !== kind) {
                await page.selectOption('#drive-lists select[data-list="kind"]', kind);
                await page.waitForSelector(`#drive-lists[data-kind="${kind}"] select[data-list="filter"]`);
            }
            const ids = await listed(page, kind, controller);
            const lists = (await pageCommand(page, 'GetDeviceSortLists', [kind, controller])).RequestResult;
            assert.ok(lists.FILTER_VALUES.length > 0, kind + ' has filters');
            for (let f = 0; f < lists.FILTER_VALUES.length; f++) {
                const groups = lists.FILTER_VALUES[f].GROUPS;
                for (let g = 0; g < groups.length; g++) {
                    await page.selectOption('#drive-lists select[data-list="filter"]', String(f));
                    if (groups.length > 1) await page.selectOption('#drive-lists select[data-list="group"]', String(g));
                    const expected = groups[g].GROUP_VALUES.flatMap((v) => v.SORT_LISTS[0].SORTLIST.map((k) => ids[k]));
                    await page.waitForSelector(`#drive-lists[data-state="${kind}/${f}/${groups.length > 1 ? g : 0}/0"]`);
                    const shown = await page.$$eval('#drive-lists li[data-device]', (n) => n.map((x) => x.dataset.device));
                    assert.deepEqual(shown, expected, `${kind} filter ${f} group ${g}`);
                }
            }
        }
        await checkScreen(page, 'drive-lists');
    });

    await t.test('two unassigned drives selected together: their page and combined operations', async () => {
        const unassigned = devices.filter((d) => d.type === 'TypeUnassignedDrive').map((d) => d.id);
        assert.ok(unassigned.length >= 2, 'the default machine has two unassigned drives');
        const [first, second] = unassigned;
        await page.click(`#tree button[data-device="${first}"]`);
        await page.waitForSelector(`#operations[data-device="${first}"]`);
        await page.click(`#tree button[data-device="${second}"]`, { modifiers: ['Control'] });
        const both = `${first} ${second}`;
        await page.waitForSelector(`#details[data-device="${both}"]`);
        await page.waitForSelector(`#operations[data-device="${both}"]`);
        assert.equal(await page.$$eval('#tree button.selected', (n) => n.length), 2);
        assert.ok(await page.$('#details .group[data-section="STR_LESS_INFO"]'), 'the selection page');
        // The combined operations are what the server offers this selection (the default
        // machine's controller may offer none); each opens its page.
        const combined = await page.$$eval('#operations button[data-operation]', (n) => n.map((b) => b.dataset.operation));
        const expected = (await pageCommand(page, 'EnumerateCombineOperations', ['', first, second])).RequestResult || [];
        assert.deepEqual(combined, expected.flatMap((g) => g.OperationList.map((o) => o.Name)));
        await checkScreen(page, 'multi-selection');
        if (combined.length) {
            await page.click(`#operations button[data-operation="${combined[0]}"]`);
            await page.waitForSelector(`#operation-page[data-operation="${combined[0]}"]`);
            await checkScreen(page, 'multi-selection-operation');
            const cancel = await page.$('#operation-page button[data-action="Cancel"]');
            if (cancel) await cancel.click();
        }
    });

    await t.test('activities, encryption, reports and settings', async () => {
        await showView(page, 'activities', '#activities[data-loaded]');
        await checkScreen(page, 'activities');
        // The dashboard names the controller of the devices picked last.
        await showView(page, 'dashboard');
        await page.waitForFunction(() => document.getElementById('dashboard').childElementCount > 1);
        const controller = await page.getAttribute('#dashboard', 'data-controller');
        assert.ok(controller, 'a controller was picked');
        const label = await page.textContent(`#tree button[data-device="${controller}"] .label`);
        assert.ok((await page.textContent('#dashboard h2')).includes(label));
        await checkScreen(page, 'dashboard');
        // Saving a report is offered only with a removable drive to save to.
        await showView(page, 'reports');
        const removables = (await pageCommand(page, 'EnumerateRemovableDevices', [])).RequestResult || [];
        await page.waitForFunction((count) => document.getElementById('report-save').hidden === (count === 0), removables.length);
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
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, args: ['-ui', 'headless', '-lang', 'de', '-urlfile', path.join(folder, 'url')] });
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
    const expander = KvtText.createExpander(served, {});
    for (const id of await page.$$eval('#tree > ul > li > button[data-device]', (n) => n.map((b) => b.dataset.device))) {
        const entry = (await pageCommand(page, 'GetDeviceDetails', [id, '0'])).RequestResult.find((section) => section.SectionName === 'L0');
        const shown = await page.textContent(`#tree button[data-device="${id}"] .label`);
        assert.equal(shown, expander.text(entry.MARKETING_LABEL || entry.LABEL || entry.NAME, entry.VENDOR), id);
    }
    await checkScreen(page, 'de-start');

    // With nothing picked in the tree, the encryption view asks for a controller.
    await showView(page, 'dashboard', '#dashboard .ask');
    assert.equal(await page.getAttribute('#dashboard', 'data-controller'), '');
    await checkScreen(page, 'de-dashboard-ask');
});

test('Settings offers the languages with tables; German picked, the reloaded page reads German', { timeout: 900000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const page = await openPage(browser, kvt);
    const german = readTable(path.join(STRINGS, 'Vantor', 'StringMap_de_versioned.json'));
    await showView(page, 'settings', '#language-change');
    const offered = await page.$$eval('#language input[name="language"]', (n) => n.map((i) => i.value));
    assert.deepEqual(offered, ['STR_LANGUAGE_SYSTEM', 'STR_LANGUAGE_ENGLISH', 'STR_LANGUAGE_GERMAN']);
    await checkScreen(page, 'settings-language');

    await page.check('#language input[value="STR_LANGUAGE_GERMAN"]');
    await page.click('#language-change');
    await page.waitForSelector('#language[data-status="ExecutedWithRescan"]');
    await page.reload();
    await page.waitForSelector('body[data-session="valid"]');
    const nav = await page.$$eval('[data-key^="STR_NAV_"]', (nodes) => nodes.map((n) => [n.dataset.key, n.textContent]));
    assert.ok(nav.length > 3);
    for (const [key, words] of nav) if (key in german) assert.equal(words, german[key], key);
    await showView(page, 'settings', '#language-change');
    assert.equal(await page.textContent('#language legend'), german.STR_SEL_LANGUAGE);
    assert.ok(await page.isChecked('#language input[value="STR_LANGUAGE_GERMAN"]'), 'German is the language in use');
    await checkScreen(page, 'settings-language-de');
});

// The default machine with its second controller's first logical drive half-way through an
// expansion that runs on the simulator's clock, slowly enough to outlast the test.
function expandingMachine(folder) {
    const config = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'sim', 'configs', 'default.json'), 'utf8'));
    const controller = config.controllers[1];
    Object.assign(controller.logicalDrives[0], { status: 'expanding', blocksLeft: 2000000000 });
    controller.transformBlocksPerSecond = 3000000;
    const file = path.join(folder, 'expanding.json');
    fs.writeFileSync(file, JSON.stringify(config));
    return file;
}

test('activities follow a running expansion without a reload', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('activities');
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + expandingMachine(folder) } });
    const page = await openPage(browser, kvt);
    // The activities are those of the controller picked last: pick the one that runs the task.
    const controllers = await page.$$eval('#tree > ul > li > button[data-type="TypeQuorvexController"]', (n) => n.map((b) => b.dataset.device));
    let running = '';
    for (const id of controllers) {
        await pageCommand(page, 'SelectDevice', [id]);
        if (((await pageCommand(page, 'GetControllerActivities', [])).RequestResult || []).length) running = id;
    }
    assert.ok(running, 'a controller runs a task');
    await page.click(`#tree button[data-device="${running}"]`);
    await page.waitForSelector(`#details[data-device="${running}"]`);
    await page.evaluate(() => {
        window.kvtNotReloaded = true;
    });
    await showView(page, 'activities', '#activities[data-loaded="1"]');
    // The row names its device with the controller it lies on.
    const row = await page.$eval('#activities tr[data-device]', (r) => ({ id: r.dataset.device, device: r.cells[0].textContent }));
    if (row.id.includes(',')) assert.match(row.device, / on .+/, row.device);
    const percent = () => page.textContent('#activities tr[data-device] td:last-child');
    const first = Number(await percent());
    assert.ok(first > 0 && first < 100, `part done: ${first}`);
    // The next polls show more done, on the same page.
    await page.waitForFunction((before) => {
        const cell = document.querySelector('#activities tr[data-device] td:last-child');
        return cell && Number(cell.textContent) > before;
    }, first);
    assert.ok(await page.evaluate(() => window.kvtNotReloaded === true), 'the page was not reloaded');
    await checkScreen(page, 'activities-running');
});

test('a large machine: each drive once, where it belongs', { timeout: 900000 }, async (t) => {
    const config = path.join(__dirname, '..', '..', 'sim', 'tests', 'configs', 'large-direct.json');
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + config } });
    const page = await openPage(browser, kvt);
    const ids = await checkTreePlacement(page);
    assert.ok(ids.length > 40, 'the large machine shows its drives');
    await checkScreen(page, 'large-tree');
});
