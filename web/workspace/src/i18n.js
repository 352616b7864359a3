// The page's message catalogues and their lookup. The Chinese catalogues are the same files that
// the program reads from its resources; English maps every key to itself, in the same order.
import zhCN from '../../../resources/i18n/zh-CN.json';
import zhTW from '../../../resources/i18n/zh-TW.json';

const en = Object.fromEntries(Object.keys(zhCN).map((key) => [key, key]));

export const catalogs = { en, 'zh-CN': zhCN, 'zh-TW': zhTW };

// The catalogue tag for a language (for example "zh_TW") with a fallback (the system locale).
export function chooseLanguage(language, fallback) {
  const tag = String(language || fallback || 'en')
    .replace(/_/g, '-')
    .toLowerCase();
  if (tag === 'zh' || tag.startsWith('zh-')) {
    if (tag.includes('hans')) return 'zh-CN';
    if (tag.includes('hant') || /(tw|hk|mo)(-|$)/.test(tag)) return 'zh-TW';
    return 'zh-CN';
  }
  return 'en';
}

const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

// A text whose middle part is a value: the first "%1" key of the catalogue that frames the text.
function translateFramed(catalog, text) {
  for (const key of Object.keys(catalog)) {
    const at = key.indexOf('%1');
    if (at < 0) continue;
    const head = key.slice(0, at);
    const rest = key.slice(at + 2);
    const next = rest.indexOf('%1');
    const tail = next < 0 ? rest : rest.slice(0, next);
    if (text.length < head.length + tail.length) continue;
    if (!text.startsWith(head) || !text.endsWith(tail)) continue;
    const middle = text.slice(head.length, text.length - tail.length);
    const filled = has(catalog, middle) ? catalog[middle] : middle;
    return String(catalog[key]).replace('%1', () => filled);
  }
  return undefined;
}

export function translate(tag, text, params = {}) {
  if (text === '' || text === undefined || text === null) return text;
  const catalog = catalogs[tag] || en;
  let result;
  if (has(catalog, text)) result = catalog[text];
  else if (has(en, text)) result = en[text];
  else result = text;
  if (!has(en, text)) {
    const framed = translateFramed(catalog, String(text));
    if (framed !== undefined) result = framed;
  }
  return String(result).replace(/\{(\w+)\}/g, (whole, name) =>
    params && has(params, name) ? String(params[name]) : whole,
  );
}
