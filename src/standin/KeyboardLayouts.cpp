// The hand-written keyboard layouts of the simulated Mac.

#include "DeadKeys.h"
#include "SimulatorState.h"

#include <QString>

namespace brimlock::standin {

namespace {

using macos::sys::KeyLayoutData;

KeyLayoutData::Output parseOutput(const std::string &text)
{
  KeyLayoutData::Output output;
  for (std::uint32_t i = 0; i < std::size(kDeadKeys); ++i) {
    if (text == kDeadKeys[i].name) {
      output.dead = i + 1;
      return output;
    }
  }
  output.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
  return output;
}

void setKey(KeyLayoutData &layout, const KeyDefinition &definition)
{
  KeyLayoutData::Key &key = layout.keys[definition.virtualKey & 0x7F];
  key.levels = {parseOutput(definition.plain), parseOutput(definition.shift), parseOutput(definition.option),
                parseOutput(definition.optionShift)};
  const QString plain = QString::fromStdU16String(key.levels[0].text);
  const QString shifted = QString::fromStdU16String(key.levels[1].text);
  key.capsAsShift = plain.size() == 1 && plain.at(0).isLetter() && plain.toUpper() == shifted;
}

// What every layout types on the keys that do not depend on the language.
const std::vector<KeyDefinition> &sharedKeys()
{
  static const std::vector<KeyDefinition> keys = [] {
    std::vector<KeyDefinition> shared = {
        {0x24, "\r", "\r", "\r", "\r"},
        {0x30, "\t", "\t", "\t", "\t"},
        {0x31, " ", " ", "\u00A0", "\u00A0"},
        {0x33, "\b", "\b", "\b", "\b"},
        {0x34, "\x03", "\x03", "\x03", "\x03"},
        {0x35, "\x1B", "\x1B", "\x1B", "\x1B"},
        {0x41, ".", ".", ".", "."},
        {0x43, "*", "*", "*", "*"},
        {0x45, "+", "+", "+", "+"},
        {0x47, "\x1B", "\x1B", "\x1B", "\x1B"},
        {0x4B, "/", "/", "/", "/"},
        {0x4C, "\x03", "\x03", "\x03", "\x03"},
        {0x4E, "-", "-", "-", "-"},
        {0x51, "=", "=", "=", "="},
        {0x72, "\x05", "\x05", "\x05", "\x05"},
        {0x73, "\x01", "\x01", "\x01", "\x01"},
        {0x74, "\x0B", "\x0B", "\x0B", "\x0B"},
        {0x75, "\x7F", "\x7F", "\x7F", "\x7F"},
        {0x77, "\x04", "\x04", "\x04", "\x04"},
        {0x79, "\x0C", "\x0C", "\x0C", "\x0C"},
        {0x7B, "\x1C", "\x1C", "\x1C", "\x1C"},
        {0x7C, "\x1D", "\x1D", "\x1D", "\x1D"},
        {0x7D, "\x1F", "\x1F", "\x1F", "\x1F"},
        {0x7E, "\x1E", "\x1E", "\x1E", "\x1E"},
    };
    const std::uint16_t keypadDigits[] = {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C};
    for (int digit = 0; digit < 10; ++digit) {
      const std::string text(1, static_cast<char>('0' + digit));
      shared.push_back({keypadDigits[digit], text, text, text, text});
    }
    const std::uint16_t functionKeys[] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D,
                                          0x67, 0x6F, 0x69, 0x6B, 0x71, 0x6A, 0x40, 0x4F, 0x50, 0x5A};
    for (std::uint16_t key : functionKeys) {
      shared.push_back({key, "\x10", "\x10", "\x10", "\x10"});
    }
    return shared;
  }();
  return keys;
}

const std::vector<KeyDefinition> kUSKeys = {
    {0x00, "a", "A", "å", "Å"},
    {0x01, "s", "S", "ß", "Í"},
    {0x02, "d", "D", "∂", "Î"},
    {0x03, "f", "F", "ƒ", "Ï"},
    {0x04, "h", "H", "˙", "Ó"},
    {0x05, "g", "G", "©", "˝"},
    {0x06, "z", "Z", "Ω", "¸"},
    {0x07, "x", "X", "≈", "˛"},
    {0x08, "c", "C", "ç", "Ç"},
    {0x09, "v", "V", "√", "◊"},
    {0x0A, "§", "±", "§", "±"},
    {0x0B, "b", "B", "∫", "ı"},
    {0x0C, "q", "Q", "œ", "Œ"},
    {0x0D, "w", "W", "∑", "„"},
    {0x0E, "e", "E", "<dead acute>", "´"},
    {0x0F, "r", "R", "®", "‰"},
    {0x10, "y", "Y", "¥", "Á"},
    {0x11, "t", "T", "†", "ˇ"},
    {0x12, "1", "!", "¡", "⁄"},
    {0x13, "2", "@", "™", "€"},
    {0x14, "3", "#", "£", "‹"},
    {0x15, "4", "$", "¢", "›"},
    {0x16, "6", "^", "§", "ﬂ"},
    {0x17, "5", "%", "∞", "ﬁ"},
    {0x18, "=", "+", "≠", "±"},
    {0x19, "9", "(", "ª", "·"},
    {0x1A, "7", "&", "¶", "‡"},
    {0x1B, "-", "_", "–", "—"},
    {0x1C, "8", "*", "•", "°"},
    {0x1D, "0", ")", "º", "‚"},
    {0x1E, "]", "}", "‘", "’"},
    {0x1F, "o", "O", "ø", "Ø"},
    {0x20, "u", "U", "<dead diaeresis>", "¨"},
    {0x21, "[", "{", "“", "”"},
    {0x22, "i", "I", "<dead circumflex>", "ˆ"},
    {0x23, "p", "P", "π", "∏"},
    {0x25, "l", "L", "¬", "Ò"},
    {0x26, "j", "J", "∆", "Ô"},
    {0x27, "'", "\"", "æ", "Æ"},
    {0x28, "k", "K", "˚", ""},
    {0x29, ";", ":", "…", "Ú"},
    {0x2A, "\\", "|", "«", "»"},
    {0x2B, ",", "<", "≤", "¯"},
    {0x2C, "/", "?", "÷", "¿"},
    {0x2D, "n", "N", "<dead tilde>", "˜"},
    {0x2E, "m", "M", "µ", "Â"},
    {0x2F, ".", ">", "≥", "˘"},
    {0x32, "`", "~", "<dead grave>", "`"},
};

const std::vector<KeyDefinition> kFrenchKeys = {
    {0x32, "@", "#", "•", "Ÿ"},
    {0x12, "&", "1", "", "´"},
    {0x13, "é", "2", "ë", "„"},
    {0x14, "\"", "3", "“", "”"},
    {0x15, "'", "4", "‘", "’"},
    {0x17, "(", "5", "{", "["},
    {0x16, "§", "6", "¶", "å"},
    {0x1A, "è", "7", "«", "»"},
    {0x1C, "!", "8", "¡", "Û"},
    {0x19, "ç", "9", "Ç", "Á"},
    {0x1D, "à", "0", "ø", "Ø"},
    {0x1B, ")", "°", "}", "]"},
    {0x18, "-", "_", "—", "–"},
    {0x0C, "a", "A", "æ", "Æ"},
    {0x0D, "z", "Z", "Â", "Å"},
    {0x0E, "e", "E", "ê", "Ê"},
    {0x0F, "r", "R", "®", "‚"},
    {0x11, "t", "T", "†", "™"},
    {0x10, "y", "Y", "Ú", "Ÿ"},
    {0x20, "u", "U", "º", "ª"},
    {0x22, "i", "I", "î", "ï"},
    {0x1F, "o", "O", "œ", "Œ"},
    {0x23, "p", "P", "π", "∏"},
    {0x21, "<dead circumflex>", "<dead diaeresis>", "ô", "Ô"},
    {0x1E, "$", "*", "€", "¥"},
    {0x00, "q", "Q", "‡", "Ω"},
    {0x01, "s", "S", "Ò", "∑"},
    {0x02, "d", "D", "∂", "∆"},
    {0x03, "f", "F", "ƒ", "·"},
    {0x05, "g", "G", "ﬁ", "ﬂ"},
    {0x04, "h", "H", "Ì", "Î"},
    {0x26, "j", "J", "Ï", "Í"},
    {0x28, "k", "K", "È", "Ë"},
    {0x25, "l", "L", "¬", "|"},
    {0x29, "m", "M", "µ", "Ó"},
    {0x27, "ù", "%", "Ù", "‰"},
    {0x2A, "<dead grave>", "£", "@", "#"},
    {0x0A, "@", "#", "•", "Ÿ"},
    {0x06, "w", "W", "‹", "›"},
    {0x07, "x", "X", "≈", "⁄"},
    {0x08, "c", "C", "©", "¢"},
    {0x09, "v", "V", "◊", "√"},
    {0x0B, "b", "B", "ß", "∫"},
    {0x2D, "n", "N", "<dead tilde>", "ı"},
    {0x2E, ",", "?", "∞", "¿"},
    {0x2B, ";", ".", "…", "•"},
    {0x2F, ":", "/", "÷", "\\"},
    {0x2C, "=", "+", "≠", "±"},
};

const std::vector<KeyDefinition> kGermanKeys = {
    {0x0A, "<dead circumflex>", "°", "„", "“"},
    {0x12, "1", "!", "¡", "¬"},
    {0x13, "2", "\"", "“", "”"},
    {0x14, "3", "§", "¶", "#"},
    {0x15, "4", "$", "¢", "£"},
    {0x17, "5", "%", "[", "ﬁ"},
    {0x16, "6", "&", "]", "^"},
    {0x1A, "7", "/", "|", "\\"},
    {0x1C, "8", "(", "{", "˜"},
    {0x19, "9", ")", "}", "·"},
    {0x1D, "0", "=", "≠", "¯"},
    {0x1B, "ß", "?", "¿", "˙"},
    {0x18, "<dead acute>", "<dead grave>", "'", "˚"},
    {0x0C, "q", "Q", "«", "»"},
    {0x0D, "w", "W", "∑", "„"},
    {0x0E, "e", "E", "€", "‰"},
    {0x0F, "r", "R", "®", "¸"},
    {0x11, "t", "T", "†", "˝"},
    {0x10, "z", "Z", "Ω", "ˇ"},
    {0x20, "u", "U", "<dead diaeresis>", "Á"},
    {0x22, "i", "I", "⁄", "Û"},
    {0x1F, "o", "O", "ø", "Ø"},
    {0x23, "p", "P", "π", "∏"},
    {0x21, "ü", "Ü", "•", "°"},
    {0x1E, "+", "*", "±", ""},
    {0x00, "a", "A", "å", "Å"},
    {0x01, "s", "S", "‚", "Í"},
    {0x02, "d", "D", "∂", "™"},
    {0x03, "f", "F", "ƒ", "Ï"},
    {0x05, "g", "G", "©", "Ì"},
    {0x04, "h", "H", "ª", "Ó"},
    {0x26, "j", "J", "º", "ı"},
    {0x28, "k", "K", "∆", "ˆ"},
    {0x25, "l", "L", "@", "ﬂ"},
    {0x29, "ö", "Ö", "œ", "Œ"},
    {0x27, "ä", "Ä", "æ", "Æ"},
    {0x2A, "#", "'", "‘", "’"},
    {0x32, "<", ">", "≤", "≥"},
    {0x06, "y", "Y", "¥", "‡"},
    {0x07, "x", "X", "≈", "Ù"},
    {0x08, "c", "C", "ç", "Ç"},
    {0x09, "v", "V", "√", "◊"},
    {0x0B, "b", "B", "∫", "‹"},
    {0x2D, "n", "N", "<dead tilde>", "›"},
    {0x2E, "m", "M", "µ", "˘"},
    {0x2B, ",", ";", "∞", "˛"},
    {0x2F, ".", ":", "…", "÷"},
    {0x2C, "-", "_", "–", "—"},
};

const std::vector<KeyDefinition> kRussianKeys = {
    {0x32, "ё", "Ё", "]", "["},     {0x12, "1", "!", "!", "|"}, {0x13, "2", "\"", "@", "\""},
    {0x14, "3", "№", "#", "£"},     {0x15, "4", ";", "$", "€"}, {0x17, "5", "%", "%", "∞"},
    {0x16, "6", ":", "^", "¬"},     {0x1A, "7", "?", "&", "¶"}, {0x1C, "8", "*", "*", "√"},
    {0x19, "9", "(", "{", "'"},     {0x1D, "0", ")", "}", "`"}, {0x1B, "-", "_", "–", "—"},
    {0x18, "=", "+", "»", "«"},     {0x0C, "й", "Й", "ј", "Ј"}, {0x0D, "ц", "Ц", "џ", "Џ"},
    {0x0E, "у", "У", "ќ", "Ќ"},     {0x0F, "к", "К", "®", "®"}, {0x11, "е", "Е", "†", "†"},
    {0x10, "н", "Н", "њ", "Њ"},     {0x20, "г", "Г", "ѓ", "Ѓ"}, {0x22, "ш", "Ш", "ѕ", "Ѕ"},
    {0x1F, "щ", "Щ", "ў", "Ў"},     {0x23, "з", "З", "‘", "’"}, {0x21, "х", "Х", "“", "”"},
    {0x1E, "ъ", "Ъ", "ъ", "Ъ"},     {0x00, "ф", "Ф", "ƒ", "ƒ"}, {0x01, "ы", "Ы", "ы", "Ы"},
    {0x02, "в", "В", "ћ", "Ћ"},     {0x03, "а", "А", "÷", "÷"}, {0x05, "п", "П", "©", "©"},
    {0x04, "р", "Р", "₽", "₽"}, {0x26, "о", "О", "°", "•"}, {0x28, "л", "Л", "љ", "Љ"},
    {0x25, "д", "Д", "∆", "∆"},     {0x29, "ж", "Ж", "…", "…"}, {0x27, "э", "Э", "э", "Э"},
    {0x2A, "\\", "/", "ђ", "Ђ"},    {0x06, "я", "Я", "ѓ", "Ѓ"}, {0x07, "ч", "Ч", "≈", "≈"},
    {0x08, "с", "С", "≠", "≠"},     {0x09, "м", "М", "µ", "µ"}, {0x0B, "и", "И", "и", "И"},
    {0x2D, "т", "Т", "™", "™"},     {0x2E, "ь", "Ь", "~", "~"}, {0x2B, "б", "Б", "≤", "<"},
    {0x2F, "ю", "Ю", "≥", ">"},     {0x2C, ".", ",", "“", "„"}, {0x0A, ">", "<", "§", "±"},
};

} // namespace

std::shared_ptr<const KeyLayoutData> buildKeyLayout(const std::vector<KeyDefinition> &keys)
{
  auto layout = std::make_shared<KeyLayoutData>();
  for (const KeyDefinition &key : sharedKeys()) {
    setKey(*layout, key);
  }
  for (const KeyDefinition &key : keys) {
    setKey(*layout, key);
  }
  return layout;
}

std::vector<InputSourceDefinition> builtInInputSources()
{
  return {
      {SimulatedComputer::kUS, {"en"}, kUSKeys, true, true, true, true},
      {SimulatedComputer::kFrench, {"fr"}, kFrenchKeys, true, true, true, true},
      {SimulatedComputer::kGerman, {"de"}, kGermanKeys, true, true, true, true},
      {SimulatedComputer::kRussian, {"ru", "uk"}, kRussianKeys, true, true, true, false},
      {SimulatedComputer::kJapaneseInputMethod, {"ja"}, {}, false, false, true, false},
  };
}

} // namespace brimlock::standin
