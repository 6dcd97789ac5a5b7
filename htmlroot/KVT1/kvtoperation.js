// Operation pages: the page of an operation as the server describes it, its submission, the
// confirmation the server asks for and the result.
'use strict';

(function () {
    const K = window.Kvt;
    const { state, command, result, text, el, clear, byId, reportError } = K;
    // Functions of the other views, looked up when called.
    const showDetails = (...args) => K.showDetails(...args);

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
        if (state.current.id) await showDetails(state.current.id, 'GetDeviceDetails');
    }

    async function confirmOperation(name) {
        if (!submitted || submitted.name !== name) return;
        const params = submitted.params.concat([{ name: 'Confirmed', value: 'Yes' }]);
        submitted = null;
        const page = await result('ExecuteOperation', params);
        renderOperationPage(page);
        if (state.current.id) await showDetails(state.current.id, 'GetDeviceDetails');
    }

    // The identify page of the device: its durations and switch-off, or why it cannot blink.
    async function identify(id) {
        await openOperation('OPERATION_WRITE_DEVICE_BLINK', id);
    }


    Object.assign(K, { openOperation, renderOperationPage, identify });
})();
