// The browser interface of kvt: one page that drives every command of the loopback server.
//
// Every command is a POST of "<Command>.json" (or ".zip") whose body is the query PN<k>/PV<k> in
// raw UTF-8, with the per-launch token in the X-KVT-Token header. The token arrives in the start
// URL's fragment (never sent to the server); it moves to sessionStorage and the fragment is
// removed at once. Texts from the server are keys ("KEY|arg|[KEY2|arg]") expanded through the
// string maps; everything is put into the page as text, never as markup.
'use strict';

(function () {
    const store = window.sessionStorage;
    const TOKEN_KEY = 'kvt.token';
    const WINDOW_KEY = 'kvt.wn';

    // ---- token and session -------------------------------------------------------------------

    function takeToken() {
        const hash = window.location.hash;
        if (hash.startsWith('#t=')) {
            store.setItem(TOKEN_KEY, decodeURIComponent(hash.slice(3)));
            history.replaceState(null, '', window.location.pathname + window.location.search);
        } else if (hash) {
            history.replaceState(null, '', window.location.pathname + window.location.search);
        }
        return store.getItem(TOKEN_KEY) || '';
    }

    function windowId() {
        let id = store.getItem(WINDOW_KEY);
        if (!id) {
            const bytes = new Uint8Array(8);
            crypto.getRandomValues(bytes);
            id = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
            store.setItem(WINDOW_KEY, id);
        }
        return id;
    }

    const token = takeToken();

    // ---- requests ----------------------------------------------------------------------------

    // The server decodes "+", "%20" and the upper-case escapes of printable ASCII punctuation and
    // tab; everything else (letters, digits, UTF-8 above 127) travels as it is.
    const ESCAPED = ' !"#$%&\'()*+,-./:;<=>?@[\\]^_`{|}~\t';
    function encodeValue(text) {
        let out = '';
        for (const ch of String(text)) {
            out += ESCAPED.includes(ch)
                ? '%' + ch.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')
                : ch;
        }
        return out;
    }

    // params: values, or {name, value} pairs.
    function buildQuery(params, prop) {
        const items = [];
        if (prop) items.push('PROP=' + encodeValue(prop));
        params.forEach((p, k) => {
            const pair = typeof p === 'object' && p !== null ? p : { name: '', value: p };
            if (pair.name) items.push('PN' + k + '=' + encodeValue(pair.name));
            items.push('PV' + k + '=' + encodeValue(pair.value === undefined ? '' : pair.value));
        });
        return items.join('&');
    }

    // Set once the user asked to exit: the server cancels its exit when any request follows
    // within its grace time, so from then on the page sends nothing.
    let exiting = false;

    // Requests on their way: one the server handles after the exit request would cancel the exit
    // just as well, and the connections carry them in any order.
    const inFlight = new Set();

    function post(path, body) {
        if (exiting) return Promise.reject(new RequestError(path + ': the application is exiting'));
        const request = fetch(path, {
            method: 'POST',
            headers: { 'X-KVT-Token': token, 'Content-Type': 'text/plain;charset=UTF-8' },
            body: body,
            cache: 'no-store',
            credentials: 'omit',
            redirect: 'error',
        });
        const settled = request.then(
            () => {},
            () => {}
        );
        inFlight.add(settled);
        settled.then(() => inFlight.delete(settled));
        return request;
    }

    class RequestError extends Error {}

    async function raw(name, params, extension) {
        const reply = await post(name + (extension || '.json'), buildQuery(params || []));
        if (reply.status === 402) {
            showStatus(text('STR_ERROR_SESSION_REFUSED'));
            throw new RequestError(name + ': refused');
        }
        if (reply.status === 400) {
            showStatus(text('STR_ERROR_REQUEST_MALFORMED'));
            throw new RequestError(name + ': malformed');
        }
        if (!reply.ok) throw new RequestError(name + ': HTTP ' + reply.status);
        return reply;
    }

    async function command(name, params, prop) {
        const reply = await post(name + '.json', buildQuery(params || [], prop));
        if (reply.status === 402) {
            showStatus(text('STR_ERROR_SESSION_REFUSED'));
            throw new RequestError(name + ': refused');
        }
        if (reply.status === 400) {
            showStatus(text('STR_ERROR_REQUEST_MALFORMED'));
            throw new RequestError(name + ': malformed');
        }
        const body = await reply.text();
        if (!body) return { RequestStatus: 1, RequestError: '' };
        return JSON.parse(body);
    }

    async function result(name, params) {
        const reply = await command(name, params);
        return reply.RequestResult;
    }

    // ---- texts -------------------------------------------------------------------------------

    // Labels of the devices the page has met (tree entries, details), by id: "|LABEL|<id>" in a
    // message shows them. The vendor letter of each controller's entry, by id, for its subtree.
    const labels = new Map();
    const vendors = new Map();
    const missingTexts = new Set();

    function noteMissing(key) {
        if (missingTexts.has(key)) return;
        missingTexts.add(key);
        if (document.body) document.body.dataset.missingTexts = Array.from(missingTexts).join(' ');
    }

    let texts = KvtText.createExpander({}, { label: (id) => labels.get(id), missing: noteMissing });

    // The server answers with the tables of the language kvt was started with, whatever name is
    // asked for; the name still says which one the page expects.
    async function loadStrings() {
        try {
            const reply = await fetch('strings/StringMap_' + (languageParameter() || 'en') + '.json', {
                headers: { 'X-KVT-Token': token },
                cache: 'no-store',
                credentials: 'omit',
            });
            if (!reply.ok) return;
            let body = await reply.text();
            if (body.charCodeAt(0) === 0xfeff) body = body.slice(1);
            texts = KvtText.createExpander(JSON.parse(body), { label: (id) => labels.get(id), missing: noteMissing });
        } catch (e) {
            // The keys are shown in words made from themselves.
        }
    }

    function languageParameter() {
        return new URLSearchParams(window.location.search).get('lang');
    }

    function translateKey(key) {
        const found = texts.translateKey(key);
        if (found === undefined) noteMissing(key);
        return found;
    }

    // A value from the server as display text; vendor is the letter of the device's controller.
    function text(value, vendor) {
        return texts.text(value, vendor);
    }

    function translatePage() {
        document.querySelectorAll('[data-key]').forEach((node) => {
            const translated = translateKey(node.dataset.key);
            if (translated !== undefined) node.textContent = translated;
        });
        document.querySelectorAll('[data-key-placeholder]').forEach((node) => {
            const translated = translateKey(node.dataset.keyPlaceholder);
            if (translated !== undefined) node.placeholder = translated;
        });
        const title = translateKey('STR_APP_TITLE');
        if (title !== undefined) document.title = title;
    }

    // ---- small DOM helpers -------------------------------------------------------------------

    function el(tag, attributes, children) {
        const node = document.createElement(tag);
        Object.entries(attributes || {}).forEach(([name, value]) => {
            if (name === 'text') node.textContent = value;
            else if (name === 'onclick') node.addEventListener('click', value);
            else node.setAttribute(name, value);
        });
        (children || []).forEach((child) => node.appendChild(child));
        return node;
    }

    function clear(node) {
        while (node.firstChild) node.removeChild(node.firstChild);
        return node;
    }

    function byId(id) {
        return document.getElementById(id);
    }

    function showStatus(message) {
        byId('status').textContent = message || '';
    }

    // ---- views -------------------------------------------------------------------------------

    // While the activities are on the screen they are read again every few seconds.
    const ACTIVITY_POLL_MS = 3000;
    let activityTimer = 0;

    function showView(name) {
        document.querySelectorAll('.view').forEach((view) => {
            view.hidden = view.id !== 'view-' + name;
        });
        window.clearInterval(activityTimer);
        if (name === 'activities') {
            activityTimer = window.setInterval(() => {
                if (!byId('view-activities').hidden) loadActivities().catch(reportError);
            }, ACTIVITY_POLL_MS);
        }
        const loaders = { activities: loadActivities, dashboard: loadDashboard, settings: loadSettings, reports: loadRemovables };
        if (loaders[name]) loaders[name]().catch(reportError);
    }

    function reportError(error) {
        if (!(error instanceof RequestError)) console.error(error);
        showStatus(String(error.message || error));
    }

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
        const reply = await command('GetDeviceDetails', [id, '0']);
        const entry = (reply.RequestResult || []).find((section) => section.SectionName === 'L0') || {};
        rememberEntry(id, entry, parentId);
        return entry;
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
            const load = async () => {
                await loadChildren(children);
                children.dataset.expanded = 'true';
                setOpen(item, true);
            };
            button.addEventListener('click', () => load().catch(reportError), { once: true });
        }
        return item;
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
        const pages = (await result('GetDeviceEntries', ids)) || [];
        ids.forEach((childId, k) => {
            const entry = (pages[k] || []).find((section) => section.SectionName === 'L0') || {};
            rememberEntry(childId, entry, parentId);
            entries.set(childId, entry);
        });
        return entries;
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
        if (type !== 'TypeQuorvexController') {
            for (const kind of ADAPTER_DRIVES) for (const drive of await listed(kind, id)) plan(drive, kind);
        } else {
            for (const arrayId of await listed('TypeLogicalArray', id)) {
                if (!plan(arrayId, 'TypeLogicalArray')) continue;
                for (const drive of await listed('TypeLogicalDrive', arrayId)) plan(drive, 'TypeLogicalDrive', arrayId);
                for (const [drive, role] of await arrayDrives(arrayId)) plan(drive, 'TypeAssignedDrive', arrayId, role);
            }
            for (const drive of await listed('TypeLogicalDrive', id)) plan(drive, 'TypeLogicalDrive');
            for (const drive of await listed('TypeUnassignedDrive', id)) plan(drive, 'TypeUnassignedDrive', null, 'unassigned');
            for (const drive of await listed('TypePhysicalDrive', id)) plan(drive, 'TypeAssignedDrive');
            for (const kind of CONTROLLER_NODES) {
                for (const node of await listed(kind, id)) {
                    // The controller's cache (":CC") is listed below its cache manager.
                    if (plan(node, kind) && kind === 'TypeCacheManager') {
                        for (const cache of await listed('TypeCache', node)) plan(cache, 'TypeCache', node);
                    }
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
            if (step.childType === 'TypeLogicalArray') {
                item.classList.remove('leaf');
                setOpen(item, true);
            }
        }
    }

    async function loadTree() {
        const tree = clear(byId('tree'));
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

    let current = { id: '', type: '' };

    // Ctrl-click (or Cmd-click) adds a device to the selection or takes it out; a plain click
    // selects one device.
    let chosen = [];

    async function selectDevice(id, type, button, event) {
        if (event && (event.ctrlKey || event.metaKey)) return chooseDevice(id, type, button);
        chosen = [id];
        document.querySelectorAll('.tree button.selected').forEach((b) => b.classList.remove('selected'));
        if (button) button.classList.add('selected');
        current = { id: id, type: type };
        clear(byId('operation-page'));
        await showDetails(id, 'GetDeviceDetails');
        await showOperations(id, type);
    }

    async function chooseDevice(id, type, button) {
        if (chosen.includes(id)) chosen = chosen.filter((c) => c !== id);
        else chosen.push(id);
        button.classList.toggle('selected', chosen.includes(id));
        if (chosen.length === 1) {
            const only = document.querySelector('#tree button[data-device="' + CSS.escape(chosen[0]) + '"]');
            return selectDevice(chosen[0], only ? only.dataset.type : type, only);
        }
        if (!chosen.length) return;
        current = { id: '', type: '' };
        clear(byId('operation-page'));
        await showSelection(chosen.slice());
        await showCombinedOperations(chosen.slice());
    }

    // ---- details page ------------------------------------------------------------------------

    // Level 0 the tree entry, 2 with the status of the device and what lies below it, 3 all
    // detail groups.
    let detailsLevel = '3';

    // Rows of the tree entry that name no property a reader looks for: icons, types, flags.
    const SUMMARY_KEYS = ['MARKETING_NAME', 'RAID_LEVEL', 'SIZE', 'FREE_SPACE', 'LOCATION', 'SERIAL_NUMBER', 'COMPLETION_PERCENTAGE'];

    // A section row whose key ends in a device id refers to that device ("STR_LDRIVE_NAME|1|<id>",
    // "ZK BACKPLANE|<id>"): the key without it, and the id.
    const DEVICE_ID = /^[A-Za-z][A-Za-z0-9]*:[A-Za-z0-9:,._-]+$/;
    function splitDeviceReference(key) {
        const parts = KvtText.splitArguments(key);
        if (parts.length > 1 && DEVICE_ID.test(parts[parts.length - 1])) {
            return { key: parts.slice(0, -1).join('|'), device: parts[parts.length - 1] };
        }
        return { key: key, device: '' };
    }

    function rowsOf(section) {
        if (Array.isArray(section.SectionLabels)) {
            return section.SectionLabels.map((label, k) => [label, (section.SectionValues || [])[k] || '']);
        }
        return Object.entries(section).filter(([key]) => key !== 'SectionName');
    }

    // One labelled group: a row without a value heads the rows below it; a row without a key
    // continues the row above; a row naming a device opens that device's page.
    function renderGroup(section, vendor) {
        const group = el('section', { class: 'group', 'data-section': section.SectionName });
        group.appendChild(el('h3', { text: text(section.SectionName, vendor) }));
        const table = el('table', { class: 'grid' });
        rowsOf(section).forEach(([rawKey, value]) => {
            const { key, device } = splitDeviceReference(rawKey);
            const label = device ? deviceLink(device, text(key, vendor)) : el('span', { text: text(key, vendor) });
            if (value === '') {
                if (key === '') return;
                table.appendChild(el('tr', { class: 'subheading' }, [el('th', { colspan: '2' }, [label])]));
                return;
            }
            table.appendChild(el('tr', {}, [el('th', {}, [label]), el('td', { text: text(value, vendor) })]));
        });
        group.appendChild(table);
        return group;
    }

    function deviceLink(id, label) {
        return el('a', { href: '#', class: 'device-link', 'data-device': id, text: label, onclick: (event) => {
            event.preventDefault();
            const inTree = document.querySelector('#tree button[data-device="' + CSS.escape(id) + '"]');
            if (inTree) inTree.click();
            else showDetails(id, 'GetDeviceDetails').catch(reportError);
        } });
    }

    // Status messages, worst first, each with its severity's picture; then the running tasks.
    const SEVERITIES = [
        ['FATAL', 'fail', 'STR_PAGE_SEVERITY_FATAL'],
        ['FAIL', 'fail', 'STR_PAGE_SEVERITY_FAIL'],
        ['WARN', 'warn', 'STR_PAGE_SEVERITY_WARN'],
        ['INFO', 'info', 'STR_PAGE_SEVERITY_INFO'],
        ['TASKS', 'activity', 'STR_PAGE_SEVERITY_TASK'],
    ];

    async function renderStatus(status, vendor) {
        const group = el('section', { class: 'group status-group', 'data-section': 'STATUS' });
        group.appendChild(el('h3', { text: text('STR_PAGE_STATUS_MESSAGES') }));
        await knowLabels(SEVERITIES.map(([name]) => status['STATUS_MESSAGES_' + name]));
        const list = el('ul', { class: 'messages' });
        SEVERITIES.forEach(([name, picture, severityKey]) => {
            texts.messages(status['STATUS_MESSAGES_' + name], vendor).forEach((message) => {
                list.appendChild(el('li', { class: 'message', 'data-severity': name }, [
                    el('img', { src: 'icons/overlay-' + picture + '.svg', alt: text(severityKey), title: text(severityKey) }),
                    el('span', { text: message }),
                ]));
            });
        });
        if (!list.firstChild) list.appendChild(el('li', { class: 'message none' }, [
            el('img', { src: 'icons/overlay-ok.svg', alt: '' }),
            el('span', { text: text('STR_PAGE_NO_STATUS_MESSAGES') }),
        ]));
        group.appendChild(list);
        return group;
    }

    function renderHeading(id, entry, summary, vendor) {
        const heading = el('header', { class: 'details-heading' });
        heading.appendChild(el('h2', {}, [deviceIcon(entry), el('span', { text: labels.get(id) || id })]));
        const facts = [];
        const summaryRows = summary ? rowsOf(summary).filter(([, value]) => value) : [];
        const summaryValues = summaryRows.map(([, value]) => text(value, vendor));
        SUMMARY_KEYS.forEach((key) => {
            const fact = entry[key] ? text(entry[key], vendor) : '';
            if (fact && !summaryValues.includes(fact)) facts.push(fact);
        });
        summaryRows.forEach(([key, value]) => facts.push(text(key, vendor) + ': ' + text(value, vendor)));
        const shown = facts.filter((fact, k) => fact && fact !== labels.get(id) && facts.indexOf(fact) === k);
        if (shown.length) heading.appendChild(el('p', { class: 'summary', text: shown.join(' · ') }));
        return heading;
    }

    function levelChoice(id) {
        const select = el('select', { id: 'details-level', 'aria-label': text('STR_PAGE_DETAILS_LEVEL') });
        [['0', 'STR_PAGE_LEVEL_SUMMARY'], ['2', 'STR_PAGE_LEVEL_STATUS'], ['3', 'STR_PAGE_LEVEL_ALL']].forEach(([level, key]) => {
            const option = el('option', { value: level, text: text(key) });
            if (level === detailsLevel) option.selected = true;
            select.appendChild(option);
        });
        select.addEventListener('change', () => {
            detailsLevel = select.value;
            showDetails(id, 'GetDeviceDetails').catch(reportError);
        });
        return select;
    }

    let detailsShown = 0;

    async function showDetails(id, commandName) {
        const level = detailsLevel;
        const serial = ++detailsShown;
        const reply = await command(commandName, [id, level]);
        const sections = reply.RequestResult || [];
        const entry = sections.find((section) => section.SectionName === 'L0') || {};
        if (entry.SectionName) rememberEntry(id, entry);
        const vendor = vendors.get(id);
        const groups = el('div', { id: 'details-sections' });
        const onlySummary = sections.length === 1 && sections[0].SectionName === 'STR_LESS_INFO';
        for (const section of sections) {
            if (section.SectionName === 'L0') continue;
            if (section.SectionName === 'STATUS') groups.appendChild(await renderStatus(section, vendor));
            else if (section.SectionName !== 'STR_LESS_INFO' || onlySummary) groups.appendChild(renderGroup(section, vendor));
        }
        if (serial !== detailsShown) return; // a later request shows its page
        const details = clear(byId('details'));
        details.dataset.device = id;
        details.dataset.status = String(reply.RequestStatus);
        details.dataset.error = reply.RequestError || '';
        if (reply.RequestStatus !== 0 && reply.RequestError === 'STR_ERROR_DEVICE_NO_LONGER_VALID') {
            // The device went away since the tree was listed: say so and list the tree afresh.
            details.appendChild(el('p', { class: 'error', id: 'details-error', text: text(reply.RequestError) }));
            details.dataset.sections = '0';
            clear(byId('operations'));
            current = { id: '', type: '' };
            await loadTree();
            return;
        }
        details.appendChild(renderHeading(id, entry, sections.find((section) => section.SectionName === 'STR_LESS_INFO'), vendor));
        if (reply.RequestStatus !== 0) {
            details.appendChild(el('p', { class: 'error', id: 'details-error', text: text(reply.RequestError || 'STR_ERROR') }));
        }
        const tools = el('div', { class: 'row' });
        tools.appendChild(levelChoice(id));
        tools.appendChild(el('button', { type: 'button', id: 'details-refresh', text: text('STR_REFRESH'), onclick: () => showDetails(id, 'RefreshDeviceDetails').catch(reportError) }));
        tools.appendChild(el('button', { type: 'button', id: 'identify', text: text('STR_IDENTIFY_DEVICE'), onclick: () => identify(id).catch(reportError) }));
        details.appendChild(tools);
        details.appendChild(groups);
        if (entry.DEVICE_TYPE === 'TypeQuorvexController' && level === '3') {
            const lists = el('section', { id: 'drive-lists', class: 'group' });
            details.appendChild(lists);
            await renderDriveLists(id, lists, { kind: DRIVE_LISTS[0][0], filter: 0, group: 0, sort: 0 });
        }
        details.dataset.level = level;
        details.dataset.sections = String(sections.length);
    }

    // ---- drive lists: the server's sort lists, filters and groups -------------------------

    // The lists a controller's page offers, each a listing type whose sort lists the server
    // computes (indexes into that listing's ids).
    const DRIVE_LISTS = [
        ['TypePhysicalDevices', 'STR_PAGE_LIST_PHYSICAL_DEVICES'],
        ['TypeAssignedDrive', 'STR_PAGE_LIST_ASSIGNED_DRIVES'],
        ['TypeUnassignedDrive', 'STR_PAGE_LIST_UNASSIGNED_DRIVES'],
        ['TypeLogicalDrive', 'STR_PAGE_LIST_LOGICAL_DRIVES'],
    ];

    function chooser(name, options, chosenValue, onChange) {
        const select = el('select', { 'data-list': name });
        options.forEach(([value, label]) => {
            const option = el('option', { value: value, text: label });
            if (value === chosenValue) option.selected = true;
            select.appendChild(option);
        });
        select.addEventListener('change', () => onChange(select.value));
        return select;
    }

    // state: { kind, filter, group, sort } by position; the box is filled again on each change.
    async function renderDriveLists(controller, box, state) {
        const ids = await listed(state.kind, controller);
        const sortLists = (await command('GetDeviceSortLists', [state.kind, controller])).RequestResult || {};
        for (const id of ids) if (!labels.has(id)) await deviceEntry(id, controller).catch(() => {});
        const filters = sortLists.FILTER_VALUES || [];
        const filter = filters[state.filter] || filters[0];
        const groups = (filter && filter.GROUPS) || [];
        const group = groups[state.group] || groups[0];
        const sortNames = group && group.GROUP_VALUES.length ? group.GROUP_VALUES[0].SORT_LISTS.map((l) => l.NAME) : [];
        const redraw = (change) => renderDriveLists(controller, box, Object.assign(state, change)).catch(reportError);

        clear(box);
        box.appendChild(el('h3', { text: text('STR_PAGE_DRIVE_LISTS') }));
        const row = el('div', { class: 'row' });
        row.appendChild(chooser('kind', DRIVE_LISTS.map(([kind, key]) => [kind, text(key)]), state.kind,
            (kind) => redraw({ kind: kind, filter: 0, group: 0, sort: 0 })));
        if (filters.length) row.appendChild(chooser('filter', filters.map((f, k) => [String(k), text(f.NAME)]), String(state.filter),
            (k) => redraw({ filter: Number(k), group: 0, sort: 0 })));
        if (groups.length > 1) row.appendChild(chooser('group', groups.map((g, k) => [String(k), text(g.NAME)]), String(state.group),
            (k) => redraw({ group: Number(k), sort: 0 })));
        if (sortNames.length > 1) row.appendChild(chooser('sort', sortNames.map((n, k) => [String(k), text(n)]), String(state.sort),
            (k) => redraw({ sort: Number(k) })));
        box.appendChild(row);

        // Without sort lists the listing's own order is the list.
        const values = group ? group.GROUP_VALUES : [{ NAME: '', SORT_LISTS: [{ NAME: '', SORTLIST: ids.map((id, k) => k) }] }];
        const lists = el('div', { class: 'drive-lists' });
        for (const value of values) {
            const order = ((value.SORT_LISTS || [])[state.sort] || (value.SORT_LISTS || [])[0] || {}).SORTLIST || [];
            if (!order.length) continue;
            if (value.NAME && value.NAME !== 'none') {
                const title = DEVICE_ID.test(value.NAME) ? await deviceLabel(value.NAME) : text(value.NAME);
                lists.appendChild(el('h4', { text: title }));
            }
            const list = el('ul', { class: 'drive-list' });
            order.forEach((index) => {
                const id = ids[index];
                if (id) list.appendChild(el('li', { 'data-device': id }, [deviceLink(id, labels.get(id) || id)]));
            });
            lists.appendChild(list);
        }
        box.appendChild(lists);
        box.dataset.kind = state.kind;
        box.dataset.state = [state.kind, state.filter, state.group, state.sort].join('/');
        box.dataset.shown = String(lists.querySelectorAll('li').length);
    }

    // The page of several selected devices (unassigned drives have one; others a summary).
    async function showSelection(ids) {
        const serial = ++detailsShown;
        const reply = await command('GetDeviceDetails', ids.concat([detailsLevel]));
        const sections = reply.RequestResult || [];
        const groups = el('div', { id: 'details-sections' });
        for (const section of sections) {
            if (section.SectionName === 'STATUS') groups.appendChild(await renderStatus(section, vendors.get(ids[0])));
            else if (section.SectionName !== 'L0') groups.appendChild(renderGroup(section, vendors.get(ids[0])));
        }
        if (serial !== detailsShown) return;
        const details = clear(byId('details'));
        const heading = el('header', { class: 'details-heading' }, [el('h2', { text: text('STR_PAGE_SELECTED_DEVICES|' + ids.length) })]);
        heading.appendChild(el('p', { class: 'summary', text: ids.map((id) => labels.get(id) || id).join(' · ') }));
        details.appendChild(heading);
        details.appendChild(groups);
        details.dataset.device = ids.join(' ');
        details.dataset.level = detailsLevel;
        details.dataset.status = String(reply.RequestStatus);
        details.dataset.sections = String(sections.length);
    }

    // The operations the device offers, each named, with its hint below.
    async function showOperations(id, type) {
        const groups = (await result('EnumerateOperations', ['', id])) || [];
        // A device picked meanwhile shows its own list: an earlier, slower answer must not replace it.
        if (current.id !== id) return;
        renderOperationList(groups, vendors.get(id), (name) => openOperation(name, id), id);
        void type;
    }

    // The operations a selection of several devices offers together; each opens its page.
    async function showCombinedOperations(ids) {
        const groups = (await result('EnumerateCombineOperations', [''].concat(ids))) || [];
        if (chosen.join(' ') !== ids.join(' ') || current.id) return;
        renderOperationList(groups, vendors.get(ids[0]), async (name) => renderOperationPage(await result('ExecuteCombineOperation', [name])), ids.join(' '));
    }

    function renderOperationList(groups, vendor, open, shownFor) {
        const box = clear(byId('operations'));
        box.appendChild(el('h3', { text: text('STR_PAGE_OPERATIONS') }));
        groups.forEach((group) => {
            if (groups.length > 1 || group.GroupName !== 'Default Group') box.appendChild(el('h4', { text: text(group.GroupName, vendor) }));
            const list = el('ul', { class: 'operation-list' });
            (group.OperationList || []).forEach((operation) => {
                const hint = operation.Hint ? text(operation.Hint, vendor) : '';
                list.appendChild(el('li', {}, [
                    el('button', {
                        type: 'button',
                        'data-operation': operation.Name,
                        text: text(operation.Label, vendor),
                        onclick: () => open(operation.Name).catch(reportError),
                    }),
                    el('span', { class: 'hint', text: hint }),
                ]));
            });
            box.appendChild(list);
        });
        box.dataset.device = shownFor;
        box.dataset.loaded = String(groups.length);
    }

    // ---- operation pages ---------------------------------------------------------------------

    // The last submission of the page on view, kept while the server asks to confirm it.
    let submitted = null;

    async function openOperation(operationId, deviceId) {
        submitted = null;
        const page = await result('GetOperationDetails', [operationId, deviceId]);
        renderOperationPage(page);
    }

    function controlInput(control) {
        const values = control.Values || [];
        let input;
        if (control.DisplayType === 'CHECKBOX') {
            input = el('input', { type: 'checkbox' });
            if (values[0] === 'TRUE') input.checked = true;
        } else if (values.length > 1) {
            input = el('select');
            values.forEach((value) => input.appendChild(el('option', { value: value, text: text(value) })));
        } else {
            input = el('input', { type: 'text', value: values[0] || '' });
        }
        input.dataset.name = control.Name;
        return input;
    }

    function renderControls(controls, into) {
        (controls || []).forEach((control) => {
            const input = controlInput(control);
            into.appendChild(el('div', { class: 'row' }, [el('label', { text: text(control.Label) }), input]));
            Object.values(control.ValuesAndChildren || {}).forEach((children) => renderControls(children, into));
        });
    }

    // A note's lines as text: "STR_BREAK" starts a new line, the lines between "HTML_BEGIN_UL" and
    // "HTML_END_UL" become a list. Nothing a line holds is ever read as markup.
    function renderNotes(notes, into) {
        (notes || []).forEach((note) => {
            const box = el('div', { class: 'note-' + note.NoteType });
            let paragraph = null;
            let list = null;
            (note.NoteContent || []).forEach((line) => {
                if (line === 'HTML_BEGIN_UL') {
                    list = box.appendChild(el('ul'));
                } else if (line === 'HTML_END_UL') {
                    list = null;
                    paragraph = null;
                } else if (list) {
                    list.appendChild(el('li', { text: text(line) }));
                } else if (line === 'STR_BREAK') {
                    paragraph = null;
                } else {
                    if (!paragraph) paragraph = box.appendChild(el('p'));
                    paragraph.appendChild(document.createTextNode((paragraph.textContent ? ' ' : '') + text(line)));
                }
            });
            into.appendChild(box);
        });
    }

    // The findings a report page returns (the firmware activation check), one per row.
    function renderReturnAttributes(page, into) {
        const pairs = Object.entries(page.ReturnAttributes || {});
        if (page.Status !== 'DisplayValidateDetails' || !pairs.length) return;
        const table = el('table', { class: 'return-attributes' });
        pairs.forEach(([name, value]) => {
            table.appendChild(el('tr', {}, [el('th', { text: text(name) }), el('td', { text: text(value) })]));
        });
        into.appendChild(table);
    }

    function renderOperationPage(page) {
        const box = clear(byId('operation-page'));
        if (!page) return;
        box.dataset.operation = page.Name || '';
        box.dataset.status = page.Status || '';
        box.appendChild(el('h3', { text: text(page.Name) }));
        renderNotes(page.Notes, box);
        renderReturnAttributes(page, box);
        renderNotes(page.ValidationNotes, box);
        // A confirmation is the same submission again, ending with ("Confirmed", "Yes"): the
        // values the user typed stay in this page, never in the reply.
        const confirming = page.Status === 'ConfirmNeeded' && submitted && submitted.name === page.Name;
        const form = el('div', { class: 'controls' });
        renderControls(page.Controls, form);
        if (!confirming) box.appendChild(form);
        const buttons = el('div', { class: 'row' });
        (page.Buttons || []).forEach((button) => {
            const confirm = confirming && button.Action !== 'Dismiss' && button.Action !== 'Cancel';
            buttons.appendChild(el('button', {
                type: 'button',
                'data-action': button.Action,
                text: text(button.Label),
                onclick: () => (confirm ? confirmOperation(page.Name) : submitOperation(button, form)).catch(reportError),
            }));
        });
        box.appendChild(buttons);
        if (page.Status) box.appendChild(el('p', { class: 'operation-status', text: text(page.Status) }));
    }

    async function submitOperation(button, form) {
        if (button.Action === 'Dismiss' || button.Action === 'Cancel') {
            await command('CancelOperation');
            clear(byId('operation-page'));
            return;
        }
        const params = [{ name: 'Button', value: button.Operation || button.Action }];
        form.querySelectorAll('[data-name]').forEach((input) => {
            params.push({ name: input.dataset.name, value: input.type === 'checkbox' ? (input.checked ? 'TRUE' : 'FALSE') : input.value });
        });
        submitted = { name: byId('operation-page').dataset.operation, params: params };
        const page = await result('ExecuteOperation', params);
        renderOperationPage(page);
        if (page && page.Status !== 'ConfirmNeeded') submitted = null;
        if (current.id) await showDetails(current.id, 'GetDeviceDetails');
    }

    async function confirmOperation(name) {
        if (!submitted || submitted.name !== name) return;
        const params = submitted.params.concat([{ name: 'Confirmed', value: 'Yes' }]);
        submitted = null;
        const page = await result('ExecuteOperation', params);
        renderOperationPage(page);
        if (current.id) await showDetails(current.id, 'GetDeviceDetails');
    }

    // The identify page of the device: its durations and switch-off, or why it cannot blink.
    async function identify(id) {
        await openOperation('OPERATION_WRITE_DEVICE_BLINK', id);
    }

    // ---- activities, dashboard, settings -----------------------------------------------------

    // The devices that were running a task at the last read: the server keeps what it read at
    // discovery, so their progress moves only when they are read again.
    let runningIds = [];

    async function loadActivities() {
        for (const id of runningIds) await command('RefreshDeviceDetails', [id, '0']).catch(() => {});
        const tasks = (await result('GetControllerActivities')) || [];
        runningIds = tasks.map((task) => task.DEVICE_ID);
        const table = clear(byId('activities'));
        table.appendChild(el('tr', {}, [el('th', { text: text('STR_DEVICE') }), el('th', { text: text('STR_ACTIVITY') }), el('th', { text: '%' })]));
        for (const task of tasks) await deviceLabel(task.DEVICE_ID).catch(() => {});
        tasks.forEach((task) => {
            table.appendChild(el('tr', { 'data-device': task.DEVICE_ID }, [
                el('td', { text: labels.get(task.DEVICE_ID) || task.DEVICE_ID }),
                el('td', { text: text(task.ICON_OVERLAY_ACTIVITY) }),
                el('td', { text: task.COMPLETION_PERCENTAGE || '' }),
            ]));
        });
        table.dataset.loaded = String(tasks.length);
    }

    const DASHBOARD_LEVELS = { OK: ['ok', 'STR_PAGE_SEVERITY_OK'], INFORMATION: ['info', 'STR_PAGE_SEVERITY_INFO'], WARNING: ['warn', 'STR_PAGE_SEVERITY_WARN'] };

    function renderElement(element) {
        const attributes = element.ElementAttributes || {};
        const level = DASHBOARD_LEVELS[attributes.STATUS_LEVEL];
        if (element.ElementType === 'STATUSLEVEL' && level) {
            return el('span', { class: 'element element-STATUSLEVEL' }, [
                el('img', { src: 'icons/overlay-' + level[0] + '.svg', alt: '' }),
                el('span', { text: text(level[1]) }),
            ]);
        }
        const label = attributes.DISPLAY_LABEL || attributes.DESCRIPTION_CONTENT || attributes.STATUS_LEVEL || '';
        const node = el('span', { class: 'element element-' + element.ElementType, text: text(label) });
        if (attributes.REASON) node.title = text(attributes.REASON);
        return node;
    }

    // The RAID controller of the device picked in the tree, if any.
    function pickedController() {
        const ids = current.id ? [current.id] : chosen;
        for (const id of ids) {
            const button = document.querySelector('#tree button[data-device="' + CSS.escape(id) + '"]');
            const top = button && button.closest('#tree > ul > li');
            const head = top && top.querySelector(':scope > button[data-device]');
            if (head && head.dataset.type === 'TypeQuorvexController') return head.dataset.device;
        }
        return '';
    }

    // The encryption of one controller: the one picked in the tree, named; without one the page
    // asks for it.
    async function loadDashboard() {
        const box = clear(byId('dashboard'));
        const controller = pickedController();
        box.dataset.controller = controller;
        if (!controller) {
            box.appendChild(el('p', { class: 'ask', text: text('STR_PAGE_DASHBOARD_CHOOSE') }));
            return;
        }
        box.appendChild(el('h2', { text: text('STR_PAGE_DASHBOARD_FOR|' + (await deviceLabel(controller))) }));
        await command('SelectDevice', [controller]);
        const dashboard = (await result('GetEncryptionDashboard')) || {};
        (dashboard.Sections || []).forEach((section) => {
            box.appendChild(el('h3', { text: text(section.SectionName) }));
            if (section.SectionType === 'MESSAGE') {
                box.appendChild(el('p', { text: text(section.Message) }));
                return;
            }
            const table = el('table', { class: 'grid' });
            (section.Rows || []).forEach((row) => {
                const tr = el('tr');
                (row.Cells || []).forEach((cell) => tr.appendChild(el('td', {}, (cell.Elements || []).map(renderElement))));
                table.appendChild(tr);
            });
            box.appendChild(table);
        });
    }

    // The interface languages that ship their own string tables; the server offers all it knows.
    const TABLE_LANGUAGES = ['STR_LANGUAGE_SYSTEM', 'STR_LANGUAGE_ENGLISH', 'STR_LANGUAGE_GERMAN'];
    const SETTINGS = 'OPERATION_WRITE_APPLICATION_SETTINGS';

    // The server's settings page: its language choice as radio buttons. A change is stored by the
    // server with the next tables it serves, which the page then takes.
    async function loadLanguages() {
        const box = clear(byId('language'));
        const page = (await result('GetOperationDetails', [SETTINGS])) || {};
        const control = (page.Controls || []).find((c) => c.Name === 'STR_SEL_LANGUAGE');
        if (!control) return;
        const chosen = (control.OperationAttributes || {}).DEFAULT_VALUE;
        box.appendChild(el('legend', { text: text(control.Label) }));
        (control.Values || []).filter((key) => TABLE_LANGUAGES.includes(key)).forEach((key) => {
            const input = el('input', { type: 'radio', name: 'language', value: key });
            input.checked = key === chosen;
            box.appendChild(el('label', {}, [input, el('span', { text: text(key) })]));
        });
        const change = (page.Buttons || []).find((button) => button.Action === 'Execute');
        if (!change) return;
        box.appendChild(el('button', {
            type: 'button',
            id: 'language-change',
            text: text(change.Label),
            onclick: () => changeLanguage(change).catch(reportError),
        }));
    }

    async function changeLanguage(button) {
        const picked = byId('language').querySelector('input[name="language"]:checked');
        if (!picked) return;
        const page = await result('ExecuteOperation', [
            { name: 'Button', value: button.Operation || button.Action },
            { name: 'STR_SEL_LANGUAGE', value: picked.value },
        ]);
        await loadStrings();
        translatePage();
        byId('language').dataset.status = (page && page.Status) || '';
    }

    async function loadSettings() {
        await loadLanguages();
        const reply = await command('GetVariables');
        const rows = Object.entries(reply).filter(([key]) => key !== 'RequestStatus' && key !== 'RequestError');
        const table = byId('variables');
        clear(table);
        rows.forEach(([key, value]) => table.appendChild(el('tr', {}, [el('th', { text: key }), el('td', { text: String(value) })])));
        await loadAbout(table);
    }

    // The server-side tag page: its tags become the JSON replies of their commands.
    async function loadAbout(table) {
        const reply = await raw('about', [], '.htm');
        const page = new DOMParser().parseFromString(await reply.text(), 'text/html');
        const types = page.querySelector('.about-types');
        if (types && types.textContent.trim()) {
            const parsed = JSON.parse(types.textContent);
            table.appendChild(el('tr', {}, [el('th', { text: text('STR_DEVICE_TYPES') }), el('td', { text: (parsed.Types || []).join(', ') })]));
        }
    }

    // ---- reports -----------------------------------------------------------------------------

    let reportKind = 'BeginZORReport';
    let reportTimer = 0;

    function reportButtons(done) {
        ['report-view', 'report-download'].forEach((id) => {
            byId(id).disabled = !done;
        });
        byId('report-save').disabled = !done || !byId('removable').options.length;
    }

    async function startReport() {
        reportKind = byId('report-kind').value;
        reportButtons(false);
        byId('report-text').textContent = '';
        const reply = await command(reportKind, ['SDLClassAllDevices']);
        if (reply.RequestStatus !== 0) {
            byId('report-state').textContent = text(reply.RequestError || 'STR_ERROR');
            return;
        }
        pollReport();
    }

    async function pollReport() {
        window.clearTimeout(reportTimer);
        const status = await command('GetReportGenerationStatus');
        const total = status.numDevicesTotal || 0;
        const done = status.numDevicesProcessed || 0;
        byId('report-progress').value = total ? Math.round((100 * done) / total) : 0;
        const state = byId('report-state');
        if (status.isZORReportCancelled) {
            state.textContent = text('STR_REPORT_CANCELLED');
            state.dataset.state = 'cancelled';
        } else if (status.isZORReportDone) {
            byId('report-progress').value = 100;
            state.textContent = text('STR_REPORT_DONE');
            state.dataset.state = 'done';
            reportButtons(true);
        } else {
            state.textContent = text(status.currentDevice || 'STR_REPORT_RUNNING');
            state.dataset.state = 'running';
            reportTimer = window.setTimeout(() => pollReport().catch(reportError), 500);
        }
    }

    // The diagnostic report is shown rendered, the SSD wear report as its table of drives;
    // anything else as text.
    async function viewReport() {
        const reply = await raw('GetReportContentForDisplay', reportKind === 'BeginSSDReport' ? ['SSD'] : []);
        const content = await reply.text();
        const view = byId('report-html');
        const shown = /^\s*</.test(content) ? (KvtReportView.showHTML(view, content), true) : KvtReportView.showSSDWear(view, content, text);
        view.hidden = !shown;
        byId('report-text').hidden = shown;
        byId('report-text').textContent = shown ? '' : content;
        if (shown) view.dataset.loaded = reportKind;
    }

    function archiveName() {
        return reportKind === 'BeginSSDReport' ? 'ZORSSDReport' : 'ZORReport';
    }

    async function downloadReport() {
        const reply = await raw(archiveName(), [], '.zip');
        const blob = await reply.blob();
        const url = URL.createObjectURL(new Blob([blob], { type: 'application/zip' }));
        const link = el('a', { href: url, download: archiveName() + '.zip' });
        document.body.appendChild(link);
        link.click();
        link.remove();
        window.setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    async function loadRemovables() {
        const select = clear(byId('removable'));
        const drives = (await result('EnumerateRemovableDevices')) || [];
        drives.forEach((drive) => select.appendChild(el('option', { value: drive.RemovableDeviceID, text: text(drive.RemovableDeviceDescription) })));
        // Saving is offered only with a removable drive to save to.
        ['removable', 'removable-name', 'report-save'].forEach((id) => {
            byId(id).hidden = !drives.length;
        });
        byId('report-save').disabled = !drives.length || byId('report-view').disabled;
    }

    async function saveReport() {
        const drive = byId('removable').value;
        if (!drive) return;
        const params = [drive];
        const name = byId('removable-name').value;
        if (name) params.push(name);
        const saved = (await result('WriteReportToRemovableDevice', params)) || {};
        byId('report-state').textContent = text(saved.SaveStatusMessage);
    }

    async function cancelReport() {
        await command('CancelReportGeneration');
        await pollReport();
    }

    // ---- console -----------------------------------------------------------------------------

    let consolePending = false;

    function consoleAppend(output) {
        const box = byId('console-output');
        box.textContent += output;
        box.scrollTop = box.scrollHeight;
    }

    function consoleReply(reply) {
        consoleAppend(reply.OutputBuffer || '');
        consolePending = !!reply.ParamOut;
        byId('console-prompt').textContent = consolePending ? reply.ParamOut : '>';
        byId('console-abort').hidden = !consolePending;
        if (reply.RequestStatus !== 0 && reply.RequestError) consoleAppend(text(reply.RequestError) + '\n');
        const box = byId('console-output');
        box.dataset.replies = String(Number(box.dataset.replies || '0') + 1);
    }

    async function consoleSubmit(event) {
        event.preventDefault();
        const input = byId('console-line');
        const line = input.value;
        input.value = '';
        if (consolePending) {
            consoleReply(await command('ContinueCLICommand', [line]));
        } else {
            consoleAppend('> ' + line + '\n');
            consoleReply(await command('BeginCLICommand', [line]));
        }
    }

    async function consoleAbort() {
        consoleReply(await command('AbortCLICommand', ['ARUserDeclined']));
    }

    // ---- exit --------------------------------------------------------------------------------

    async function exitApplication() {
        // The exit request is the last one: no keep-alive, poll or session end may follow it.
        window.removeEventListener('pagehide', endSession);
        window.clearInterval(keepSessionTimer);
        window.clearInterval(activityTimer);
        window.clearTimeout(reportTimer);
        exiting = true;
        // The replies' headers are enough: by then the server has handled the request.
        const EXIT_WAIT_MS = 10000;
        await Promise.race([
            Promise.allSettled([...inFlight]),
            new Promise((resolve) => window.setTimeout(resolve, EXIT_WAIT_MS)),
        ]);
        exiting = false;
        const reply = post('ExitApplication.json', '');
        exiting = true;
        try {
            await reply;
        } finally {
            store.removeItem(TOKEN_KEY);
            window.close();
            // A window the user opened may refuse to close: say that the session is over.
            showStatus(text('STR_EXIT_DONE'));
            document.body.dataset.exited = 'true';
        }
    }

    // ---- start -------------------------------------------------------------------------------

    // The session: one window owns the interface. The owner says it is alive every few seconds
    // and lets go when its page goes away (closed or reloaded); a refused window tries again,
    // and gets the session once the owner let go or has been silent for the server's interval.
    const SESSION_RETRY_MS = 5000;
    const KEEP_SESSION_MS = 10000;
    let keepSessionTimer = 0;

    async function claimSession() {
        const wn = { name: 'WN', value: windowId() };
        const accepted = await command('StartApplication', [wn]);
        return !!accepted.ValidSession && !!(await command('ValidateSession', [wn])).ValidSession;
    }

    function endSession() {
        fetch('EndSession.json', {
            method: 'POST',
            headers: { 'X-KVT-Token': token, 'Content-Type': 'text/plain;charset=UTF-8' },
            body: buildQuery([{ name: 'WN', value: windowId() }]),
            keepalive: true,
            credentials: 'omit',
        }).catch(() => {});
    }

    async function keepSession() {
        const reply = await command('KeepSession', [{ name: 'WN', value: windowId() }]);
        if (!reply.ValidSession) {
            showStatus(text('STR_ERROR_SESSION_OWNED'));
            document.body.dataset.session = 'refused';
        }
    }

    async function start() {
        if (!token) {
            window.location.replace('kvtinit.htm');
            return;
        }
        await loadStrings();
        translatePage();
        // Exit works from any page that holds the token, the refused one too.
        byId('exit').addEventListener('click', () => exitApplication().catch(reportError));
        await openSession();
    }

    async function openSession() {
        if (!(await claimSession())) {
            showStatus(text('STR_ERROR_SESSION_OWNED'));
            document.body.dataset.session = 'refused';
            window.setTimeout(() => openSession().catch(reportError), SESSION_RETRY_MS);
            return;
        }
        showStatus('');
        document.body.dataset.session = 'valid';
        window.addEventListener('pagehide', endSession);
        keepSessionTimer = window.setInterval(() => keepSession().catch(() => {}), KEEP_SESSION_MS);
        document.querySelectorAll('[data-view]').forEach((button) => {
            button.addEventListener('click', () => showView(button.dataset.view));
        });
        byId('activities-refresh').addEventListener('click', () => loadActivities().catch(reportError));
        byId('report-start').addEventListener('click', () => startReport().catch(reportError));
        byId('report-cancel').addEventListener('click', () => cancelReport().catch(reportError));
        byId('report-view').addEventListener('click', () => viewReport().catch(reportError));
        byId('report-download').addEventListener('click', () => downloadReport().catch(reportError));
        byId('report-save').addEventListener('click', () => saveReport().catch(reportError));
        byId('console-form').addEventListener('submit', (event) => consoleSubmit(event).catch(reportError));
        byId('console-abort').addEventListener('click', () => consoleAbort().catch(reportError));
        await loadTree();
    }

    document.addEventListener('DOMContentLoaded', () => start().catch(reportError));
})();
