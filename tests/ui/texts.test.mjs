import { test, describe, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { STR, setLang, getLang, t, tLit, errText } from '../../ui/js/texts.js';

// Every key of the text tables, in table order.
const KEYS = [
  'find', 'find_none', 'title_profiles', 'hint_profiles', 'show_hide', 'show_hide_text', 'new_profile',
  'new_profile_tip', 'export', 'import', 'imported', 'settings_of', 'settings_more', 'more', 'less',
  'more_tip', 'less_tip', 'sec_scan', 'sec_image', 'sec_document', 'sec_dest', 'intent', 'Document', 'Photo',
  'sides', 'simplex', 'duplex_long', 'duplex_short', 'page_size', 'Auto', 'Max', 'Custom', 'BusinessCard',
  'USCheck', 'Letter', 'Legal', 'Executive', 'Statement', 'Ledger', 'Photo9x13', 'Photo10x15', 'Photo13x18',
  'Photo20x25', 'custom_w', 'custom_h', 'deskew', 'source', 'Feeder', 'Platen', 'resolution', 'merge_duplex',
  'color', 'color_auto', 'RGB24', 'Grayscale8', 'BlackAndWhite1', 'Halftone', 'halftone', 'errdiff', 'bayer',
  'exposure', 'exp_default', 'exp_custom', 'brightness', 'contrast', 'bw', 'auto_threshold', 'threshold',
  'threshold_n', 'despeckle', 'dropout', 'disabled', 'enabled', 'red', 'green', 'blue', 'background',
  'bg_remove', 'bg_smooth', 'adjust_docs', 'remove_blank', 'blank_sensitivity', 's_less', 's_more',
  'blank_margin', 'split_on', 'split_blank', 'split_pages', 'sum_blank', 'doc_split', 'split_auto',
  'split_side', 'side_front', 'side_back', 'side_both', 'side_any', 'edges', 'edges.0', 'edges.1', 'edges.2',
  'edges.3', 'edge_fill', 'white', 'black', 'file_type', 'ft_pdf', 'ft_pdf_ocr', 'ft_jpeg', 'ft_png',
  'ft_tiff', 'ft_bmp', 'ft_txt', 'ft_rtf', 'ft_docx', 'ocr_langs', 'lang_deu', 'lang_eng', 'lang_deu+eng',
  'format_quality', 'quality', 'chroma', 'chroma_420', 'chroma_444', 'tiff_compression', 'lzw', 'deflate',
  'uncompressed', 'separate_pages', 'sum_quality', 'sum_separate', 'file_name', 'name_example',
  'name_prefix', 'name_date', 'name_time', 'none', 'on_exists', 'exists_counter', 'exists_timestamp',
  'exists_overwrite', 'exists_ask', 'send_to', 'to_folder', 'to_email', 'folder', 'browse', 'save_as',
  'after_save', 'open_file', 'open_folder', 'after_none', 'show_viewer', 'scan', 'scan_tip', 'quit',
  'quit_tip', 'ok', 'cancel', 'create', 'close', 'delete', 'open', 'add', 'new_name', 'based_on',
  'current_settings', 'rename_title', 'rename_text', 'rename_x', 'delete_x', 'delete_q', 'save_as_new',
  'name_invalid', 'name_exists', 'p_pdf', 'p_jpg', 'p_mpdf', 'p_mjpg', 'p_ocr', 'p_every', 'dev_title',
  'dev_add', 'dev_addr', 'dev_search', 'dev_current', 'searching', 'no_devices', 'select_device', 'no_device', 'dev_hint',
  'language', 'ver', 'usb', 'unreachable', 'net', 'adjustments', 'rotate', 'rot_l', 'rot_r', 'crop_card',
  'crop', 'crop_hint', 'crop_reset', 'split_img', 'exposure_v', 'auto_exposure', 'more_pages', 'del_tip',
  'sep_tip', 'back', 'back_tip', 'save_back', 'send_back', 'save_back_tip', 'save', 'send', 'save_tip',
  'zoom_in', 'zoom_out', 'zoom', 'close_view', 'm_left', 'm_right', 'm_del', 'm_undel', 'm_rotl', 'm_rotr',
  'm_sep', 'm_sep_del', 'm_open', 'scanning', 'scanned_n', 'cancelling', 'preparing_save', 'ocr_page',
  'save_cancelled', 'saved', 'discard_q', 'discard', 'all_deleted', 'err.cancelled', 'err.ocr_missing',
  'err.ocr', 'err.no_pages', 'err.busy', 'err.jam', 'err.no_job', 'err.page_missing', 'err.mapi',
  'err.usb_not_found', 'update_ask', 'update_now', 'update_later', 'update_loading', 'err.update_sig',
  'err.update_net', 'err.update_install', 'err.update_none', 'err.usb_open', 'err.usb_claim', 'err.usb_io',
  'err.usb_timeout', 'err.usb_http', 'err.usb_no_interface', 'err.import', 'pdf_sec', 'pdf_protect',
  'pdf_security.user_password_secret', 'pdf_security.owner_password_secret', 'pdf_security.allow_print',
  'pdf_security.allow_copy', 'pdf_security.changes', 'ch_none', 'ch_pages', 'ch_all', 'pdf_security.cipher',
  'aes128', 'rc4', 'pdf_sec_hint', 'pdf_sec_hint_t', 'sec_open', 'sec_perm', 'sec_pdfa', 'pw_saved',
  'pw_none', 'pw_clear', 'pdf_meta', 'pdf_info.title', 'pdf_info.author', 'pdf_info.subject',
  'pdf_info.keywords', 'pdfa', 'bc_before', 'bc_value', 'barcode_drop_separator', 'barcode_format', 'bc_all',
  'barcode_filename', 'stamp', 'stamp_on', 'stamp.text', 'stamp.date', 'stamp.date_format', 'stamp.time',
  'stamp.counter', 'stamp.counter_start', 'stamp.position', 'stamp.size', 'stamp.color', 'stamp.bold',
  'stamp.rotation', 'stamp.sides', 'stamp_preview', 'pos_top_left', 'pos_top', 'pos_top_right', 'pos_left',
  'pos_center', 'pos_right', 'pos_bottom_left', 'pos_bottom', 'pos_bottom_right', 'st_both', 'st_front',
  'st_back', 'gray', 'deg', 'xml_meta', 'xml_sidecar', 'xml_fields', 'xml_add', 'xml_name', 'xml_value',
  'n_fields', 'dests', 'dest_title', 'dest_add', 'dest_add_text', 'dest_edit', 'dest_none', 'dest_hint',
  'dest_delete_q', 'dt_folder', 'dt_mail', 'dt_paperless', 'dt_web_dav', 'dt_sftp', 'dt_smtp', 'dt_printer',
  'dt_program', 'dest_settings', 'test', 'testing', 'test_ok', 'test_ok_v', 'f_path', 'f_on_exists',
  'ex_rename', 'ex_overwrite', 'f_url', 'f_token_secret', 'f_title', 'f_created', 'f_correspondent',
  'f_document_type', 'f_storage_path', 'f_tags', 'f_archive_serial_number', 'f_wait', 'f_insecure', 'f_user',
  'f_password_secret', 'f_host', 'f_port', 'f_key_path', 'f_key_passphrase_secret', 'f_folder', 'f_host_key',
  'f_security', 'sec_starttls', 'sec_tls', 'sec_none', 'f_from', 'f_to', 'f_subject', 'f_body',
  'f_printer_name', 'f_copies', 'f_program_path', 'f_args', 'f_program_wait', 'default_printer', 'no_choice',
  'tags_load', 'ph_hint', 'args_hint', 'mail_hint', 'hostkey_none', 'hostkey_q', 'trust', 'hostkey_reset',
  'hostkey_bad', 'import_programs', 'activate', 'keep_off', 'sending_to', 'sent_ok', 'sent_doc', 'sent_err',
  'save_report', 'ocr_more', 'ocr_dlg', 'ocr_dlg_text', 'ocr_all', 'ocr_loading', 'install', 'lang_ces',
  'lang_dan', 'lang_fra', 'lang_ita', 'lang_nld', 'lang_pol', 'lang_por', 'lang_spa', 'lang_swe', 'lang_tur',
  'err.dest_config', 'err.dest_secret', 'err.dest_auth', 'err.dest_unreachable', 'err.dest_cert',
  'err.dest_http', 'err.dest_rejected', 'err.dest_file', 'err.dest_hostkey_unknown',
  'err.dest_hostkey_mismatch', 'err.dest_key', 'err.dest_unavailable', 'err.dest_failed', 'err.lang_unknown',
  'err.lang_checksum', 'err.pdfa_encrypt', 'err.pdf_password_missing', 'err.pdf_password_chars',
  'err.stamp_font', 'err.stamp_color', 'date_ymd', 'date_dmy', 'date_compact', 'time_hms', 'time_compact',
];

const placeholders = (text) => [...new Set([...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]))].sort();

