// Every write page the default simulated machine offers, opened by a click as a user opens it:
// each control drawn as the widget its type names, starting at the server's current value (else
// its default), hidden controls out of sight, no text box holding an id or a key, and the page
// writing nothing until a button is pressed. The pages and their controls as drawn are kept in
// golden/write-pages.txt (KVT_UPDATE_GOLDEN=1 rewrites it); a control type the page does not
// draw shows there as "unknown".
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const GOLDEN = path.join(__dirname, 'golden', 'write-pages.txt');
const SECRET_TYPES = ['Password', 'SetPassword', 'SetPin', 'SetPinID'];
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
    SetPinID: ['secret-twice'],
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
    if (SECRET_TYPES.includes(type)) return '';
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

async function answers(page) {
    return Number((await page.getAttribute('#operation-page', 'data-answers')) || '0');
}

// Leaves the page as a user who wants nothing: its cancel. A page that already made a new array
// (a drive's create-array entry continues into the logical-drive page) cancels through its
// confirming button, which deletes the still empty array.
async function leave(page) {
    const confirming = await page.$('#operation-page button[data-action="ConfirmExecute"]');
    if (confirming) {
        const before = await answers(page);
        await confirming.click();
        await page.click('#operation-page .button-confirmation button[data-answer="yes"]');
        await page.waitForFunction((n) => Number(document.getElementById('operation-page').dataset.answers || '0') > n, before);
    }
    const dismiss = await page.$('#operation-page button[data-action="Dismiss"]');
    if (dismiss) await dismiss.click();
    await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
}

test('every write page of the default machine, as drawn', { timeout: 1400000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const devices = await page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device));
    const golden = [];
    let opened = 0;

    await t.test('each control as its widget, starting at the current value, nothing written', async () => {
        for (const id of devices) {
            await ops.pick(page, id);
            const offered = await page.$$eval('#operations .operation-list:not(.unavailable) button[data-operation]', (n) => n.map((b) => b.dataset.operation));
            for (const operation of offered) {
                const from = kvt.simLines().length;
                const before = await answers(page);
                const [reply] = await Promise.all([
                    page.waitForResponse((r) => /\/(GetOperationDetails|ExecuteCombineOperation)\.json$/.test(new URL(r.url()).pathname)),
                    page.click(`#operations button[data-operation="${operation}"]`),
                ]);
                await page.waitForFunction((n) => Number(document.getElementById('operation-page').dataset.answers || '0') > n, before);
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
                        assert.ok((WIDGETS[type] || []).includes(row.widget), `${at}: ${type} drawn as ${row.widget}`);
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
        assert.ok(opened > 50, 'the default machine offers its write pages: ' + opened);
    });

    await t.test('the pages and their controls as drawn', () => {
        const text = golden.join('\n') + '\n';
        if (process.env.KVT_UPDATE_GOLDEN === '1') {
            fs.mkdirSync(path.dirname(GOLDEN), { recursive: true });
            fs.writeFileSync(GOLDEN, text);
        }
        assert.equal(text, fs.readFileSync(GOLDEN, 'utf8'));
        assert.doesNotMatch(text, / unknown:/, 'every control type is drawn');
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

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});
