// The form walk: on a simulated machine every write form the page offers on any device is opened
// by a click and submitted as a user would: once with the values it starts with, once with each
// other choice one of its controls offers and once at each bound of each control (one control
// varied at a time; a control below another control's value with that value chosen first),
// confirmations answered yes and a follow-up form (a new array's logical drive) submitted as it
// starts. A text box or secret the form asks for and leaves empty is typed into as a user would
// (but where its own bounds are tried). A form that opens straight to a result is judged as a
// submission.
//
// Each submission comes to one outcome, read from the simulator's own record of the commands that
// changed the machine, the tree, the device's details read afresh and the console's "show config
// detail":
//   - "sent": a result that says what was done, with a write sent and the machine showing it;
//   - "nothing changed": a result that says nothing was to be changed, with nothing sent;
//   - "refused ...": a refusal on the page, on the form or as a failed result, with nothing sent
//     and a reason (the keys of the server's notes, or of the page's notes under the controls);
//   - "failed after sending ...": a write the device refused (a PSID it does not take), with the
//     reason and the machine as it was;
// anything else is a problem, written after the outcome (" !! ..."). Every form is also checked
// as drawn (no control drawn by the page's fallback for a type it does not know) and every
// submission as sent (no value holding a display text, every hidden control sent).
//
// The outcomes are kept, a file per machine, in golden/forms/ (keptFile): a line per form opened
// and per submission, "device operation [variant]: outcome". A walk compares what it walked with
// the machine's file, so a form no longer walked, or walked to another outcome, fails it;
// KVT_UPDATE_GOLDEN=1 rewrites the file instead. The whole walk (scripts/walk-forms.sh) walks every
// variant (of a choice among many devices alike, the first few); CI walks a share of them (a line
// of the share starts with "ci"): each operation on one machine only, its first form there, the
// controls shown as it opens, the first few choices of a device and one of each kind more.
//
// A submission that changed the machine is followed by a fresh kvt, so each starts from the
// machine's file.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

const ROOT = path.join(__dirname, '..', '..');
const KEPT = path.join(__dirname, 'golden', 'forms');