afterEach(() => setLang('de'));

describe('text tables', () => {
  test('both tables hold exactly the listed keys, in list order', () => {
    assert.deepEqual(Object.keys(STR.de), KEYS);
    assert.deepEqual(Object.keys(STR.en), KEYS);
  });

  test('every text is non-empty plain text with the same placeholders in both languages', () => {
    for (const key of KEYS) {
      for (const l of ['de', 'en']) {
        const text = STR[l][key];
        assert.equal(typeof text, 'string', `${l}.${key}`);
        assert.ok(text.length > 0, `${l}.${key} is empty`);
        assert.doesNotMatch(text, /<[A-Za-z!/]/, `${l}.${key} holds markup`);
        // A line break copied as the two characters backslash and n.
        assert.ok(!text.includes('\\n'), `${l}.${key} holds a literal \\n`);
      }
      assert.deepEqual(placeholders(STR.en[key]), placeholders(STR.de[key]), `placeholders of ${key}`);
    }
  });

  // Texts whose exact characters matter: typographic quotes, dashes, line
  // breaks, the texts other modules compare or show verbatim.
  const quoted = [
    ['name_exists', 'Der Scan-Shortcut „{n}“ ist bereits vorhanden. Geben Sie einen neuen Namen für den Scan-Shortcut ein.',
      'The Scan Shortcut “{n}” already exists. Please enter a new Scan Shortcut name.'],
    ['save_report', 'Die Dateien wurden lokal gespeichert:\n{f}\n\n{r}', 'The files were saved locally:\n{f}\n\n{r}'],
    ['hostkey_bad',
      'WARNUNG: Der Schlüssel des Servers hat sich geändert!\n\nNeu: {f}\nBestätigt: {o}\n\nDas passiert nach einer Neuinstallation des Servers – oder bei einem Angriff. Es wird nichts gesendet, bis Sie den alten Fingerabdruck entfernen und den neuen prüfen.',
      'WARNING: The server key has changed!\n\nNew: {f}\nConfirmed: {o}\n\nThis happens after the server was reinstalled – or during an attack. Nothing is sent until you remove the old fingerprint and check the new one.'],
    ['hint_profiles', "Wählen Sie eine Aufgabe aus und drücken Sie 'Scannen'.", 'Select a task and press the Scan button.'],
    ['ft_pdf_ocr', 'Durchsuchbare PDF (.pdf)', 'Searchable PDF (.pdf)'],
    ['lang_deu+eng', 'Deutsch und Englisch', 'German and English'],
    ['f_program_wait', 'Auf das Ende des Programms warten', 'Wait for the program to finish'],
    ['searching', 'Geräte werden gesucht ....', 'Searching for devices ....'],
    ['pw_saved', '•••••••• (gespeichert)', '•••••••• (saved)'],
    ['ocr_more', 'Weitere Sprachen…', 'More languages…'],
    ['err.dest_cert', 'Das Zertifikat des Servers ist ungültig ({x}). Im eigenen Netz hilft „Ungültige Zertifikate akzeptieren“.',
      'The server certificate is invalid ({x}). In your own network, “Accept invalid certificates” helps.'],
  ];
  for (const [key, de, en] of quoted) {
    test(`text of ${key}`, () => {
      assert.equal(STR.de[key], de);
      assert.equal(STR.en[key], en);
    });
  }
});

