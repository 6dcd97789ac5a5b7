// The browser interface of kvt: one page that drives every command of the loopback server.
//
// Every command is a POST of "<Command>.json" (or ".zip") whose body is the query PN<k>/PV<k> in
// raw UTF-8, with the per-launch token in the X-KVT-Token header. The token arrives in the start
// URL's fragment (never sent to the server); it moves to sessionStorage and the fragment is
// removed at once. Texts from the server are keys ("KEY|arg|[KEY2|arg]") expanded through the
// string maps; everything is put into the page as text, never as markup.
'use strict';

// The pieces of the page meet in one namespace: each file adds its functions to window.Kvt.
(function () {
    const K = (window.Kvt = window.Kvt || {});
    // What several views share: the device picked in the tree and the devices chosen together.
    K.state = { current: { id: '', type: '' }, chosen: [] };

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
        if (ended) return Promise.reject(new RequestError(text('STR_KVT_ENDED')));
        const request = fetch(path, {
            method: 'POST',
            headers: { 'X-KVT-Token': token, 'Content-Type': 'text/plain;charset=UTF-8' },
            body: body,
            cache: 'no-store',
            credentials: 'omit',
            redirect: 'error',
        });
        // A request the network refuses (no server answers on the port): kvt has ended.
        request.catch((error) => {
            if (error instanceof TypeError) markEnded();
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

    // A reply the server refused (the session, or a malformed request) says so and throws.
    function refusedReply(name, reply) {
        if (reply.status === 402) {
            showStatus(text('STR_ERROR_SESSION_REFUSED'));
            throw new RequestError(name + ': refused');
        }
        if (reply.status === 400) {
            showStatus(text('STR_ERROR_REQUEST_MALFORMED'));
            throw new RequestError(name + ': malformed');
        }
    }

    async function raw(name, params, extension) {
        const reply = await post(name + (extension || '.json'), buildQuery(params || []));
        refusedReply(name, reply);
        if (!reply.ok) throw new RequestError(name + ': HTTP ' + reply.status);
        return reply;
    }

    async function command(name, params, prop) {
        const reply = await post(name + '.json', buildQuery(params || [], prop));
        refusedReply(name, reply);
        const body = await reply.text();
        if (!body) return { RequestStatus: 1, RequestError: '' };
        const parsed = JSON.parse(body);
        // kvt's end has begun (a console line it cut short, a request that came as it ended).
        if (parsed.RequestError === 'STR_KVT_ENDED') markEnded();
        return parsed;
    }

    async function result(name, params) {
        const reply = await command(name, params);
        return reply.RequestResult;
    }

    // ---- texts -------------------------------------------------------------------------------

    // Labels of the devices the page has met (tree entries, details), by id: "|LABEL|<id>" in a
    // message shows them. The vendor letter of each controller's entry, by id, for its subtree.
    const labels = new Map();
    // The identity the server gave with each listed device's entry, by id: an operation page
    // opened from the entry sends it back, and the server refuses a device that has since gone or
    // changed (another device now carrying the id).
    const identities = new Map();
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

    // Hands the blob to the browser as a download named name.
    function saveDownload(blob, name) {
        const url = URL.createObjectURL(blob);
        const link = el('a', { href: url, download: name });
        document.body.appendChild(link);
        link.click();
        link.remove();
        window.setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    // Once kvt has ended the status says so, whatever failed for it since (never in the browser's
    // words, "Failed to fetch"), as the idle page does.
    function showStatus(message) {
        byId('status').textContent = ended ? text('STR_KVT_ENDED') : message || '';
    }


    function reportError(error) {
        if (!(error instanceof RequestError) && !ended) console.error(error);
        showStatus(String(error.message || error));
    }

    // A request on its way after the exit request would cancel the exit: from then on none is sent.
    function setExiting(value) {
        exiting = value;
    }

    // kvt has gone away without this page's exit: the page says so and offers nothing more (every
    // control disabled, the views inert), and sends no further request.
    let ended = false;
    function markEnded() {
        if (ended || exiting || document.body.dataset.exited) return;
        ended = true;
        document.body.dataset.ended = 'true';
        document.querySelectorAll('button, input, select, textarea').forEach((control) => {
            control.disabled = true;
        });
        document.querySelectorAll('main, header').forEach((part) => {
            part.inert = true;
        });
        showStatus(text('STR_KVT_ENDED'));
    }

    // Whether kvt still answers, every two seconds, by a small file of the page (never a command:
    // one would cancel an exit another window asked for, and count as use of kvt).
    const WATCH_MS = 2000;
    function watchServer() {
        const timer = window.setInterval(() => {
            if (ended || exiting) return window.clearInterval(timer);
            fetch('icons/device.svg', { cache: 'no-store', credentials: 'omit', redirect: 'error' }).catch((error) => {
                if (error instanceof TypeError) markEnded();
            });
        }, WATCH_MS);
    }

    // The texts of a "||" message list, each as display text.
    function messages(value, vendor) {
        return texts.messages(value, vendor);
    }

    // What a running task is, in words, by the overlay icon the server names for it.
    const ACTIVITY_WORDS = {
        ICON_OVERLAY_ACTIVITY_EXPANDING: 'STR_PAGE_ACTIVITY_TRANSFORMING',
        ICON_OVERLAY_ACTIVITY_INITIALIZING: 'STR_PAGE_ACTIVITY_INITIALIZING',
        ICON_OVERLAY_ACTIVITY_ERASING: 'STR_PAGE_ACTIVITY_ERASING',
        ICON_OVERLAY_ACTIVITY_REBUILD: 'STR_PAGE_ACTIVITY_REBUILDING',
    };
    function activityWord(icon) {
        return ACTIVITY_WORDS[icon] || 'STR_ACTIVITY';
    }

    Object.assign(K, { activityWord, store, TOKEN_KEY, token, windowId, buildQuery, post, inFlight, setExiting, markEnded, watchServer, RequestError, raw, command, result, labels, identities, vendors, loadStrings, translateKey, text, messages, translatePage, el, clear, byId, saveDownload, showStatus, reportError });
})();
