// The rules of the device list, apart from the screen: which device is current,
// how rows and the header read, which devices a typed address stands for.
import { t } from './texts.js';

// The same rule the back end applies to a typed address before probing it.
export function normalizeManualAddress(typed) {
  let text = String(typed).trim();
  while (text.endsWith('/')) text = text.slice(0, -1);
  if (!text.includes('://')) text = `http://${text}`;
  if (!text.toLowerCase().endsWith('/escl')) text += '/eSCL';
  return text;
}

// A device stands for a typed address when it is the address's own entry: the
// back end names an answering scanner "<model> (<typed>)" and a silent one by
// the typed text. Plain containment would let 192.168.1.1 match
// http://192.168.1.10/eSCL and delete or pick the wrong device.
export function matchesManual(device, entry) {
  const name = String(device.name ?? '');
  return normalizeManualAddress(entry) === device.id || name.endsWith(`(${entry})`) || name === entry;
}

export const isManual = (device, manual) => manual.some((entry) => matchesManual(device, entry));

export const curDevice = (devices, configured) => devices.find((d) => d.id === configured);

const problem = (d) => t(d.kind === 'usb' ? 'usb' : 'unreachable');

export function headerText(devices, configured, searching) {
  const d = curDevice(devices, configured);
  if (!d) return t(searching ? 'searching' : 'select_device');
  return d.supported ? d.name : `${d.name} – ${problem(d)}`;
}

export function rowName(d) {
  const name = String(d.name ?? '');
  if (name.includes('(')) return name;
  return d.kind === 'usb' ? `${name} (USB)` : `${name} (${t('net')})`;
}

export const rowProblem = (d) => (d.supported ? '' : `– ${problem(d)}`);

// The configured device after a search: kept when found, else the first
// supported device; unchanged when none is supported.
export function chooseDevice(devices, configured) {
  if (curDevice(devices, configured)) return configured;
  const first = devices.find((d) => d.supported);
  return first ? first.id : configured;
}
