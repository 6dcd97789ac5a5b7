// Every write page the default simulated machine offers, and those of a machine with encryption
// set up and of the SSD-caching machine, opened by a click as a user opens it: each control drawn
// as the widget its type names, starting at the server's current value (else its default),
// hidden controls out of sight, no text box holding an id or a key (one the server marks as a
// secret drawn masked), and the page writing nothing
// until a button is pressed. The pages and their controls as drawn are kept in
// golden/write-pages.txt, a section per machine (KVT_UPDATE_GOLDEN=1 rewrites it); a control type
// the page does not draw shows there as "unknown".
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const GOLDEN = path.join(__dirname, 'golden', 'write-pages.txt');
const SECRET_TYPES = ['Password', 'SetPassword', 'SetPin'];
const CHOICE_TYPES = ['Radio', 'CheckBox', 'Dropdown', 'Toggle', 'SelectTable', 'VertSlider', 'RadioDevices', 'SingleDeviceSelector', 'BootVolumeSelector', 'DriveSelector'];
// The widget each control type is drawn as.
const WIDGETS = {
    Radio: ['radio'],
    RadioDevices: ['device-radio'],
    SingleDeviceSelector: ['device-radio'],
    BootVolumeSelector: ['device-radio'],
    CheckBox: ['checkboxes'],
    Toggle: ['toggle'],
    Dropdown: ['select'],
    SelectTable: ['select-table'],
    VertSlider: ['choice-slider'],
    Slider: ['slider'],
    CacheSlider: ['cache-slider'],
    BypassThresholdSlider: ['slider'],
    RangeInput: ['number'],
    CSurfaceAnalysis: ['number'],
    SizeControl: ['size'],
    TextBox: ['text'],
    TextBoxWithPrompt: ['text'],
    File: ['file-name'],
    Password: ['secret'],
    SetPassword: ['secret-twice'],
    SetPin: ['secret-twice'],
    SetPinID: ['text'],
    DriveSelector: ['drive-checklist', 'drive-radios'],
};
const KEY_OR_ID = /^(STR|ATTR|GUI|OPERATION)_|^[A-Za-z]+:\d/;

// The controls of a page in the order they are drawn: each, then the children of each value.
function flatten(controls, out = []) {
    for (const control of controls || []) {
        out.push(control);
        for (const children of Object.values(control.ValuesAndChildren || {})) flatten(children, out);
    }
    return out;
}

// What the control submits when the page opens: the server's current value, else its default
// (for a choice, only values it offers; several joined in the order offered); null when the
// server names neither.
function expectedStart(control) {
    const attributes = control.OperationAttributes || {};
    const type = attributes.CONTROL_TYPE;
    const values = control.Values || [];
    if (SECRET_TYPES.includes(type) || attributes.SECRET === 'TRUE') return '';
    const multiple = type === 'CheckBox' || (type === 'DriveSelector' && attributes.CARDINALITY !== 'Single');
    for (const name of ['CURRENT_VALUE', 'DEFAULT_VALUE']) {
        if (!(name in attributes)) continue;
        const given = attributes[name];
        if (multiple) {
            const picked = given === '' ? [] : given.split('|');
            return values.filter((value) => picked.includes(value)).join('|');
        }
        if (CHOICE_TYPES.includes(type) && values.length && !values.includes(given)) continue;
        return given;
    }
    if (control.DisplayType === 'HIDDEN' && values.length === 1) return values[0];
    return null;
}

// Leaves the page as a user who wants nothing: its cancel. A page that already made a new array
// (a drive's create-array entry continues into the logical-drive page) cancels through its
// confirming button, which deletes the still empty array.
async function leave(page) {
    const confirming = await page.$('#operation-page button[data-action="ConfirmExecute"]');
    if (confirming) {
        const before = await ops.answers(page);
        await confirming.click();
        await page.click('#operation-page .button-confirmation button[data-answer="yes"]');
        await ops.waitForAnswer(page, before);
    }
    const dismiss = await page.$('#operation-page button[data-action="Dismiss"]');
    if (dismiss) await dismiss.click();
    await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
}

