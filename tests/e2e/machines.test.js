// Every simulated machine the README lists (its "Simulated machines" table) starts in kvt and shows
// what its line says it is for: each is started once, headless, and what the page's tree and
// menus would show is read over HTTP as the page reads it. Every controller and adapter of the
// machine's file is discovered (none refused as not supported, unless that is what the machine is
// for), every drive the file gives a controller, a host bus adapter or an NVMe device shows below
// it (each namespace of an NVMe device an entry of its own size), and the devices and operations
// its line names are there. No browser.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');

support.requireProgram();

const ROOT = path.join(__dirname, '..', '..');
const NOT_SUPPORTED = 'STR_MSG_CONTROLLER_NOT_SUPPORTED';

// The README's machines: configuration file -> its line.
function listedMachines() {
    const readme = fs.readFileSync(path.join(ROOT, 'README.md'), 'utf8');
    const section = readme.slice(readme.indexOf('## Simulated machines'));
    const table = section.slice(0, section.indexOf('\n## '));
    const machines = new Map();
    for (const [, file, line] of table.matchAll(/^\| `([^`]+\.json)` \| (.+) \|$/gm)) machines.set(file, line);
    return machines;
}

// The kinds of device below a controller the checks count and read the menus of, as the tree
// lists them. "drives" counts the assigned and unassigned drives together.
const KINDS = [
    'TypeLogicalArray',
    'TypeLogicalDrive',
    'TypeAssignedDrive',
    'TypeUnassignedDrive',
    'TypeSolidStateDevice',
    'TypeCacheManager',
    'TypeEncryptionManager',
    'TypePort',
    'TypeStorageEnclosure',
];
const W = (name) => 'OPERATION_WRITE_' + name;

// What each line says, as the page shows it: counts below the controllers (summed over them; a
// number is exact, [n] is at least n), operations some device of a kind offers in its menus, or
// none does, and operations listed as not offered for the reason given. adapters counts the host
// bus adapters and NVMe devices; unsupported: the controllers are shown as adapters saying so.
const EXPECTED = {
    'sim/configs/default.json': { counts: { TypeLogicalArray: [1], TypeLogicalDrive: [1] }, offers: { TypeLogicalArray: [W('MANAGE_SPARE_DRIVE')] } },
    'sim/tests/configs/small.json': { counts: { TypeLogicalDrive: [3] } },
    'sim/tests/configs/status.json': { counts: { TypeStorageEnclosure: [2], TypeSolidStateDevice: [1] } },
    'sim/tests/configs/featurepages.json': {},
    'sim/tests/configs/ris.json': { counts: { TypeSolidStateDevice: [5] } },
    'sim/tests/configs/large.json': { unsupported: true },
    'sim/tests/configs/large-direct.json': { counts: { drives: [129], TypeLogicalDrive: 40 } },
    'sim/tests/configs/xform-big.json': { counts: { drives: 200, TypeLogicalDrive: 64 }, offers: { TypeLogicalDrive: [W('MIGRATE_LOGICAL_DRIVE')] } },
    // The controller's enclosure discovery asks for box indexes 0 to 15 only: 16 of its 44 boxes.
    'sim/tests/configs/report-1000.json': { counts: { drives: 1000, TypeStorageEnclosure: 16 } },
    'projects/CONFIGMOD/operations/tests/configs/autoconfig.json': { counts: { TypeLogicalArray: 1, TypeUnassignedDrive: 5 } },
    'projects/CONFIGMOD/operations/tests/configs/cache.json': { counts: { TypeLogicalDrive: 4 }, offers: { TypeCacheManager: [W('MANAGE_ARRAY_ACCELERATOR')] } },
    'projects/CONFIGMOD/operations/tests/configs/ssd-caching.json': { counts: { TypeLogicalDrive: 1, TypeUnassignedDrive: 2 }, offers: { TypeCacheManager: [W('CREATE_CACHING_ARRAY')] } },
    'projects/CONFIGMOD/operations/tests/configs/create-64-arrays.json': { counts: { TypeLogicalArray: 64, TypeUnassignedDrive: 1 } },
    'projects/CONFIGMOD/operations/tests/configs/create-10-arrays-64-lds.json': { counts: { TypeLogicalArray: 10, TypeLogicalDrive: 64, TypeUnassignedDrive: 1 } },
    'projects/CONFIGMOD/operations/tests/configs/xform.json': { counts: { TypeLogicalArray: 4 }, offers: { TypeLogicalArray: [W('MANAGE_SPARE_DRIVE')] } },
    'projects/CONFIGMOD/operations/tests/configs/resize.json': { counts: { TypeLogicalArray: 4 }, offers: { TypeLogicalArray: [W('MANAGE_DATA_DRIVES')], TypeLogicalDrive: [W('EXTEND_LOGICAL_DRIVE')] } },
    'projects/CONFIGMOD/operations/tests/configs/migrate.json': { offers: { TypeLogicalDrive: [W('MIGRATE_LOGICAL_DRIVE')] } },
    'projects/CONFIGMOD/operations/tests/configs/mirror.json': {
        counts: { TypeLogicalArray: 3 },
        unavailable: { TypeLogicalArray: { [W('SPLIT_ARRAY')]: 'ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED' } },
    },
    'projects/CONFIGMOD/operations/tests/configs/mirror-one.json': {
        counts: { TypeLogicalArray: 1, TypeUnassignedDrive: 14 },
        unavailable: { TypeLogicalArray: { [W('SPLIT_ARRAY')]: 'ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED' } },
    },
    'projects/CONFIGMOD/operations/tests/configs/repair.json': { offers: { TypeLogicalArray: [W('HEAL_ARRAY')] } },
    'projects/CONFIGMOD/operations/tests/configs/spare-rebuild.json': { offers: { TypeQuorvexController: [W('SET_SPARE_MODE')] } },
    'projects/CONFIGMOD/operations/tests/configs/spare-rebuild-256.json': { offers: { TypeQuorvexController: [W('SET_SPARE_MODE')] } },
    'projects/CONFIGMOD/operations/tests/configs/erase.json': { counts: { TypeUnassignedDrive: 4 }, offers: { TypeUnassignedDrive: [W('ERASE_DRIVE')] } },
    'projects/CONFIGMOD/operations/tests/configs/encryption.json': { counts: { TypeEncryptionManager: 1 }, offers: { TypeLogicalDrive: [W('SET_ENCRYPTION_ENCODE')] } },
    'projects/LIBKVTSCL/tests/configs/encryption-setup.json': {
        counts: { TypeEncryptionManager: 1 },
        offers: { TypeEncryptionManager: [W('SET_ENCRYPTION_PASSWORDS')] },
        lacks: { TypeLogicalDrive: [W('SET_ENCRYPTION_ENCODE')] },
    },
    'projects/CONFIGMOD/operations/tests/configs/managedsed.json': { counts: { TypeSolidStateDevice: 5 }, offers: { TypeEncryptionManager: ['OPERATION_MANAGED_SED_ENABLE'] } },
    'projects/CONFIGMOD/operations/tests/configs/ports.json': { counts: { TypePort: 3 }, offers: { TypePort: [W('SET_PORT_MODE')] } },
    'projects/FLASHMOD/operations/tests/configs/flash.json': { offers: { TypeQuorvexController: [W('FLASH_ARRAY_CONTROLLER_FIRMWARE')] } },
    'projects/STORAGEMOD/schema/tests/configs/schema.json': { counts: { TypeLogicalArray: [2] } },
};

// The drives listed below a controller or adapter, as the page's tree gathers them.
const DRIVE_LISTINGS = ['TypeSolidStateDevice', 'TypePhysicalDrive', 'TypeAssignedDrive', 'TypeUnassignedDrive'];

// The entries a drive of the file shows as: one per logical unit.
const entriesOf = (drives) => (drives || []).reduce((n, drive) => n + (drive.luns || 1), 0);

// What the file gives each device: the drives of each controller by serial number, of each host
// bus adapter (those on its expanders too) and the namespaces of each NVMe device, with their
// sizes in bytes.
function heldBy(config) {
    const controllers = new Map((config.controllers || []).map((c) => [c.serial, entriesOf(c.drives)]));
    const hbas = (config.hbas || []).map((h) => entriesOf(h.drives) + (h.expanders || []).reduce((n, e) => n + entriesOf(e.drives), 0));
    const nvme = (config.nvme || []).map((n) => (n.namespaces || [{ gb: n.gb }]).map((ns) => ns.gb));
    return { controllers, hbas, nvme };
}

const sorted = (list) => [...list].sort((a, b) => a - b);

// A kvt on the machine, and the page's commands to it (POST, the token in its header).
async function startOn(file) {
    const folder = support.tempFolder('machine');
    const urlFile = path.join(folder, 'url');
    const kvt = new support.Kvt({
        folder,
        args: ['-ui', 'headless', '-urlfile', urlFile, '-nosession'],
        env: { KVT_PLATFORM: 'sim:' + path.join(ROOT, file) },
    });
    const url = await kvt.startUrl();
    const origin = new URL(url).origin;
    const token = support.tokenOf(url);
    const command = async (name, values = []) => {
        const body = values.map((v, k) => 'PV' + k + '=' + encodeURIComponent(v)).join('&');
        const reply = await fetch(origin + '/' + name + '.json', { method: 'POST', headers: { 'X-KVT-Token': token }, body });
        assert.equal(reply.status, 200, name);
        return reply.json();
    };
    return { kvt, command };
}

// The operations a device's menus offer, and those listed as not offered (name -> reason).
async function menusOf(command, type, id) {
    const reply = await command('EnumerateOperations', [type, id]);
    const offered = new Set();
    for (const group of reply.RequestResult || []) for (const operation of group.OperationList || []) offered.add(operation.Name);
    const unavailable = new Map((reply.UnavailableOperations || []).map((u) => [u.Operation, u.Reason]));
    return { offered, unavailable };
}

// What the machine shows: its controllers and adapters, the adapters' status texts, the devices
// of each kind below the controllers, and the menus of the kinds named in checks.
async function survey(command, checks) {
    await command('ClearDeviceSelection');
    const listed = async (type, parent) => (await command('EnumerateDevices', parent ? [type, parent] : [type])).RequestResult || [];
    const shown = { controllers: await listed('TypeQuorvexController'), adapters: await listed('TypeHostBusAdapter'), below: {}, menus: {} };
    shown.statusTexts = [];
    // Each controller's drives by its serial number; each adapter's drives and whether it is an
    // NVMe device, with the sizes its drives show.
    shown.controllerDrives = new Map();
    shown.hbaDrives = [];
    shown.nvmeSizes = [];
    for (const id of [...shown.controllers, ...shown.adapters]) {
        const sections = (await command('GetDeviceDetails', [id, '3'])).RequestResult || [];
        const status = sections.find((s) => s.SectionName === 'STATUS') || {};
        shown.statusTexts.push(...['WARN', 'FAIL', 'FATAL'].map((level) => status['STATUS_MESSAGES_' + level] || ''));
        const drives = new Set();
        for (const kind of DRIVE_LISTINGS) for (const drive of await listed(kind, id)) drives.add(drive);
        if (shown.controllers.includes(id)) {
            const hardware = sections.find((s) => s.SectionName === 'STR_CONTROLLER_HARDWARE_INFO') || {};
            const serial = (hardware.SectionValues || [])[(hardware.SectionLabels || []).indexOf('ATTR_NAME_CONTROLLER_SERIAL_NUMBER')];
            shown.controllerDrives.set(serial, drives.size);
        } else if ((sections.find((s) => s.SectionName === 'L0') || {}).ICON === 'ICON_NVME_CONTROLLER') {
            const entries = drives.size ? (await command('GetDeviceEntries', [...drives])).RequestResult || [] : [];
            shown.nvmeSizes.push(entries.map((page) => ((page || []).find((s) => s.SectionName === 'L0') || {}).SIZE));
        } else {
            shown.hbaDrives.push(drives.size);
        }
    }
    await command('ClearDeviceSelection');
    const menuKinds = new Set(['offers', 'lacks', 'unavailable'].flatMap((k) => Object.keys(checks[k] || {})));
    const devices = { TypeQuorvexController: shown.controllers };
    for (const controller of shown.controllers) {
        for (const kind of KINDS) {
            const ids = await listed(kind, controller);
            devices[kind] = (devices[kind] || []).concat(ids);
        }
    }
    for (const kind of KINDS) shown.below[kind] = (devices[kind] || []).length;
    shown.below.drives = shown.below.TypeAssignedDrive + shown.below.TypeUnassignedDrive;
    for (const kind of menuKinds) {
        const offered = new Set();
        const unavailable = new Map();
        for (const id of devices[kind] || []) {
            const menus = await menusOf(command, kind, id);
            menus.offered.forEach((name) => offered.add(name));
            menus.unavailable.forEach((reason, name) => unavailable.set(name, reason));
        }
        shown.menus[kind] = { offered, unavailable };
    }
    return shown;
}

test('every machine the README lists starts in kvt and shows what it is for', { timeout: 1200000 }, async (t) => {
    const machines = listedMachines();
    assert.ok(machines.size >= 20, 'the README lists its machines');
    assert.deepEqual([...machines.keys()].filter((file) => !(file in EXPECTED)), [], 'each listed machine has its checks here');
    assert.deepEqual(Object.keys(EXPECTED).filter((file) => !machines.has(file)), [], 'each machine checked here is listed');

    for (const [file, line] of machines) {
        await t.test(file, async () => {
            const checks = EXPECTED[file];
            const config = JSON.parse(fs.readFileSync(path.join(ROOT, file), 'utf8'));
            const { kvt, command } = await startOn(file);
            try {
                const shown = await survey(command, checks);
                const controllers = (config.controllers || []).length;
                const adapters = (config.hbas || []).length + (config.nvme || []).length;
                const refused = shown.statusTexts.filter((text) => text.includes(NOT_SUPPORTED));
                if (checks.unsupported) {
                    assert.equal(shown.controllers.length, 0, line);
                    assert.equal(shown.adapters.length, controllers + adapters, line);
                    assert.equal(refused.length, controllers, line);
                } else {
                    assert.deepEqual(refused, [], line);
                    assert.equal(shown.controllers.length, controllers, line);
                    assert.equal(shown.adapters.length, adapters, line);
                    const held = heldBy(config);
                    assert.deepEqual(shown.controllerDrives, held.controllers, `the drives below each controller, by serial number (${line})`);
                    assert.deepEqual(sorted(shown.hbaDrives), sorted(held.hbas), `the drives below each host bus adapter (${line})`);
                    // Each namespace an entry of its own, of its own size.
                    assert.deepEqual(sorted(shown.nvmeSizes.map((sizes) => sizes.length)), sorted(held.nvme.map((sizes) => sizes.length)), `the namespaces of each NVMe device (${line})`);
                    for (const sizes of shown.nvmeSizes) assert.ok(sizes.every(Boolean), `each namespace shows its size (${line})`);
                    assert.deepEqual(
                        sorted(shown.nvmeSizes.map((sizes) => new Set(sizes).size)),
                        sorted(held.nvme.map((sizes) => new Set(sizes).size)),
                        `namespaces of different sizes show different sizes: ${JSON.stringify(shown.nvmeSizes)} (${line})`,
                    );
                }
                for (const [kind, count] of Object.entries(checks.counts || {})) {
                    if (Array.isArray(count)) assert.ok(shown.below[kind] >= count[0], `${kind}: ${shown.below[kind]}, at least ${count[0]} (${line})`);
                    else assert.equal(shown.below[kind], count, `${kind} (${line})`);
                }
                for (const [kind, names] of Object.entries(checks.offers || {}))
                    for (const name of names) assert.ok(shown.menus[kind].offered.has(name), `${kind} offers ${name} (${line})`);
                for (const [kind, names] of Object.entries(checks.lacks || {}))
                    for (const name of names) assert.ok(!shown.menus[kind].offered.has(name), `${kind} does not offer ${name} (${line})`);
                for (const [kind, reasons] of Object.entries(checks.unavailable || {}))
                    for (const [name, reason] of Object.entries(reasons)) assert.equal(shown.menus[kind].unavailable.get(name), reason, `${kind}: ${name} (${line})`);
            } finally {
                assert.equal(await kvt.stop(), 0, kvt.stderr);
                kvt.cleanUp();
            }
        });
    }
});
