import test from 'node:test';
import assert from 'node:assert/strict';
import {
  normalizeManualAddress, matchesManual, isManual, headerText, rowName, rowProblem, chooseDevice,
} from '../../ui/js/device_model.js';
import { setLang } from '../../ui/js/texts.js';

const ten = { id: 'http://192.168.1.10/eSCL', name: 'Scanner (192.168.1.10)', kind: 'escl', supported: true };
const silent = { id: 'http://10.0.0.9/eSCL', name: '10.0.0.9', kind: 'escl', supported: false };

test('typed addresses are normalised like the back end does', () => {
  for (const [typed, id] of [
    [' 10.0.0.7 ', 'http://10.0.0.7/eSCL'], ['10.0.0.7///', 'http://10.0.0.7/eSCL'],
    ['https://h:8443/ESCL', 'https://h:8443/ESCL'], ['127.0.0.1:8080', 'http://127.0.0.1:8080/eSCL'],
  ]) assert.equal(normalizeManualAddress(typed), id);
});

test('a typed address stands only for its own device', () => {
  for (const [device, entry, expected] of [
    [ten, '192.168.1.1', false],
    [ten, '192.168.1.10', true],
    [{ ...ten, name: 'Other' }, '192.168.1.10', true],
    [{ id: 'http://10.0.0.7/eSCL', name: 'X', kind: 'escl' }, '10.0.0.7', true],
    [silent, '10.0.0.9', true],
    [silent, '10.0.0.99', false],
  ]) assert.equal(matchesManual(device, entry), expected, `${device.id} ${entry}`);
  assert.equal(isManual(ten, ['192.168.1.1', '10.0.0.1']), false);
});

test('header and row texts', () => {
  setLang('en');
  const usb = { id: 'usb:5a05:03f0', name: 'HP ScanJet Pro (USB)', kind: 'usb', supported: false };
  const net = { id: 'http://1.2.3.4:80/eSCL', name: 'Office', kind: 'escl', supported: true };
  for (const [devices, configured, searching, text] of [
    [[ten], ten.id, false, 'Scanner (192.168.1.10)'],
    [[silent], silent.id, false, '10.0.0.9 – unreachable'],
    [[usb], usb.id, false, 'HP ScanJet Pro (USB) – USB – not supported'],
    [[], '', true, 'Searching for devices ....'],
    [[ten], 'gone', false, 'Select device'],
  ]) assert.equal(headerText(devices, configured, searching), text);
  assert.equal(rowName(net), 'Office (NET)');
  assert.equal(rowName({ ...net, kind: 'usb' }), 'Office (USB)');
  assert.equal(rowName(usb), 'HP ScanJet Pro (USB)');
  assert.equal(rowProblem(silent), '– unreachable');
  assert.equal(rowProblem(ten), '');
});

test('the configured device is kept when found, else the first supported one', () => {
  assert.equal(chooseDevice([silent, ten], silent.id), silent.id);
  assert.equal(chooseDevice([silent, ten], ''), ten.id);
  assert.equal(chooseDevice([silent], 'old'), 'old');
  assert.equal(chooseDevice([], ''), '');
});
