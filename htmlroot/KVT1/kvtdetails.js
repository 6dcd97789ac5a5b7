// The details of the device picked in the tree (its groups, status messages and drive lists), the
// page of several devices chosen together, and the operations they offer.
'use strict';

(function () {
    const K = window.Kvt;
    const { state, command, result, labels, vendors, text, messages, el, clear, byId, reportError } = K;
    // Functions of the other views, looked up when called.
    const deviceIcon = (...args) => K.deviceIcon(...args);
    const deviceEntry = (...args) => K.deviceEntry(...args);
    const rememberEntry = (...args) => K.rememberEntry(...args);
    const deviceLabel = (...args) => K.deviceLabel(...args);
    const knowLabels = (...args) => K.knowLabels(...args);
    const listed = (...args) => K.listed(...args);
    const loadTree = (...args) => K.loadTree(...args);
    const openOperation = (...args) => K.openOperation(...args);
    const openCombinedOperation = (...args) => K.openCombinedOperation(...args);
    const identify = (...args) => K.identify(...args);

    // ---- details page ------------------------------------------------------------------------

    // Level 0 the tree entry, 2 with the status of the device and what lies below it, 3 all
    // detail groups.
    let detailsLevel = '3';

    // Rows of the tree entry that name no property a reader looks for: icons, types, flags.
    const SUMMARY_KEYS = ['MARKETING_NAME', 'RAID_LEVEL', 'SIZE', 'FREE_SPACE', 'LOCATION', 'SERIAL_NUMBER', 'COMPLETION_PERCENTAGE'];
    // Entry rows whose value alone does not say what it is ("279.3 GiB (16.67%)"): shown with
    // their label.
    const SUMMARY_LABELS = { FREE_SPACE: 'ATTR_NAME_FREE_KB' };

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
            messages(status['STATUS_MESSAGES_' + name], vendor).forEach((message) => {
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
            let fact = entry[key] ? text(entry[key], vendor) : '';
            // A task's progress says which task it is.
            if (fact && key === 'COMPLETION_PERCENTAGE') fact = text('STR_PAGE_ACTIVITY_PROGRESS|[' + K.activityWord(entry.ICON_OVERLAY_ACTIVITY) + ']|' + fact);
            if (!fact || summaryValues.includes(fact)) return;
            facts.push(SUMMARY_LABELS[key] ? text(SUMMARY_LABELS[key], vendor) + ': ' + fact : fact);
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
    // The tree entry of the device whose details were read last.
    let shownEntry = { id: '', entry: {} };

    async function showDetails(id, commandName) {
        const level = detailsLevel;
        const serial = ++detailsShown;
        const reply = await command(commandName, [id, level]);
        const sections = reply.RequestResult || [];
        const entry = sections.find((section) => section.SectionName === 'L0') || {};
        if (entry.SectionName) rememberEntry(id, entry);
        shownEntry = { id: id, entry: entry };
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
            state.current = { id: '', type: '' };
            await loadTree();
            return;
        }
        details.appendChild(renderHeading(id, entry, sections.find((section) => section.SectionName === 'STR_LESS_INFO'), vendor));
        if (reply.RequestStatus !== 0) {
            details.appendChild(el('p', { class: 'error', id: 'details-error', text: text(reply.RequestError || 'STR_ERROR') }));
        }
        const tools = el('div', { class: 'row' });
        tools.appendChild(levelChoice(id));
        tools.appendChild(el('button', { type: 'button', id: 'details-refresh', text: text('STR_REFRESH'), onclick: () => refreshDevice(id).catch(reportError) }));
        tools.appendChild(el('button', { type: 'button', id: 'identify', text: text('STR_IDENTIFY_DEVICE'), onclick: () => identify(id).catch(reportError) }));
        details.appendChild(tools);
        // A device that reports no details beyond its entry (an adapter, say) says so; the lower
        // levels leave the details out on purpose.
        if (!sections.some((section) => !['L0', 'STATUS', 'STR_LESS_INFO'].includes(section.SectionName)) && level === '3')
            details.appendChild(el('p', { class: 'hint no-details', text: text('STR_PAGE_NO_MORE_DETAILS') }));
        details.appendChild(groups);
        if (entry.DEVICE_TYPE === 'TypeQuorvexController' && level === '3') {
            const lists = el('section', { id: 'drive-lists', class: 'group' });
            details.appendChild(lists);
            await renderDriveLists(id, lists, { kind: DRIVE_LISTS[0][0], filter: 0, group: 0, sort: 0 });
        }
        details.dataset.level = level;
        details.dataset.sections = String(sections.length);
        followTask(id, entry);
    }

    // The device read afresh: its details and, when it is the device picked, the operations it
    // offers now (a task that ended gives back the operations it held back).
    async function refreshDevice(id) {
        const before = shownEntry.id === id ? shownEntry.entry : {};
        await showDetails(id, 'RefreshDeviceDetails');
        if (state.current.id === id) await showOperations(id, state.current.type);
        // A task that ended or began changes the pictures of the device and of what holds it.
        const now = shownEntry.id === id ? shownEntry.entry : before;
        if (now.ICON_OVERLAY_ACTIVITY !== before.ICON_OVERLAY_ACTIVITY || now.ICON_OVERLAY_STATUS !== before.ICON_OVERLAY_STATUS)
            await K.refreshTreeEntries(id);
    }

    // While the device shown runs a task, it is read afresh every few seconds, so that its
    // details and operations follow the task to its end without a reload.
    const TASK_POLL_MS = 3000;
    let taskTimer = 0;
    function followTask(id, entry) {
        window.clearTimeout(taskTimer);
        const activity = entry.ICON_OVERLAY_ACTIVITY;
        if (!activity || activity === 'ICON_OVERLAY_ACTIVITY_NONE') return;
        taskTimer = window.setTimeout(() => {
            if (state.current.id !== id || byId('details').dataset.device !== id) return;
            // Out of sight the page waits; it reads the device again once it is back in view.
            if (byId('view-devices').hidden) return followTask(id, entry);
            refreshDevice(id).catch(reportError);
        }, TASK_POLL_MS);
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

    // The entries a single unassigned drive's list takes from the selection of unassigned drives:
    // their pages are those of the selection, with the drive already chosen.
    const SELECTION_OPERATIONS = ['OPERATION_WRITE_ERASE_DRIVES', 'OPERATION_WRITE_STOP_DRIVES_ERASE', 'OPERATION_WRITE_ENABLE_ERASED_DRIVES', 'OPERATION_WRITE_CREATE_ARRAY', 'OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY'];

    // The operations the device offers, each named, with its hint below; then those its
    // filters refuse now, each with the reason and what to do about it (the filters' comments
    // are written for developers and stay out of the page).
    async function showOperations(id, type) {
        const reply = await command('EnumerateOperations', ['', id]);
        const groups = reply.RequestResult || [];
        // A device picked meanwhile shows its own list: an earlier, slower answer must not replace it.
        if (state.current.id !== id) return;
        const open = (name) =>
            type === 'TypeUnassignedDrive' && SELECTION_OPERATIONS.includes(name) ? openCombinedOperation(name) : openOperation(name, id);
        renderOperationList(groups, vendors.get(id), open, id, reply.UnavailableOperations || []);
    }

    // The operations a selection of several devices offers together; each opens its page.
    async function showCombinedOperations(ids) {
        const groups = (await result('EnumerateCombineOperations', [''].concat(ids))) || [];
        if (state.chosen.join(' ') !== ids.join(' ') || state.current.id) return;
        renderOperationList(groups, vendors.get(ids[0]), (name) => openCombinedOperation(name), ids.join(' '), []);
    }

    function renderOperationList(groups, vendor, open, shownFor, refused) {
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
        if (!groups.some((group) => (group.OperationList || []).length) && !refused.length)
            box.appendChild(el('p', { class: 'hint no-operations', text: text('STR_PAGE_NO_OPERATIONS') }));
        if (refused.length) {
            const list = el('ul', { class: 'operation-list unavailable' });
            refused.forEach((operation) => {
                const parts = [
                    el('span', { class: 'operation-name', text: text(operation.Operation, vendor) }),
                    el('span', { class: 'reason', text: text(operation.Reason || 'STR_NO_UNAVAILABLE_REASON_AVAILABLE', vendor) }),
                ];
                if (operation.FixAdvice) parts.push(el('span', { class: 'fix', text: text('STR_PAGE_FIX_ADVICE|' + operation.FixAdvice, vendor) }));
                list.appendChild(el('li', { 'data-unavailable': operation.Operation }, parts));
            });
            box.appendChild(el('details', { class: 'unavailable-operations' }, [
                el('summary', { text: text('STR_PAGE_UNAVAILABLE_OPERATIONS|' + refused.length) }),
                list,
            ]));
        }
        box.dataset.device = shownFor;
        box.dataset.loaded = String(groups.length);
        box.dataset.unavailable = String(refused.length);
    }

    Object.assign(K, { splitDeviceReference, showDetails, showSelection, showOperations, showCombinedOperations });
})();