describe('language', () => {
  const cases = [['de', 'de'], ['en', 'en'], ['fr', 'en'], [undefined, 'en']];
  for (const [given, used] of cases) {
    test(`setLang(${given}) uses ${used}`, () => {
      setLang(given);
      assert.equal(getLang(), used);
      assert.equal(t('cancel'), STR[used].cancel);
    });
  }
});

describe('t', () => {
  const cases = [
    ['de', 'n_fields', undefined, 'Felder: '],
    ['en', 'n_fields', undefined, 'fields: '],
    ['de', 'n_fields', { n: null }, 'Felder: '],
    ['de', 'n_fields', { n: 0 }, 'Felder: 0'],
    ['de', 'n_fields', { n: false }, 'Felder: false'],
    ['en', 'ocr_page', { i: 2, n: 10 }, 'Text recognition page 2 of 10'],
    ['en', 'ocr_page', { n: 10 }, 'Text recognition page  of 10'],
    // Values are outside text: replacement patterns and braces stay as given.
    ['de', 'saved', { f: "a$&b$1$'.pdf" }, "Gespeichert: a$&b$1$'.pdf"],
    ['de', 'saved', { f: '{f} {n}' }, 'Gespeichert: {f} {n}'],
    // Inherited properties are not values.
    ['de', 'n_fields', Object.create({ n: 5 }), 'Felder: '],
    // A key that is in neither table shows as itself, placeholders filled.
    ['en', 'no_such_key', undefined, 'no_such_key'],
    ['de', '{n}+{n}', { n: 2 }, '2+2'],
    ['de', 'constructor', undefined, 'constructor'],
    ['en', 'toString', undefined, 'toString'],
  ];
  for (const [l, key, vals, want] of cases) {
    test(`${l}: t(${key}, ${JSON.stringify(vals)})`, () => {
      setLang(l);
      assert.equal(t(key, vals), want);
    });
  }

  test('a key missing from the English table falls back to German', () => {
    const saved = Object.entries(STR.en);
    delete STR.en.ok;
    delete STR.en.sending_to;
    try {
      setLang('en');
      assert.equal(t('ok'), 'OK');
      assert.equal(t('sending_to', { d: 'SFTP', i: 1, n: 2 }), 'Senden an SFTP (1 von 2)');
    } finally {
      for (const k of Object.keys(STR.en)) delete STR.en[k];
      Object.assign(STR.en, Object.fromEntries(saved));
    }
  });
});

