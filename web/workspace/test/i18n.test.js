import { describe, expect, it } from 'vitest';
import { audioErrorText } from '../src/audio.js';
import { catalogs, chooseLanguage, translate } from '../src/i18n.js';

describe('catalogue choice', () => {
  it.each([
    ['zh_TW', '', 'zh-TW'],
    ['zh_CN', '', 'zh-CN'],
    ['zh', '', 'zh-CN'],
    ['zh-Hant-HK', '', 'zh-TW'],
    ['zh-Hans-HK', '', 'zh-CN'],
    ['zh-Hans-TW', '', 'zh-CN'],
    ['zh_MO', '', 'zh-TW'],
    ['', 'zh_HK', 'zh-TW'],
    ['', 'zh_CN', 'zh-CN'],
    ['de_DE', '', 'en'],
    ['pt_BR', 'zh_TW', 'en'],
    ['', '', 'en'],
    [undefined, undefined, 'en'],
    // "tw" must be a subtag of its own, not part of another word.
    ['zh-twx', '', 'zh-CN'],
    ['zhuang', '', 'en'],
  ])('%j with fallback %j chooses %s', (language, fallback, tag) => {
    expect(chooseLanguage(language, fallback)).toBe(tag);
  });
});

describe('catalogues', () => {
  it('share one list of keys in one order, English mapping each key to itself', () => {
    const keys = Object.keys(catalogs.en);
    expect(keys.length).toBeGreaterThan(500);
    expect(Object.keys(catalogs['zh-CN'])).toEqual(keys);
    expect(Object.keys(catalogs['zh-TW'])).toEqual(keys);
    for (const key of keys) expect(catalogs.en[key]).toBe(key);
  });

  it('keep every placeholder of a key in its translations', () => {
    const marks = (text) => (text.match(/\{\w+\}|%\d/g) || []).sort().join(' ');
    for (const key of Object.keys(catalogs.en)) {
      expect(marks(catalogs['zh-CN'][key]), key).toBe(marks(key));
      expect(marks(catalogs['zh-TW'][key]), key).toBe(marks(key));
    }
  });
});

describe('translate', () => {
  it('fills named parameters and leaves unknown placeholders', () => {
    expect(translate('en', '{count} computers', { count: 3 })).toBe('3 computers');
    expect(translate('en', '{count} computers')).toBe('{count} computers');
    expect(translate('zh-CN', '{count} computers', { count: 3 })).toBe('3 台电脑');
  });

  it('translates a text with a value in the middle through its "%1" key', () => {
    const text = 'Computer names and aliases must be unique (letter case does not count): Desk';
    expect(translate('zh-CN', text)).toBe(catalogs['zh-CN']['Computer names and aliases must be unique (letter case does not count): %1'].replace('%1', 'Desk'));
    // The middle part is itself looked up: a label inside the range message.
    expect(translate('zh-TW', 'Port is outside the allowed range.')).toBe(
      catalogs['zh-TW']['%1 is outside the allowed range.'].replace('%1', catalogs['zh-TW'].Port),
    );
  });

  it('returns unknown and empty texts unchanged', () => {
    expect(translate('zh-CN', '')).toBe('');
    expect(translate('zh-CN', 'laptop.local')).toBe('laptop.local');
    expect(translate('zh-CN', 'Workspace')).toBe('工作区');
    expect(translate('xx', 'Workspace')).toBe('Workspace');
  });

  it('keeps a "$" of a filled value literally', () => {
    expect(translate('en', 'Server: {host}', { host: '$&$1' })).toBe('Server: $&$1');
    expect(translate('zh-CN', 'Computer: $&')).toBe('电脑：$&');
  });
});

describe('the reasons a share ends or a dial fails', () => {
  // What a recipient answers, what the source finds itself, what ends a running share and what the
  // other computer's close of a dialled connection means: each has a sentence of its own in every
  // language.
  it.each([
    'driverNotInstalled',
    'receiverBusy',
    'requestRejected',
    'outputStartFailed',
    'microphonePermissionRequired',
    'inputUnavailable',
    'peerUnavailable',
    'handshakeFailed',
    'referenceUnavailable',
    'systemSleep',
    'notTakingRequests',
  ])('%s', (code) => {
    const sentence = audioErrorText(code);
    expect(sentence).not.toBe(audioErrorText('someUnknownCode'));
    for (const tag of ['zh-CN', 'zh-TW']) {
      expect(Object.prototype.hasOwnProperty.call(catalogs[tag], sentence), `${tag}: ${sentence}`).toBe(true);
      expect(translate(tag, sentence)).not.toBe(sentence);
    }
  });
});
