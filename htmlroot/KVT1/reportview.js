// The report view of kvt's page. The diagnostic report's HTML fragment is shown inside the page
// itself, under the page's strict content security policy: the fragment carries no script, style
// attribute or handler, and before it is shown every element and attribute outside a short list
// is dropped (a report holds device-supplied texts). Its links name their targets in data
// attributes and are bound here; its ids move to data-report-id, so that they never meet the
// page's own. The SSD wear report's data (the script that assigns SSDWearGaugeReportJSON) is read
// as JSON, never run, and its drives are shown as one table.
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

    // Copies what the list allows of a parsed node into the page's document; other elements
    // leave their text.
    function copyAllowed(node, into) {
        if (node.nodeType === 3) {
            into.appendChild(document.createTextNode(node.nodeValue));
            return;
        }
        if (node.nodeType !== 1) return;
        if (!ELEMENTS.has(node.tagName)) {
            if (node.tagName !== 'SCRIPT' && node.tagName !== 'STYLE') into.appendChild(document.createTextNode(node.textContent));
            return;
        }
        const copy = document.createElement(node.tagName.toLowerCase());
        for (const attribute of Array.from(node.attributes)) {
            const name = attribute.name.toLowerCase();
            if (name === 'id') copy.setAttribute('data-report-id', attribute.value);
            else if (ATTRIBUTES.has(name)) copy.setAttribute(name, attribute.value);
        }
        for (const child of Array.from(node.childNodes)) copyAllowed(child, copy);
        into.appendChild(copy);
    }

    function findById(scope, id) {
        for (const candidate of scope.querySelectorAll('[data-report-id]'))
            if (candidate.getAttribute('data-report-id') === id) return candidate;
        return null;
    }

    function scrollTo(container, target) {
        if (!target) return;
        const top = target.getBoundingClientRect().top - container.getBoundingClientRect().top;
        container.scrollTop += top;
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

    // Shows the diagnostic report's HTML fragment in container (emptied first).
    function showHTML(container, html) {
        while (container.firstChild) container.removeChild(container.firstChild);
        const parsed = new DOMParser().parseFromString('<!DOCTYPE html><html><body>' + html + '</body></html>', 'text/html');
        const fragment = document.createDocumentFragment();
        for (const child of Array.from(parsed.body.childNodes)) copyAllowed(child, fragment);
        for (const placeholder of fragment.querySelectorAll('span[data-icon]')) {
            const image = document.createElement('img');
            image.src = ICONS[placeholder.getAttribute('data-icon')] || OTHER_ICON;
            image.alt = '';
            image.className = 'reportIconImage';
            placeholder.appendChild(image);
        }
        container.appendChild(fragment);
        if (!container.dataset.bound) {
            container.addEventListener('click', (event) => onLinkClick(container, event));
            container.dataset.bound = 'true';
        }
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
    // nearest controller above it: {controller, drive, location, status, usage, days}.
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
                    drives.push({
                        controller: controller ? controller.marketingName || '' : '',
                        drive: device.marketingName || '',
                        location: box === undefined ? '' : 'Port ' + (port || '') + ' : Box ' + readNumber(box) + ' : Bay ' + readNumber(lookup(table, 'Physical Bay')),
                        status: lookup(gauge, 'Status') || '',
                        usage: utilization >= 0 && utilization <= 100 ? String(Math.round((100 - utilization) * 100) / 100) + '%' : '',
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
        while (container.firstChild) container.removeChild(container.firstChild);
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
                cell.textContent = drive[name];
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

    const api = { showHTML, showSSDWear, wearData, wearDrives };
    if (typeof module !== 'undefined' && module.exports) module.exports = api;
    else root.KvtReportView = api;
})(typeof window !== 'undefined' ? window : this);
