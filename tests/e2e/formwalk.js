// The form walk: on a simulated machine every write form the page offers on any device is opened
// by a click and submitted as a user would, once with the values it starts with and once with each
// other choice one of its controls offers (one control varied at a time), confirmations answered
// yes and a follow-up form (a new array's logical drive) submitted as it starts. Each submission
// must end in one of three ways, read from the simulator's command log, the tree, the device's
// details read afresh and the console's "show config detail":
//   - a result that says what was done, with a write sent and the machine showing a change;
//   - a result that says nothing was to be changed, with nothing sent;
//   - a refusal, on the form or as a failed result, with nothing sent and a reason in words.
// Every form is also checked as drawn: no control drawn by the page's fallback for a type it does
// not know, and no submitted value holding a display text (a text key, or "|" in a single value).
// A submission that changed the machine is followed by a fresh kvt, so each starts from the
// machine's file.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

const ROOT = path.join(__dirname, '..', '..');

// The README's machines, in its table's order: configuration files below the repository root.
function readmeMachines() {
    const readme = fs.readFileSync(path.join(ROOT, 'README.md'), 'utf8');
    const section = readme.slice(readme.indexOf('## Simulated machines'));
    const table = section.slice(0, section.indexOf('\n## '));
    return Array.from(table.matchAll(/^\| `([^`]+\.json)` \| .+ \|$/gm), (m) => m[1]);
}

// A command line of the simulator's log that reached the machine to change it: a BMIC write, a
// SCSI write or mode select, a write buffer, an ATA or NVMe write, an SMP phy control (a service
// action in, 9Eh, such as the READ CAPACITY (16) of a reread, is a read); an injected fault that
// refused it is left out.
const SCSI_WRITES = new Set(['04', '0A', '15', '2A', '2E', '35', '3B', '41', '42', '48', '55', '8A', '8E', '91', '93', 'AA', 'B5']);
function changesMachine(line) {
    if (/ fault /.test(line)) return false;
    if (/ BMIC 27h /.test(line)) return !/ op 68h param 00000016 /.test(line);
    if (/ BMIC 26h op 77h /.test(line)) return Number((line.match(/ unit (\d+)/) || [0, 0])[1]) >> 8 === 2;
    if (/ SMP ([89A-F][0-9A-F])h/.test(line)) return true;
    if (/ NVMe (01|05|09|0D|10|15|80|84|[0-9A-F][159D])h/.test(line)) return true;
    const cdb = line.match(/ CDB ([0-9A-F]{2})/);
    return cdb ? SCSI_WRITES.has(cdb[1]) : false;
}

function writesSince(kvt, from) {
    return kvt.simLines().slice(from).filter(changesMachine);
}

// The console's answer to a line, typed through the page's own session.
async function consoleLine(page, line) {
    return page.evaluate(async (text) => {
        const K = window.Kvt;
        const reply = await K.command('BeginCLICommand', [text, { name: 'WN', value: K.windowId() }]);
        return String(reply.Output || reply.Text || JSON.stringify(reply));
    }, line);
}

// What the machine shows of itself: the tree's entries with their labels, the details of a device
// read afresh, the console's configuration.
async function machineView(page, device) {
    const tree = await page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device + ' ' + n.textContent.trim()).sort().join('\n'));
    const details = device ? JSON.stringify(await ops.detailRows(page, device).catch(() => ({}))) : '';
    const config = await consoleLine(page, 'ctrl all show config detail');
    return { tree, details, config };
}

function viewChanged(before, after) {
    return ['tree', 'details', 'config'].filter((k) => before[k] !== after[k]);
}

// The devices of a device choice tried one by one.
const MOST_DEVICE_CHOICES = 3;

// Writes whose effect shows on the machine itself, not in its configuration: an identification
// LED lit. The command log is where they show.
const SHOWN_ON_THE_DRIVES = new Set(['OPERATION_WRITE_DEVICE_BLINK', 'OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS']);

// A text the user reads that says the form changes nothing.
const NOTHING_TO_DO = /\b(nothing (was|is|to be) (changed|sent|done)|already|no change|unchanged|same as)\b/i;
// A refusal that leaves the user without a reason to act on.
const NO_REASON = /unknown reason|^\s*$|^The operation failed\.?$/i;

// The controls of the page as drawn, visible or not, with what each can be changed to.
async function drawnControls(page) {
    return page.$$eval('#operation-page .control', (rows) =>
        rows.map((row, index) => {
            const visible = row.offsetParent !== null;
            const widget = row.dataset.widget || '';
            const inputs = Array.from(row.querySelectorAll('input[type="radio"], input[type="checkbox"]:not([role="switch"])'));
            const choices = [];
            if (['radio', 'device-radio', 'select-table', 'drive-radios'].includes(widget)) {
                inputs.filter((i) => !i.checked).forEach((i) => choices.push({ kind: 'check', value: i.value }));
            } else if (widget === 'checkboxes' || widget === 'drive-checklist') {
                // One change of a list of several: the first value ticked alone added, else the
                // first ticked one taken away.
                const unticked = inputs.find((i) => !i.checked);
                const ticked = inputs.find((i) => i.checked);
                if (unticked) choices.push({ kind: 'check', value: unticked.value });
                else if (ticked) choices.push({ kind: 'uncheck', value: ticked.value });
            } else if (widget === 'toggle') {
                choices.push({ kind: 'toggle' });
            } else if (widget === 'select' || widget.endsWith(':select')) {
                const select = row.querySelector('select');
                Array.from(select.options).filter((o) => !o.selected && o.value !== '').forEach((o) => choices.push({ kind: 'select', value: o.value }));
            } else if (widget === 'choice-slider') {
                const current = row.dataset.value;
                Array.from(row.querySelectorAll('button.slider-tick')).filter((b) => b.dataset.value !== current).forEach((b) => choices.push({ kind: 'tick', value: b.dataset.value }));
            }
            return { index, name: row.dataset.name, widget, visible, value: row.dataset.value, choices };
        })
    );
}

async function applyChoice(page, control, choice) {
    const rows = await page.$$('#operation-page .control');
    const handle = rows[control.index];
    if (!handle || (await handle.getAttribute('data-name')) !== control.name) return false;
    const selector = {
        check: `input[value="${cssValue(choice.value)}"]`,
        uncheck: `input[value="${cssValue(choice.value)}"]`,
        toggle: 'input[role="switch"]',
        select: 'select',
        tick: `button.slider-tick[data-value="${cssValue(choice.value)}"]`,
    }[choice.kind];
    const input = await handle.$(selector);
    if (!input) return false;
    if (choice.kind === 'check') await input.check();
    else if (choice.kind === 'uncheck') await input.uncheck();
    else if (choice.kind === 'select') await input.selectOption(choice.value);
    else await input.click();
    return true;
}

function cssValue(value) {
    return String(value).replace(/["\\]/g, '\\$&');
}

// The pairs of an ExecuteOperation body: [name, value], the page's own ones left out.
function submittedPairs(body) {
    const params = new URLSearchParams(body);
    const names = new Map();
    const values = new Map();
    for (const [key, value] of params) {
        const m = key.match(/^P([NV])(\d+)$/);
        if (!m) continue;
        (m[1] === 'N' ? names : values).set(Number(m[2]), value);
    }
    const pairs = [];
    for (const [k, value] of values) pairs.push([names.get(k) || '', value]);
    return pairs.filter(([name]) => !['PageId', 'Button', 'Confirmed', 'Operation', ''].includes(name));
}

// The served controls of a page by name (children of every value included).
function servedControls(controls, out = new Map()) {
    for (const control of controls || []) {
        out.set(control.Name, control);
        for (const children of Object.values(control.ValuesAndChildren || {})) servedControls(children, out);
    }
    return out;
}

function isMultiple(control) {
    const attributes = (control && control.OperationAttributes) || {};
    return attributes.CONTROL_TYPE === 'CheckBox' || (attributes.CONTROL_TYPE === 'DriveSelector' && attributes.CARDINALITY !== 'Single');
}

// The display texts among the values submitted: a text key in any, a "|" in one of a single value.
function displayTexts(pairs, served) {
    const found = [];
    for (const [name, value] of pairs) {
        const control = served.get(name);
        const parts = isMultiple(control) ? value.split('|') : [value];
        if (/\b(STR|GUI)_[A-Z0-9_]+\|/.test(value) || (!isMultiple(control) && value.includes('|'))) found.push(name + '=' + value);
        else if (control && (control.Values || []).length && isChoiceType(control) && parts.some((p) => p !== '' && !control.Values.includes(p) && !/_WITH_/.test(p))) found.push(name + '=' + value + ' (not offered)');
    }
    return found;
}

function isChoiceType(control) {
    const type = ((control && control.OperationAttributes) || {}).CONTROL_TYPE;
    return ['Radio', 'CheckBox', 'Dropdown', 'Toggle', 'SelectTable', 'VertSlider', 'DriveSelector'].includes(type);
}

// The notes the page shows, as text.
async function shownNotes(page) {
    return page.$$eval('#operation-page .note', (notes) => notes.map((n) => n.innerText.trim()).filter((t) => t));
}

async function pageState(page) {
    return page.evaluate(() => {
        const box = document.getElementById('operation-page');
        return { state: box.dataset.state || '', status: box.dataset.status || '', operation: box.dataset.operation || '', answers: Number(box.dataset.answers || '0') };
    });
}

// Presses the form's submit button: an answer of the server, or the page's own refusal of a
// value (nothing sent). Answers whether the server answered.
async function submitButton(page) {
    const operation = await page.getAttribute('#operation-page', 'data-operation');
    const buttons = await page.$$eval('#operation-page .buttons button', (nodes) => nodes.map((b, k) => ({ k, action: b.dataset.action, operation: b.dataset.operation, isDefault: b.classList.contains('default') })));
    const execute = buttons.find((b) => b.action === 'Execute' && (!b.operation || b.operation === operation)) || buttons.find((b) => b.action === 'Execute' && b.isDefault);
    if (!execute) return null;
    const before = await ops.answers(page);
    await page.click(`#operation-page .buttons button:nth-child(${execute.k + 1})`);
    await page.waitForFunction(
        (n) => Number(document.getElementById('operation-page').dataset.answers || '0') > n || document.querySelector('#operation-page .note[data-kind="page-check"]'),
        before
    );
    return (await ops.answers(page)) > before;
}

