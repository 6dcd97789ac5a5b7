// Reports: generating the diagnostic or SSD wear report, its progress, viewing, downloading and
// saving it to a removable drive.
'use strict';

(function () {
    const K = window.Kvt;
    const { command, text, el, clear, byId, raw, result, reportError, saveDownload } = K;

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
        byId('report-progress').value = 0;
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
        const steps = status.numArchiveStepsTotal || 0;
        // Reading the devices fills the first half of the bar, writing the report's files the
        // second; the counts read 0 of 0 before the run reads a device. The bar never goes back
        // during a run.
        const bar = byId('report-progress');
        const part = steps ? 0.5 + (status.numArchiveStepsDone || 0) / steps / 2 : total ? done / total / 2 : 0;
        bar.value = Math.max(bar.value, Math.min(100, Math.round(100 * part)));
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
            // Often enough that a run of a second shows its steps.
            reportTimer = window.setTimeout(() => pollReport().catch(reportError), 150);
        }
    }

    // The diagnostic report is shown rendered in the page as it is read, the SSD wear report as
    // its table of drives (reportview.js); anything else as text. The view holds data-loaded once
    // it shows the whole report.
    async function viewReport() {
        const kind = reportKind;
        const view = byId('report-html');
        const plain = byId('report-text');
        delete view.dataset.loaded;
        const reply = await raw('GetReportContentForDisplay', kind === 'BeginSSDReport' ? ['SSD'] : []);
        const pieces = KvtReportView.replyText(reply);
        // What comes before the first mark tells HTML from the other contents.
        let head = '';
        for (;;) {
            const next = await pieces.next();
            if (next.done) break;
            head += next.value;
            if (/\S/.test(head)) break;
        }
        if (/^\s*</.test(head)) {
            view.hidden = false;
            plain.hidden = true;
            plain.textContent = '';
            const rest = (async function* () {
                yield head;
                yield* pieces;
            })();
            if (await KvtReportView.streamHTML(view, rest)) view.dataset.loaded = kind;
            return;
        }
        let content = head;
        for await (const piece of pieces) content += piece;
        const shown = KvtReportView.showSSDWear(view, content, text);
        if (!shown) KvtReportView.clear(view);
        view.hidden = !shown;
        plain.hidden = shown;
        plain.textContent = shown ? '' : content;
        if (shown) view.dataset.loaded = kind;
    }

    function archiveName() {
        return reportKind === 'BeginSSDReport' ? 'ZORSSDReport' : 'ZORReport';
    }

    async function downloadReport() {
        const reply = await raw(archiveName(), [], '.zip');
        const blob = await reply.blob();
        saveDownload(new Blob([blob], { type: 'application/zip' }), archiveName() + '.zip');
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


    function stopReportPolling() {
        window.clearTimeout(reportTimer);
    }

    Object.assign(K, { startReport, cancelReport, viewReport, downloadReport, loadRemovables, saveReport, stopReportPolling });
})();
