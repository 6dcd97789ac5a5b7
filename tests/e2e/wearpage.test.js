// The SSD wear gauge viewer page's logic (projects/LIBKVTSDL/page/OrvexWearGaugeReport.htm), run
// under plain node from the page's own script, with a tiny document for the drawing.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const pagePath = path.join(__dirname, '..', '..', 'projects', 'LIBKVTSDL', 'page', 'OrvexWearGaugeReport.htm');
const page = fs.readFileSync(pagePath, 'utf8');
const script = page.match(/<script id="SSD_WEAR_GAUGE_LOGIC">([\s\S]*?)<\/script>/)[1];

// A document just big enough for the page: elements keep their children and text; setting
// innerHTML fails the test, since device texts must never become markup.
class Element {
    constructor(tag) { this.tag = tag; this.children = []; this.style = {}; this.id = ''; this._text = ''; }
    get firstChild() { return this.children[0] || null; }
    appendChild(c) { this.children.push(c); return c; }
    removeChild(c) { this.children.splice(this.children.indexOf(c), 1); return c; }
    set textContent(t) { this._text = t; this.children = []; }
    get textContent() { return this._text + this.children.map((c) => c.textContent).join(''); }
    set innerHTML(_) { throw new Error('markup written into the page'); }
    find(id) { if (this.id === id) return this; for (const c of this.children) { const f = c.find(id); if (f) return f; } return null; }
}

function load(data) {
    const body = new Element('body');
    for (const id of ['banner', 'SSDWearGaugeReport']) body.appendChild(new Element('div')).id = id;
    const document = { createElement: (t) => new Element(t), getElementById: (id) => body.find(id) };
    const context = { document, window: {}, module: { exports: {} }, SSDWearGaugeReportJSON: data };
    context.window.parent = context.window;
    vm.createContext(context);
    vm.runInContext(script, context);
    return { api: context.module.exports, body, context, run: () => vm.runInContext('HandleOnLoad()', context) };
}

const list = (o) => Object.entries(o).map(([id, value]) => ({ id, value }));

function drive(gauge, table = {}, extra = {}) {
    return { deviceType: 'PhysicalDrive', id: 'pd', marketingName: 'Drive', SSDWearGauge: list(gauge),
             PhysicalDriveStatus: list(table), ...extra };
}

function report(drives) {
    return { SSDWearGaugeReport: {
        MetaPropertyList: list({ 'ZOR Version': '3.1', 'Time Generated': 'now' }),
        DeviceList: [{ deviceType: 'ArrayController', id: 'ctl', marketingName: 'Quorvex Q9', DeviceList: drives }],
    } };
}

test('status codes and bar colours', () => {
    const { api } = load({});
    const cases = [
        [{ Status: 'FAILED', 'Has Smart Trip SSD Wearout': 'TRUE' }, 1, 'Failed Status', '#CE0000'],
        [{ Status: 'OK', 'Has Smart Trip SSD Wearout': 'TRUE' }, 2, 'Warning Status', '#FFD600'],
        [{ Status: 'PREDICTIVE_FAILURE', Utilization: '10' }, 2, 'Warning Status', '#40D929'],
        [{ Status: 'OK', 'Has 56 Day Warning': 'TRUE', Utilization: '50', 'Remaining Days Until Wearout': '40' }, 3, 'Informational Status', '#258DED'],
        [{ Status: 'OK', 'Has Utilization Warning': '2PERCENT', Utilization: '98.5' }, 3, 'Informational Status', '#258DED'],
        [{ Status: 'OK', Utilization: '12' }, 4, 'OK Status', '#40D929'],
    ];
    for (const [gauge, code, group, colour] of cases) {
        const s = new api.CSSD(null, drive(gauge));
        assert.equal(s.code, code, JSON.stringify(gauge));
        assert.equal(s.groupText, group);
        assert.equal(s.barColour(), colour, JSON.stringify(gauge));
    }
    const predictive = new api.CSSD(null, drive({ Status: 'PREDICTIVE_FAILURE' }));
    assert.equal(predictive.statusText, 'OK');
    assert.equal(predictive.physicalStatus, 'Predictive Failure');
    assert.equal(new api.CSSD(null, drive({ Status: 'OK', 'Has Utilization Warning': '2PERCENT' })).statusText,
                 'SSD has less than 2% usage remaining before wearout.');
    assert.match(new api.CSSD(null, drive({ Status: 'OK', 'Has Utilization Warning': '2PERCENT', 'Has 56 Day Warning': 'TRUE' })).statusText,
                 /^SSD has less than 2% of usage remaining before wearout\. It has/);
});