// The confirmation answered yes: its first button that neither cancels nor dismisses.
async function confirmYes(page) {
    const before = await ops.answers(page);
    const clicked = await page.evaluate(() => {
        const button = Array.from(document.querySelectorAll('#operation-page .buttons button')).find((b) => !['Dismiss', 'Cancel'].includes(b.dataset.action));
        if (!button) return false;
        button.click();
        return true;
    });
    if (!clicked) return false;
    await ops.waitForAnswer(page, before);
    return true;
}

// One submission of the form on view, confirmations and follow-up forms included. Answers what
// it came to: the states passed, the bodies sent, the notes of the end.
async function submitOnView(page, served) {
    const bodies = [];
    const steps = [];
    // Controls of a follow-up form drawn by the page's fallback.
    const unknown = [];
    const listener = (request) => {
        if (new URL(request.url()).pathname === '/ExecuteOperation.json') bodies.push(request.postData() || '');
    };
    const replies = [];
    const replyListener = async (response) => {
        if (new URL(response.url()).pathname === '/ExecuteOperation.json') replies.push(response.json().then((j) => j.RequestResult).catch(() => null));
    };
    page.on('request', listener);
    page.on('response', replyListener);
    const controls = servedControls(served.Controls);
    try {
        return Object.assign(await submitSteps(), { unknown });
    } finally {
        page.off('request', listener);
        page.off('response', replyListener);
    }

    async function submitSteps() {
        let answered = await submitButton(page);
        let followUp = '';
        for (let depth = 0; depth < 6; depth++) {
            const now = await pageState(page);
            steps.push(now.state + ':' + now.status + ':' + now.operation);
            if (answered === null && depth === 0) return { end: 'nothing-to-submit', bodies, steps, controls };
            if (answered === null) {
                const buttons = await page.$$eval('#operation-page .buttons button', (n) => n.map((b) => b.dataset.action + ':' + b.dataset.operation));
                return { end: 'no-button', notes: buttons, bodies, steps, controls };
            }
            if (!answered) return { end: 'page-refused', notes: await shownNotes(page), bodies, steps, controls };
            if (now.state === 'confirm') {
                answered = await confirmYes(page);
                continue;
            }
            if (now.state === 'result') return { end: 'result', status: now.status, notes: await shownNotes(page), bodies, steps, controls };
            if (now.state === 'form' && now.operation === served.Name && depth === 0 && (await page.$('#operation-page .validation-notes .note'))) {
                return { end: 'refused', status: now.status, notes: await shownNotes(page), bodies, steps, controls };
            }
            if (now.state === 'form') {
                // A follow-up form: submitted as it starts.
                const reply = await Promise.all(replies.slice(-1)).then((r) => r[0]);
                if (reply) servedControls(reply.Controls, controls);
                if ((now.operation === served.Name || now.operation === followUp) && (await page.$('#operation-page .validation-notes .note')))
                    return { end: 'refused', status: now.status, notes: await shownNotes(page), bodies, steps, controls };
                followUp = now.operation;
                unknown.push(...(await checkDrawn(page)));
                answered = await submitButton(page);
                continue;
            }
            return { end: 'unknown', bodies, steps, controls };
        }
        return { end: 'too-deep', bodies, steps, controls };
    }
}

