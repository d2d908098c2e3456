// The language at start: a stored choice wins over the system's language.
export function startLang(stored, browserLanguage) {
  const code = typeof stored === 'string' && stored ? stored : String(browserLanguage || 'de').slice(0, 2);
  return code.toLowerCase() === 'de' ? 'de' : 'en';
}