test('marketing sizes and usage texts', () => {
    const { api } = load({});
    assert.equal(api.ConvertToMarketingSize(1953525168, 512), '1 TB');
    assert.equal(api.ConvertToMarketingSize(1000000000, 512), '512 GB');
    assert.equal(api.ConvertToMarketingSize(1000000, 512), '512 MB');
    assert.equal(api.ConvertToMarketingSize(1000000, 0), '512 MB');
    assert.equal(api.ConvertToMarketingSize(undefined, 512), '0 MB');
    assert.equal(api.ConvertToMarketingSize(244190646, 4096), '1000 GB');
    assert.equal(api.usageText(4.5), '4.50');
    assert.equal(api.usageText(87.9), '87');
    const s = new api.CSSD(null, drive({ Status: 'OK' }, { 'Total Blocks': '0x74706DB0', 'Logical Block Size': '512', 'Device Type': '0x02' }));
    assert.equal(s.sizeText, '1 TB');
    assert.equal(s.interfaceShort, 'SAS SSD');
});

test('tree groups, order and filters', () => {
    const data = report([
        drive({ Status: 'OK', Utilization: '10' }),
        drive({ Status: 'OK' }),
        drive({ Status: 'OK', Utilization: '90', 'Supported': 'TRUE' }),
        drive({ Status: 'FAILED' }),
    ]);
    const { api } = load(data);
    const c = new api.CSSDContainer(data);
    assert.equal(c.ssds.length, 4);
    const byStatus = api.buildTreeGroups(c, 1, 2, 5);
    assert.deepEqual([...byStatus.map((g) => g.label)], ['Failed Status', 'OK Status']);
    // Wear order: least usage remaining first, unknown usage last.
    assert.deepEqual([...byStatus[1].ssds.map((s) => s.usage)], [10, 90, -1]);
    assert.deepEqual([...api.buildTreeGroups(c, 1, 2, 6).map((g) => g.label)], ['Failed Status']);
    const byController = api.buildTreeGroups(c, 0, 2, 7);
    assert.equal(byController.length, 1);
    assert.equal(byController[0].ssds.length, 1);
});

test('the page draws totals, the tree and device texts as text', () => {
    const empty = load(report([]));
    empty.run();
    const info = empty.body.find('DIV_INFO_ID').textContent;
    for (const row of ['Total SSDs with Wearout Status0', 'Total SAS SSDs0', 'Total SATA SSDs0', 'Total NVMe SSDs0', 'Total SSDs0'])
        assert.ok(info.includes(row), info);
    assert.equal(empty.body.find('DIV_TREE_ID').children.length, 0);
    assert.ok(empty.body.find('banner').textContent.includes('Version: 3.1'));

    const marked = load(report([drive({ Status: 'OK', Utilization: '1' }, {}, { deviceType: 'NonQuorvexPhysicalDrive', marketingName: '<b>x</b>', PhysicalDriveInfo: list({ Interface: 'SAS_SSD' }) })]));
    marked.run();
    assert.ok(marked.body.find('DIV_TREE_ID').textContent.includes('<b>x</b>'));
});

test('drive authentication texts and table', () => {
    const { api } = load({});
    const cases = [
        // carrier, drive -> carrier text, drive text
        ['0x01', '0x80', 'OK', 'OK'],
        [undefined, '0x80', 'Not Applicable', 'Not Applicable'],
        ['0', '0x80', 'Not Applicable', 'Not Applicable'],
        ['2', '', 'Failed: Communication Error', 'Not Applicable'],
        ['7', '0', 'Failed: This is not an authentic ZL carrier', 'Failed: Device failed the first authentication test'],
        ['1', '1', 'OK', 'Failed: Device failed the second authentication test'],
        ['1', '0x40', 'OK', 'Failed: Device failed at least one authentication test'],
    ];
    for (const [carrier, driveState, carrierText, driveText] of cases)
        assert.deepEqual({ ...api.authenticationTexts(carrier, driveState) }, { carrier: carrierText, drive: driveText },
                         String([carrier, driveState]));

    // The table shows for a controller with flag 0x4000, the versions only with an authentic carrier.
    const table = { 'Vexlock Authentication': '0x01', 'Drive Authentication': '0x80', 'Vexlock Application Version': '12',
                    'Vexlock Bootloader Version': '3', 'Device Type': '0x02' };
    const shown = (flags, values) => {
        const data = report([drive({ Status: 'OK' }, values)]);
        data.SSDWearGaugeReport.DeviceList[0].IdentifyController = list({ 'Even More Controller Flags': flags });
        const page = load(data);
        page.run();
        page.body.find('DIV_TREE_ID').children[0].children[2].onclick();
        return page.body.find('DIV_INFO_ID').textContent;
    };
    const info = shown('0x00004000', table);
    assert.ok(info.includes('Physical Drive AuthenticationDrive Authentication StatusOKDrive Carrier Authentication StatusOK' +
                            'Vexlock Application Version12Vexlock Bootloader Version3'), info);
    assert.ok(!shown('0x00003FFF', table).includes('Authentication'));
    const failed = shown('0x4000', { ...table, 'Vexlock Authentication': '2', 'Drive Authentication': '' });
    assert.ok(failed.includes('Physical Drive AuthenticationDrive Carrier Authentication StatusFailed: Communication Error'), failed);
    assert.ok(!failed.includes('Vexlock Application Version'), failed);
});