// The README's machines, in its table's order: configuration files below the repository root.
function readmeMachines() {
    const readme = fs.readFileSync(path.join(ROOT, 'README.md'), 'utf8');
    const section = readme.slice(readme.indexOf('## Simulated machines'));
    const table = section.slice(0, section.indexOf('\n## '));
    return Array.from(table.matchAll(/^\| `([^`]+\.json)` \| .+ \|$/gm), (m) => m[1]);
}

// The file a machine's outcomes are kept in (machine: its configuration below the repository root).
function keptFile(machine) {
    return path.join(KEPT, path.basename(machine, '.json') + '.txt');
}

// A line of the simulator's command log ends with this mark when the simulator judges that its
// command changes the machine (sim/src/CommandLog.h): the walk keeps no rule of its own.
const CHANGES_STATE = / changes-state$/;

function writesSince(kvt, from) {
    return kvt.simLines().slice(from).filter((line) => CHANGES_STATE.test(line));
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
// read afresh, the console's configuration, each read as it is asked for.
const VIEWS = {
    tree: (page) => page.$$eval('#tree button[data-device]', (nodes) => nodes.map((n) => n.dataset.device + ' ' + n.textContent.trim()).sort().join('\n')),
    details: async (page, device) => JSON.stringify(await ops.detailRows(page, device).catch(() => ({}))),
    config: (page) => consoleLine(page, 'ctrl all show config detail'),
};

async function machineView(page, device) {
    const view = {};
    for (const [name, read] of Object.entries(VIEWS)) view[name] = await read(page, device);
    return view;
}

// Whether the machine shows something else than before: the views read one by one, the cheapest
// first, up to the first that differs.
async function viewChanged(page, device, before) {
    for (const [name, read] of Object.entries(VIEWS)) if ((await read(page, device)) !== before[name]) return true;
    return false;
}

// The devices of one kind a device choice is tried with (the walk tries every kind; CI's share the
// first ones of any kind and one of each kind more).
const MOST_DEVICE_CHOICES = 3;
// A text tried as the longest where the server gives no maximum.
const LONG_TEXT = 255;

// Writes whose effect shows on the machine itself, not in its configuration: an identification
// LED lit. The command log is where they show.
const SHOWN_ON_THE_DRIVES = new Set(['OPERATION_WRITE_DEVICE_BLINK', 'OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS']);

// A text the user reads that says the form changes nothing.
const NOTHING_TO_DO = /\b(nothing (was|is|to be) (changed|sent|done)|already|no change|unchanged|same as)\b/i;
// A refusal that leaves the user without a reason to act on.
const NO_REASON = /unknown reason|^\s*$|^The operation failed\.?$/i;

// The controls of the page as drawn, in page order, visible or not: each with the branches it
// sits in (outermost first: the row of the control it is a branch of, the value that shows it,
// whether it is hidden now) and what each of its inputs can be changed to.
async function drawnControls(page) {
    return page.$$eval('#operation-page .control', (rows) =>
        rows.map((row, index) => {
            const visible = row.offsetParent !== null;
            const widget = row.dataset.widget || '';
            const branches = [];
            for (let box = row.parentElement.closest('.branch'); box; box = box.parentElement.closest('.branch')) {
                let owner = box.previousElementSibling;
                while (owner && !(owner.classList.contains('control') && owner.dataset.name === box.dataset.branchOf)) owner = owner.previousElementSibling;
                branches.unshift({ index: rows.indexOf(owner), name: box.dataset.branchOf, value: box.dataset.branch, hidden: box.hidden });
            }
            const inputs = Array.from(row.querySelectorAll('input[type="radio"], input[type="checkbox"]:not([role="switch"])'));
            const choices = [];
            // A choice of a device (the page's own test of a device id), and the kind of device it
            // is: its type in the tree and its label without where it sits or its letter or number
            // ("600 GB SAS HDD at port CN0 box 1 bay 3", "Array B").
            const kindOf = (id) => {
                const node = document.querySelector(`#tree button[data-device="${CSS.escape(id)}"]`);
                const label = node ? node.textContent.trim() : '';
                return (node ? node.dataset.type : '') + ' ' + label.replace(/ at .*$/, '').replace(/\b(Array|Logical drive) [A-Z0-9]+\b/g, '$1');
            };
            const add = (label, action) => {
                const device = /^[A-Za-z][A-Za-z0-9]*:[A-Za-z0-9:,._-]+$/.test(action.value || '');
                choices.push({ label, action, device, kind: device ? kindOf(action.value) : '' });
            };
            if (['radio', 'device-radio', 'select-table', 'drive-radios'].includes(widget)) {
                inputs.filter((i) => !i.checked).forEach((i) => add('=' + i.value, { kind: 'check', value: i.value }));
            } else if (widget === 'checkboxes' || widget === 'drive-checklist') {
                inputs.forEach((i) => add((i.checked ? '-' : '+') + i.value, { kind: i.checked ? 'uncheck' : 'check', value: i.value }));
                if (inputs.length > 1 && inputs.some((i) => !i.checked)) add('=all', { kind: 'all' });
                if (inputs.some((i) => i.checked)) add('=none', { kind: 'none' });
                const filter = row.querySelector('select[data-filter="filter"]');
                if (filter) Array.from(filter.options).filter((o) => !o.selected).forEach((o) => add(' filter ' + o.value, { kind: 'filter', value: o.value }));
            } else if (widget === 'toggle') {
                add('=toggled', { kind: 'toggle' });
            } else if (widget === 'select' || widget.endsWith(':select')) {
                const select = row.querySelector('select');
                Array.from(select.options).filter((o) => !o.selected && o.value !== '').forEach((o) => add('=' + o.value, { kind: 'select', value: o.value }));
            } else if (widget === 'choice-slider') {
                const current = row.dataset.value;
                Array.from(row.querySelectorAll('button.slider-tick')).filter((b) => b.dataset.value !== current).forEach((b) => add('=' + b.dataset.value, { kind: 'tick', value: b.dataset.value }));
            }
            const input = row.querySelector('input[type="range"], input[type="number"]');
            const numberInput = input ? { min: input.min, max: input.max, step: input.step, value: input.value } : null;
            const ticked = inputs.filter((i) => i.checked).length;
            return { index, name: row.dataset.name, widget, visible, value: row.dataset.value, branches, choices, ticked, numberInput, sizeMaximum: Boolean(row.querySelector('button.size-maximum')) };
        })
    );
}

// The served controls in the order the page draws them: each, then the children of each value.
function flatControls(controls, out = []) {
    for (const control of controls || []) {
        out.push(control);
        for (const children of Object.values(control.ValuesAndChildren || {})) flatControls(children, out);
    }
    return out;
}

const KIB_PER = { MiB: 1024, GiB: 1024 * 1024, TiB: 1024 * 1024 * 1024 };
function sizeUnit(kib) {
    return kib >= KIB_PER.TiB ? 'TiB' : kib >= KIB_PER.GiB ? 'GiB' : 'MiB';
}

function givenNumber(text) {
    return text === undefined || text === '' || !Number.isFinite(Number(text)) ? NaN : Number(text);
}

// A number one step beside value, written with the step's decimals.
function stepped(value, step, sign) {
    const decimals = (String(step).split('.')[1] || '').length;
    return (Number(value) + sign * Number(step || 1)).toFixed(decimals);
}

