// The start of the page: the session, the views and their switching, the activities, encryption
// and settings views, and Exit. The other views live in kvttree.js, kvtdetails.js,
// kvtoperation.js, kvtreports.js and kvtconsole.js; kvtcore.js holds what they share.
'use strict';

(function () {
    const K = window.Kvt;
    const { state, store, TOKEN_KEY, token, windowId, buildQuery, post, inFlight, setExiting, command, result, raw, labels, text, el, clear, byId, showStatus, reportError, loadStrings, translatePage } = K;
    // Functions of the other views, looked up when called.
    const deviceLabel = (...args) => K.deviceLabel(...args);
    const loadTree = (...args) => K.loadTree(...args);
    const startReport = (...args) => K.startReport(...args);
    const cancelReport = (...args) => K.cancelReport(...args);
    const viewReport = (...args) => K.viewReport(...args);
    const downloadReport = (...args) => K.downloadReport(...args);
    const loadRemovables = (...args) => K.loadRemovables(...args);
    const saveReport = (...args) => K.saveReport(...args);
    const stopReportPolling = (...args) => K.stopReportPolling(...args);
    const consoleSubmit = (...args) => K.consoleSubmit(...args);
    const consoleAbort = (...args) => K.consoleAbort(...args);
    const consoleAnswerSubmit = (...args) => K.consoleAnswerSubmit(...args);
    const consoleYes = (...args) => K.consoleYes(...args);
    const consoleNo = (...args) => K.consoleNo(...args);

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
        if (name === 'devices' && K.consoleRanCommand) {
            K.consoleRanCommand = false;
            K.reloadTree().catch(reportError);
        }
        const loaders = { activities: loadActivities, dashboard: loadDashboard, settings: loadSettings, reports: loadRemovables };
        if (loaders[name]) loaders[name]().catch(reportError);
    }

    // ---- activities, dashboard, settings -----------------------------------------------------

    // The devices that were running a task at the last read: the server keeps what it read at
    // discovery, so their progress moves only when they are read again.
    let runningIds = [];

    // The controllers of the tree: the server lists the tasks of one controller at a time.
    function treeControllers() {
        return Array.from(document.querySelectorAll('#tree > ul > li > button[data-type="TypeQuorvexController"]')).map((button) => button.dataset.device);
    }

    async function loadActivities() {
        for (const id of runningIds) await command('RefreshDeviceDetails', [id, '0']).catch(() => {});
        const tasks = [];
        for (const controller of treeControllers()) {
            await command('SelectDevice', [controller]);
            tasks.push(...((await result('GetControllerActivities')) || []));
        }
        // The selection the devices view works on is given back.
        const selected = state.current.id ? [state.current.id] : state.chosen;
        if (selected.length) await command('SelectDevice', selected);
        runningIds = tasks.map((task) => task.DEVICE_ID);
        const table = clear(byId('activities'));
        table.appendChild(el('tr', {}, [el('th', { text: text('STR_DEVICE') }), el('th', { text: text('STR_ACTIVITY') }), el('th', { text: '%' })]));
        // Each row names its device with the controller it lies on ("Logical drive 3" alone could
        // be on any of them).
        const controllerOf = (id) => String(id || '').split(',')[0].replace(/:(CC|CM|EM)$/, '');
        for (const task of tasks) {
            await deviceLabel(task.DEVICE_ID).catch(() => {});
            await deviceLabel(controllerOf(task.DEVICE_ID)).catch(() => {});
        }
        // A label as a text parameter: the characters the texts read as syntax written as entities.
        const parameter = (label) => String(label).replace(/&/g, '&amp;').replace(/\|/g, '&#x7C;').replace(/\[/g, '&#x5B;').replace(/\]/g, '&#x5D;').replace(/</g, '&lt;');
        const named = (id) => {
            const own = labels.get(id) || id;
            const controller = controllerOf(id);
            return controller === id ? own : text('STR_PAGE_DEVICE_ON_CONTROLLER|' + parameter(own) + '|' + parameter(labels.get(controller) || controller));
        };
        tasks.forEach((task) => {
            table.appendChild(el('tr', { 'data-device': task.DEVICE_ID }, [
                el('td', { text: named(task.DEVICE_ID) }),
                el('td', { text: text(K.activityWord(task.ICON_OVERLAY_ACTIVITY)) }),
                el('td', { text: task.COMPLETION_PERCENTAGE || '' }),
            ]));
        });
        table.dataset.loaded = String(tasks.length);
    }

    const DASHBOARD_LEVELS = { OK: ['ok', 'STR_PAGE_SEVERITY_OK'], INFORMATION: ['info', 'STR_PAGE_SEVERITY_INFO'], WARNING: ['warn', 'STR_PAGE_SEVERITY_WARN'] };

    // One element of a dashboard cell: an action opens its operation page for the controller; an
    // action the controller refuses now says why. A row's bare status level (no status text
    // beside it) is its action's: with the action refused it reads as not available, never OK.
    function renderElement(element, controller, actionRefused) {
        const attributes = element.ElementAttributes || {};
        const level = DASHBOARD_LEVELS[attributes.STATUS_LEVEL];
        if (element.ElementType === 'STATUSLEVEL' && level && actionRefused) {
            return el('span', { class: 'element element-STATUSLEVEL level-unavailable' }, [el('span', { text: text('STR_PAGE_SEVERITY_UNAVAILABLE') })]);
        }
        if (element.ElementType === 'STATUSLEVEL' && level) {
            return el('span', { class: 'element element-STATUSLEVEL' }, [
                el('img', { src: 'icons/overlay-' + level[0] + '.svg', alt: '' }),
                el('span', { text: text(level[1]) }),
            ]);
        }
        const label = attributes.DISPLAY_LABEL || attributes.DESCRIPTION_CONTENT || attributes.STATUS_LEVEL || '';
        if (element.ElementType === 'ACTION_LINK' && attributes.ACTION === 'GetOperationDetails' && attributes.ACTION_PARAM) {
            return el('button', {
                type: 'button',
                class: 'element element-ACTION_LINK link',
                'data-operation': attributes.ACTION_PARAM,
                text: text(label),
                onclick: () => openDashboardOperation(attributes.ACTION_PARAM, controller).catch(reportError),
            });
        }
        if (element.ElementType === 'UNAVAILABLE_LINK') {
            return el('span', { class: 'element element-UNAVAILABLE_LINK' }, [
                el('span', { class: 'unavailable-label', text: text(label) }),
                el('span', { class: 'reason', text: text('STR_PAGE_NOT_AVAILABLE_BECAUSE|' + (attributes.REASON || 'STR_NO_UNAVAILABLE_REASON_AVAILABLE')) }),
            ]);
        }
        return el('span', { class: 'element element-' + element.ElementType, text: text(label) });
    }

    // A dashboard action: the devices view with the controller's encryption manager picked (its
    // list holds the dashboard's actions) and the operation's page open below it, as that list
    // opens it.
    async function openDashboardOperation(operation, controller) {
        showView('devices');
        await K.openEntry(controller);
        const manager = controller + ':EM';
        const button = document.querySelector('#tree button[data-device="' + CSS.escape(manager) + '"]');
        if (!button) return;
        await K.selectDevice(manager, button.dataset.type, button);
        await K.openOperation(operation, manager);
    }

    // The RAID controller of the device picked in the tree, if any.
    function pickedController() {
        const ids = state.current.id ? [state.current.id] : state.chosen;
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
        // The log-in state of the controller's encryption manager, with its log-in or log-out.
        const manager = controller + ':EM';
        await K.openEntry(controller);
        if (document.querySelector('#tree button[data-device="' + CSS.escape(manager) + '"]')) {
            const sections = (await command('GetDeviceDetails', [manager, '0'])).RequestResult || [];
            const entry = sections.find((section) => section.SectionName === 'L0') || {};
            if (entry.LOGGED_IN) {
                const row = el('p', { class: 'login-state', text: text(entry.LOGGED_IN) + ' ' });
                if (entry.LOGIN_OPERATION && !entry.UNAVAILABLE_REASON)
                    row.appendChild(renderElement({ ElementType: 'ACTION_LINK', ElementAttributes: { DISPLAY_LABEL: entry.LOGIN_OPERATION, ACTION: 'GetOperationDetails', ACTION_PARAM: entry.LOGIN_OPERATION } }, controller));
                box.appendChild(row);
            }
        }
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
                const types = (row.Cells || []).flatMap((cell) => (cell.Elements || []).map((element) => element.ElementType));
                const actionRefused = types.includes('UNAVAILABLE_LINK') && !types.includes('ACTION_LINK') && !types.includes('STATUS') && !types.includes('STATUS_LONG');
                (row.Cells || []).forEach((cell) => {
                    // The elements of a cell apart, as words are.
                    const parts = [];
                    (cell.Elements || []).forEach((element, k) => {
                        if (k) parts.push(document.createTextNode(' '));
                        parts.push(renderElement(element, controller, actionRefused));
                    });
                    tr.appendChild(el('td', {}, parts));
                });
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
        const pageId = page.PageId || '';
        box.appendChild(el('button', {
            type: 'button',
            id: 'language-change',
            text: text(change.Label),
            onclick: () => changeLanguage(change, pageId).catch(reportError),
        }));
    }

    async function changeLanguage(button, pageId) {
        const picked = byId('language').querySelector('input[name="language"]:checked');
        if (!picked) return;
        const page = await result('ExecuteOperation', [
            { name: 'PageId', value: pageId },
            { name: 'Button', value: button.Operation || button.Action },
            { name: 'STR_SEL_LANGUAGE', value: picked.value },
        ]);
        await loadStrings();
        translatePage();
        // The answer has no change button of its own: the next change starts from the page again.
        await loadLanguages();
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


    // ---- exit --------------------------------------------------------------------------------

    async function exitApplication() {
        // The exit request is the last one: no keep-alive, poll or session end may follow it.
        window.removeEventListener('pagehide', endSession);
        window.clearInterval(keepSessionTimer);
        window.clearInterval(activityTimer);
        stopReportPolling();
        setExiting(true);
        // The replies' headers are enough: by then the server has handled the request.
        const EXIT_WAIT_MS = 10000;
        await Promise.race([
            Promise.allSettled([...inFlight]),
            new Promise((resolve) => window.setTimeout(resolve, EXIT_WAIT_MS)),
        ]);
        setExiting(false);
        const reply = post('ExitApplication.json', '');
        setExiting(true);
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
        if (!reply.ValidSession) refuseSession('STR_PAGE_SESSION_LOST');
    }

    // Another window owns the interface: this one says so and what to do, and shows nothing of
    // the views (Exit stays, which ends kvt for every window).
    function refuseSession(adviceKey) {
        showStatus(text('STR_ERROR_SESSION_OWNED') + ' ' + text(adviceKey));
        document.body.dataset.session = 'refused';
    }

    async function start() {
        if (!token) {
            window.location.replace('kvtinit.htm');
            return;
        }
        await loadStrings();
        translatePage();
        K.watchServer();
        // Exit works from any page that holds the token, the refused one too.
        byId('exit').addEventListener('click', () => exitApplication().catch(reportError));
        await openSession();
    }

    async function openSession() {
        if (!(await claimSession())) {
            refuseSession('STR_PAGE_SESSION_OWNED_WAIT');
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
        byId('console-question').addEventListener('submit', (event) => consoleAnswerSubmit(event).catch(reportError));
        byId('console-yes').addEventListener('click', () => consoleYes().catch(reportError));
        byId('console-no').addEventListener('click', () => consoleNo().catch(reportError));
        await loadTree();
    }

    document.addEventListener('DOMContentLoaded', () => start().catch(reportError));
})();
