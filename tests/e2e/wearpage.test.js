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
    return { api: context.module.exports, body, run: () => vm.runInContext('HandleOnLoad()', context) };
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
