// The device tree: controllers and adapters with what lies below them, each entry with its
// picture, and the selection of one device or several (Ctrl-click).
'use strict';

(function () {
    const K = window.Kvt;
    const { state, command, result, labels, identities, vendors, text, el, clear, byId, reportError } = K;
    // Functions of the other views, looked up when called.
    const splitDeviceReference = (...args) => K.splitDeviceReference(...args);
    const showDetails = (...args) => K.showDetails(...args);
    const showOperations = (...args) => K.showOperations(...args);
    const showSelection = (...args) => K.showSelection(...args);
    const showCombinedOperations = (...args) => K.showCombinedOperations(...args);
    const closeOperationPage = (...args) => K.closeOperationPage(...args);

    // ---- icons -------------------------------------------------------------------------------

    // Our own small pictures for the library's icon keys (icons/*.svg).
    const ICON_FILES = [
        [/FAILED_ARRAY_CONTROLLER$/, 'controller-failed'],
        [/(ARRAY|NVME)_CONTROLLER$/, 'controller'],
        [/^ICON_(SASSSD|SATASSD)_PHYSICAL_DRIVE$/, 'drive-ssd'],
        [/^ICON_NVME_PHYSICAL_DRIVE$/, 'drive-nvme'],
        [/_PHYSICAL_DRIVE$/, 'drive-hdd'],
        [/_ARRAY$/, 'array'],
        [/_LOGICAL_DRIVE$/, 'logical-drive'],
        [/^ICON_STORAGE_ENCLOSURE/, 'enclosure'],
        [/^ICON_PORT$/, 'port'],
        [/^ICON_(CACHE_MANAGER|CONTROLLER_CACHE)$/, 'cache'],
        [/^ICON_ENCRYPTION_MANAGER$/, 'encryption'],
        [/^ICON_TAPE_DRIVE$/, 'tape'],
        [/^ICON_NVME_SLOT$/, 'slot'],
    ];
    const STATUS_OVERLAYS = {
        ICON_OVERLAY_STATUS_OK: 'ok',
        ICON_OVERLAY_STATUS_INFO: 'info',
        ICON_OVERLAY_STATUS_WARN: 'warn',
        ICON_OVERLAY_STATUS_FAIL: 'fail',
        ICON_OVERLAY_STATUS_FATAL: 'fail',
    };

    function iconFile(key) {
        const found = ICON_FILES.find(([pattern]) => pattern.test(key || ''));
        return 'icons/' + (found ? found[1] : 'device') + '.svg';
    }

    // The device's picture with its status overlay (OK, WARN, FAIL) in the corner.
    function deviceIcon(entry) {
        const box = el('span', { class: 'icon' }, [el('img', { src: iconFile(entry.ICON), alt: '' })]);
        const overlay = STATUS_OVERLAYS[entry.ICON_OVERLAY_STATUS];
        if (overlay) {
            box.appendChild(el('img', { class: 'overlay', src: 'icons/overlay-' + overlay + '.svg', alt: '' }));
            box.dataset.status = overlay;
        }
        return box;
    }

    // ---- device tree -------------------------------------------------------------------------

    const TOP_TYPES = ['TypeQuorvexController', 'TypeHostBusAdapter'];
    // Below a controller, after its arrays (each with its logical drives, data and spare drives)
    // and the drives in no array; below an adapter, its drives.
    const CONTROLLER_NODES = ['TypeStorageEnclosure', 'TypePort', 'TypeCacheManager', 'TypeEncryptionManager', 'TypeTapeDrive', 'TypeLumbrelArray'];
    const ADAPTER_DRIVES = ['TypeSolidStateDevice', 'TypePhysicalDrive', 'TypeAssignedDrive', 'TypeUnassignedDrive'];

    // The device's tree entry (the details' "L0" section); its label and vendor letter are kept
    // for the texts that name the device.
    async function deviceEntry(id, parentId) {
        return (await readEntries([id], parentId)).get(id) || {};
    }

    function rememberEntry(id, entry, parentId) {
        if (entry.VENDOR) vendors.set(id, entry.VENDOR);
        else if (parentId && vendors.has(parentId)) vendors.set(id, vendors.get(parentId));
        const label = entry.MARKETING_LABEL || entry.LABEL || entry.NAME;
        if (label) labels.set(id, text(label, vendors.get(id)));
    }

    async function deviceLabel(id) {
        if (!labels.has(id)) await deviceEntry(id);
        return labels.get(id) || id;
    }

    // Labels of the devices a message list names, fetched before the list is shown.
    async function knowLabels(values) {
        const ids = new Set();
        values.forEach((value) => {
            const parts = KvtText.splitArguments(String(value || ''));
            parts.forEach((part, k) => {
                if (part === 'LABEL' && k + 1 < parts.length && !labels.has(parts[k + 1])) ids.add(parts[k + 1]);
            });
        });
        for (const id of ids) await deviceEntry(id).catch(() => {});
    }

    // loadChildren(list), when given, fills the entry's list on its first click.
    // entry: the device's entry when already read.
    async function treeEntry(id, type, loadChildren, parentId, entry) {
        if (!entry) entry = await deviceEntry(id, parentId);
        const button = el('button', { type: 'button', 'data-device': id, 'data-type': type }, [
            deviceIcon(entry),
            el('span', { class: 'label', text: labels.get(id) || id }),
        ]);
        const toggle = el('button', { type: 'button', class: 'toggle', 'aria-expanded': 'false', text: '▸' });
        const children = el('ul');
        const item = el('li', { class: 'leaf' }, [toggle, button, children]);
        toggle.addEventListener('click', () => setOpen(item, children.hidden));
        button.addEventListener('click', (event) => selectDevice(id, type, button, event).catch(reportError));
        if (loadChildren) {
            item.classList.remove('leaf');
            let loading = null;
            const load = () => {
                loading = loading || (async () => {
                    await loadChildren(children);
                    children.dataset.expanded = 'true';
                    setOpen(item, true);
                })();
                return loading;
            };
            loaders.set(id, load);
            button.addEventListener('click', () => load().catch(reportError), { once: true });
        }
        return item;
    }

    // The loaders of the top-level entries' children, by id, for a tree listed afresh.
    const loaders = new Map();

    // A top-level entry opened, its children listed (once), as its first click does.
    async function openEntry(id) {
        const load = loaders.get(id);
        if (load) await load();
    }

    function setOpen(item, open) {
        const list = item.querySelector(':scope > ul');
        const toggle = item.querySelector(':scope > button.toggle');
        list.hidden = !open;
        toggle.textContent = open ? '▾' : '▸';
        toggle.setAttribute('aria-expanded', String(open));
    }

    async function listed(type, parentId) {
        return (await result('EnumerateDevices', parentId ? [type, parentId] : [type])) || [];
    }

    // The data and spare drives of an array, from its details (rows that name a drive).
    async function arrayDrives(arrayId) {
        const sections = (await command('GetDeviceDetails', [arrayId, '3'])).RequestResult || [];
        const drives = [];
        sections.filter((s) => s.SectionName === 'STR_PHYSICAL_DRIVES' || s.SectionName === 'STR_SPARE_DRIVES').forEach((section) => {
            (section.SectionLabels || []).forEach((key) => {
                const device = splitDeviceReference(key).device;
                if (device) drives.push([device, section.SectionName === 'STR_SPARE_DRIVES' ? 'spare' : 'data']);
            });
        });
        return drives;
    }

    // What lies below a controller or adapter, each device once, where its kind belongs. The
    // listings come first; then every entry is read with one request ("GetDeviceEntries": the
    // level-0 page of each id), since a large controller's hundreds of entries one request each
    // take seconds; then they are placed in the listings' order.
    async function readEntries(ids, parentId) {
        const entries = new Map();
        if (!ids.length) return entries;
        const reply = await command('GetDeviceEntries', ids);
        const pages = reply.RequestResult || [];
        ids.forEach((childId, k) => {
            const entry = (pages[k] || []).find((section) => section.SectionName === 'L0') || {};
            rememberEntry(childId, entry, parentId);
            rememberIdentity(childId, (reply.Identities || [])[k]);
            entries.set(childId, entry);
        });
        return entries;
    }

    function rememberIdentity(id, identity) {
        if (identity) identities.set(id, identity);
        else identities.delete(id);
    }

    async function expand(id, type, list) {
        const placed = new Set();
        const steps = [];
        function plan(childId, childType, under, role) {
            if (placed.has(childId)) return false;
            placed.add(childId);
            steps.push({ childId, childType, under, role });
            return true;
        }
        const cacheDrives = new Map();
        if (type !== 'TypeQuorvexController') {
            for (const kind of ADAPTER_DRIVES) for (const drive of await listed(kind, id)) plan(drive, kind);
        } else {
            for (const arrayId of await listed('TypeLogicalArray', id)) {
                if (!plan(arrayId, 'TypeLogicalArray')) continue;
                for (const drive of await listed('TypeLogicalDrive', arrayId)) plan(drive, 'TypeLogicalDrive', arrayId);
                for (const [drive, role] of await arrayDrives(arrayId)) plan(drive, 'TypeAssignedDrive', arrayId, role);
            }
            // A cache array listed on its own (a planned one among them) holds its drives below it.
            for (const arrayId of await listed('TypeLumbrelArray', id)) cacheDrives.set(arrayId, await arrayDrives(arrayId));
            const belowCache = new Set([...cacheDrives.values()].flat().map(([drive]) => drive));
            const planDrive = (drive, kind, role) => belowCache.has(drive) || plan(drive, kind, null, role);
            for (const drive of await listed('TypeLogicalDrive', id)) planDrive(drive, 'TypeLogicalDrive');
            for (const drive of await listed('TypeUnassignedDrive', id)) planDrive(drive, 'TypeUnassignedDrive', 'unassigned');
            for (const drive of await listed('TypePhysicalDrive', id)) planDrive(drive, 'TypeAssignedDrive');
            for (const kind of CONTROLLER_NODES) {
                for (const node of await listed(kind, id)) {
                    if (!plan(node, kind)) continue;
                    // The controller's cache (":CC") is listed below its cache manager.
                    if (kind === 'TypeCacheManager') for (const cache of await listed('TypeCache', node)) plan(cache, 'TypeCache', node);
                    for (const [drive, role] of cacheDrives.get(node) || []) plan(drive, 'TypeAssignedDrive', node, role);
                }
            }
        }
        const entries = await readEntries(steps.map((step) => step.childId), id);
        // An array's list holds its logical drives and its data and spare drives; a cache
        // manager's its cache.
        const childLists = new Map();
        for (const step of steps) {
            const item = await treeEntry(step.childId, step.childType, null, id, entries.get(step.childId));
            if (step.role) item.dataset.role = step.role;
            const parentItem = step.under ? childLists.get(step.under) : null;
            if (parentItem) {
                parentItem.classList.remove('leaf');
                setOpen(parentItem, true);
            }
            (parentItem ? parentItem.querySelector(':scope > ul') : list).appendChild(item);
            childLists.set(step.childId, item);
            if (step.childType === 'TypeLogicalArray' || (step.childType === 'TypeLumbrelArray' && cacheDrives.get(step.childId)?.length)) {
                item.classList.remove('leaf');
                setOpen(item, true);
            }
        }
    }

    // One listing of the tree at a time: a listing begun while another ran cleared the tree under
    // it, and a reload then found the controllers it was to open again half listed, or listed
    // twice. Each waits for the one before.
    let treeTurn = Promise.resolve();
    function inTreeTurn(work) {
        const run = treeTurn.then(work);
        treeTurn = run.catch(() => {});
        return run;
    }

    function loadTree() {
        return inTreeTurn(listTree);
    }

    // The tree holds data-loaded only while it is listed whole.
    async function listTree() {
        loaders.clear();
        const tree = clear(byId('tree'));
        delete tree.dataset.loaded;
        const list = el('ul');
        tree.appendChild(list);
        const types = (await result('EnumerateAvailableDeviceTypes')) || [];
        // A listing without a parent lists below the selected device, and reading an entry
        // selects it: list from the root, and leave no selection behind.
        await command('ClearDeviceSelection');
        const top = [];
        for (const type of TOP_TYPES.filter((t) => types.includes(t))) {
            (await listed(type)).forEach((id) => top.push([id, type]));
        }
        // NVMe slots belong to the machine, not to a controller: once, and only where supported.
        const slots = (await command('GetVariables')).NvmeSlotSupport === 'YES' ? await listed('TypeNvmeSlotDevice') : [];
        for (const [id, type] of top) list.appendChild(await treeEntry(id, type, (children) => expand(id, type, children)));
        for (const id of slots) list.appendChild(await treeEntry(id, 'TypeNvmeSlotDevice', null));
        await command('ClearDeviceSelection');
        tree.dataset.loaded = 'true';
    }

    // Ctrl-click (or Cmd-click) adds a device to the selection or takes it out; a plain click
    // selects one device.
    async function selectDevice(id, type, button, event) {
        if (event && (event.ctrlKey || event.metaKey)) return chooseDevice(id, type, button);
        state.chosen = [id];
        document.querySelectorAll('.tree button.selected').forEach((b) => b.classList.remove('selected'));
        if (button) button.classList.add('selected');
        state.current = { id: id, type: type };
        closeOperationPage();
        await showDetails(id, 'GetDeviceDetails');
        await showOperations(id, type);
    }

    async function chooseDevice(id, type, button) {
        if (state.chosen.includes(id)) state.chosen = state.chosen.filter((c) => c !== id);
        else state.chosen.push(id);
        button.classList.toggle('selected', state.chosen.includes(id));
        if (state.chosen.length === 1) {
            const only = document.querySelector('#tree button[data-device="' + CSS.escape(state.chosen[0]) + '"]');
            return selectDevice(state.chosen[0], only ? only.dataset.type : type, only);
        }
        if (!state.chosen.length) return;
        state.current = { id: '', type: '' };
        closeOperationPage();
        await showSelection(state.chosen.slice());
        await showCombinedOperations(state.chosen.slice());
    }

    function treeButton(id) {
        return id ? document.querySelector('#tree button[data-device="' + CSS.escape(id) + '"]') : null;
    }

    // The controller (or adapter) an id lies below: the part before the first comma, without a
    // node suffix such as ":CC".
    function controllerOf(id) {
        return String(id || '').split(',')[0].replace(/:(CC|CM|EM)$/, '');
    }

    // The tree listed again as the server now sees it, the controllers that were open opened
    // again, without a reload of the page.
    function reloadTree() {
        return inTreeTurn(async () => {
            const open = Array.from(document.querySelectorAll('#tree > ul > li'))
                .filter((item) => {
                    const list = item.querySelector(':scope > ul');
                    return list && list.dataset.expanded && !list.hidden;
                })
                .map((item) => item.querySelector(':scope > button[data-device]').dataset.device);
            await listTree();
            for (const id of open) if (loaders.has(id)) await loaders.get(id)();
        });
    }

    // After a write: the tree and the details of the device the result names (else the one
    // picked, else its controller when it went away), its operations listed again. A delete the
    // user opened (opened: the name of the page the answer came from) goes to the controller:
    // another device may carry the picked one's id by now, and its details and operations are not
    // what the user picked. A form given up (a create's array taken back from the tree) stays on
    // the device picked. The operation page keeps the result.
    async function refreshAfterWrite(answer, opened) {
        const picked = state.current.id || state.chosen[0] || '';
        if ((answer.InvalidateTypes || []).length) await reloadTree();
        const deleted = answer.Status === 'ExecutedDelete' && /^OPERATION_WRITE_DELETE_/.test(opened || answer.Name || '');
        const wanted = deleted ? controllerOf(picked) : answer.ReturnDevice || state.current.id;
        const id = treeButton(wanted) ? wanted : treeButton(controllerOf(wanted)) ? controllerOf(wanted) : '';
        if (!id) return;
        const button = treeButton(id);
        document.querySelectorAll('.tree button.selected').forEach((b) => b.classList.remove('selected'));
        button.classList.add('selected');
        state.chosen = [id];
        state.current = { id: id, type: button.dataset.type };
        await showDetails(id, 'GetDeviceDetails');
        await showOperations(id, button.dataset.type);
        byId('tree').dataset.refreshed = String(Number(byId('tree').dataset.refreshed || '0') + 1);
    }

    // Labels of devices an operation page offers that the tree has not met: their entries read,
    // and the selection (which reading them changes) given back.
    async function knowDevices(ids) {
        const unknown = Array.from(new Set(ids.filter((id) => !labels.has(id))));
        if (!unknown.length) return;
        const reply = await command('GetDeviceEntries', unknown);
        const pages = reply.RequestResult || [];
        unknown.forEach((id, k) => {
            const entry = (pages[k] || []).find((section) => section.SectionName === 'L0') || {};
            rememberEntry(id, entry, controllerOf(id));
            rememberIdentity(id, (reply.Identities || [])[k]);
        });
        const selected = state.current.id ? [state.current.id] : state.chosen;
        if (selected.length) await command('SelectDevice', selected);
    }

    // The pictures of a device's tree entry and of the entries above it, read again; the
    // selection (which reading them changes) given back.
    async function refreshTreeEntries(id) {
        const ids = [];
        for (let item = (treeButton(id) || {}).parentElement; item && item.matches('#tree li'); item = item.parentElement.closest('li')) {
            ids.push(item.querySelector(':scope > button[data-device]').dataset.device);
        }
        if (!ids.length) return;
        const entries = await readEntries(ids, controllerOf(id));
        for (const [entryId, entry] of entries) {
            const icon = treeButton(entryId) && treeButton(entryId).querySelector(':scope > .icon');
            if (icon && entry.SectionName) icon.replaceWith(deviceIcon(entry));
        }
        const selected = state.current.id ? [state.current.id] : state.chosen;
        if (selected.length) await command('SelectDevice', selected);
    }

    Object.assign(K, { deviceIcon, deviceEntry, rememberEntry, deviceLabel, knowLabels, listed, loadTree, reloadTree, selectDevice, openEntry, refreshAfterWrite, knowDevices, refreshTreeEntries });
})();
