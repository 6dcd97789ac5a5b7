// The page's text expander (htmlroot/KVT1/kvttext.js) on the forms the server hands it; plain
// node, no browser.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const KvtText = require(path.join(__dirname, '..', '..', 'htmlroot', 'KVT1', 'kvttext.js'));

const tables = {
    h: {
        STR_KIB: '{1} KiB',
        STR_MIB: '{1} MiB',
        STR_GB: '{1} GB',
        STR_DEGREE_CELSIUS: '{1} °C',
        STR_GIB_PERCENT: '{1} GiB ({2}%)',
        STR_PORT_BOX_BAY: 'port {1} box {2} bay {3}',
        STR_PDRIVE_LABEL_WITH_LOCATION: '{1} {2} {6}{3}{4}{5} at {7}',
        ATTR_VALUE_PROTOCOL_SAS: 'SAS',
        ATTR_VALUE_MEDIA_TYPE_HDD: 'HDD',
        GUI_VALUE_STATUS_WITH_PERCENT: '{1} ({2})',
        ATTR_VALUE_STATUS_REBUILDING: 'Rebuilding',
        STR_MSG_DRIVE_FAILED: '{1} has failed.',
        STR_MSG_CACHE_OFF: 'The cache is off.',
        STR_MSG_DEVICE_REBUILDING: '{1} is rebuilding: {2} done.',
        STR_ARRAY_NAME_WITH_SPARE: 'Array {1} with spare',
        STR_SHORT_ONLY_SHORT: 'short',
        STR_SAME: 'maker',
    },
    m: { STR_SAME: 'oem', STR_OEM_ONLY: 'oem only' },
};

const labels = { '0x5000c5001': 'Port 1I box 1 bay 1', 'PCI:0b': 'Controller in slot 1' };

function expander(missing) {
    return KvtText.createExpander(tables, {
        label: (id) => labels[id],
        missing: (key) => missing && missing.push(key),
    });
}

test('composed texts expand in every form', () => {
    const cases = [
        ['plain text', 'ST600MM0006', 'ST600MM0006'],
        ['escaped plain text', 'A&#x7C;B &#x5B;x&#x5D; a&amp;b &#x2F;dev', 'A|B [x] a&b /dev'],
        ['unit key', 'STR_MIB|1024', '1024 MiB'],
        ['two parameters', 'STR_GIB_PERCENT|12|40', '12 GiB (40%)'],
        ['degrees', 'STR_DEGREE_CELSIUS|40', '40 °C'],
        ['inline template, nested keys', '<0strip> / <1stripe>|[STR_KIB|256]|[STR_KIB|512]', '256 KiB / 512 KiB'],
        ['bare key as parameter', 'GUI_VALUE_STATUS_WITH_PERCENT|ATTR_VALUE_STATUS_REBUILDING|45%', 'Rebuilding (45%)'],
        [
            'nested location, empty parameters',
            'STR_PDRIVE_LABEL_WITH_LOCATION|600 GB|ATTR_VALUE_PROTOCOL_SAS||||ATTR_VALUE_MEDIA_TYPE_HDD|[STR_PORT_BOX_BAY|1I|1|1]',
            '600 GB SAS HDD at port 1I box 1 bay 1',
        ],
        ['device reference as one parameter', 'STR_MSG_DRIVE_FAILED|LABEL|0x5000c5001', 'Port 1I box 1 bay 1 has failed.'],
        ['reference then more', 'STR_MSG_DEVICE_REBUILDING|LABEL|0x5000c5001|45%', 'Port 1I box 1 bay 1 is rebuilding: 45% done.'],
        ['text without places keeps its parameters', 'STR_MSG_CACHE_OFF|LABEL|PCI:0b', 'The cache is off. Controller in slot 1'],
        ['unknown device shows its id', 'STR_MSG_DRIVE_FAILED|LABEL|0x77', '0x77 has failed.'],
        ['short form falls back to the full key', 'STR_ARRAY_NAME_WITH_SPARE_SHORT|A', 'Array A with spare'],
        ['parameters under an empty key', '|5', '5'],
        ['empty value', '', ''],
    ];
    for (const [what, value, expected] of cases) {
        const missing = [];
        assert.equal(expander(missing).text(value), expected, what);
        assert.deepEqual(missing, [], what);
    }
});

test('a key without a text reads as words and is reported', () => {
    const cases = [
        ['ATTR_VALUE_STATUS_OK', 'Status ok', ['ATTR_VALUE_STATUS_OK']],
        ['ATTR_NAME_CONTROLLER_STATE', 'Controller state', ['ATTR_NAME_CONTROLLER_STATE']],
        ['STR_OP_HINT_WRITE_CREATE_ARRAY', 'Write create array', ['STR_OP_HINT_WRITE_CREATE_ARRAY']],
        ['OPERATION_WRITE_DEVICE_BLINK', 'Device blink', ['OPERATION_WRITE_DEVICE_BLINK']],
        ['STR_NEW_THING_SHORT|7', 'New thing 7', ['STR_NEW_THING_SHORT']],
        ['STR_KIB|[STR_LOST|3]', 'Lost 3 KiB', ['STR_LOST']],
    ];
    for (const [value, expected, keys] of cases) {
        const missing = [];
        const shown = expander(missing).text(value);
        assert.equal(shown, expected, value);
        assert.doesNotMatch(shown, /STR_|ATTR_|GUI_|ICON_|OPERATION_|_SHORT/, value);
        assert.deepEqual(missing, keys, value);
    }
});

test('the vendor letter picks the OEM or the maker table first', () => {
    const texts = expander();
    assert.equal(texts.text('STR_SAME'), 'maker');
    assert.equal(texts.text('STR_SAME', 'h'), 'maker');
    assert.equal(texts.text('STR_SAME', 'm'), 'oem');
    assert.equal(texts.text('STR_OEM_ONLY', 'h'), 'oem only');
});

test('message lists split between messages, not at empty parameters', () => {
    const texts = expander();
    assert.deepEqual(
        texts.messages('STR_MSG_DRIVE_FAILED|LABEL|0x5000c5001||STR_MSG_CACHE_OFF|LABEL|PCI:0b'),
        ['Port 1I box 1 bay 1 has failed.', 'The cache is off. Controller in slot 1']
    );
    assert.deepEqual(
        KvtText.splitMessages('STR_MSG_DEVICE_REBUILDING|LABEL|0x1|45%||STR_PDRIVE_LABEL|0 GB|||||LABEL|0x2'),
        ['STR_MSG_DEVICE_REBUILDING|LABEL|0x1|45%', 'STR_PDRIVE_LABEL|0 GB|||||LABEL|0x2']
    );
    assert.deepEqual(texts.messages(''), []);
});
