// The form walk's own rules (formwalk.js) on forms and kept lines made up here: the submissions a
// form's controls give, at their bounds and choices, and CI's share of them; how walked lines are
// compared with and merged into the kept ones. Plain node, no browser.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const walk = require('./formwalk');

// A drawn row as drawnControls gives it.
function row(index, name, widget, extra = {}) {
    return Object.assign({ index, name, widget, visible: true, value: '', branches: [], choices: [], ticked: 0, numberInput: null, sizeMaximum: false }, extra);
}
const describe = (s) => s.kind + ':' + (s.kind === 'size' ? s.unit + ' ' + s.text : s.value ?? s.text ?? '');
const pick = (value, kind) => ({ label: '=' + value, action: { kind: 'check', value }, device: Boolean(kind), kind: kind || '' });

test('a form gives a submission per choice and per bound, one control at a time', () => {
    const GiB = 1024 * 1024;
    const served = {
        Controls: [
            { Name: 'RAID', OperationAttributes: { CONTROL_TYPE: 'Radio' }, ValuesAndChildren: { '1': [{ Name: 'STRIP', OperationAttributes: { CONTROL_TYPE: 'Radio' } }] } },
            { Name: 'SIZE', OperationAttributes: { CONTROL_TYPE: 'SizeControl', MINIMUM_VALUE: String(GiB), MAXIMUM_VALUE: String(10 * GiB) } },
            { Name: 'NAME', OperationAttributes: { CONTROL_TYPE: 'TextBox', MAXIMUM_VALUE: '4' } },
            { Name: 'KEY', OperationAttributes: { CONTROL_TYPE: 'Password' } },
            { Name: 'DELAY', OperationAttributes: { CONTROL_TYPE: 'RangeInput' } },
            { Name: 'MODE', DisplayType: 'HIDDEN', OperationAttributes: { CONTROL_TYPE: 'Radio' } },
        ],
    };
    const rows = [
        row(0, 'RAID', 'radio', { choices: [pick('1')] }),
        row(1, 'STRIP', 'radio', { visible: false, branches: [{ index: 0, name: 'RAID', value: '1', hidden: true }], choices: [pick('64')] }),
        row(2, 'SIZE', 'size', { value: String(10 * GiB), sizeMaximum: true }),
        row(3, 'NAME', 'text', { value: 'ab' }),
        row(4, 'KEY', 'secret'),
        row(5, 'DELAY', 'number', { numberInput: { min: '0', max: '2.5', step: '0.1', value: '1' } }),
        row(6, 'MODE', 'hidden', { visible: false, choices: [pick('X')] }),
    ];
    const { variants, problems } = walk.formVariants(rows, served);
    assert.deepEqual(problems, []);
    const shown = Object.fromEntries(variants.map((v) => [v.label, [v.share, v.steps.map(describe).join(' > ')]]));
    assert.deepEqual(shown, {
        'as it starts': [true, ''],
        'RAID=1': [true, 'check:1'],
        // Below a hidden branch: its value chosen first; the whole walk's, not CI's.
        'RAID=1 > STRIP=64': [false, 'value:1 > check:64'],
        // The size starts at its maximum: the maximum is not tried again.
        'SIZE=above max': [true, 'size:GiB 10.01'],
        'SIZE=min': [true, 'size:GiB 1.00'],
        'SIZE=below min': [true, 'size:GiB 0.99'],
        'NAME=empty': [true, 'fill:'],
        'NAME=longest': [true, 'fill:AAAA'],
        'NAME=too long': [true, 'fill:AAAAA'],
        'KEY=empty': [true, 'fill:'],
        'KEY=long': [true, 'fill:' + 'Aa1#'.repeat(64).slice(0, 255)],
        'DELAY=min': [true, 'fill:0'],
        'DELAY=max': [true, 'fill:2.5'],
        'DELAY=below min': [true, 'fill:-0.1'],
        'DELAY=above max': [true, 'fill:2.6'],
    });
});