// Opens every write page the devices of the tree offer, by a click each, and checks each as
// drawn; appends the pages and their controls to golden; answers how many pages it opened.
async function walkWritePages(page, kvt, golden) {
    await ops.expandTree(page);
    const devices = await page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device));
    let opened = 0;
    for (const id of devices) {
        await ops.pick(page, id);
        const offered = await page.$$eval('#operations .operation-list:not(.unavailable) button[data-operation]', (n) => n.map((b) => b.dataset.operation));
        for (const operation of offered) {
            const from = kvt.simLines().length;
            const before = await ops.answers(page);
            const [reply] = await Promise.all([
                page.waitForResponse((r) => /\/(GetOperationDetails|ExecuteCombineOperation)\.json$/.test(new URL(r.url()).pathname)),
                page.click(`#operations button[data-operation="${operation}"]`),
            ]);
            await ops.waitForAnswer(page, before);
            const served = (await reply.json()).RequestResult;
            const where = id + ' ' + operation;
            opened++;
            const controls = flatten(served.Controls);
            const rows = await page.$$eval('#operation-page .control', (nodes) =>
                nodes.map((row) => ({
                    name: row.dataset.name,
                    widget: row.dataset.widget,
                    value: row.dataset.value,
                    shown: row.dataset.shown,
                    visible: row.offsetParent !== null,
                    inBranch: !!row.closest('.branch'),
                }))
            );
            assert.equal(rows.length, controls.length, where + ': one row per control');
            golden.push(where + ' -> ' + (served.Name === operation ? '' : served.Name + ' ') + (served.DisplayType === 'POPUP' ? 'pop-up' : 'page'));
            controls.forEach((control, k) => {
                const row = rows[k];
                const type = (control.OperationAttributes || {}).CONTROL_TYPE;
                const at = where + ' ' + control.Name;
                assert.equal(row.name, control.Name, at);
                if (control.DisplayType === 'HIDDEN') {
                    assert.equal(row.widget, 'hidden', at + ' is not drawn');
                    assert.equal(row.visible, false, at + ' is out of sight');
                } else {
                    // A text box the server marks as a secret (a master key, an answer) is masked.
                    const widgets = (control.OperationAttributes || {}).SECRET === 'TRUE' ? ['secret'] : WIDGETS[type] || [];
                    assert.ok(widgets.includes(row.widget), `${at}: ${type} drawn as ${row.widget}`);
                }
                const expected = expectedStart(control);
                if (expected !== null) assert.equal(row.value, expected, at + ' starts at the current value, else the default');
                golden.push(`  ${control.Name} ${row.widget} "${row.shown}" ${row.visible ? 'shown' : row.inBranch ? 'other branch' : 'hidden'}`);
            });
            const texts = await page.$$eval('#operation-page input[type="text"]', (n) => n.map((i) => i.value));
            assert.deepEqual(texts.filter((v) => KEY_OR_ID.test(v)), [], where + ': no text box holds an id or a key');
            assert.deepEqual(ops.writesSince(kvt, from), [], where + ': opening the page writes nothing');
            await ops.checkScreen(page, 'page-' + id + '-' + operation);
            await leave(page);
        }
    }
    return opened;
}