// The controls drawn by the page's fallback for a type it does not know.
async function checkDrawn(page) {
    const unknown = await page.$$eval('#operation-page .control', (rows) => rows.filter((r) => (r.dataset.widget || '').startsWith('unknown')).map((r) => r.dataset.name + ' ' + r.dataset.widget + ' (' + r.dataset.type + ')'));
    return unknown;
}

// Leaves whatever the operation page shows without writing (a form's cancel that would delete a
// new array is not pressed: the state is fresh after a write anyway).
async function leave(page) {
    const dismiss = await page.$('#operation-page .buttons button[data-action="Dismiss"], #operation-page .buttons button[data-action="Cancel"]');
    if (dismiss) await dismiss.click();
    else await page.evaluate(() => window.Kvt.closeOperationPage());
    await page.waitForFunction(() => !document.getElementById('operation-page').dataset.operation);
}

// Opens an operation of a device by its button, as a user does; answers the served page.
async function openForm(page, device, operation) {
    if ((await page.getAttribute('#operations', 'data-device')) !== device) await ops.pick(page, device);
    const before = await ops.answers(page);
    const [reply] = await Promise.all([
        page.waitForResponse((r) => /\/(GetOperationDetails|ExecuteCombineOperation)\.json$/.test(new URL(r.url()).pathname)),
        page.click(`#operations .operation-list:not(.unavailable) button[data-operation="${operation}"]`),
    ]);
    await ops.waitForAnswer(page, before);
    return (await reply.json()).RequestResult;
}