// The bounds of a control as choices: a number's and a size's minimum and maximum and a step
// outside each, a slider's ends, a text's longest, one too long, and empty.
function boundChoices(row, control) {
    const attributes = (control && control.OperationAttributes) || {};
    const out = [];
    const add = (label, action) => out.push({ label, action, device: false });
    if (row.widget === 'size') {
        const minimum = givenNumber(attributes.MINIMUM_VALUE);
        const maximum = givenNumber(attributes.MAXIMUM_VALUE);
        const now = Number(row.value);
        const typed = (kib, offset) => {
            const unit = sizeUnit(kib);
            return { kind: 'size', unit, text: (kib / KIB_PER[unit] + offset).toFixed(2) };
        };
        if (!Number.isNaN(maximum)) {
            if (maximum !== now) add('=max', row.sizeMaximum ? { kind: 'size-maximum' } : typed(maximum, 0));
            add('=above max', typed(maximum, 0.01));
        }
        if (!Number.isNaN(minimum)) {
            if (minimum !== now) add('=min', typed(minimum, 0));
            add('=below min', typed(minimum, -0.01));
        }
    } else if (row.widget === 'number' && row.numberInput) {
        const { min, max, step, value } = row.numberInput;
        if (min !== '' && Number(min) !== Number(value)) add('=min', { kind: 'fill', text: min });
        if (max !== '' && Number(max) !== Number(value)) add('=max', { kind: 'fill', text: max });
        if (min !== '') add('=below min', { kind: 'fill', text: stepped(min, step, -1) });
        if (max !== '') add('=above max', { kind: 'fill', text: stepped(max, step, 1) });
    } else if ((row.widget === 'slider' || row.widget === 'cache-slider') && row.numberInput) {
        const { min, max, value } = row.numberInput;
        if (min !== '' && Number(min) !== Number(value)) add('=min', { kind: 'range', value: min });
        if (max !== '' && Number(max) !== Number(value)) add('=max', { kind: 'range', value: max });
    } else if (['text', 'file-name', 'secret', 'secret-twice'].includes(row.widget)) {
        const bounded = attributes.DATA_TYPE === undefined || attributes.DATA_TYPE === 'String';
        const maximum = bounded ? givenNumber(attributes.MAXIMUM_VALUE) : NaN;
        const secret = row.widget.startsWith('secret');
        // A secret from each kind of character, so that the longest is one a rule of kinds takes.
        const unit = attributes.HEX_ONLY === 'TRUE' ? 'F' : secret ? 'Aa1#' : 'A';
        const of = (length) => unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
        if (row.value !== '' || secret) add('=empty', { kind: 'fill', text: '' });
        if (Number.isNaN(maximum)) add('=long', { kind: 'fill', text: of(LONG_TEXT) });
        else {
            add('=longest', { kind: 'fill', text: of(maximum) });
            add('=too long', { kind: 'fill', text: of(maximum + 1) });
        }
    }
    return out;
}

// The text typed into an empty text box or secret the form asks for, where a submission does not
// try that control's own bounds: what a user types to finish the form, as many characters as
// the control takes up to 8 (a secret from each kind of character).
function typedToFinish(row, control) {
    const attributes = (control && control.OperationAttributes) || {};
    // (The page takes an empty text where the server offers '' among its values; a secret, never.)
    const secret = row.widget.startsWith('secret');
    if (!['text', 'file-name', 'secret', 'secret-twice'].includes(row.widget) || control.ValueOptional === 'TRUE' || (!secret && (control.Values || []).includes(''))) return null;
    const minimum = givenNumber(attributes.MINIMUM_VALUE);
    const maximum = givenNumber(attributes.MAXIMUM_VALUE);
    const length = Math.max(Number.isNaN(minimum) ? 0 : minimum, Math.min(8, Number.isNaN(maximum) ? 8 : maximum));
    const unit = attributes.HEX_ONLY === 'TRUE' ? 'F' : secret ? 'Aa1#' : 'A';
    return unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
}

// Types into each empty text box and secret of the form on view that it asks for (typedToFinish),
// but the one at index skip.
async function typeToFinish(page, served, skip) {
    const flat = flatControls(served.Controls);
    const rows = await drawnControls(page);
    const handles = await page.$$('#operation-page .control');
    for (const row of rows) {
        if (row.index === skip || !row.visible || flat[row.index] === undefined || flat[row.index].Name !== row.name) continue;
        const text = typedToFinish(row, flat[row.index]);
        if (text === null) continue;
        const inputs = await handles[row.index].$$('input:not([type="radio"]):not([type="checkbox"])');
        for (const input of inputs) if ((await input.inputValue()) === '') await input.fill(text);
    }
}