test('a choice among devices tries a few of each kind, CI the first few and one of each kind more', () => {
    const kinds = ['hdd', 'hdd', 'hdd', 'hdd', 'ssd', 'ssd', 'ssd', 'nvme'];
    const served = { Controls: [{ Name: 'DRIVE', OperationAttributes: { CONTROL_TYPE: 'RadioDevices' } }] };
    const rows = [row(0, 'DRIVE', 'device-radio', { choices: kinds.map((kind, k) => pick('AC:1,PD:' + k, kind)) })];
    const { variants } = walk.formVariants(rows, served);
    const tried = variants.slice(1).map((v) => v.label.slice('DRIVE=AC:1,PD:'.length) + (v.share ? ' ci' : ''));
    assert.deepEqual(tried, ['0 ci', '1 ci', '2 ci', '4 ci', '5', '6', '7 ci']);
});

test('a list that holds as many as it takes is tried with another drive in place of those ticked', () => {
    const served = { Controls: [{ Name: 'SPARE', OperationAttributes: { CONTROL_TYPE: 'DriveSelector', MAXIMUM_SELECTION: '1' } }] };
    const choices = [
        { label: '-AC:1,PD:0', action: { kind: 'uncheck', value: 'AC:1,PD:0' }, device: true, kind: 'a' },
        { label: '+AC:1,PD:1', action: { kind: 'check', value: 'AC:1,PD:1' }, device: true, kind: 'a' },
    ];
    const { variants } = walk.formVariants([row(0, 'SPARE', 'drive-checklist', { ticked: 1, choices })], served);
    assert.deepEqual(variants.slice(1).map((v) => v.label + ' ' + v.steps[0].kind), ['SPARE-AC:1,PD:0 uncheck', 'SPARE=AC:1,PD:1 only']);
});

test('a page drawn in another order than the server gives its controls is a problem', () => {
    const served = { Controls: [{ Name: 'A' }, { Name: 'B' }] };
    const { problems } = walk.formVariants([row(0, 'B', 'radio'), row(1, 'A', 'radio')], served);
    assert.equal(problems.length, 1);
});

const line = (share, text) => ({ share, text });
const KEPT = [
    line(true, 'D1 OP_A [opens]: a form'),
    line(true, 'D1 OP_A [as it starts]: sent'),
    line(false, 'D1 OP_A [X=1 > Y=2]: refused: STR_NO'),
    line(true, 'D1 OP_B [as it starts]: nothing changed'),
];

test('a walk that differs from the kept lines says each difference', () => {
    const rows = [
        ['the same walk', KEPT, []],
        ['an outcome changed', [KEPT[0], line(true, 'D1 OP_A [as it starts]: nothing changed'), KEPT[2], KEPT[3]], ['-', 'ci D1 OP_A [as it starts]: sent', '+', 'ci D1 OP_A [as it starts]: nothing changed']],
        ['a submission no longer walked', [KEPT[0], KEPT[1], KEPT[3]], ['-', '   D1 OP_A [X=1 > Y=2]: refused: STR_NO']],
        ['a new submission', KEPT.concat([line(true, 'D1 OP_B [Z=3]: sent')]), ['+', 'ci D1 OP_B [Z=3]: sent']],
        ['a line moved into the share', [KEPT[0], KEPT[1], line(true, KEPT[2].text), KEPT[3]], ['-', '   D1 OP_A [X=1 > Y=2]: refused: STR_NO', '+', 'ci D1 OP_A [X=1 > Y=2]: refused: STR_NO']],
        ['nothing walked', [], ['-', 'ci D1 OP_A [opens]: a form', '-', 'ci D1 OP_A [as it starts]: sent', '-', '   D1 OP_A [X=1 > Y=2]: refused: STR_NO', '-', 'ci D1 OP_B [as it starts]: nothing changed']],
    ];
    for (const [name, walked, expected] of rows) {
        const got = walk.keptDifferences(KEPT, walked).flatMap((d) => [d.slice(0, 1), d.slice(2)]);
        assert.deepEqual(got, expected, name);
    }
});

test('a share walk is held to the share of its operations, and merged in their place', () => {
    const operations = new Set(['OP_A']);
    assert.deepEqual(walk.expectedLines(KEPT, operations), [KEPT[0], KEPT[1]]);
    assert.deepEqual(walk.expectedLines(KEPT, null), KEPT);
    const walked = [KEPT[0], line(true, 'D1 OP_A [as it starts]: refused: STR_X'), line(true, 'D1 OP_A [W=1]: sent')];
    assert.deepEqual(walk.mergedKept(KEPT, walked, operations), [KEPT[0], walked[1], KEPT[2], walked[2], KEPT[3]]);
    // The whole walk replaces every line.
    assert.deepEqual(walk.mergedKept(KEPT, walked, null), walked);
});
