// Operation pages: the page of an operation as the server describes it, its submission, the
// confirmation the server asks for and the result.
//
// Every control is drawn as the widget its "CONTROL_TYPE" names, starting at the server's
// "CURRENT_VALUE", else its "DEFAULT_VALUE"; only the controls below the value chosen of a control
// with "ValuesAndChildren" are shown and submitted. "HIDDEN" controls are submitted with their
// value but never shown. Sizes are shown in GiB or TiB and submitted in KiB, exact unless the
// user changes them. Secrets (passwords, PINs, keys, and every text box the server marks
// "SECRET") are drawn masked and never put into an input by the page: only what the user types is
// sent, once, and the fields are emptied afterwards.
//
// Each page the server opens carries its identity ("PageId"): every submission and the cancel of
// the page send it first, so the server runs only the page this window opened.
//
// A submission is the shown controls' pairs in page order, then ("Button", "Execute"); a button
// that opens another operation sends ("Button", that operation) alone; a confirming button
// ("ConfirmExecute") asks the user with its own notes first, then sends ("Button",
// "ConfirmExecute") and ("Operation", its operation). A confirmation the server asks for resends
// the same pairs with ("Confirmed", "Yes") last, a secret among them empty: the server holds the
// one the asked submission carried.
'use strict';

(function () {
    const K = window.Kvt;
    const { state, command, result, labels, text, el, clear, byId, reportError } = K;
    // Functions of the other views, looked up when called.
    const showDetails = (...args) => K.showDetails(...args);
    const refreshAfterWrite = (...args) => K.refreshAfterWrite(...args);
    const knowDevices = (...args) => K.knowDevices(...args);

    const SECRET_TYPES = new Set(['Password', 'SetPassword', 'SetPin']);
    const REPEATED_TYPES = new Set(['SetPassword', 'SetPin']);
    // A key's identifier ("SetPinID") is no secret: it tells keys apart, and is typed as text.
    const DEVICE_ID = /^[A-Za-z][A-Za-z0-9]*:[A-Za-z0-9:,._-]+$/;
    const KIB_PER = { MiB: 1024, GiB: 1024 * 1024, TiB: 1024 * 1024 * 1024 };
    const UNIT_KEYS = { MiB: 'STR_MIB', GiB: 'STR_GIB', TiB: 'STR_TIB' };
    const UNIT_NAMES = { MiB: 'STR_PAGE_UNIT_MIB', GiB: 'STR_PAGE_UNIT_GIB', TiB: 'STR_PAGE_UNIT_TIB' };
    const FILTER_KEYS = { filter: 'STR_PAGE_FILTER_FILTER', group: 'STR_PAGE_FILTER_GROUP', sort: 'STR_PAGE_FILTER_SORT' };
    const STATUS_WORDS = {
        Executed: 'STR_PAGE_RESULT_DONE',
        ExecutedWithMessage: 'STR_PAGE_RESULT_DONE',
        ExecutedDelete: 'STR_PAGE_RESULT_DONE',
        ExecutedWithRescan: 'STR_PAGE_RESULT_RESCAN',
        ExecutedWithError: 'STR_PAGE_RESULT_FAILED',
        ConfirmNeeded: 'STR_PAGE_RESULT_CONFIRM',
        ResubmitNeeded: 'STR_PAGE_RESULT_RESUBMIT',
    };

    // The page on view: the server's page, its widgets, and the last submission while the server
    // asks to confirm it.
    let view = null;
    let nameSerial = 0;
    // The pairs that name the page shown (its identity, when the server gave it one), first in
    // its submissions and cancel.
    function pageIdPairs(page) {
        return page && page.PageId ? [{ name: 'PageId', value: page.PageId }] : [];
    }

    function attributesOf(control) {
        return control.OperationAttributes || {};
    }

    function typeOf(control) {
        return attributesOf(control).CONTROL_TYPE || '';
    }

    function isMultiple(control) {
        const type = typeOf(control);
        return type === 'CheckBox' || (type === 'DriveSelector' && attributesOf(control).CARDINALITY !== 'Single');
    }

    // The values the control starts at: "CURRENT_VALUE", else "DEFAULT_VALUE"; for a choice only
    // values the control offers. An empty list when the server gives neither.
    function startValues(control) {
        const attributes = attributesOf(control);
        const values = control.Values || [];
        const closed = values.length > 0 && isChoice(control);
        for (const name of ['CURRENT_VALUE', 'DEFAULT_VALUE']) {
            if (!Object.prototype.hasOwnProperty.call(attributes, name)) continue;
            const given = attributes[name];
            let picked;
            if (isMultiple(control)) picked = given === '' ? [] : given.split('|');
            else picked = [given];
            if (closed) picked = picked.filter((value) => values.includes(value));
            if (isMultiple(control) || picked.length) return picked;
        }
        return [];
    }

    const CHOICE_TYPES = new Set(['Radio', 'CheckBox', 'Dropdown', 'Toggle', 'SelectTable', 'VertSlider', 'RadioDevices', 'SingleDeviceSelector', 'BootVolumeSelector', 'DriveSelector']);
    function isChoice(control) {
        return CHOICE_TYPES.has(typeOf(control));
    }

    // A value as the user reads it: a device by its label, a key or text through the tables.
    function valueText(value) {
        if (DEVICE_ID.test(value)) return labels.get(value) || value;
        return text(value);
    }

    // A value of a control as the user reads it: a number with the control's unit
    // ("VALUE_UNIT", a key taking the number), else as valueText.
    function choiceText(control, value) {
        const unit = attributesOf(control).VALUE_UNIT;
        return unit && !Number.isNaN(number(value)) ? text(unit + '|' + value) : valueText(value);
    }

    function number(textValue) {
        const parsed = Number(String(textValue).trim());
        return String(textValue).trim() !== '' && Number.isFinite(parsed) ? parsed : NaN;
    }

    // KiB as the user reads sizes: TiB from 1 TiB, else GiB (MiB below 1 GiB).
    function sizeUnit(kib) {
        if (kib >= KIB_PER.TiB) return 'TiB';
        if (kib >= KIB_PER.GiB) return 'GiB';
        return 'MiB';
    }

    function sizeNumber(kib, unit) {
        return (kib / KIB_PER[unit]).toFixed(2);
    }

    function sizeText(kib) {
        const unit = sizeUnit(kib);
        return text(UNIT_KEYS[unit] + '|' + sizeNumber(kib, unit));
    }

    // ---- widgets -----------------------------------------------------------------------------

    // One control drawn: its row, the value it submits (null: nothing), the text it shows, and
    // the check it makes before a submission (a key, '' when fine).
    function makeWidget(control) {
        const type = typeOf(control);
        const name = 'c' + ++nameSerial;
        const widget = {
            control: control,
            type: type,
            secret: SECRET_TYPES.has(type) || attributesOf(control).SECRET === 'TRUE',
            row: el('div', { class: 'control', 'data-name': control.Name }),
            listeners: [],
            value: () => null,
            shown: () => '',
            check: () => '',
            clearSecret: () => {},
        };
        // The row says what it would submit, never a secret typed into it.
        const submits = () => (widget.secret || widget.value() === null ? '' : widget.value());
        widget.changed = () => {
            widget.row.dataset.value = submits();
            widget.row.dataset.shown = widget.shown();
            widget.listeners.forEach((listener) => listener());
        };
        const label = el('label', { class: 'control-label', text: text(control.Label || control.Name) });
        const body = el('div', { class: 'control-body' });
        widget.note = el('p', { class: 'control-note note-ERROR', hidden: '' });
        if (control.DisplayType === 'HIDDEN') {
            drawHidden(widget);
            widget.row.hidden = true;
        } else {
            widget.row.appendChild(label);
            widget.row.appendChild(body);
            drawWidget(widget, body, name, label);
            hints(control, body);
        }
        widget.row.appendChild(widget.note);
        widget.row.dataset.widget = widget.drawn;
        widget.row.dataset.type = type;
        widget.row.dataset.value = submits();
        widget.row.dataset.shown = widget.shown();
        return widget;
    }

    function hints(control, body) {
        const attributes = attributesOf(control);
        if (attributes.HintTitle || attributes.Hint) {
            body.appendChild(el('p', { class: 'hint' }, [
                el('strong', { text: text(attributes.HintTitle || '') + (attributes.HintTitle ? ' ' : '') }),
                el('span', { text: text(attributes.Hint || '') }),
            ]));
        }
        if (attributes.CONTAINED_DEVICES) {
            // The drives a choice stands for (an erase group).
            const names = attributes.CONTAINED_DEVICES.split('|').map(valueText).join(', ');
            body.appendChild(el('p', { class: 'hint contained', text: text('STR_PAGE_CONTAINED_DEVICES|' + names.replace(/\|/g, ' ')) }));
        }
        if (attributes.RangeLabel) {
            const range = attributes.MINIMUM_VALUE !== undefined ? ' ' + attributes.MINIMUM_VALUE + '–' + (attributes.MAXIMUM_VALUE || '') : '';
            body.appendChild(el('p', { class: 'hint', text: text(attributes.RangeLabel) + range }));
        }
    }

    // A hidden control submits the value it starts at.
    function drawHidden(widget) {
        const start = startValues(widget.control);
        const values = widget.control.Values || [];
        const chosen = start.length ? start : values.length === 1 ? [values[0]] : [];
        widget.drawn = 'hidden';
        widget.value = () => (widget.secret ? null : isMultiple(widget.control) ? chosen.join('|') : chosen[0] !== undefined ? chosen[0] : '');
        widget.shown = () => chosen.map(valueText).join(', ');
        widget.chosen = () => chosen[0];
    }

    function drawWidget(widget, body, name, label) {
        const type = widget.type;
        const control = widget.control;
        const values = control.Values || [];
        if (type === 'DriveSelector') return drawDriveSelector(widget, body, name);
        if (type === 'Radio' || type === 'RadioDevices' || type === 'SingleDeviceSelector' || type === 'BootVolumeSelector') {
            return values.length ? drawRadios(widget, body, name, type === 'Radio' ? 'radio' : 'device-radio') : drawText(widget, body, label);
        }
        if (type === 'CheckBox') return drawCheckBoxes(widget, body, name);
        if (type === 'Toggle') return values.length === 2 ? drawToggle(widget, body, label) : drawRadios(widget, body, name, 'radio');
        if (type === 'Dropdown') return drawSelect(widget, body, label);
        if (type === 'SelectTable') return drawSelectTable(widget, body, name);
        if (type === 'VertSlider') return drawChoiceSlider(widget, body, label);
        if (type === 'Slider' || type === 'CacheSlider' || type === 'BypassThresholdSlider') return drawRange(widget, body, label);
        if (type === 'RangeInput') return drawNumber(widget, body, label);
        if (type === 'CSurfaceAnalysis') return drawSurfaceDelay(widget, body, label);
        if (type === 'SizeControl') return drawSize(widget, body, label);
        // A text box the server marks "SECRET" (a master key, a PSID) is typed masked, once.
        if (widget.secret) return drawSecret(widget, body, label);
        if (type === 'TextBox' || type === 'TextBoxWithPrompt' || type === 'File' || type === 'SetPinID') return drawText(widget, body, label);
        // A type the page does not know: no guess at what it takes. The row says so, and the form
        // is not sent while it is there.
        drawUnknown(widget, body);
        return undefined;
    }

    function drawUnknown(widget, body) {
        body.appendChild(el('p', { class: 'control-note note-ERROR', text: text('STR_PAGE_CONTROL_NOT_DRAWN') }));
        widget.drawn = 'unknown';
        widget.check = () => 'STR_PAGE_CONTROL_NOT_DRAWN';
    }

    function isKeyLike(value) {
        return DEVICE_ID.test(value) || /^(STR|ATTR|GUI|OPERATION)_/.test(value);
    }

    function noteFor(widget, key) {
        widget.note.textContent = key ? text(key) : '';
        widget.note.hidden = !key;
        return key;
    }

    function requiredChoice(widget, picked) {
        return picked === undefined && widget.control.ValueOptional !== 'TRUE' ? 'STR_PAGE_CHOOSE_VALUE' : '';
    }

    function drawRadios(widget, body, name, drawn) {
        const values = widget.control.Values || [];
        const start = startValues(widget.control)[0];
        const group = el('div', { class: 'choices', role: 'radiogroup' });
        const inputs = values.map((value) => {
            const input = el('input', { type: 'radio', name: name, value: value });
            input.checked = value === start;
            input.addEventListener('change', () => widget.changed());
            group.appendChild(el('label', { class: 'choice' }, [input, el('span', { text: choiceText(widget.control, value) })]));
            return input;
        });
        body.appendChild(group);
        const picked = () => (inputs.find((input) => input.checked) || {}).value;
        widget.drawn = drawn;
        widget.chosen = picked;
        widget.value = () => (picked() === undefined ? null : picked());
        widget.shown = () => (picked() === undefined ? '' : choiceText(widget.control, picked()));
        widget.check = () => requiredChoice(widget, picked());
    }

    function drawCheckBoxes(widget, body, name) {
        const values = widget.control.Values || [];
        const start = startValues(widget.control);
        const group = el('div', { class: 'choices' });
        const inputs = values.map((value) => {
            const input = el('input', { type: 'checkbox', name: name, value: value });
            input.checked = start.includes(value);
            input.addEventListener('change', () => widget.changed());
            group.appendChild(el('label', { class: 'choice' }, [input, el('span', { text: valueText(value) })]));
            return input;
        });
        body.appendChild(group);
        const picked = () => inputs.filter((input) => input.checked).map((input) => input.value);
        widget.drawn = 'checkboxes';
        widget.value = () => picked().join('|');
        widget.shown = () => picked().map(valueText).join(', ');
        widget.check = () => selectionCheck(widget.control, picked().length);
    }

    function drawToggle(widget, body, label) {
        const [on, off] = widget.control.Values;
        const start = startValues(widget.control)[0];
        const input = el('input', { type: 'checkbox', role: 'switch' });
        input.checked = start === on;
        const id = 'w' + nameSerial;
        input.id = id;
        label.setAttribute('for', id);
        const state = el('span', { class: 'toggle-state' });
        const show = () => (state.textContent = valueText(input.checked ? on : off));
        input.addEventListener('change', () => {
            show();
            widget.changed();
        });
        show();
        body.appendChild(el('span', { class: 'toggle' }, [input, state]));
        widget.drawn = 'toggle';
        widget.chosen = () => (input.checked ? on : off);
        widget.value = widget.chosen;
        widget.shown = () => valueText(widget.chosen());
    }

    function drawSelect(widget, body, label) {
        const values = widget.control.Values || [];
        const start = startValues(widget.control)[0];
        const select = el('select');
        const id = 'w' + nameSerial;
        select.id = id;
        label.setAttribute('for', id);
        if (start === undefined) select.appendChild(el('option', { value: '', text: text('STR_PAGE_CHOOSE') }));
        values.forEach((value) => {
            const option = el('option', { value: value, text: valueText(value) });
            if (value === start) option.selected = true;
            select.appendChild(option);
        });
        select.addEventListener('change', () => widget.changed());
        body.appendChild(select);
        const picked = () => (select.value === '' && !values.includes('') ? undefined : select.value);
        widget.drawn = 'select';
        widget.chosen = picked;
        widget.value = () => (picked() === undefined ? null : picked());
        widget.shown = () => (picked() === undefined ? '' : valueText(picked()));
        widget.check = () => requiredChoice(widget, picked());
    }

    // Strip sizes in KiB, one row each with the full stripe it gives ("FULL_STRIPE_SIZES", in the
    // order of the values); a click anywhere on a row picks it, as on its radio.
    function drawSelectTable(widget, body, name) {
        const values = widget.control.Values || [];
        const start = startValues(widget.control)[0];
        const table = el('table', { class: 'grid select-table' });
        table.appendChild(el('tr', {}, [el('th', {}), el('th', { text: text('STR_PAGE_STRIP_SIZE') }), el('th', { text: text('STR_PAGE_FULL_STRIPE_SIZE') })]));
        const fulls = String(attributesOf(widget.control).FULL_STRIPE_SIZES || '').split('|');
        const inputs = values.map((value, k) => {
            const strip = String(value);
            const full = fulls[k];
            const input = el('input', { type: 'radio', name: name, value: value, 'aria-label': text('STR_KIB|' + strip) });
            input.checked = value === start;
            input.addEventListener('change', () => widget.changed());
            const row = el('tr', { class: 'pickable', 'data-value': value }, [
                el('td', {}, [input]),
                el('td', { text: text('STR_KIB|' + strip) }),
                el('td', { text: full && full !== '0' ? text('STR_KIB|' + full) : '' }),
            ]);
            row.addEventListener('click', (event) => {
                if (event.target === input || input.checked) return;
                input.checked = true;
                input.dispatchEvent(new Event('change', { bubbles: true }));
            });
            table.appendChild(row);
            return input;
        });
        body.appendChild(table);
        const picked = () => (inputs.find((input) => input.checked) || {}).value;
        widget.drawn = 'select-table';
        widget.chosen = picked;
        widget.value = () => (picked() === undefined ? null : picked());
        widget.shown = () => (picked() === undefined ? '' : text('STR_KIB|' + picked()));
        widget.check = () => requiredChoice(widget, picked());
    }

    // A choice among ordered values (high, medium, low) as a slider over their positions, the
    // first at the top beside its tick. A click or drag on the slider takes the value of the tick
    // nearest to it, and a tick's label is a button for its value.
    function drawChoiceSlider(widget, body, label) {
        const values = widget.control.Values || [];
        const start = startValues(widget.control)[0];
        const index = Math.max(0, values.indexOf(start));
        const input = el('input', { type: 'range', min: '0', max: String(Math.max(0, values.length - 1)), step: '1', class: 'vertical' });
        input.value = String(index);
        const id = 'w' + nameSerial;
        input.id = id;
        label.setAttribute('for', id);
        const output = el('output', { class: 'slider-value' });
        const show = () => (output.textContent = valueText(values[Number(input.value)]));
        const take = (k) => {
            if (String(k) === input.value) return;
            input.value = String(k);
            show();
            widget.changed();
        };
        const tickButtons = values.map((value, k) => el('button', { type: 'button', class: 'slider-tick', 'data-value': value, text: valueText(value), onclick: () => take(k) }));
        const ticks = el('ol', { class: 'slider-ticks' }, tickButtons.map((button) => el('li', {}, [button])));
        const nearest = (y) => {
            let best = 0;
            let distance = Infinity;
            tickButtons.forEach((button, k) => {
                const box = button.getBoundingClientRect();
                const d = Math.abs(y - (box.top + box.height / 2));
                if (d < distance) {
                    distance = d;
                    best = k;
                }
            });
            return best;
        };
        input.addEventListener('pointerdown', (event) => {
            event.preventDefault();
            input.focus();
            input.setPointerCapture(event.pointerId);
            take(nearest(event.clientY));
        });
        input.addEventListener('pointermove', (event) => {
            if (input.hasPointerCapture(event.pointerId)) take(nearest(event.clientY));
        });
        input.addEventListener('input', () => {
            show();
            widget.changed();
        });
        show();
        body.appendChild(el('div', { class: 'slider' }, [input, ticks, output]));
        widget.drawn = 'choice-slider';
        widget.chosen = () => values[Number(input.value)];
        widget.value = () => (values.length ? widget.chosen() : null);
        widget.shown = () => (values.length ? valueText(widget.chosen()) : '');
        widget.input = input;
    }

    function numberStart(widget) {
        const start = startValues(widget.control)[0];
        if (start !== undefined && !Number.isNaN(number(start))) return number(start);
        const minimum = number(attributesOf(widget.control).MINIMUM_VALUE);
        return Number.isNaN(minimum) ? 0 : minimum;
    }

    function rangeCheck(control, value) {
        const attributes = attributesOf(control);
        return boundsCheck(value, attributes.MINIMUM_VALUE, attributes.MAXIMUM_VALUE);
    }

    // value against the bounds given as texts (either may be absent).
    function boundsCheck(value, minimumText, maximumText) {
        if (Number.isNaN(value)) return 'STR_PAGE_NOT_A_NUMBER';
        const minimum = number(minimumText);
        const maximum = number(maximumText);
        if (!Number.isNaN(maximum) && value > maximum) return 'STR_PAGE_VALUE_ABOVE_MAXIMUM|' + maximumText;
        if (!Number.isNaN(minimum) && value < minimum) return 'STR_PAGE_VALUE_BELOW_MINIMUM|' + minimumText;
        return '';
    }

    function drawRange(widget, body, label) {
        const attributes = attributesOf(widget.control);
        const input = el('input', { type: 'range' });
        if (attributes.MINIMUM_VALUE !== undefined) input.min = String(number(attributes.MINIMUM_VALUE));
        if (attributes.MAXIMUM_VALUE !== undefined) input.max = String(number(attributes.MAXIMUM_VALUE));
        input.step = attributes.INCREMENT || '1';
        input.value = String(numberStart(widget));
        const id = 'w' + nameSerial;
        input.id = id;
        label.setAttribute('for', id);
        const output = el('output', { class: 'slider-value' });
        const cache = widget.type === 'CacheSlider';
        const show = () => {
            output.textContent = cache ? text('STR_PAGE_CACHE_RATIO|' + input.value + '|' + (100 - Number(input.value))) : input.value;
        };
        input.addEventListener('input', () => {
            show();
            widget.changed();
        });
        show();
        body.appendChild(el('div', { class: 'slider' }, [input, output]));
        widget.drawn = cache ? 'cache-slider' : 'slider';
        widget.value = () => input.value;
        widget.shown = () => output.textContent;
        widget.input = input;
    }

    function drawNumber(widget, body, label) {
        const attributes = attributesOf(widget.control);
        const input = el('input', { type: 'number', step: attributes.INCREMENT || '1' });
        if (attributes.MINIMUM_VALUE !== undefined) input.min = attributes.MINIMUM_VALUE;
        if (attributes.MAXIMUM_VALUE !== undefined) input.max = attributes.MAXIMUM_VALUE;
        input.value = String(numberStart(widget));
        const id = 'w' + nameSerial;
        input.id = id;
        label.setAttribute('for', id);
        input.addEventListener('input', () => widget.changed());
        body.appendChild(input);
        widget.drawn = 'number';
        widget.value = () => input.value.trim();
        widget.shown = () => input.value;
        widget.check = () => rangeCheck(widget.control, number(input.value));
        widget.input = input;
    }

    // The surface scan delay: the server gives it and its bounds in tenths of a second; it is
    // shown and typed in whole seconds, as the details and the console show it, and submitted in
    // tenths, the server's exact value until the user edits it (a fraction the seconds do not
    // show is not lost by saving another setting).
    function drawSurfaceDelay(widget, body, label) {
        const attributes = attributesOf(widget.control);
        const tenths = numberStart(widget);
        // The control counts tenths of a second: 3 shows as 0.3 seconds, as the controller holds it.
        const seconds = (value) => (Number.isNaN(value) ? undefined : String(value / 10));
        const minimum = seconds(number(attributes.MINIMUM_VALUE));
        const maximum = seconds(number(attributes.MAXIMUM_VALUE));
        const input = el('input', { type: 'number', step: '0.1' });
        if (minimum !== undefined) input.min = minimum;
        if (maximum !== undefined) input.max = maximum;
        input.value = seconds(tenths);
        const id = 'w' + nameSerial;
        input.id = id;
        label.setAttribute('for', id);
        let edited = false;
        input.addEventListener('input', () => {
            edited = true;
            widget.changed();
        });
        body.appendChild(input);
        body.appendChild(el('span', { class: 'unit', text: text('STR_PAGE_SECONDS') }));
        widget.drawn = 'number';
        widget.value = () => (edited ? String(Math.round(number(input.value) * 10)) : String(tenths));
        widget.shown = () => input.value;
        widget.check = () => (edited ? boundsCheck(number(input.value), minimum, maximum) : '');
        widget.input = input;
    }

    // A size in KiB, shown in GiB or TiB: the server's exact value stands until the user edits.
    function drawSize(widget, body, label) {
        const attributes = attributesOf(widget.control);
        let kib = numberStart(widget);
        const maximum = number(attributes.MAXIMUM_VALUE);
        let unit = sizeUnit(Number.isNaN(maximum) ? kib : Math.max(kib, maximum));
        const input = el('input', { type: 'text', inputmode: 'decimal', class: 'size' });
        const id = 'w' + nameSerial;
        input.id = id;
        label.setAttribute('for', id);
        const units = el('select', { class: 'size-unit', 'aria-label': text('STR_PAGE_SIZE_UNIT') });
        ['MiB', 'GiB', 'TiB'].forEach((name) => {
            const option = el('option', { value: name, text: text(UNIT_NAMES[name]) });
            if (name === unit) option.selected = true;
            units.appendChild(option);
        });
        let edited = false;
        const show = () => (input.value = sizeNumber(kib, unit));
        show();
        const minimum = number(attributes.MINIMUM_VALUE);
        input.addEventListener('input', () => {
            edited = true;
            const typed = number(input.value.replace(',', '.'));
            kib = Number.isNaN(typed) ? NaN : Math.floor(typed * KIB_PER[unit]);
            // A value typed beyond a bound that reads as that bound (rounded) is that bound,
            // exactly; within the bounds the value stays as typed, never moved onto a bound that
            // asks for another size.
            const beyond = (bound) => (bound === maximum ? kib > bound : kib < bound);
            for (const bound of [maximum, minimum]) {
                if (!Number.isNaN(bound) && !Number.isNaN(typed) && beyond(bound) && typed.toFixed(2) === sizeNumber(bound, unit)) kib = bound;
            }
            widget.changed();
        });
        units.addEventListener('change', () => {
            unit = units.value;
            if (!Number.isNaN(kib)) show();
            widget.changed();
        });
        const parts = [input, units];
        if (!Number.isNaN(maximum)) {
            parts.push(el('button', {
                type: 'button',
                class: 'size-maximum',
                text: text('STR_PAGE_SIZE_MAXIMUM|' + sizeText(maximum)),
                onclick: () => {
                    kib = maximum;
                    edited = false;
                    unit = sizeUnit(maximum);
                    units.value = unit;
                    show();
                    widget.changed();
                },
            }));
        }
        body.appendChild(el('span', { class: 'size-control' }, parts));
        widget.drawn = 'size';
        widget.value = () => (Number.isNaN(kib) ? input.value : String(kib));
        widget.shown = () => (Number.isNaN(kib) ? input.value : sizeText(kib));
        widget.check = () => {
            const problem = rangeCheck(widget.control, kib);
            if (!problem || Number.isNaN(kib)) return problem;
            const [key, bound] = problem.split('|');
            return key + '|' + sizeText(number(bound));
        };
        widget.input = input;
        widget.edited = () => edited;
        widget.typed = () => ({ kib, unit });
        // A size the user typed in another branch stands here too; the server's maximum of this
        // branch is checked as for one typed here.
        widget.adopt = (other) => {
            if (!other.edited()) return;
            ({ kib, unit } = other.typed());
            units.value = unit;
            edited = true;
            input.value = other.input.value;
            widget.changed();
        };
    }

    function drawText(widget, body, label) {
        const attributes = attributesOf(widget.control);
        // A key's identifier starts at the one value the server gives (the controller's, else the
        // one it proposes).
        const values = widget.control.Values || [];
        const start = startValues(widget.control)[0] !== undefined ? startValues(widget.control)[0] : widget.type === 'SetPinID' && values.length === 1 ? values[0] : undefined;
        const input = el('input', { type: 'text', autocomplete: 'off', spellcheck: 'false' });
        input.value = start !== undefined && !isKeyLike(start) ? start : '';
        const id = 'w' + nameSerial;
        input.id = id;
        label.setAttribute('for', id);
        input.addEventListener('input', () => widget.changed());
        body.appendChild(input);
        widget.drawn = widget.type === 'File' ? 'file-name' : 'text';
        widget.value = () => input.value;
        widget.shown = () => input.value;
        widget.check = () => {
            if (input.value === '') return widget.control.ValueOptional !== 'TRUE' && !(widget.control.Values || []).includes('') ? 'STR_PAGE_VALUE_REQUIRED' : '';
            return textRules(attributes, input.value);
        };
        widget.input = input;
    }

    // The rules the server gives a text entry: its length within "MINIMUM_VALUE" and
    // "MAXIMUM_VALUE" (for a "String"), and its character set ("ASCII_ONLY", "HEX_ONLY"). A key
    // with the rule broken, '' when the text keeps them all.
    function textRules(attributes, value) {
        const bounded = attributes.DATA_TYPE === undefined || attributes.DATA_TYPE === 'String';
        const minimum = number(attributes.MINIMUM_VALUE);
        const maximum = number(attributes.MAXIMUM_VALUE);
        const length = Array.from(value).length;
        if (bounded && !Number.isNaN(minimum) && length < minimum) return 'STR_PAGE_TEXT_TOO_SHORT|' + minimum;
        if (bounded && !Number.isNaN(maximum) && length > maximum) return 'STR_PAGE_TEXT_TOO_LONG|' + maximum;
        if (attributes.HEX_ONLY === 'TRUE' && !/^[0-9A-Fa-f]*$/.test(value)) return 'STR_PAGE_TEXT_HEX_ONLY';
        if (attributes.ASCII_ONLY === 'TRUE' && !/^[\x20-\x7E]*$/.test(value)) return 'STR_PAGE_TEXT_ASCII_ONLY';
        return '';
    }

    // A secret: masked, never filled in by the page; a new one is typed twice ("EXTRA_LABEL").
    function drawSecret(widget, body, label) {
        const attributes = attributesOf(widget.control);
        const input = el('input', { type: 'password', autocomplete: 'new-password', class: 'secret' });
        const id = 'w' + nameSerial;
        input.id = id;
        label.setAttribute('for', id);
        input.addEventListener('input', () => widget.changed());
        body.appendChild(input);
        let repeat = null;
        if (REPEATED_TYPES.has(widget.type)) {
            repeat = el('input', { type: 'password', autocomplete: 'new-password', class: 'secret repeat', id: id + 'r' });
            repeat.addEventListener('input', () => widget.changed());
            body.appendChild(el('label', { class: 'repeat-label', for: id + 'r', text: text(attributes.EXTRA_LABEL || 'STR_PAGE_REPEAT_ENTRY') }));
            body.appendChild(repeat);
        }
        widget.drawn = repeat ? 'secret-twice' : 'secret';
        widget.value = () => input.value;
        widget.shown = () => (input.value ? '••••' : '');
        widget.check = () => {
            if (input.value === '' && widget.control.ValueOptional !== 'TRUE') return 'STR_PAGE_VALUE_REQUIRED';
            if (repeat && repeat.value !== input.value) return 'STR_PAGE_ENTRIES_DIFFER';
            return input.value === '' ? '' : textRules(attributes, input.value);
        };
        widget.clearSecret = () => {
            input.value = '';
            if (repeat) repeat.value = '';
        };
    }

    function selectionCheck(control, count) {
        const attributes = attributesOf(control);
        const minimum = number(attributes.MINIMUM_SELECTION);
        const maximum = number(attributes.MAXIMUM_SELECTION);
        const increment = number(attributes.INCREMENT);
        if (!Number.isNaN(minimum) && count < minimum) return 'STR_PAGE_SELECT_AT_LEAST|' + minimum;
        if (!Number.isNaN(maximum) && count > maximum) return 'STR_PAGE_SELECT_AT_MOST|' + maximum;
        if (!Number.isNaN(increment) && increment > 1 && count % increment !== 0) return 'STR_PAGE_SELECT_MULTIPLE_OF|' + increment;
        // Without bounds the server decides what an empty choice means.
        return '';
    }

    // The drives (or arrays, logical drives) the control offers, as a list to tick; with
    // "USE_INTERFACE_FILTER" "Yes" the server's filter groups choose which are listed, grouped
    // and in which order.
    function drawDriveSelector(widget, body, name) {
        const control = widget.control;
        const values = control.Values || [];
        const multiple = isMultiple(control);
        const picked = new Set(startValues(control));
        const filter = attributesOf(control).USE_INTERFACE_FILTER === 'Yes' && control.Filter && (control.Filter.FILTER_VALUES || []).length ? control.Filter : null;
        const tools = el('div', { class: 'row selector-tools' });
        const list = el('div', { class: 'drive-choices' });
        const count = el('p', { class: 'selection-count' });
        body.appendChild(tools);
        body.appendChild(list);
        body.appendChild(count);
        const choice = { filter: 0, group: 0, sort: 0 };
        if (filter) {
            // The filter value that holds the drives picked at the start, else the first.
            const holds = (filterValue) => (filterValue.GROUPS || []).some((group) => (group.GROUP_VALUES || []).some((value) => ((value.SORT_LISTS || [])[0] || { SORTLIST: [] }).SORTLIST.some((k) => picked.has(values[k]))));
            const first = filter.FILTER_VALUES.findIndex(holds);
            choice.filter = first < 0 ? 0 : first;
        }
        const listed = () => {
            if (!filter) return [{ name: '', ids: values.slice() }];
            const filterValue = filter.FILTER_VALUES[choice.filter] || filter.FILTER_VALUES[0];
            const group = (filterValue.GROUPS || [])[choice.group] || (filterValue.GROUPS || [])[0];
            if (!group) return [];
            return (group.GROUP_VALUES || []).map((value) => {
                const sortList = (value.SORT_LISTS || [])[choice.sort] || (value.SORT_LISTS || [])[0] || { SORTLIST: [] };
                return { name: value.NAME && value.NAME !== 'none' ? value.NAME : '', ids: sortList.SORTLIST.map((k) => values[k]).filter((id) => id !== undefined) };
            });
        };
        const chooser = (key, options, onChange) => {
            const select = el('select', { 'data-filter': key, 'aria-label': text(FILTER_KEYS[key]) });
            options.forEach(([value, label]) => select.appendChild(el('option', { value: value, text: label })));
            select.value = String(choice[key]);
            select.addEventListener('change', () => onChange(Number(select.value)));
            return select;
        };
        const drawTools = () => {
            clear(tools);
            if (!filter) return;
            const filterValue = filter.FILTER_VALUES[choice.filter] || filter.FILTER_VALUES[0];
            const groups = filterValue.GROUPS || [];
            const group = groups[choice.group] || groups[0];
            const sorts = group && group.GROUP_VALUES.length ? group.GROUP_VALUES[0].SORT_LISTS || [] : [];
            tools.appendChild(el('span', { text: text(filter.NAME) }));
            tools.appendChild(chooser('filter', filter.FILTER_VALUES.map((f, k) => [String(k), text(f.NAME)]), (k) => {
                choice.filter = k;
                choice.group = 0;
                choice.sort = 0;
                // Drives the filter no longer lists are not kept: an array is made of what is shown.
                const shownNow = new Set(listed().flatMap((part) => part.ids));
                Array.from(picked).forEach((id) => {
                    if (!shownNow.has(id)) picked.delete(id);
                });
                redraw();
            }));
            if (groups.length > 1) tools.appendChild(chooser('group', groups.map((g, k) => [String(k), text(g.NAME)]), (k) => {
                choice.group = k;
                choice.sort = 0;
                redraw();
            }));
            if (sorts.length > 1) tools.appendChild(chooser('sort', sorts.map((s, k) => [String(k), text(s.NAME)]), (k) => {
                choice.sort = k;
                redraw();
            }));
        };
        const drawList = () => {
            clear(list);
            for (const part of listed()) {
                if (part.name) list.appendChild(el('h4', { text: valueText(part.name) }));
                const ul = el('ul', { class: 'drive-choice-list' });
                part.ids.forEach((id) => {
                    const input = el('input', { type: multiple ? 'checkbox' : 'radio', name: name, value: id });
                    input.checked = picked.has(id);
                    input.addEventListener('change', () => {
                        if (!multiple) picked.clear();
                        if (input.checked) picked.add(id);
                        else picked.delete(id);
                        showCount();
                        widget.changed();
                    });
                    ul.appendChild(el('li', { 'data-device': id }, [el('label', { class: 'choice' }, [input, el('span', { text: labels.get(id) || id })])]));
                });
                list.appendChild(ul);
            }
        };
        const chosenIds = () => values.filter((id) => picked.has(id));
        // Of the drives listed now (the filter chosen may list fewer than the control offers).
        const showCount = () => (count.textContent = text('STR_PAGE_SELECTED_COUNT|' + chosenIds().length + '|' + new Set(listed().flatMap((part) => part.ids)).size));
        const redraw = () => {
            drawTools();
            drawList();
            showCount();
            widget.changed();
        };
        drawTools();
        drawList();
        showCount();
        widget.drawn = multiple ? 'drive-checklist' : 'drive-radios';
        widget.value = () => chosenIds().join('|');
        widget.shown = () => chosenIds().map((id) => labels.get(id) || id).join(', ');
        widget.check = () => (multiple ? selectionCheck(control, chosenIds().length) : chosenIds().length ? '' : requiredChoice(widget, undefined));
    }

    // ---- the form ----------------------------------------------------------------------------

    // The controls of a list, each with its children per value below it; a child list is shown
    // only while its value is the one chosen.
    function buildControls(controls, into, widgets) {
        (controls || []).forEach((control) => {
            const widget = makeWidget(control);
            widgets.push(widget);
            into.appendChild(widget.row);
            const branches = Object.entries(control.ValuesAndChildren || {});
            if (!branches.length) return;
            widget.branches = branches.map(([value, children]) => {
                const box = el('div', { class: 'branch', 'data-branch-of': control.Name, 'data-branch': value });
                const childWidgets = [];
                buildControls(children, box, childWidgets);
                into.appendChild(box);
                return { value, box, widgets: childWidgets };
            });
            const showBranch = () => {
                const chosen = widget.chosen ? widget.chosen() : undefined;
                widget.branches.forEach((branch) => {
                    branch.box.hidden = branch.value !== chosen;
                });
                // What the user typed in the branch left stays in the same control of the branch
                // shown now (a size typed, then another strip picked).
                const now = widget.branches.find((branch) => branch.value === chosen);
                if (widget.shownBranch && now && now !== widget.shownBranch) carryValues(activeWidgets(widget.shownBranch.widgets), activeWidgets(now.widgets));
                widget.shownBranch = now;
            };
            widget.listeners.push(showBranch);
            showBranch();
        });
    }

    // Each widget of to that can take a value over takes the one its namesake in from holds.
    function carryValues(from, to) {
        to.forEach((widget) => {
            if (!widget.adopt) return;
            const namesake = from.find((other) => other.control.Name === widget.control.Name && other.drawn === widget.drawn);
            if (namesake) widget.adopt(namesake);
        });
    }

    // The widgets that are part of the submission: every top-level one, and below a control only
    // the children of its chosen value.
    function activeWidgets(widgets) {
        const active = [];
        for (const widget of widgets) {
            active.push(widget);
            const chosen = widget.chosen ? widget.chosen() : undefined;
            for (const branch of widget.branches || []) if (branch.value === chosen) active.push(...activeWidgets(branch.widgets));
        }
        return active;
    }

    // ---- notes -------------------------------------------------------------------------------

    // A note's lines as text: "STR_BREAK" starts a new line, the lines between "HTML_BEGIN_UL" and
    // "HTML_END_UL" become a list. Nothing a line holds is ever read as markup.
    function renderNotes(notes, into, kind) {
        (notes || []).forEach((note) => {
            const box = el('div', { class: 'note note-' + note.NoteType, 'data-note-type': note.NoteType, 'data-kind': kind || 'page' });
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
        if (!pairs.length) return;
        const table = el('table', { class: 'return-attributes grid' });
        pairs.forEach(([name, value]) => {
            table.appendChild(el('tr', {}, [el('th', { text: text(name) }), el('td', { text: text(value) })]));
        });
        into.appendChild(table);
    }

    function statusLine(page) {
        const key = STATUS_WORDS[page.Status];
        return key ? el('p', { class: 'operation-status', 'data-status': page.Status, text: text(key) }) : null;
    }

    // ---- pages -------------------------------------------------------------------------------

    // The device's identity from its tree entry goes with the request: a device that has gone
    // or changed since is refused, and the refusal reads the tree again.
    async function openOperation(operationId, deviceId) {
        const identity = K.identities.get(deviceId);
        const page = await result('GetOperationDetails', identity ? [operationId, deviceId, identity] : [operationId, deviceId]);
        await showPage(page);
        bringIntoView();
        if (page && String(page.Status).startsWith('Executed') && (page.InvalidateTypes || []).length) await refreshAfterWrite(page);
        answered();
    }

    // An operation on the selection of several devices (or of one unassigned drive).
    async function openCombinedOperation(operationId) {
        const page = await result('ExecuteCombineOperation', [operationId]);
        await showPage(page);
        bringIntoView();
        if (page && String(page.Status).startsWith('Executed')) await refreshAfterWrite(page);
        answered();
    }

    // An answer that ends the operation: its result, or its refusal.
    function isOutcome(page) {
        return String(page.Status).startsWith('Executed') && page.Status !== 'ExecutedWithNewPage';
    }

    // An outcome shows at the top of the pane, above the details and the list, which the write
    // may have changed and which are read again after it: however long they grow, they never push
    // it out of the window. A form opens below them, where the user picked its operation.
    function placeOperationPage(atTop) {
        const box = byId('operation-page');
        const list = byId('operations');
        if (atTop && box.previousElementSibling) box.parentElement.prepend(box);
        else if (!atTop && list.nextElementSibling !== box) list.after(box);
    }

    // What the server answered brought into the window: an outcome with the view's top, a form
    // from its own top.
    function bringIntoView() {
        const box = byId('operation-page');
        if (!box.firstChild) return;
        if (!box.previousElementSibling) window.scrollTo(0, 0);
        else box.scrollIntoView({ block: 'start' });
    }

    function frame(page) {
        placeOperationPage(isOutcome(page));
        const box = clear(byId('operation-page'));
        box.dataset.operation = page.Name || '';
        box.dataset.status = page.Status || '';
        box.classList.toggle('popup', page.DisplayType === 'POPUP');
        box.appendChild(el('h3', { text: text(page.Name) }));
        return box;
    }

    // The server's page as a form: its notes, its controls, its buttons.
    async function showPage(page) {
        if (!page) {
            closeOperationPage();
            return;
        }
        const box = byId('operation-page');
        // The devices a page offers are shown by their labels.
        const ids = [];
        const collect = (controls) => (controls || []).forEach((control) => {
            const contained = (attributesOf(control).CONTAINED_DEVICES || '').split('|');
            (control.Values || []).concat(contained).forEach((value) => {
                if (DEVICE_ID.test(value) && !labels.has(value)) ids.push(value);
            });
            Object.values(control.ValuesAndChildren || {}).forEach(collect);
        });
        collect(page.Controls);
        if (ids.length) await knowDevices(ids);
        frame(page);
        box.dataset.state = 'form';
        renderNotes(page.Notes, box);
        renderReturnAttributes(page, box);
        const validation = el('div', { class: 'validation-notes' });
        renderNotes(page.ValidationNotes, validation, 'validation');
        box.appendChild(validation);
        const form = el('form', { class: 'controls', novalidate: '' });
        form.addEventListener('submit', (event) => event.preventDefault());
        const widgets = [];
        buildControls(page.Controls, form, widgets);
        box.appendChild(form);
        view = { page: page, form: form, widgets: widgets, validation: validation, submitted: null };
        box.appendChild(buttonRow(page, false));
        const status = statusLine(page);
        if (status) box.appendChild(status);
    }

    function buttonRow(page, confirming) {
        const row = el('div', { class: 'row buttons' });
        (page.Buttons || []).forEach((button) => {
            const node = el('button', {
                type: 'button',
                'data-action': button.Action,
                'data-operation': button.Operation || '',
                class: button.DefaultButton === 'YES' ? 'default' : '',
                text: text(button.Label),
                onclick: () => pressed(page, button, confirming).catch(reportError),
            });
            row.appendChild(node);
        });
        return row;
    }

    async function pressed(page, button, confirming) {
        if (button.Action === 'Dismiss' || button.Action === 'Cancel') return dismiss(page);
        if (button.Action === 'Refresh') {
            await command('CancelOperation', pageIdPairs(page));
            closeOperationPage();
            return refreshAfterWrite({ InvalidateTypes: ['all'] });
        }
        if (confirming) return confirmSubmission(page);
        if (button.Action === 'ConfirmExecute') return askButtonNotes(page, button);
        if (button.Action === 'Execute' && button.Operation && button.Operation !== page.Name) {
            // A follow-up: the page of that operation.
            return send(page, [{ name: 'Button', value: button.Operation }]);
        }
        return submitForm(page);
    }

    async function dismiss(page) {
        await command('CancelOperation', pageIdPairs(page));
        closeOperationPage();
        if (String(page.Status).startsWith('Executed') && state.current.id) await showDetails(state.current.id, 'GetDeviceDetails');
    }

    // The controls' pairs, after the page's own checks; null when one of them asks for a change.
    function collectPairs() {
        const active = activeWidgets(view.widgets);
        let problems = 0;
        active.forEach((widget) => {
            if (widget.row.hidden) return;
            if (noteFor(widget, widget.check())) problems++;
        });
        clear(view.validation);
        if (problems) {
            renderNotes([{ NoteType: 'ERROR', NoteContent: ['STR_PAGE_CHECK_VALUES'] }], view.validation, 'page-check');
            return null;
        }
        const pairs = [];
        active.forEach((widget) => {
            const value = widget.value();
            if (value !== null) pairs.push({ name: widget.control.Name, value: value, secret: widget.secret });
        });
        return pairs;
    }

    async function submitForm(page) {
        const pairs = collectPairs();
        if (!pairs) return;
        pairs.push({ name: 'Button', value: 'Execute' });
        await send(page, pairs);
    }

    // A confirming button's own notes, answered on the page before anything is sent.
    function askButtonNotes(page, button) {
        const box = byId('operation-page');
        const ask = el('div', { class: 'button-confirmation', 'data-operation': button.Operation });
        renderNotes(button.ButtonNotes || [{ NoteType: 'CONFIRM', NoteContent: ['STR_CONFIRM_CONTINUE'] }], ask, 'button');
        ask.appendChild(el('div', { class: 'row' }, [
            el('button', { type: 'button', 'data-answer': 'yes', text: text('STR_YES'), onclick: () => send(page, [{ name: 'Button', value: 'ConfirmExecute' }, { name: 'Operation', value: button.Operation }]).catch(reportError) }),
            el('button', { type: 'button', 'data-answer': 'no', text: text('STR_NO'), onclick: () => ask.remove() }),
        ]));
        const old = box.querySelector('.button-confirmation');
        if (old) old.remove();
        box.appendChild(ask);
    }

    // The confirmation repeats the pairs asked about, but not a secret: the server holds the one
    // it was sent, so a password crosses the wire once.
    async function confirmSubmission(page) {
        if (!view || !view.submitted || view.submitted.name !== page.Name) return;
        const pairs = view.submitted.pairs.concat([{ name: 'Confirmed', value: 'Yes' }]);
        await send(page, pairs);
    }

    function withoutSecrets(pairs) {
        return pairs.map((pair) => (pair.secret ? { name: pair.name, value: '' } : pair));
    }

    async function send(page, pairs) {
        const before = view;
        const answer = await result('ExecuteOperation', pageIdPairs(page).concat(pairs));
        // A secret is sent once: what was typed goes from the page.
        if (before) activeWidgets(before.widgets).forEach((widget) => widget.secret && widget.clearSecret());
        await showAnswer(answer, before, pairs);
        answered();
    }

    // The page area emptied: no operation on view.
    function closeOperationPage() {
        placeOperationPage(false);
        const box = clear(byId('operation-page'));
        ['operation', 'status', 'state'].forEach((name) => delete box.dataset[name]);
        box.classList.remove('popup');
        view = null;
    }

    // Counts the server's answers the page has shown (the tests wait on it), each brought into
    // the window once the details it changed are read again.
    function answered() {
        const box = byId('operation-page');
        box.dataset.answers = String(Number(box.dataset.answers || '0') + 1);
        bringIntoView();
    }

    // The server's answer to a submission: a confirmation to give, values to change, a result,
    // or the next page.
    async function showAnswer(answer, before, pairs) {
        if (!answer) {
            closeOperationPage();
            return;
        }
        const samePage = before && answer.Name === before.page.Name;
        if (answer.Status === 'ConfirmNeeded' && samePage) return showConfirmation(answer, before, pairs);
        const refused = answer.Status === 'ResubmitNeeded' || (!String(answer.Status).startsWith('Executed') && (answer.ValidationNotes || []).length > 0);
        if (refused && samePage && (answer.Controls || []).length === (before.page.Controls || []).length) {
            // The same form, the user's values kept, with the server's reasons above it.
            const box = byId('operation-page');
            box.dataset.status = answer.Status || '';
            box.dataset.state = 'form';
            clear(before.validation);
            renderNotes(answer.ValidationNotes, before.validation, 'validation');
            const old = box.querySelector('.operation-status');
            if (old) old.remove();
            const status = statusLine(answer);
            if (status) box.appendChild(status);
            view = Object.assign(before, { page: Object.assign({}, before.page, { Status: answer.Status, Buttons: answer.Buttons }) });
            return;
        }
        if (isOutcome(answer)) {
            showResult(answer);
            bringIntoView();
            await refreshAfterWrite(answer, before ? before.page.Name : answer.Name);
            return;
        }
        await showPage(answer);
    }

    function showConfirmation(answer, before, pairs) {
        const box = frame(answer);
        box.dataset.state = 'confirm';
        renderNotes(answer.ValidationNotes, box, 'validation');
        box.appendChild(buttonRow(answer, true));
        const status = statusLine(answer);
        if (status) box.appendChild(status);
        view = Object.assign(before, { page: answer, submitted: { name: answer.Name, pairs: withoutSecrets(pairs) } });
    }

    function showResult(answer) {
        const box = frame(answer);
        box.dataset.state = 'result';
        renderNotes(answer.Notes, box);
        renderNotes(answer.ValidationNotes, box, 'validation');
        renderReturnAttributes(answer, box);
        box.appendChild(buttonRow(answer, false));
        const status = statusLine(answer);
        if (status) box.appendChild(status);
        view = { page: answer, form: null, widgets: [], validation: el('div'), submitted: null };
    }

    // The identify page of the device: its durations and switch-off, or why it cannot blink.
    async function identify(id) {
        await openOperation('OPERATION_WRITE_DEVICE_BLINK', id);
    }

    Object.assign(K, { openOperation, openCombinedOperation, closeOperationPage, identify });
})();
