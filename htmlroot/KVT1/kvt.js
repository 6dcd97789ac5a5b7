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

    function post(path, body) {
        return fetch(path, {
            method: 'POST',
            headers: { 'X-KVT-Token': token, 'Content-Type': 'text/plain;charset=UTF-8' },
            body: body,
            cache: 'no-store',
            credentials: 'omit',
            redirect: 'error',
        });
    }

    class RequestError extends Error {}

    async function raw(name, params, extension) {
        const reply = await post(name + (extension || '.json'), buildQuery(params || []));
        if (reply.status === 402) {
            showStatus(text('STR_ERROR_SESSION_REFUSED'));
            throw new RequestError(name + ': refused');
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
        const body = await reply.text();
        if (!body) return { RequestStatus: 1, RequestError: '' };
        return JSON.parse(body);
    }

    async function result(name, params) {
        const reply = await command(name, params);
        return reply.RequestResult;
    }

    // ---- texts -------------------------------------------------------------------------------

    let hTable = {};
    let mTable = {};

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
            const maps = JSON.parse(body);
            hTable = maps.h || {};
            mTable = maps.m || {};
        } catch (e) {
            // Keys stay as they are.
        }
    }

    function languageParameter() {
        return new URLSearchParams(window.location.search).get('lang');
    }

    function lookup(key) {
        if (Object.prototype.hasOwnProperty.call(mTable, key)) return mTable[key];
        if (Object.prototype.hasOwnProperty.call(hTable, key)) return hTable[key];
        return undefined;
    }

    // Splits "KEY|a|[K2|b|c]|d" at the "|" outside brackets.
    function splitArguments(textValue) {
        const parts = [];
        let depth = 0;
        let current = '';
        for (const ch of textValue) {
            if (ch === '[') depth++;
            if (ch === ']' && depth > 0) depth--;
            if (ch === '|' && depth === 0) {
                parts.push(current);
                current = '';
            } else {
                current += ch;
            }
        }
        parts.push(current);
        return parts;
    }

    const KEY_PATTERN = /^(STR|GUI|ATTR_NAME|ATTR_VALUE|ICON|OPERATION|SAL)_?[A-Z0-9_]*$|^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$/;

    function translateKey(key) {
        let found = lookup(key);
        if (found === undefined && key.endsWith('_SHORT')) found = lookup(key.slice(0, -6));
        return found;
    }

    // A value from the server as display text.
    function text(value) {
        if (value === undefined || value === null) return '';
        value = String(value);
        const parts = splitArguments(value);
        const key = parts[0];
        const args = parts.slice(1).map((a) =>
            a.length >= 2 && a.startsWith('[') && a.endsWith(']') ? text(a.slice(1, -1)) : text(a)
        );
        if (!KEY_PATTERN.test(key)) return parts.length > 1 ? value : key;
        const template = translateKey(key);
        if (template === undefined) return args.length ? [key].concat(args).join(' ') : key;
        let used = false;
        const filled = template.replace(/\{(\d+)\}/g, (all, n) => {
            used = true;
            const arg = args[Number(n) - 1];
            return arg === undefined ? '' : arg;
        });
        return used || !args.length ? filled : [filled].concat(args).join(' ');
    }

    function translatePage() {
        document.querySelectorAll('[data-key]').forEach((node) => {
            const translated = translateKey(node.dataset.key);
            if (translated !== undefined) node.textContent = translated;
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

    function keyValueTable(rows) {
        const table = el('table', { class: 'grid' });
        rows.forEach(([key, value]) => {
            table.appendChild(el('tr', {}, [el('th', { text: text(key) }), el('td', { text: text(value) })]));
        });
        return table;
    }

    // ---- views -------------------------------------------------------------------------------

    function showView(name) {
        document.querySelectorAll('.view').forEach((view) => {
            view.hidden = view.id !== 'view-' + name;
        });
        const loaders = { activities: loadActivities, dashboard: loadDashboard, settings: loadSettings, reports: loadRemovables };
        if (loaders[name]) loaders[name]().catch(reportError);
    }

    function reportError(error) {
        if (!(error instanceof RequestError)) console.error(error);
        showStatus(String(error.message || error));
    }

    // ---- device tree -------------------------------------------------------------------------

    const TOP_TYPES = ['TypeQuorvexController', 'TypeHostBusAdapter'];
    const CHILD_TYPES = [
        'TypeLogicalArray', 'TypeLogicalDrive', 'TypeUnassignedDrive', 'TypeAssignedDrive',
        'TypeSolidStateDevice', 'TypeCacheManager', 'TypeEncryptionManager', 'TypeNvmeSlotDevice',
    ];

    async function deviceLabel(id) {
        const reply = await command('EnumerateAllowedDeviceTasks', [id]);
        const name = reply.MARKETING_NAME || reply.NAME || reply.LABEL || reply.MARKETING_LABEL;
        return name ? text(name) : id;
    }

    async function treeEntry(id, type, withChildren) {
        const label = await deviceLabel(id);
        const button = el('button', { type: 'button', 'data-device': id, 'data-type': type, text: label });
        const item = el('li', {}, [button]);
        const children = el('ul');
        item.appendChild(children);
        button.addEventListener('click', () => selectDevice(id, type, button).catch(reportError));
        if (withChildren) button.addEventListener('click', () => expand(id, children).catch(reportError), { once: true });
        return item;
    }

    async function expand(id, list) {
        for (const type of CHILD_TYPES) {
            const ids = await result('EnumerateDevices', [type, id]);
            for (const child of ids || []) list.appendChild(await treeEntry(child, type, false));
        }
        list.dataset.expanded = 'true';
    }

    async function loadTree() {
        // Listings follow the server's selection: a reload after a click must list from the top.
        await command('ClearDeviceSelection');
        const tree = clear(byId('tree'));
        const list = el('ul');
        tree.appendChild(list);
        const types = (await result('EnumerateAvailableDeviceTypes')) || [];
        for (const type of TOP_TYPES.filter((t) => types.includes(t))) {
            const ids = await result('EnumerateDevices', [type]);
            for (const id of ids || []) list.appendChild(await treeEntry(id, type, true));
        }
        tree.dataset.loaded = 'true';
    }

    let current = { id: '', type: '' };

    async function selectDevice(id, type, button) {
        document.querySelectorAll('.tree button.selected').forEach((b) => b.classList.remove('selected'));
        if (button) button.classList.add('selected');
        current = { id: id, type: type };
        clear(byId('operation-page'));
        await showDetails(id, 'GetDeviceDetails');
        await showOperations(id, type);
    }

    function renderSections(sections) {
        const box = el('div');
        (sections || []).forEach((section) => {
            box.appendChild(el('h3', { text: text(section.SectionName) }));
            let rows;
            if (Array.isArray(section.SectionLabels)) {
                rows = section.SectionLabels.map((label, k) => [label, (section.SectionValues || [])[k]]);
            } else {
                rows = Object.entries(section).filter(([key]) => key !== 'SectionName');
            }
            box.appendChild(keyValueTable(rows));
        });
        return box;
    }

    async function showDetails(id, commandName) {
        const details = clear(byId('details'));
        const reply = await command(commandName, [id, '3']);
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
        details.appendChild(el('h2', { text: text(await deviceLabel(id)) }));
        if (reply.RequestStatus !== 0) {
            details.appendChild(el('p', { class: 'error', id: 'details-error', text: text(reply.RequestError || 'STR_ERROR') }));
        }
        const tools = el('div', { class: 'row' });
        tools.appendChild(el('button', { type: 'button', id: 'details-refresh', text: text('STR_REFRESH'), onclick: () => showDetails(id, 'RefreshDeviceDetails').catch(reportError) }));
        tools.appendChild(el('button', { type: 'button', id: 'identify', text: text('STR_IDENTIFY_DEVICE'), onclick: () => identify(id).catch(reportError) }));
        details.appendChild(tools);
        const sections = renderSections(reply.RequestResult);
        sections.id = 'details-sections';
        details.appendChild(sections);
        details.dataset.sections = String((reply.RequestResult || []).length);
    }

    async function showOperations(id, type) {
        const box = clear(byId('operations'));
        const groups = (await result('EnumerateOperations', ['', id])) || [];
        groups.forEach((group) => {
            box.appendChild(el('h4', { text: text(group.GroupName) }));
            (group.OperationList || []).forEach((operation) => {
                box.appendChild(el('button', {
                    type: 'button',
                    'data-operation': operation.Name,
                    title: text(operation.Hint),
                    text: text(operation.Label),
                    onclick: () => openOperation(operation.Name, id).catch(reportError),
                }));
            });
        });
        void type;
    }

    // ---- operation pages ---------------------------------------------------------------------

    async function openOperation(operationId, deviceId) {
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

    function renderNotes(notes, into) {
        (notes || []).forEach((note) => {
            into.appendChild(el('p', { class: 'note-' + note.NoteType, text: (note.NoteContent || []).map(text).join(' ') }));
        });
    }

    function renderOperationPage(page) {
        const box = clear(byId('operation-page'));
        if (!page) return;
        box.dataset.operation = page.Name || '';
        box.dataset.status = page.Status || '';
        box.appendChild(el('h3', { text: text(page.Name) }));
        renderNotes(page.Notes, box);
        renderNotes(page.ValidationNotes, box);
        const form = el('div', { class: 'controls' });
        renderControls(page.Controls, form);
        box.appendChild(form);
        const buttons = el('div', { class: 'row' });
        (page.Buttons || []).forEach((button) => {
            buttons.appendChild(el('button', {
                type: 'button',
                'data-action': button.Action,
                text: text(button.Label),
                onclick: () => submitOperation(button, form).catch(reportError),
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
        const page = await result('ExecuteOperation', params);
        renderOperationPage(page);
        if (current.id) await showDetails(current.id, 'GetDeviceDetails');
    }

    // The identify page of the device: its durations and switch-off, or why it cannot blink.
    async function identify(id) {
        await openOperation('OPERATION_WRITE_DEVICE_BLINK', id);
    }

    // ---- activities, dashboard, settings -----------------------------------------------------

    async function loadActivities() {
        const table = clear(byId('activities'));
        const tasks = (await result('GetControllerActivities')) || [];
        table.appendChild(el('tr', {}, [el('th', { text: text('STR_DEVICE') }), el('th', { text: text('STR_ACTIVITY') }), el('th', { text: '%' })]));
        tasks.forEach((task) => {
            table.appendChild(el('tr', {}, [
                el('td', { text: task.DEVICE_ID }),
                el('td', { text: text(task.ICON_OVERLAY_ACTIVITY) }),
                el('td', { text: task.COMPLETION_PERCENTAGE || '' }),
            ]));
        });
        table.dataset.loaded = String(tasks.length);
    }

    function renderElement(element) {
        const attributes = element.ElementAttributes || {};
        const label = attributes.DISPLAY_LABEL || attributes.DESCRIPTION_CONTENT || attributes.STATUS_LEVEL || element.ElementType;
        const node = el('span', { class: 'element element-' + element.ElementType, text: text(label) });
        if (attributes.REASON) node.title = text(attributes.REASON);
        return node;
    }

    async function loadDashboard() {
        const box = clear(byId('dashboard'));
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

    async function loadSettings() {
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
        ['report-view', 'report-download', 'report-save'].forEach((id) => {
            byId(id).disabled = !done;
        });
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

    async function viewReport() {
        const reply = await raw('GetReportContentForDisplay', reportKind === 'BeginSSDReport' ? ['SSD'] : []);
        byId('report-text').textContent = await reply.text();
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
        try {
            await command('ExitApplication');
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
        window.setInterval(() => keepSession().catch(() => {}), KEEP_SESSION_MS);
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
