// The report view of kvt's page. The diagnostic report's HTML fragment is shown inside the page
// itself, under the page's strict content security policy: the fragment carries no script, style
// attribute or handler, and before it is shown every element and attribute outside a short list
// is dropped (a report holds device-supplied texts). Its links name their targets in data
// attributes and are bound here; its ids move to data-report-id, so that they never meet the
// page's own. A large report is shown as it is read (streamHTML): each of its top-level tables
// as soon as the parser has closed it, in a section of its own that the page lays out only when
// it comes near the visible part of the view. The SSD wear report's data (the script that assigns
// SSDWearGaugeReportJSON) is read as JSON, never run, and its drives are shown as one table.
'use strict';

(function (root) {
    const ELEMENTS = new Set(['TABLE', 'TBODY', 'THEAD', 'TFOOT', 'TR', 'TD', 'TH', 'CAPTION', 'A', 'SPAN', 'BR', 'B', 'P']);
    const ATTRIBUTES = new Set([
        'class', 'colspan', 'rowspan', 'width', 'height', 'align', 'valign', 'nowrap', 'title', 'cellspacing',
        'cellpadding', 'border', 'data-device', 'data-section', 'data-top', 'data-icon',
    ]);
    // The report's icon placeholders and the page's images.
    const ICONS = { 'images/ctrl20.png': 'icons/controller.svg', 'images/embedctrl20.png': 'icons/controller.svg' };
    const OTHER_ICON = 'icons/device.svg';
    const WEAR_PREFIX = /^\s*var\s+SSDWearGaugeReportJSON\s*=/;
    const CONTROLLER_TYPES = new Set(['ArrayController', 'NonQuorvexController', 'HBA']);

    // Cleans a parsed element's subtree in place: elements outside the list become their text
    // (scripts and styles nothing), attributes outside it are dropped and an id moves to
    // data-report-id. top itself must be an allowed element. Answers the icon placeholders found.
    function cleanTree(top) {
        const icons = [];
        const after = (node) => {
            for (let at = node; at && at !== top; at = at.parentElement) if (at.nextElementSibling) return at.nextElementSibling;
            return null;
        };
        for (let node = top; node; ) {
            if (!ELEMENTS.has(node.tagName)) {
                const next = after(node);
                if (node.tagName === 'SCRIPT' || node.tagName === 'STYLE') node.remove();
                else node.replaceWith(node.ownerDocument.createTextNode(node.textContent));
                node = next;
                continue;
            }
            const attributes = node.attributes;
            let id = null;
            for (let i = attributes.length - 1; i >= 0; i--) {
                const name = attributes[i].name;
                if (ATTRIBUTES.has(name)) continue;
                if (name === 'id') id = attributes[i].value;
                node.removeAttribute(name);
            }
            if (id !== null) node.setAttribute('data-report-id', id);
            if (node.tagName === 'SPAN' && node.hasAttribute('data-icon')) icons.push(node);
            node = node.firstElementChild || after(node);
        }
        return icons;
    }

    function addIcons(placeholders) {
        for (const placeholder of placeholders) {
            const image = document.createElement('img');
            image.src = ICONS[placeholder.getAttribute('data-icon')] || OTHER_ICON;
            image.alt = '';
            image.className = 'reportIconImage';
            placeholder.appendChild(image);
        }
    }

    function bindLinks(container) {
        if (!container.dataset.bound) {
            container.addEventListener('click', (event) => onLinkClick(container, event));
            container.dataset.bound = 'true';
        }
    }

    // Moves a parsed top-level node into the view: an element cleaned, in a section of its own;
    // text as text; anything else not at all.
    function showNode(container, node) {
        if (node.nodeType === 3) {
            container.appendChild(document.createTextNode(node.nodeValue));
        } else if (node.nodeType === 1 && !ELEMENTS.has(node.tagName)) {
            if (node.tagName !== 'SCRIPT' && node.tagName !== 'STYLE') container.appendChild(document.createTextNode(node.textContent));
        } else if (node.nodeType === 1) {
            const icons = cleanTree(node);
            const section = document.createElement('div');
            section.className = 'reportSection';
            section.appendChild(document.adoptNode(node));
            addIcons(icons);
            container.appendChild(section);
            return;
        }
        node.remove();
    }

    // The view a container shows now: a newer one (or clear) ends an older streamHTML into it.
    const VIEW = Symbol('report view');
    function takeOver(container) {
        const view = {};
        container[VIEW] = view;
        while (container.firstChild) container.removeChild(container.firstChild);
        return view;
    }
    // How long the page's thread works at a stretch before it lets the page be drawn and used, and
    // the most text it parses at once.
    const SLICE_MS = 40;
    const PART = 64 * 1024;

    // Shows the diagnostic report's HTML fragment in container (emptied first) as it is read from
    // pieces, an async iterable of its text: the pieces go through the page's parser into a
    // document of their own, which runs no script and loads nothing, and each top-level node the
    // parser has finished is moved into the view at once (the last one may still grow). The
    // parser builds the same tree as from the whole text. Resolves to true when the whole
    // fragment is shown, false when a newer view of the container took over (its pieces are
    // then no longer read).
    async function streamHTML(container, pieces) {
        const view = takeOver(container);
        bindLinks(container);
        const parsed = document.implementation.createHTMLDocument('');
        parsed.open();
        parsed.write('<!DOCTYPE html><html><body>');
        const moveFinished = (all) => {
            const body = parsed.body;
            while (body.firstChild && (all || body.firstChild !== body.lastChild)) showNode(container, body.firstChild);
        };
        let slice = performance.now();
        for await (const piece of pieces) {
            // A piece may hold megabytes: it is parsed in parts, so that no stretch of work is long.
            for (let at = 0; at < piece.length; at += PART) {
                if (container[VIEW] !== view) return false;
                parsed.write(piece.length <= PART ? piece : piece.slice(at, at + PART));
                moveFinished(false);
                if (performance.now() - slice > SLICE_MS) {
                    await new Promise((resolve) => setTimeout(resolve, 0));
                    slice = performance.now();
                }
            }
        }
        if (container[VIEW] !== view) return false;
        parsed.close();
        moveFinished(true);
        return true;
    }

    // The text of a fetch reply's body as it arrives, piece by piece.
    async function* replyText(reply) {
        if (!reply.body) return;
        const reader = reply.body.getReader();
        const decoder = new TextDecoder();
        try {
            for (;;) {
                const { done, value } = await reader.read();
                if (done) break;
                const piece = decoder.decode(value, { stream: true });
                if (piece) yield piece;
            }
            const rest = decoder.decode();
            if (rest) yield rest;
        } finally {
            reader.cancel().catch(() => {});
        }
    }

    function findById(scope, id) {
        for (const candidate of scope.querySelectorAll('[data-report-id]'))
            if (candidate.getAttribute('data-report-id') === id) return candidate;
        return null;
    }

    // Scrolls target to the top of the view, and once more after the next frame: the sections
    // around it are laid out only when they come into view, which may move it.
    function scrollTo(container, target) {
        if (!target) return;
        const align = () => {
            const top = target.getBoundingClientRect().top - container.getBoundingClientRect().top;
            if (Math.abs(top) >= 1) container.scrollTop += top;
        };
        align();
        requestAnimationFrame(() => requestAnimationFrame(align));
    }

    function onLinkClick(container, event) {
        const link = event.target.closest('a.reportLink');
        if (!link || !container.contains(link)) return;
        if (link.hasAttribute('data-top')) {
            container.scrollTop = 0;
            return;
        }
        const device = link.getAttribute('data-device');
        if (device === null) return;
        const table = findById(container, device);
        const section = link.getAttribute('data-section');
        if (section === null || !table) {
            scrollTo(container, table);
            return;
        }
        for (const row of table.querySelectorAll('tr.captionRow'))
            if (row.getAttribute('data-report-id') === section) return scrollTo(container, row);
    }


    function lookup(list, id) {
        if (!Array.isArray(list)) return undefined;
        const found = list.find((entry) => entry && entry.id === id);
        return found ? found.value : undefined;
    }

    // The SSD wear report's data, or null when content is not that script.
    function wearData(content) {
        if (!WEAR_PREFIX.test(content)) return null;
        try {
            return JSON.parse(content.slice(content.indexOf('=') + 1).replace(/;\s*$/, ''));
        } catch (e) {
            return null;
        }
    }

    // A number of the data as the wear page reads it ("0x" gives hexadecimal).
    function readNumber(textValue) {
        if (textValue === undefined || textValue === null || textValue === '') return NaN;
        const trimmed = String(textValue).trim();
        return /^0x/i.test(trimmed) ? parseInt(trimmed.slice(2), 16) : parseInt(trimmed, 10);
    }

    // Every drive of the wear data (a device with an "SSDWearGauge" list), depth first, with the
    // nearest controller above it: {controller, drive, location, status (its word), usage, days}.
    function wearDrives(data) {
        const drives = [];
        const walk = (devices, controller) => {
            for (const device of Array.isArray(devices) ? devices : []) {
                if (!device) continue;
                if (Array.isArray(device.SSDWearGauge)) {
                    const gauge = device.SSDWearGauge;
                    const table = device.deviceType === 'NonQuorvexPhysicalDrive' ? device.PhysicalDriveInfo : device.PhysicalDriveStatus;
                    const box = lookup(table, 'Physical Box');
                    const port = device.port || lookup(table, 'Physical Port');
                    const utilization = parseFloat(lookup(gauge, 'Utilization'));
                    const status = lookup(gauge, 'Status') || '';
                    drives.push({
                        controller: controller ? controller.marketingName || '' : '',
                        drive: device.marketingName || '',
                        location: box === undefined ? '' : 'Port ' + (port || '') + ' : Box ' + readNumber(box) + ' : Bay ' + readNumber(lookup(table, 'Physical Bay')),
                        status,
                        // A failed drive's wear is unknown, whatever it last said.
                        usage: status !== 'FAILED' && utilization >= 0 && utilization <= 100 ? String(Math.round((100 - utilization) * 100) / 100) + '%' : '',
                        days: lookup(gauge, 'Remaining Days Until Wearout') || '',
                    });
                    continue;
                }
                walk(device.DeviceList, CONTROLLER_TYPES.has(device.deviceType) ? device : controller);
            }
        };
        const report = data && data.SSDWearGaugeReport;
        walk(report && report.DeviceList, null);
        return drives;
    }

    const COLUMNS = [
        ['controller', 'STR_SSD_WEAR_CONTROLLER'], ['drive', 'STR_SSD_WEAR_DRIVE'], ['location', 'STR_SSD_WEAR_LOCATION'],
        ['status', 'STR_SSD_WEAR_STATUS'], ['usage', 'STR_SSD_WEAR_USAGE_REMAINING'], ['days', 'STR_SSD_WEAR_DAYS_LEFT'],
    ];

    // Shows the SSD wear report's drives in container as a table; false when content is not the
    // report's data. text turns a key into its display text.
    function showSSDWear(container, content, text) {
        const data = wearData(content);
        if (!data) return false;
        takeOver(container);
        const table = document.createElement('table');
        table.className = 'grid ssd-wear';
        const head = document.createElement('tr');
        for (const [, key] of COLUMNS) {
            const cell = document.createElement('th');
            cell.textContent = text(key);
            head.appendChild(cell);
        }
        table.appendChild(head);
        const drives = wearDrives(data);
        for (const drive of drives) {
            const row = document.createElement('tr');
            for (const [name] of COLUMNS) {
                const cell = document.createElement('td');
                // The status is its word ("PREDICTIVE_FAILURE"): shown as the page says that status.
                cell.textContent = name === 'status' && drive.status ? text('ATTR_VALUE_STATUS_' + drive.status) : drive[name];
                row.appendChild(cell);
            }
            table.appendChild(row);
        }
        if (!drives.length) {
            const row = document.createElement('tr');
            const cell = document.createElement('td');
            cell.colSpan = COLUMNS.length;
            cell.textContent = text('STR_SSD_WEAR_NONE');
            row.appendChild(cell);
            table.appendChild(row);
        }
        container.appendChild(table);
        return true;
    }

    const api = { streamHTML, replyText, clear: takeOver, showSSDWear, wearData, wearDrives };
    if (typeof module !== 'undefined' && module.exports) module.exports = api;
    else root.KvtReportView = api;
})(typeof window !== 'undefined' ? window : this);