describe('tLit', () => {
  const cases = [
    ['en', 'ph_hint', undefined, 'Placeholders: {name} = file name, {date} = date, {n} = number'],
    ['de', 'args_hint', { file: 'x', files: 'y' },
      '{file} = ein Aufruf je Datei, {files} = alle Dateien auf einmal; ohne Platzhalter werden die Dateien angehängt.'],
    ['en', 'n_fields', { n: 3 }, 'fields: {n}'],
    // Only the explained placeholders stay; others are filled as by t.
    ['en', 'sending_to', { d: 'SFTP', i: 1, n: 2 }, 'Sending to SFTP (1 of {n})'],
    ['de', 'ver', undefined, 'Ver: '],
  ];
  for (const [l, key, vals, want] of cases) {
    test(`${l}: tLit(${key})`, () => {
      setLang(l);
      assert.equal(tLit(key, vals), want);
    });
  }
});

describe('errText', () => {
  const cases = [
    ['en', 'err.dest_config:url', 'The destination is not set up completely (field: url).'],
    ['de', 'err.dest_config:url', 'Das Ziel ist unvollständig eingerichtet (Feld: url).'],
    ['en', 'err.update_install:/usr/bin/x: denied', 'Could not install the update (/usr/bin/x: denied).'],
    ['en', 'err.dest_secret:abc', 'Password or token is not saved – please enter it again in the settings.'],
    ['en', 'err.ocr', 'Text recognition failed ().'],
    ['en', 'err.ocr:', 'Text recognition failed ().'],
    ['en', 'err.dest_http:$& 503 $1', 'The server reports an error ($& 503 $1).'],
    ['de', 'err.jam', 'Papierstau oder Einzugsfehler.'],
    ['en', 'HTTP 503', 'HTTP 503'],
    ['en', 'err.nokey:1', 'err.nokey:1'],
    ['en', 'Permission denied (os error 13)', 'Permission denied (os error 13)'],
    ['en', '', ''],
    // A system message whose first word is a text key but not an error key.
    ['en', 'send: Broken pipe', 'send: Broken pipe'],
    ['de', 'open:x', 'open:x'],
    // Names of the object prototype are no keys.
    ['en', 'err.constructor:x', 'err.constructor:x'],
  ];
  for (const [l, err, want] of cases) {
    test(`${l}: ${JSON.stringify(err)}`, () => {
      setLang(l);
      assert.equal(errText(err), want);
    });
  }

  const nonStrings = [
    [new Error('boom'), 'Error: boom'],
    [{ toString: () => 'err.busy' }, 'The scanner is busy.'],
    [{ toString: () => 'err.dest_file:/tmp/a:b' }, 'File or folder is not accessible (/tmp/a:b).'],
    [42, '42'],
    [null, 'null'],
    [undefined, 'undefined'],
  ];
  for (const [err, want] of nonStrings) {
    test(`non-string error ${String(err)}`, () => {
      setLang('en');
      assert.equal(errText(err), want);
    });
  }
});
