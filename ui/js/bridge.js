// The only module that talks to the host. Tests and the OCR queue may hand in
// a fake with the same shape as the host's global object.
let host = globalThis.window?.vellobar ?? null;

export function setBridge(fake) {
  host = fake;
}

export const invoke = (cmd, args = {}) => host.core.invoke(cmd, args);
export const listen = (event, handler) => host.event.listen(event, handler);
export const openDialog = (options) => host.dialog.open(options);
export const saveDialog = (options) => host.dialog.save(options);
export const appVersion = () => host.app.getVersion();
export const closeWindow = () => host.window.close();
export const assetUrl = (path) => host.core.convertFileSrc(path);