// The submissions of a form beside the one as it starts: a choice or a bound of one control at a
// time, a control below a hidden branch reached by choosing its value first. Each says whether it
// is in CI's share: the controls shown as the form opens (of a choice among devices, see above).
function formVariants(rows, served) {
    const flat = flatControls(served.Controls);
    const problems = [];
    if (flat.length !== rows.length || flat.some((c, k) => c.Name !== rows[k].name)) problems.push('the page draws its controls in another order than the server gives them');
    const variants = [{ label: 'as it starts', steps: [], share: true }];
    for (const row of rows) {
        if (row.widget === 'hidden' || row.widget.startsWith('unknown')) continue;
        const reveal = row.branches.filter((b) => b.hidden);
        if (!row.visible && !reveal.length) continue;
        const steps = reveal.map((b) => ({ index: b.index, name: b.name, kind: 'value', value: b.value }));
        const prefix = reveal.map((b) => b.name + '=' + b.value + ' > ').join('');
        // Of a choice among devices: every kind of device, the first few of each (CI: the first
        // few, then the first of each kind more).
        let devices = 0;
        const kinds = new Map();
        // A list that holds as many as it takes: a drive added in place of those ticked.
        const most = givenNumber(((flat[row.index] || {}).OperationAttributes || {}).MAXIMUM_SELECTION);
        const full = !problems.length && row.ticked > 0 && row.ticked >= most;
        for (let choice of row.choices.concat(boundChoices(row, problems.length ? null : flat[row.index]))) {
            if (full && choice.action.kind === 'check') choice = Object.assign({}, choice, { label: '=' + choice.action.value, action: { kind: 'only', value: choice.action.value } });
            let share = !reveal.length;
            if (choice.device) {
                devices++;
                const alike = (kinds.get(choice.kind) || 0) + 1;
                kinds.set(choice.kind, alike);
                if (alike > MOST_DEVICE_CHOICES) continue;
                share = share && (devices <= MOST_DEVICE_CHOICES || alike === 1);
            }
            variants.push({ label: prefix + row.name + choice.label, steps: steps.concat([Object.assign({ index: row.index, name: row.name }, choice.action)]), share });
        }
    }
    // A label names one submission of the form.
    const seen = new Map();
    for (const variant of variants) {
        const n = (seen.get(variant.label) || 0) + 1;
        seen.set(variant.label, n);
        if (n > 1) variant.label += ' #' + n;
    }
    return { variants, problems };
}