class Session {
    constructor(browser, file) {
        this.browser = browser;
        this.file = file;
        this.kvt = null;
        this.page = null;
        this.starts = 0;
    }

    async start() {
        await this.stop();
        this.kvt = new support.Kvt({ env: { KVT_PLATFORM: 'sim:' + this.file } });
        this.page = await ops.openPage(this.browser, this.kvt);
        await ops.expandTree(this.page);
        this.starts++;
        this.dirty = false;
    }

    async stop() {
        if (!this.kvt) return;
        await this.page.context().close().catch(() => {});
        const code = await this.kvt.stop();
        this.kvt.cleanUp();
        this.kvt = null;
        if (code !== 0) throw new Error('kvt ended with ' + code);
    }
}

// Walks every form of the machine in file. known(machine, device, operation, label, problem)
// answers the known-problem entry a failure matches, or null. Answers the counts and failures.
async function walkMachine(browser, file, options = {}) {
    const machine = path.relative(ROOT, file);
    const session = new Session(browser, file);
    const failures = [];
    const knownSeen = [];
    const operationsSeen = new Set();
    let forms = 0;
    let submissions = 0;
    await session.start();
    const devices = await session.page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device));
    // Each form once per controller and kind of device: the twentieth drive's identify page is
    // the first one's (a machine of a thousand drives offers it a thousand times).
    const types = await session.page.$$eval('#tree button[data-device]', (nodes) => Object.fromEntries(nodes.map((n) => [n.dataset.device, n.dataset.type])));
    const list = [];
    const kinds = new Set();
    for (const id of devices) {
        await ops.pick(session.page, id);
        const offered = await session.page.$$eval('#operations .operation-list:not(.unavailable) button[data-operation]', (n) => n.map((b) => b.dataset.operation));
        for (const operation of offered) {
            if (!operation.startsWith('OPERATION_WRITE_') && !operation.startsWith('OPERATION_MANAGED_SED_')) continue;
            operationsSeen.add(operation);
            const kind = [operation, types[id], id.split(/[,:]/)[0] + ':' + id.split(/[,:]/)[1]].join(' ');
            if (kinds.has(kind)) continue;
            kinds.add(kind);
            list.push({ device: id, operation });
        }
    }
    const views = new Map();
    const fail = (where, problem) => {
        const entry = options.known ? options.known(machine, where, problem) : null;
        if (entry) knownSeen.push(entry);
        else failures.push(machine + ' ' + where.device + ' ' + where.operation + ' [' + where.label + ']: ' + problem);
    };
    for (const form of list) {
        // options.walked: the operations walked already (on this machine or an earlier one),
        // each walked once where it is given.
        if (options.walked && options.walked.has(form.operation)) continue;
        if (options.walked) options.walked.add(form.operation);
        if (session.dirty) await session.start();
        let served = await openForm(session.page, form.device, form.operation);
        forms++;
        const unknownWidgets = await checkDrawn(session.page);
        const where = { device: form.device, operation: form.operation, label: 'as drawn' };
        if (unknownWidgets.length) fail(where, 'drawn by the fallback: ' + unknownWidgets.join(', '));
        const state = await pageState(session.page);
        if (state.state !== 'form') {
            // An operation that answers at once (a result, or a refusal of the device).
            await leave(session.page);
            continue;
        }
        const drawn = await drawnControls(session.page);
        const variants = [{ label: 'as it starts' }];
        for (const control of drawn.filter((c) => c.visible)) {
            // A choice among devices: a few of them stand for the rest.
            const choices = /device|drive/.test(control.widget) ? control.choices.slice(0, MOST_DEVICE_CHOICES) : control.choices;
            for (const choice of choices) variants.push({ label: control.name + '=' + (choice.value || choice.kind), control, choice });
        }
        for (const [k, variant] of variants.entries()) {
            if (k > 0) {
                if (session.dirty) await session.start();
                served = await openForm(session.page, form.device, form.operation);
                if ((await pageState(session.page)).state !== 'form') break;
            }
            const here = { device: form.device, operation: form.operation, label: variant.label };
            if (variant.control && !(await applyChoice(session.page, variant.control, variant.choice))) {
                fail(here, 'the form opened again does not offer the choice');
                continue;
            }
            if (!views.has(form.device)) views.set(form.device, await machineView(session.page, form.device));
            const before = views.get(form.device);
            const from = session.kvt.simLines().length;
            submissions++;
            const outcome = await submitOnView(session.page, served);
            const writes = writesSince(session.kvt, from);
            if (writes.length) session.dirty = true;
            if (outcome.unknown.length) fail(here, 'a follow-up form drawn by the fallback: ' + outcome.unknown.join(', '));
            const display = outcome.bodies.flatMap((b) => displayTexts(submittedPairs(b), outcome.controls));
            if (display.length) fail(here, 'sends display text: ' + display.join(', '));
            const notes = (outcome.notes || []).join(' / ');
            if (outcome.end === 'nothing-to-submit') {
                // A page that only shows (the firmware activation check): nothing to submit.
                submissions--;
                if (writes.length) fail(here, 'shown, and sent ' + writes.length + ' writes');
            } else if (outcome.end === 'page-refused' || outcome.end === 'refused') {
                if (writes.length) fail(here, 'refused (' + notes + ') after sending ' + writes.length + ' writes');
                else if (NO_REASON.test(notes) || notes === '') fail(here, 'refused without a reason: ' + notes);
            } else if (outcome.end === 'result') {
                const failed = outcome.status === 'ExecutedWithError';
                if (failed && writes.length) fail(here, 'reported failed (' + notes + ') with ' + writes.length + ' writes sent');
                else if (failed && NO_REASON.test(notes)) fail(here, 'failed without a reason the user can act on: ' + notes);
                else if (!failed && !writes.length && !NOTHING_TO_DO.test(notes)) fail(here, 'claims "' + notes + '" with nothing sent');
                else if (!failed && writes.length) {
                    if (NOTHING_TO_DO.test(notes)) fail(here, 'says nothing changed (' + notes + ') and sent ' + writes.length + ' writes');
                    const after = SHOWN_ON_THE_DRIVES.has(form.operation) ? null : await machineView(session.page, form.device);
                    if (after && !viewChanged(before, after).length) fail(here, 'claims "' + notes + '", sent ' + writes.length + ' writes, and neither the tree, the details nor the console show a change');
                }
            } else {
                fail(here, 'ended as ' + outcome.end + ' (' + outcome.steps.join(' > ') + ')');
            }
            if (options.log) options.log(`${machine} ${form.device} ${form.operation} [${variant.label}] ${outcome.end}:${outcome.status || ''} writes=${writes.length} ${notes.slice(0, 160)}`);
            if (!session.dirty) await leave(session.page).catch(() => (session.dirty = true));
        }
    }
    const missing = await ops.missingTexts(session.page);
    if (missing.length) failures.push(machine + ': keys without a text: ' + missing.join(' '));
    await session.stop();
    return { machine, forms, submissions, starts: session.starts, failures, knownSeen, operations: Array.from(operationsSeen).sort() };
}

module.exports = { readmeMachines, walkMachine, changesMachine, ROOT };