test('every write page of the default machine, as drawn', { timeout: 1400000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const devices = await page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device));
    const golden = [];

    await t.test('each control as its widget, starting at the current value, nothing written', async () => {
        const opened = await walkWritePages(page, kvt, golden);
        assert.ok(opened > 50, 'the default machine offers its write pages: ' + opened);
    });

    await t.test('a refused operation in the list shows its reason and what to do', async () => {
        const port = devices.find((id) => /^AC:3732954344,Port:0$/.test(id));
        await ops.pick(page, port);
        assert.ok(Number(await page.getAttribute('#operations', 'data-unavailable')) > 0);
        await page.click('#operations details.unavailable-operations summary');
        const entry = '#operations li[data-unavailable="OPERATION_WRITE_SET_PORT_MODE"]';
        assert.equal(await page.textContent(entry + ' .reason'), 'Not supported');
        assert.equal(await page.textContent(entry + ' .fix'), 'What to do: Upgrade the controller and/or FW');
        await ops.checkScreen(page, 'refused-operations');
    });

    await t.test("a drive selector's filter groups list the drives of the group chosen", async () => {
        const controller = 'AC:3134319683';
        await ops.pick(page, controller);
        const before = await ops.answers(page);
        await page.click('#operations button[data-operation="OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS"]');
        await ops.waitForAnswer(page, before);
        const selector = ops.control('ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES');
        const listed = () => page.$$eval(selector + ' li[data-device]', (n) => n.map((li) => li.dataset.device));
        const all = await listed();
        assert.equal(all.length, 12, 'every drive of the controller under "All"');
        await page.selectOption(selector + ' select[data-filter="filter"]', { label: 'Spare drive' });
        assert.deepEqual(await listed(), [controller + ',PD:3.0'], 'the spare alone');
        await page.check(selector + ' input[value="' + controller + ',PD:3.0"]');
        assert.equal(await page.getAttribute(selector, 'data-value'), controller + ',PD:3.0');
        await page.selectOption(selector + ' select[data-filter="filter"]', { label: 'Data drive' });
        const data = await listed();
        assert.equal(data.length, 11);
        assert.ok(!data.includes(controller + ',PD:3.0'));
        assert.equal(await page.getAttribute(selector, 'data-value'), '', 'a drive the filter hides is not kept');
        await ops.checkScreen(page, 'drive-filter');
        await leave(page);
    });

    await t.test('each control type as its widget: hidden ones submitted unseen, secrets typed', async () => {
        // A page of every type the default machine does not offer, answered in place of the
        // server's; its submission is answered too, so nothing runs.
        const controller = 'AC:3134319683';
        const c = (name, type, values, attributes = {}, extra = {}) =>
            Object.assign({ Name: name, Label: name, DisplayType: 'NORMAL', ValueOptional: 'FALSE', OperationAttributes: Object.assign({ CONTROL_TYPE: type }, attributes), Values: values }, extra);
        const synthetic = {
            Name: 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS', Status: '', Phase: '0', DisplayType: 'NORMAL', Notes: [], ValidationNotes: [],
            Buttons: [
                { Action: 'Execute', Operation: 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS', Label: 'STR_OK_BUTTON', DefaultButton: 'YES' },
                { Action: 'Dismiss', Operation: '', Label: 'STR_CANCEL', DefaultButton: 'NO' },
            ],
            ReturnDevice: '', ReturnAttributes: {}, GUIParams: {}, InvalidateTypes: [],
            Controls: [
                c('ATTR_NAME_HBA_MODE', 'Radio', ['ATTR_VALUE_HBA_MODE_ENABLE', 'ATTR_VALUE_HBA_MODE_DISABLE'], { CURRENT_VALUE: 'ATTR_VALUE_HBA_MODE_ENABLE' }, { DisplayType: 'HIDDEN' }),
                c('ATTR_NAME_POWER_MODE', 'Dropdown', ['ATTR_VALUE_POWER_MODE_LOW', 'ATTR_VALUE_POWER_MODE_PERFORMANT'], { DEFAULT_VALUE: 'ATTR_VALUE_POWER_MODE_PERFORMANT' }),
                c('ATTR_NAME_RAID', 'CheckBox', ['ATTR_VALUE_RAID_0', 'ATTR_VALUE_RAID_1', 'ATTR_VALUE_RAID_5'], { CARDINALITY: 'Multiple', CURRENT_VALUE: 'ATTR_VALUE_RAID_0|ATTR_VALUE_RAID_5' }),
                c('ATTR_NAME_PARITY_GROUP_COUNT', 'Slider', ['35'], { MINIMUM_VALUE: '0', MAXIMUM_VALUE: '100', INCREMENT: '5', CURRENT_VALUE: '35' }),
                c('ATTR_NAME_MNP_DELAY', 'RangeInput', ['15'], { MINIMUM_VALUE: '1', MAXIMUM_VALUE: '60', DEFAULT_VALUE: '15', RangeLabel: 'STR_NOTE_VALID_RANGE_MINUTES' }),
                c('ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER', 'TextBoxWithPrompt', [''], { HintTitle: 'STR_FORGOT_PASSWORD_QUESTION', Hint: 'first pet' }),
                c('ATTR_NAME_ENCRYPTION_PASSWORD', 'Password', [''], { DEFAULT_VALUE: 'server-side-secret' }),
                c('ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY', 'SetPin', ['generated-key'], { DEFAULT_VALUE: 'generated-key', EXTRA_LABEL: 'STR_ENTER_EXTRA_LABEL_PIN' }),
                c('ATTR_NAME_PRIMARY_LUN_TO_CACHE', 'SingleDeviceSelector', [controller + ',LD:0', controller + ',LD:1'], { DEFAULT_VALUE: controller + ',LD:1' }),
                c('ATTR_NAME_BOOT_VOLUME_PRECEDENCE', 'BootVolumeSelector', ['ATTR_VALUE_RAID_0', 'ATTR_VALUE_RAID_1'], { CURRENT_VALUE: 'ATTR_VALUE_RAID_1' }),
                c('ATTR_NAME_FILE_NAME', 'File', ['']),
                c('ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE', 'BypassThresholdSlider', ['256'], { MINIMUM_VALUE: '16', MAXIMUM_VALUE: '1024', INCREMENT: '16', CURRENT_VALUE: '256' }),
            ],
        };
        await ops.pick(page, controller);
        await page.route('**/GetOperationDetails.json', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ RequestStatus: 0, RequestResult: synthetic }) }));
        const bodies = [];
        await page.route('**/ExecuteOperation.json', (route) => {
            bodies.push(route.request().postData() || '');
            const done = Object.assign({}, synthetic, { Status: 'Executed', Controls: [], Buttons: [{ Action: 'Dismiss', Operation: '', Label: 'STR_DISMISS', DefaultButton: 'YES' }] });
            return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ RequestStatus: 0, RequestResult: done }) });
        });
        try {
            const before = await ops.answers(page);
            await page.click('#operations button[data-operation="OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS"]');
            await ops.waitForAnswer(page, before);
            const rows = await page.$$eval('#operation-page .control', (nodes) => nodes.map((row) => [row.dataset.name, row.dataset.widget, row.dataset.value, row.offsetParent !== null]));
            assert.deepEqual(rows, [
                ['ATTR_NAME_HBA_MODE', 'hidden', 'ATTR_VALUE_HBA_MODE_ENABLE', false],
                ['ATTR_NAME_POWER_MODE', 'select', 'ATTR_VALUE_POWER_MODE_PERFORMANT', true],
                ['ATTR_NAME_RAID', 'checkboxes', 'ATTR_VALUE_RAID_0|ATTR_VALUE_RAID_5', true],
                ['ATTR_NAME_PARITY_GROUP_COUNT', 'slider', '35', true],
                ['ATTR_NAME_MNP_DELAY', 'number', '15', true],
                ['ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER', 'text', '', true],
                ['ATTR_NAME_ENCRYPTION_PASSWORD', 'secret', '', true],
                ['ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY', 'secret-twice', '', true],
                ['ATTR_NAME_PRIMARY_LUN_TO_CACHE', 'device-radio', controller + ',LD:1', true],
                ['ATTR_NAME_BOOT_VOLUME_PRECEDENCE', 'device-radio', 'ATTR_VALUE_RAID_1', true],
                ['ATTR_NAME_FILE_NAME', 'file-name', '', true],
                ['ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE', 'slider', '256', true],
            ]);
            // No value the server gives a secret is ever put into a field.
            const secrets = await page.$$eval('#operation-page input[type="password"]', (n) => n.map((i) => i.value));
            assert.deepEqual(secrets, ['', '', '']);
            assert.ok(!(await page.evaluate(() => document.body.innerHTML.includes('generated-key') || document.body.innerHTML.includes('server-side-secret'))));
            assert.equal(await page.textContent(ops.control('ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER') + ' .hint'), 'Recovery question first pet');
            await page.fill(ops.control('ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER') + ' input', 'Rex');
            await page.fill(ops.control('ATTR_NAME_ENCRYPTION_PASSWORD') + ' input', 'typed-1');
            await page.fill(ops.control('ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY') + ' input.secret:not(.repeat)', 'typed-2');
            await page.fill(ops.control('ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY') + ' input.repeat', 'typed-2');
            await page.fill(ops.control('ATTR_NAME_FILE_NAME') + ' input', 'image.bin');
            await ops.checkScreen(page, 'every-widget');
            const sent = await ops.answers(page);
            await page.click('#operation-page button[data-action="Execute"]');
            await ops.waitForAnswer(page, sent);
            assert.equal(bodies.length, 1);
            const pairs = bodies[0].split('&').reduce((all, item, k, list) => {
                if (k % 2 === 0) all.push([decodeURIComponent(item.slice(item.indexOf('=') + 1)), decodeURIComponent(list[k + 1].slice(list[k + 1].indexOf('=') + 1))]);
                return all;
            }, []);
            assert.deepEqual(pairs, [
                ['ATTR_NAME_HBA_MODE', 'ATTR_VALUE_HBA_MODE_ENABLE'],
                ['ATTR_NAME_POWER_MODE', 'ATTR_VALUE_POWER_MODE_PERFORMANT'],
                ['ATTR_NAME_RAID', 'ATTR_VALUE_RAID_0|ATTR_VALUE_RAID_5'],
                ['ATTR_NAME_PARITY_GROUP_COUNT', '35'],
                ['ATTR_NAME_MNP_DELAY', '15'],
                ['ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER', 'Rex'],
                ['ATTR_NAME_ENCRYPTION_PASSWORD', 'typed-1'],
                ['ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY', 'typed-2'],
                ['ATTR_NAME_PRIMARY_LUN_TO_CACHE', controller + ',LD:1'],
                ['ATTR_NAME_BOOT_VOLUME_PRECEDENCE', 'ATTR_VALUE_RAID_1'],
                ['ATTR_NAME_FILE_NAME', 'image.bin'],
                ['ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE', '256'],
                ['Button', 'Execute'],
            ]);

            // A control of a type the page does not draw says so, and keeps the form from being
            // sent: no guess at a value.
            synthetic.Controls.push(c('ATTR_NAME_DRIVE_WRITE_CACHE', 'FancyWidget', ['free text'], { DEFAULT_VALUE: 'free text' }));
            await page.click('#operation-page button[data-action="Dismiss"]');
            await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
            const again = await ops.answers(page);
            await page.click('#operations button[data-operation="OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS"]');
            await ops.waitForAnswer(page, again);
            const unknown = ops.control('ATTR_NAME_DRIVE_WRITE_CACHE');
            assert.equal(await page.getAttribute(unknown, 'data-widget'), 'unknown');
            assert.equal(await page.$(unknown + ' input, ' + unknown + ' select'), null, 'no field to type a guess into');
            assert.match(await page.textContent(unknown), /cannot show this value/);
            // Every other value given: the unknown control alone holds the form back.
            await page.fill(ops.control('ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER') + ' input', 'Rex');
            await page.fill(ops.control('ATTR_NAME_ENCRYPTION_PASSWORD') + ' input', 'typed-1');
            await page.fill(ops.control('ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY') + ' input.secret:not(.repeat)', 'typed-2');
            await page.fill(ops.control('ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY') + ' input.repeat', 'typed-2');
            await page.fill(ops.control('ATTR_NAME_FILE_NAME') + ' input', 'image.bin');
            await page.click('#operation-page button[data-action="Execute"]');
            await page.waitForSelector('#operation-page .note[data-kind="page-check"]');
            assert.equal(bodies.length, 1, 'nothing sent');
            const held = await page.$$eval('#operation-page .control-note:not([hidden])', (n) => n.map((x) => x.closest('.control').dataset.name));
            assert.deepEqual(Array.from(new Set(held)), ['ATTR_NAME_DRIVE_WRITE_CACHE'], 'the unknown control alone holds it back');
            await page.click('#operation-page button[data-action="Dismiss"]');
            await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
        } finally {
            await page.unroute('**/GetOperationDetails.json');
            await page.unroute('**/ExecuteOperation.json');
        }
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });

    // Another kvt cannot take the controllers' locks while this one holds them.
    await page.context().close();
    await kvt.stop();

    // The machines whose pages the default one lacks: a controller with encryption set up (the
    // encryption manager's pages, logged in as the crypto officer) and SSD caching.
    const OTHER_MACHINES = [
        {
            name: 'encryption set up',
            file: path.join(__dirname, '..', '..', 'projects', 'LIBKVTSCL', 'tests', 'configs', 'encryption-setup.json'),
            lines: ['ctrl slot=3 enableencryption encryption=on password=Set-Up#4711 masterkey=FirstMasterKey'],
        },
        {
            name: 'SSD caching',
            file: path.join(__dirname, '..', '..', 'projects', 'CONFIGMOD', 'operations', 'tests', 'configs', 'ssd-caching.json'),
            lines: [],
            // Its controller as a model kvt supports (the module's tests build theirs directly).
            edit: (config) => config.controllers.forEach((c) => (c.pci = Object.assign({}, c.pci, { vendor: '0x1E2B', device: '0x0400', subvendor: '0x2000', subdevice: '0x0100' }))),
        },
    ];
    for (const machine of OTHER_MACHINES) {
        await t.test('every write page of the machine with ' + machine.name + ', as drawn', async () => {
            const folder = support.tempFolder('pages');
            let file = machine.file;
            if (machine.edit) {
                const config = JSON.parse(fs.readFileSync(machine.file, 'utf8'));
                machine.edit(config);
                file = path.join(folder, path.basename(machine.file));
                fs.writeFileSync(file, JSON.stringify(config));
            }
            const other = new support.Kvt({ folder, env: { KVT_PLATFORM: 'sim:' + file } });
            try {
                const otherPage = await ops.openPage(browser, other);
                if (machine.lines.length) {
                    // Set up at the console: what its pages offer then is what is walked.
                    await otherPage.click('button[data-view="console"]');
                    for (const [k, line] of machine.lines.entries()) {
                        await otherPage.fill('#console-line', line);
                        await otherPage.press('#console-line', 'Enter');
                        await otherPage.waitForSelector(`#console-output[data-replies="${k + 1}"]`);
                    }
                    // The tree read afresh, as a new visit of the page reads it.
                    await otherPage.reload();
                    await otherPage.waitForSelector('body[data-session="valid"]');
                    await otherPage.waitForSelector('#tree[data-loaded="true"]');
                }
                golden.push('== the machine with ' + machine.name);
                const opened = await walkWritePages(otherPage, other, golden);
                assert.ok(opened > 5, machine.name + ': ' + opened + ' pages');
                assert.deepEqual(await ops.missingTexts(otherPage), []);
                await otherPage.context().close();
            } finally {
                await other.stop();
                other.cleanUp();
            }
        });
    }

    await t.test('the pages and their controls as drawn', () => {
        const text = golden.join('\n') + '\n';
        if (process.env.KVT_UPDATE_GOLDEN === '1') {
            fs.mkdirSync(path.dirname(GOLDEN), { recursive: true });
            fs.writeFileSync(GOLDEN, text);
        }
        assert.equal(text, fs.readFileSync(GOLDEN, 'utf8'));
        assert.doesNotMatch(text, / unknown:/, 'every control type is drawn');
    });

});