// One step of a variant on the form on view; false when the form does not offer it.
async function applyStep(page, step) {
    const rows = await page.$$('#operation-page .control');
    const row = rows[step.index];
    if (!row || (await row.getAttribute('data-name')) !== step.name) return false;
    const widget = (await row.getAttribute('data-widget')) || '';
    const one = (selector) => row.$(selector);
    let kind = step.kind;
    let value = step.value;
    if (kind === 'value') {
        // The value that shows a branch, taken as the control's widget takes a value.
        if (widget === 'toggle') {
            if ((await row.getAttribute('data-value')) === value) return true;
            kind = 'toggle';
        } else kind = { select: 'select', 'choice-slider': 'tick' }[widget] || 'check';
    }
    if (kind === 'check' || kind === 'uncheck') {
        const input = await one(`input[value="${cssValue(value)}"]`);
        if (!input) return false;
        if (kind === 'check') await input.check();
        else await input.uncheck();
    } else if (kind === 'only') {
        for (const input of await row.$$('input[type="checkbox"]')) if ((await input.getAttribute('value')) !== value) await input.uncheck();
        const input = await one(`input[value="${cssValue(value)}"]`);
        if (!input) return false;
        await input.check();
    } else if (kind === 'all' || kind === 'none') {
        for (const input of await row.$$('input[type="checkbox"]')) {
            if (kind === 'all') await input.check();
            else await input.uncheck();
        }
    } else if (kind === 'filter') {
        const select = await one('select[data-filter="filter"]');
        if (!select) return false;
        await select.selectOption(value);
        // The drives the filter lists now: the first of them taken.
        const first = await one('input[type="checkbox"], input[type="radio"]');
        if (first) await first.check();
    } else if (kind === 'toggle') {
        const input = await one('input[role="switch"]');
        if (!input) return false;
        await input.click();
    } else if (kind === 'select') {
        const select = await one('select');
        if (!select) return false;
        await select.selectOption(value);
    } else if (kind === 'tick') {
        const button = await one(`button.slider-tick[data-value="${cssValue(value)}"]`);
        if (!button) return false;
        await button.click();
    } else if (kind === 'range') {
        const input = await one('input[type="range"]');
        if (!input) return false;
        await input.evaluate((node, v) => {
            node.value = v;
            node.dispatchEvent(new Event('input', { bubbles: true }));
        }, value);
    } else if (kind === 'fill') {
        const inputs = await row.$$('input:not([type="radio"]):not([type="checkbox"])');
        if (!inputs.length) return false;
        for (const input of inputs) await input.fill(step.text);
    } else if (kind === 'size') {
        await (await one('select.size-unit')).selectOption(step.unit);
        await (await one('input.size')).fill(step.text);
    } else if (kind === 'size-maximum') {
        const button = await one('button.size-maximum');
        if (!button) return false;
        await button.click();
    } else return false;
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

// The hidden controls the form submits as it stands (below no hidden branch), as [name, value].
async function hiddenToSend(page) {
    return page.$$eval('#operation-page .control[data-widget="hidden"]', (rows) => rows.filter((r) => !r.closest('.branch[hidden]')).map((r) => [r.dataset.name, r.dataset.value]));
}

// The notes the page shows, as text.
async function shownNotes(page) {
    return page.$$eval('#operation-page .note', (notes) => notes.map((n) => n.innerText.trim()).filter((t) => t));
}

// Why the page refused the values: each control's name and its note's key.
async function pageReasons(page) {
    return page.$$eval('#operation-page .control-note:not([hidden])', (notes) => notes.map((n) => n.closest('.control').dataset.name + ' ' + String(n.dataset.key || n.textContent).split('|')[0]));
}

// The keys of notes the server gave (a nested key after the one holding it), else their words.
function noteKeys(notes) {
    const keys = [];
    for (const note of notes || []) {
        for (const line of note.NoteContent || []) {
            if (['STR_BREAK', 'HTML_BEGIN_UL', 'HTML_END_UL'].includes(line)) continue;
            const found = String(line).match(/\b(STR|ATTR|GUI|OPERATION)_[A-Z0-9_]+/g);
            const key = found ? found.join(' ') : String(line);
            if (!keys.includes(key)) keys.push(key);
        }
    }
    return keys;
}

async function pageState(page) {
    return page.evaluate(() => {
        const box = document.getElementById('operation-page');
        return { state: box.dataset.state || '', status: box.dataset.status || '', operation: box.dataset.operation || '', answers: Number(box.dataset.answers || '0') };
    });
}

// Presses the form's submit button: an answer of the server, or the page's own refusal of a
// value (nothing sent). Answers whether the server answered, null when there is no button.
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

// One submission of the form on view, confirmations and follow-up forms included; opened says
// the form was opened on a result or a confirmation, with its reply. Answers what it came to:
// the states passed, the bodies sent, the notes and reasons of the end.
async function submitOnView(page, served, opened) {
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
    const hidden = opened ? [] : await hiddenToSend(page);
    const lastReply = async () => (replies.length ? await replies[replies.length - 1] : opened ? served : null);
    const ending = async (end, extra = {}) => {
        const reply = await lastReply();
        const keys = noteKeys(((reply && reply.ValidationNotes) || []).concat(extra.withNotes && reply ? reply.Notes || [] : []));
        return Object.assign({ end, bodies, steps, controls, hidden, unknown, keys, notes: await shownNotes(page) }, extra);
    };
    try {
        return await submitSteps();
    } finally {
        page.off('request', listener);
        page.off('response', replyListener);
    }

    async function submitSteps() {
        let answered = opened ? true : await submitButton(page);
        let followUp = '';
        for (let depth = 0; depth < 6; depth++) {
            const now = await pageState(page);
            steps.push(now.state + ':' + now.status + ':' + now.operation);
            if (answered === null && depth === 0) return ending('nothing-to-submit');
            if (answered === null) {
                const buttons = await page.$$eval('#operation-page .buttons button', (n) => n.map((b) => b.dataset.action + ':' + b.dataset.operation));
                return ending('no-button', { buttons });
            }
            if (!answered) return ending('page-refused', { keys: await pageReasons(page) });
            if (now.state === 'confirm') {
                answered = await confirmYes(page);
                continue;
            }
            if (now.state === 'result') return ending('result', { status: now.status, withNotes: now.status === 'ExecutedWithError' });
            if (now.state === 'form' && now.operation === served.Name && depth === 0 && (await page.$('#operation-page .validation-notes .note'))) {
                return ending('refused', { status: now.status });
            }
            if (now.state === 'form') {
                // A follow-up form: submitted as it starts.
                const reply = await lastReply();
                if (reply) servedControls(reply.Controls, controls);
                if ((now.operation === served.Name || now.operation === followUp) && (await page.$('#operation-page .validation-notes .note'))) return ending('refused', { status: now.status });
                followUp = now.operation;
                unknown.push(...(await checkDrawn(page)));
                answered = await submitButton(page);
                continue;
            }
            return ending('unknown');
        }
        return ending('too-deep');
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

// Opens an operation of a device by its button, as a user does; answers the served page. An
// operation on an unassigned drive opens on a combined operation, which plans an array in kvt
// (its form's way out deletes it): the session is marked as changed then.
async function openForm(session, device, operation) {
    const page = session.page;
    if ((await page.getAttribute('#operations', 'data-device')) !== device) await ops.pick(page, device);
    const before = await ops.answers(page);
    const [reply] = await Promise.all([
        page.waitForResponse((r) => /\/(GetOperationDetails|ExecuteCombineOperation)\.json$/.test(new URL(r.url()).pathname)),
        page.click(`#operations .operation-list:not(.unavailable) button[data-operation="${operation}"]`),
    ]);
    await ops.waitForAnswer(page, before);
    if (/ExecuteCombineOperation/.test(new URL(reply.url()).pathname)) session.dirty = true;
    return (await reply.json()).RequestResult;
}

// What a submission came to, judged against the writes the simulator recorded meanwhile: the
// outcome and the problems.
async function judge(session, form, outcome, writes, before) {
    const problems = [];
    if (outcome.unknown.length) problems.push('a follow-up form drawn by the fallback: ' + outcome.unknown.join(', '));
    const pairs = outcome.bodies.map(submittedPairs);
    const display = pairs.flatMap((p) => displayTexts(p, outcome.controls));
    if (display.length) problems.push('sends display text: ' + display.join(', '));
    // (A hidden control without a value, a secret the server holds, sends nothing.)
    const unsent = pairs.length ? outcome.hidden.filter(([name, value]) => value !== '' && !pairs[0].some(([n, v]) => n === name && v === value)) : [];
    if (unsent.length) problems.push('leaves out hidden controls: ' + unsent.map(([n, v]) => n + '=' + v).join(', '));
    const notes = (outcome.notes || []).join(' / ');
    const sent = writes.length ? ' after sending ' + writes.length + ' writes' : '';
    const reasons = outcome.keys.join(', ');
    let result;
    if (outcome.end === 'nothing-to-submit') {
        // A page that only shows (the firmware activation check): nothing to submit.
        result = 'shows only';
        if (writes.length) problems.push('sent ' + writes.length + ' writes');
    } else if (outcome.end === 'page-refused' || outcome.end === 'refused') {
        result = (outcome.end === 'page-refused' ? 'refused on the page: ' : 'refused: ') + reasons;
        if (writes.length) problems.push('refused' + sent);
        else if (NO_REASON.test(notes) || !outcome.keys.length) problems.push('refused without a reason: ' + notes);
    } else if (outcome.end === 'result' && outcome.status === 'ExecutedWithError') {
        // A write the device alone can judge (a PSID, a password) is sent and refused there: a
        // failure then leaves the machine as it was.
        result = writes.length ? 'failed' + sent + ': ' + reasons : 'refused: ' + reasons;
        if (NO_REASON.test(notes) || !outcome.keys.length) problems.push('failed without a reason the user can act on: ' + notes);
        else if (writes.length && (await viewChanged(session.page, form.device, before))) problems.push('reported failed, and the machine shows a change');
    } else if (outcome.end === 'result' && !writes.length) {
        result = 'nothing changed';
        if (!NOTHING_TO_DO.test(notes)) problems.push('claims "' + notes + '" with nothing sent');
    } else if (outcome.end === 'result') {
        result = 'sent';
        if (NOTHING_TO_DO.test(notes)) problems.push('says nothing changed (' + notes + ') and sent ' + writes.length + ' writes');
        if (!SHOWN_ON_THE_DRIVES.has(form.operation) && !(await viewChanged(session.page, form.device, before))) problems.push('claims "' + notes + '" and neither the tree, the details nor the console show a change');
    } else {
        result = 'ended as ' + outcome.end;
        problems.push('ended as ' + outcome.end + ' (' + outcome.steps.join(' > ') + ')' + sent);
    }
    return { result, problems, notes };
}

class Session {
    constructor(browser, file) {
        this.browser = browser;
        this.file = file;
        this.kvt = null;
        this.page = null;
        this.starts = 0;
    }

    // The page of the kvt before goes on to the next one: a new browser context and page cost
    // Chromium several times what a navigation does. It leaves the old kvt first (for a blank
    // page, with what it kept for its tab), and the cookies go with the old kvt.
    async start() {
        const page = await this.stop(true);
        this.kvt = new support.Kvt({ env: { KVT_PLATFORM: 'sim:' + this.file } });
        this.page = await ops.openPage(this.browser, this.kvt, undefined, page);
        await ops.expandTree(this.page);
        this.starts++;
        this.dirty = false;
    }

    // Answers the page when keep is set and it could leave the old kvt, else closes it.
    async stop(keep = false) {
        if (!this.kvt) return null;
        let page = null;
        if (keep && (await support.leaveForBlank(this.page))) page = this.page;
        else await this.page.context().close().catch(() => {});
        const code = await this.kvt.stop();
        this.kvt.cleanUp();
        this.kvt = null;
        if (code !== 0) throw new Error('kvt ended with ' + code);
        return page;
    }
}

// The forms of the machine on view: each operation once per controller and kind of device (the
// twentieth drive's identify page is the first one's; a machine of a thousand drives offers it a
// thousand times), in the tree's order.
async function formsOffered(page) {
    const nodes = await page.$$eval('#tree button[data-device]', (n) => n.map((b) => ({ id: b.dataset.device, type: b.dataset.type })));
    const list = [];
    const kinds = new Set();
    for (const { id, type } of nodes) {
        await ops.pick(page, id);
        const offered = await page.$$eval('#operations .operation-list:not(.unavailable) button[data-operation]', (n) => n.map((b) => b.dataset.operation));
        for (const operation of offered) {
            if (!operation.startsWith('OPERATION_WRITE_') && !operation.startsWith('OPERATION_MANAGED_SED_')) continue;
            const kind = [operation, type, id.split(/[,:]/)[0] + ':' + id.split(/[,:]/)[1]].join(' ');
            if (kinds.has(kind)) continue;
            kinds.add(kind);
            list.push({ device: id, operation, first: !list.some((f) => f.operation === operation) });
        }
    }
    return list;
}

// Walks the forms of the machine in file. options.operations: the operations to walk, each on its
// first form and with CI's share of its variants, and with them each operation the machine offers
// that options.kept (the operations of its kept lines) lacks (all of every form when not given);
// options.log(line) hears each line as it is walked. Answers the lines walked ({ share, text }),
// the operations walked (null: all), the counts, the operations the machine offers and the
// failures that no line holds.
async function walkMachine(browser, file, options = {}) {
    const machine = path.relative(ROOT, file);
    const session = new Session(browser, file);
    const lines = [];
    const failures = [];
    let forms = 0;
    let submissions = 0;
    await session.start();
    const list = await formsOffered(session.page);
    const operations = Array.from(new Set(list.map((f) => f.operation))).sort();
    // A machine that offers no write form says so in a line of its own: a walk of nothing passes
    // only where the kept lines say that the machine offers nothing.
    if (!list.length) lines.push({ share: false, text: NO_FORM });
    const shareOnly = Boolean(options.operations);
    const walked = shareOnly ? new Set(options.operations) : null;
    if (shareOnly && options.kept) operations.filter((o) => !options.kept.has(o)).forEach((o) => walked.add(o));
    const record = (form, label, share, result, problems) => {
        const text = `${form.device} ${form.operation} [${label}]: ${result}` + (problems.length ? ' !! ' + problems.join('; ') : '');
        lines.push({ share, text });
        if (options.log) options.log(machine + ' ' + text);
    };
    const views = new Map();
    const viewOf = async (device) => {
        if (!views.has(device)) views.set(device, await machineView(session.page, device));
        return views.get(device);
    };
    for (const form of list) {
        if (shareOnly && !(form.first && walked.has(form.operation))) continue;
        if (session.dirty) await session.start();
        await viewOf(form.device);
        let from = session.kvt.simLines().length;
        let served = await openForm(session, form.device, form.operation);
        forms++;
        const unknownWidgets = await checkDrawn(session.page);
        const state = await pageState(session.page);
        if (state.state !== 'form') {
            // A form that opens straight to a result (or a confirmation): judged as a submission.
            submissions++;
            const outcome = await submitOnView(session.page, served, true);
            const writes = writesSince(session.kvt, from);
            if (writes.length) session.dirty = true;
            const judged = await judge(session, form, outcome, writes, await viewOf(form.device));
            record(form, 'as it opens', form.first, judged.result, judged.problems);
            if (!session.dirty) await leave(session.page).catch(() => (session.dirty = true));
            continue;
        }
        // A form opened by a write (an unassigned drive's new array, its logical drive's form).
        const opening = writesSince(session.kvt, from).length;
        if (opening) session.dirty = true;
        const { variants, problems } = formVariants(await drawnControls(session.page), served);
        if (unknownWidgets.length) problems.push('drawn by the fallback: ' + unknownWidgets.join(', '));
        record(form, 'opens', form.first, opening ? 'a form, after a write' : 'a form', problems);
        for (const [k, variant] of variants.entries()) {
            const share = form.first && variant.share;
            if (shareOnly && !share) continue;
            if (k > 0) {
                if (session.dirty) await session.start();
                from = session.kvt.simLines().length;
                served = await openForm(session, form.device, form.operation);
                const again = await pageState(session.page);
                if (writesSince(session.kvt, from).length) session.dirty = true;
                if (again.state !== 'form') {
                    record(form, variant.label, share, 'not reached', ['the form opened again as ' + again.state + ' ' + again.status]);
                    if (!session.dirty) await leave(session.page).catch(() => (session.dirty = true));
                    continue;
                }
            }
            let reached = true;
            for (const step of variant.steps) reached = reached && (await applyStep(session.page, step));
            const varied = variant.steps.length ? variant.steps[variant.steps.length - 1].index : -1;
            if (reached) await typeToFinish(session.page, served, varied);
            if (!reached) {
                record(form, variant.label, share, 'not reached', ['the form opened again does not offer the choice']);
                if (!session.dirty) await leave(session.page).catch(() => (session.dirty = true));
                continue;
            }
            const before = await viewOf(form.device);
            from = session.kvt.simLines().length;
            submissions++;
            const outcome = await submitOnView(session.page, served, false);
            const writes = writesSince(session.kvt, from);
            if (writes.length) session.dirty = true;
            const judged = await judge(session, form, outcome, writes, before);
            record(form, variant.label, share, judged.result, judged.problems);
            if (!session.dirty) await leave(session.page).catch(() => (session.dirty = true));
        }
    }
    const missing = await ops.missingTexts(session.page);
    if (missing.length) failures.push(machine + ': keys without a text: ' + missing.join(' '));
    await session.stop();
    if (list.length && !submissions) failures.push(machine + ': the walk submitted nothing');
    if (!list.length && shareOnly) failures.push(machine + ': CI walks a machine that offers no write form');
    return { machine, lines, walked, forms, submissions, starts: session.starts, failures, operations };
}

// ---- the kept outcomes -------------------------------------------------------------------------

// The line of a machine that offers no write form.
const NO_FORM = '- - [the machine]: offers no write form';

const KEPT_HEAD = [
    '# The form walk\'s outcomes on this machine (tests/e2e/formwalk.js): a line per form opened and per',
    '# submission, "device operation [variant]: outcome", problems after " !! "; "ci" starts a line of',
    '# CI\'s share. KVT_UPDATE_GOLDEN=1 with a walk rewrites it.',
];

// The machine's kept lines ({ share, text }), none when it has no file.
function readKept(machine) {
    let text;
    try {
        text = fs.readFileSync(keptFile(machine), 'utf8');
    } catch (e) {
        return [];
    }
    return text
        .split('\n')
        .filter((line) => line && !line.startsWith('#'))
        .map((line) => ({ share: line.startsWith('ci '), text: line.slice(3) }));
}

function writeKept(machine, lines) {
    fs.mkdirSync(KEPT, { recursive: true });
    fs.writeFileSync(keptFile(machine), KEPT_HEAD.concat(lines.map((l) => (l.share ? 'ci ' : '   ') + l.text)).join('\n') + '\n');
}

// "device operation [variant]" of a line: what it walked, without what that came to.
function whereOf(text) {
    return text.slice(0, text.indexOf(']: ') + 1);
}

function operationOf(text) {
    return text.split(' ')[1];
}

// The kept lines a walk of the operations given (all: every line) is to walk again.
function expectedLines(kept, operations) {
    return operations ? kept.filter((l) => l.share && operations.has(operationOf(l.text))) : kept;
}

// The differences between the lines expected and those walked, as a diff's lines ("-" kept, "+"
// walked), those of one submission side by side; empty when they agree.
function keptDifferences(expected, walked) {
    const show = (l) => (l.share ? 'ci ' : '   ') + l.text;
    const before = new Map(expected.map((l) => [whereOf(l.text), l]));
    const after = new Map(walked.map((l) => [whereOf(l.text), l]));
    const out = [];
    for (const [where, line] of before) {
        const now = after.get(where);
        if (!now) out.push('- ' + show(line));
        else if (now.text !== line.text || now.share !== line.share) out.push('- ' + show(line), '+ ' + show(now));
    }
    for (const [where, line] of after) if (!before.has(where)) out.push('+ ' + show(line));
    return out;
}

// The kept lines with those a walk of the operations given walked in their place: the share of
// those operations replaced, every other line kept (all of them replaced when not given).
function mergedKept(kept, walked, operations) {
    if (!operations) return walked;
    const replaced = (l) => l.share && operations.has(operationOf(l.text));
    const fresh = new Map(walked.map((l) => [whereOf(l.text), l]));
    const out = [];
    for (const line of kept) {
        const where = whereOf(line.text);
        if (fresh.has(where)) {
            out.push(fresh.get(where));
            fresh.delete(where);
        } else if (!replaced(line)) out.push(line);
    }
    // New lines after the last line of their form, else at the end.
    for (const [where, line] of fresh) {
        const form = where.slice(0, where.indexOf(' ['));
        let at = -1;
        out.forEach((l, k) => {
            if (l.text.startsWith(form + ' [')) at = k;
        });
        out.splice(at < 0 ? out.length : at + 1, 0, line);
    }
    return out;
}

// The operations of a machine's kept lines.
function keptOperations(machine) {
    return new Set(readKept(machine).map((l) => operationOf(l.text)).filter((o) => o.startsWith('OPERATION_')));
}

// Whether the machine's kept lines say that it offers no write form.
function keptNoForm(machine) {
    return readKept(machine).some((l) => l.text === NO_FORM);
}

module.exports = {
    readmeMachines,
    walkMachine,
    formVariants,
    keptFile,
    readKept,
    writeKept,
    expectedLines,
    keptDifferences,
    mergedKept,
    keptOperations,
    keptNoForm,
    ROOT,
};
