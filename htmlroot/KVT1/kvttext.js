// Display texts of kvt: the server hands the page string-table keys with their parameters, never
// sentences. This file turns them into words; it has no other state than the tables it is given,
// so node can test it without a browser.
//
// Forms of a value:
//   plain text, HTML-escaped by the server ("a&amp;b", "A&#x7C;B")
//   "KEY|p1|p2"            a table text with {1}, {2} ... replaced by the parameters
//   "[KEY|a]" as parameter a composed text of its own
//   "<0strip> / <1stripe>|p0|p1"   an inline template: <N...> takes parameter N (from 0)
//   "LABEL|<id>"           as parameters: one parameter, the label of that device
//   "A||B"                 a list of composed texts (status and task messages only)
// A key the tables lack is shown in words made from the key itself and is reported once, so
// that a missing text shows up in the tests but never as a raw key on the screen.
'use strict';

(function (root) {
    const KEY_PREFIX = /^(STR|GUI|ATTR|ICON|OPERATION)_[A-Z0-9_]*$/;
    const INLINE_PLACE = /<(\d+)[A-Za-z_]*>/g;
    const TABLE_PLACE = /\{(\d+)\}/g;
    const ENTITY = /&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);/g;
    const NAMED_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

    // Prefixes dropped when a key without a text is shown in words, longest first.
    const SPOKEN_PREFIXES = [
        'STR_OP_HINT_', 'ATTR_VALUE_', 'ATTR_NAME_', 'GUI_VALUE_', 'GUI_NAME_', 'GUI_ATTR_',
        'OPERATION_WRITE_', 'OPERATION_READ_', 'OPERATION_', 'ICON_OVERLAY_', 'ICON_', 'STR_', 'GUI_', 'ATTR_',
    ];

    function decodeEntities(textValue) {
        return textValue.replace(ENTITY, (all, name) => {
            if (name[0] !== '#') return NAMED_ENTITIES[name];
            const code = name[1] === 'x' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
            return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : all;
        });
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

    function isKey(candidate) {
        return KEY_PREFIX.test(candidate);
    }

    function isInlineTemplate(candidate) {
        return candidate.startsWith('<') && /<\d+[A-Za-z_]*>/.test(candidate);
    }

    // "ATTR_VALUE_STATUS_OK" reads "Status ok": a readable stand-in for a key without a text.
    function spokenKey(key) {
        let words = key;
        const prefix = SPOKEN_PREFIXES.find((p) => words.startsWith(p));
        if (prefix) words = words.slice(prefix.length);
        if (words.endsWith('_SHORT')) words = words.slice(0, -6);
        words = words.replace(/_+/g, ' ').trim().toLowerCase();
        return words ? words[0].toUpperCase() + words.slice(1) : '';
    }

    // A list of composed texts split at the "||" that begin a new message: after a device
    // reference and before a key (an empty parameter inside one message is also "||").
    function splitMessages(value) {
        const messages = [];
        let depth = 0;
        let start = 0;
        for (let i = 0; i < value.length; i++) {
            const ch = value[i];
            if (ch === '[') depth++;
            else if (ch === ']' && depth > 0) depth--;
            else if (ch === '|' && value[i + 1] === '|' && depth === 0) {
                const before = value.slice(start, i);
                const after = value.slice(i + 2);
                const head = splitArguments(after)[0];
                if (before.includes('|LABEL|') && (isKey(head) || isInlineTemplate(head))) {
                    messages.push(before);
                    start = i + 2;
                    i++;
                }
            }
        }
        const last = value.slice(start);
        if (last || messages.length) messages.push(last);
        return messages.filter((m) => m !== '');
    }

    // tables: {h, m} as the server sends them. options.label(id) gives a device's label or
    // undefined; options.missing(key) hears of each key without a text.
    function createExpander(tables, options) {
        const h = (tables && tables.h) || {};
        const m = (tables && tables.m) || {};
        const opts = options || {};
        const has = Object.prototype.hasOwnProperty;

        // The maker's table ("h") or the OEM table ("m") first, as the device's vendor letter
        // says; the other one still serves a key the first lacks.
        function lookup(key, vendor) {
            const order = vendor === 'm' ? [m, h] : [h, m];
            for (const table of order) if (has.call(table, key)) return table[key];
            return undefined;
        }

        // The table text of a key, the "_SHORT" form falling back to the full one.
        function translateKey(key, vendor) {
            let found = lookup(key, vendor);
            if (found === undefined && key.endsWith('_SHORT')) found = lookup(key.slice(0, -6), vendor);
            return found;
        }

        function deviceLabel(id) {
            const label = opts.label ? opts.label(id) : undefined;
            return label === undefined || label === '' ? decodeEntities(id) : label;
        }

        function argumentsOf(parts, vendor) {
            const args = [];
            for (let i = 0; i < parts.length; i++) {
                const part = parts[i];
                if (part === 'LABEL' && i + 1 < parts.length) {
                    args.push(deviceLabel(parts[++i]));
                } else if (part.length >= 2 && part.startsWith('[') && part.endsWith(']')) {
                    args.push(text(part.slice(1, -1), vendor));
                } else {
                    args.push(text(part, vendor));
                }
            }
            return args;
        }

        function fill(template, pattern, base, args) {
            let used = false;
            const filled = template.replace(pattern, (all, n) => {
                used = true;
                const arg = args[Number(n) - base];
                return arg === undefined ? '' : arg;
            });
            return { filled, used };
        }

        // A value from the server as display text.
        function text(value, vendor) {
            if (value === undefined || value === null) return '';
            value = String(value);
            if (value === '') return '';
            const parts = splitArguments(value);
            const head = parts[0];
            const args = argumentsOf(parts.slice(1), vendor);
            if (isInlineTemplate(head)) return fill(head, INLINE_PLACE, 0, args).filled.trim();
            if (!isKey(head)) {
                // Plain text, or parameters under an empty key ("|5"): the parameters in words.
                if (parts.length === 1) return decodeEntities(head);
                return [decodeEntities(head)].concat(args).filter((a) => a !== '').join(' ');
            }
            let template = translateKey(head, vendor);
            if (template === undefined) {
                if (opts.missing) opts.missing(head);
                template = spokenKey(head);
            }
            const { filled, used } = fill(template, TABLE_PLACE, 1, args);
            if (used || !args.some((a) => a !== '')) return filled.replace(/\s+$/, '');
            return [filled].concat(args.filter((a) => a !== '')).join(' ');
        }

        // The texts of a "||" message list, each as display text.
        function messages(value, vendor) {
            if (!value) return [];
            return splitMessages(String(value)).map((message) => text(message, vendor));
        }

        return { text, messages, translateKey, lookup };
    }

    const api = { createExpander, splitArguments, splitMessages, decodeEntities, spokenKey, isKey };
    if (typeof module !== 'undefined' && module.exports) module.exports = api;
    else root.KvtText = api;
})(typeof window !== 'undefined' ? window : this);