test('layout of the panels in pixels', () => {
    const { api } = load({});
    const plain = new api.CResizeCtrl({}, 'Other/1.0').compute(1000, 600);
    const box = (b) => [b.left, b.top, b.width, b.height];
    assert.deepEqual(box(plain.banner), [0, 0, 1000, 40]);
    assert.deepEqual(box(plain.status), [5, 45, 545, 117]);
    assert.deepEqual(box(plain.view), [5, 162, 545, 50]);
    assert.deepEqual(box(plain.tree), [5, 212, 545, 383]);
    assert.deepEqual(box(plain.info), [555, 45, 440, 550]);
    assert.deepEqual(box(plain.splitter), [549, 45, 7, 550]);
    assert.equal(plain.tree.innerWidth, 545);
    // A small window counts as 800 x 400.
    const small = new api.CResizeCtrl({}, '').compute(300, 200);
    assert.deepEqual(box(small.info), [555, 45, 240, 350]);
    assert.deepEqual(box(small.tree), [5, 212, 545, 183]);
    // Browsers that name themselves "...ecko" take border 3 and the panel's padding off its size.
    const gecko = new api.CResizeCtrl({}, 'Mozilla/5.0 (X11) AppleWebKit/537.36 (KHTML, like Gecko)').compute(1000, 600);
    assert.deepEqual([gecko.status.innerWidth, gecko.view.innerHeight, gecko.tree.innerWidth, gecko.info.innerWidth],
                     [545 - 6, 50 - 6, 545 - 8, 440 - 13]);
    assert.deepEqual(box(gecko.info), box(plain.info));
});

test('dragging the divider', () => {
    const page = load(report([]));
    let layouts = 0;
    const bar = { style: {} };
    const area = {};
    const document = { getElementById: (id) => ({ BAR: bar, AREA: area })[id] || null, documentElement: {} };
    const context = page.context;
    context.document = document;
    context.window.innerWidth = 1200;
    const resize = new page.api.CResizeCtrl({}, '');
    const splitter = new page.api.CSplitterBar('BAR', 'AREA', resize, () => layouts++);
    // Limits: at least 550; at most the window width less 300, unless it already stood further right.
    assert.equal(splitter.placeFor(400, 1200), 550);
    assert.equal(splitter.placeFor(703, 1200), 700);
    assert.equal(splitter.placeFor(1100, 1200), 900);
    splitter.remembered = 950;
    assert.equal(splitter.placeFor(1100, 1200), 950);

    bar.onmousedown({});
    assert.equal(bar.style.background, '#808080');
    document.onmousemove({ clientX: 1150 });
    assert.equal(bar.style.left, '899px', 'held 300 from the right edge');
    document.onmousemove({ clientX: 803 });
    assert.equal(resize.splitter, 550, 'the panels wait for the release');
    document.onmouseup({});
    assert.deepEqual([resize.splitter, layouts, bar.style.background, document.onmousemove], [800, 1, '', null]);
    // Leaving the page while dragging puts the divider back.
    bar.onmousedown({});
    document.onmousemove({ clientX: 603 });
    document.documentElement.onmouseleave({});
    assert.deepEqual([resize.splitter, layouts], [800, 2]);

    const alerts = [];
    context.alert = (text) => alerts.push(text);
    context.document = { getElementById: () => null };
    new page.api.CSplitterBar('BAR', 'AREA', resize, null);
    assert.deepEqual(alerts, ['CSplitterBar(Constructor): One of the required DOM elements (BAR,AREA) does not exist']);
});
